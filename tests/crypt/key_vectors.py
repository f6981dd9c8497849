#!/usr/bin/env python3
"""Expected keys and IVs for key_cache_test.cpp, worked out independently.

The hashing is Python's hashlib. The one particular of archives before
version 36 is modelled on its own: when one update covers a whole 64-byte
piece beyond the partly filled block, that piece of the hashed buffer is
afterwards overwritten with the message schedule words W[64..79], each least
significant byte first, and later rounds hash the overwritten buffer.
"""
import hashlib
import struct

ROUNDS = 0x40000


def schedule_tail(piece):
    w = list(struct.unpack(">16I", piece))
    for t in range(16, 80):
        x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]
        w.append(((x << 1) | (x >> 31)) & 0xFFFFFFFF)
    return struct.pack("<16I", *w[64:80])


class Hash:
    def __init__(self, version36):
        self.sha = hashlib.sha1()
        self.count = 0
        self.version36 = version36

    def update(self, buf):
        waiting = self.count % 64
        self.sha.update(bytes(buf))
        self.count += len(buf)
        if self.version36 or waiting + len(buf) < 128:
            return
        i = 64 - waiting
        while i + 64 <= len(buf):
            buf[i:i + 64] = schedule_tail(bytes(buf[i:i + 64]))
            i += 64


def derive(password, salt, version36):
    message = bytearray(password.encode("utf-16-le") + (salt or b""))
    h = Hash(version36)
    iv = bytearray(16)
    for i in range(ROUNDS):
        h.update(message)
        h.update(bytearray(struct.pack("<I", i)[:3]))
        if i % (ROUNDS // 16) == 0:
            iv[i // (ROUNDS // 16)] = h.sha.copy().digest()[19]
    digest = h.sha.digest()
    key = b"".join(digest[4 * k:4 * k + 4][::-1] for k in range(4))
    return key, bytes(iv)


def c_bytes(b):
    return "{" + ", ".join("0x%02X" % x for x in b) + "}"


SALT = bytes([0x5A, 0x17, 0x00, 0xC3, 0x81, 0x42, 0xFE, 0x09])
CASES = [
    ("secret12", SALT),
    ("secret12", None),
    ("Correct horse battery staple, twice: ok!", SALT),  # 40 characters
    ("p\u00e4ssw\u00f6rd", SALT),
]
for password, salt in CASES:
    for version36 in (False, True):
        key, iv = derive(password, salt, version36)
        print('{"%s", %s, %s,\n %s,\n %s},' % (
            password.encode("utf-8").decode("latin-1").encode("unicode_escape").decode(),
            "true" if salt else "false", "true" if version36 else "false", c_bytes(key), c_bytes(iv)))
