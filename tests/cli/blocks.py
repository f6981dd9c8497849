"""The blocks of a plain archive, for tests that cut, splice or patch one.

blocks(data) -> (head, [(offset, size), ...]): `head` is the signature and
the main header; each block's size covers its header and its data area.
Headers must not be encrypted.
"""
import struct
import zlib

SIGNATURE = b"Quv!\x1a\x07\x00"


def blocks(data):
    start = data.index(SIGNATURE)
    main_size = struct.unpack_from("<H", data, start + 7 + 5)[0]
    pos = start + 7 + main_size
    found = []
    while pos < len(data):
        kind, flags, size = struct.unpack_from("<BHH", data, pos + 2)
        extra = 0
        if kind in (0x74, 0x7A) or flags & 0x8000:
            extra = struct.unpack_from("<I", data, pos + 7)[0]
            if kind in (0x74, 0x7A) and flags & 0x0100:
                extra |= struct.unpack_from("<I", data, pos + 32)[0] << 32
        found.append((pos, size + extra))
        pos += size + extra
    return data[: start + 7 + main_size], found


def reseal(header):
    """The header with its CRC computed again."""
    header = bytearray(header)
    header[0:2] = struct.pack("<H", zlib.crc32(bytes(header[2:])) & 0xFFFF)
    return bytes(header)
