// The block formats of the archive and the records they are read into.
// All multi-byte fields are little-endian; offsets count from the block start.
#pragma once

#include "support/array.h"
#include "support/file_system.h"

// The marker block in front of the main header is the 7 bytes "Quv!" 0x1A
// 0x07 0x00. The module searches its own file for it, so it is never spelled
// out whole in code that the module links (see archive_reader.cpp).
constexpr int SIGNATURE_SIZE = 7;
// The signature is searched in the first 512 KB of a file.
constexpr int SIGNATURE_SEARCH_SIZE = 0x80000;

enum BlockType : int {
  BLOCK_MAIN = 0x73,
  BLOCK_FILE = 0x74,
  BLOCK_OLD_COMMENT = 0x75,
  BLOCK_OLD_AUTHENTICITY = 0x76,
  BLOCK_SIGNATURE = 0x79,
  BLOCK_SUB = 0x7A,
  BLOCK_END = 0x7B,
};

constexpr int PREFIX_SIZE = 7;
constexpr int MAIN_HEADER_SIZE = 13;
constexpr int ENTRY_HEADER_FIXED_SIZE = 32;

// Main header flags. The volume flags only describe the set: readers follow
// a set by its end blocks.
constexpr uint16_t MAIN_VOLUME = 0x0001;
constexpr uint16_t MAIN_OLD_COMMENT = 0x0002;
constexpr uint16_t MAIN_SOLID = 0x0008;
constexpr uint16_t MAIN_NEW_NUMBERING = 0x0010;
constexpr uint16_t MAIN_ENCRYPTED_HEADERS = 0x0080;
constexpr uint16_t MAIN_FIRST_VOLUME = 0x0100;
constexpr uint16_t MAIN_ENCRYPT_VERSION = 0x0200;

// File and sub-block header flags.
constexpr uint16_t ENTRY_CONTINUED_FROM_PREVIOUS = 0x0001;
constexpr uint16_t ENTRY_CONTINUES_IN_NEXT = 0x0002;
constexpr uint16_t ENTRY_ENCRYPTED = 0x0004;
constexpr uint16_t ENTRY_PARTIAL_CRC = 0x0008;
constexpr uint16_t ENTRY_SOLID = 0x0010;
constexpr uint16_t ENTRY_FOLDER = 0x00E0;
constexpr uint16_t ENTRY_LARGE = 0x0100;
constexpr uint16_t ENTRY_UNICODE = 0x0200;
constexpr uint16_t ENTRY_SALT = 0x0400;
constexpr uint16_t ENTRY_VERSION = 0x0800;
constexpr uint16_t ENTRY_EXTENDED_TIME = 0x1000;
// On a block of another type: a 4-byte data size follows the prefix.
constexpr uint16_t BLOCK_HAS_DATA = 0x8000;

// End-of-archive flags.
constexpr uint16_t END_NEXT_VOLUME = 0x0001;
constexpr uint16_t END_DATA_CRC = 0x0002;
constexpr uint16_t END_MAY_FAIL_CRC = 0x0004;
constexpr uint16_t END_VOLUME_NUMBER = 0x0008;

// The high half of the unpacked size that marks it as not known.
constexpr uint32_t UNKNOWN_SIZE_HIGH = 0x7FFFFFFF;

constexpr uint8_t METHOD_STORE = 0x30;
constexpr uint8_t METHOD_BEST = 0x35;

// Host systems whose attributes are in Windows layout.
constexpr uint8_t HOST_MAX_WINDOWS_LAYOUT = 2;
// Entries made on Unix keep the file's mode (st_mode) in their attributes.
constexpr uint8_t HOST_UNIX = 3;

// Sub-block attribute bit of a "CMT" comment: the text is UTF-16.
constexpr uint32_t COMMENT_UTF16 = 0x01;

struct BlockPrefix {
  uint16_t storedCrc;
  int blockType;
  uint16_t flags;
  uint16_t headerSize;
};

struct MainHeader {
  uint16_t storedCrc;
  int blockType;
  uint16_t flags;
  uint16_t headerSize;
  uint16_t reserved1;
  uint32_t reserved2;
  uint8_t encryptVersion;
};

// A file header (0x74) or a new-style sub-block header (0x7A).
struct EntryHeader {
  EntryHeader() = default;
  EntryHeader(const EntryHeader&) = delete;
  EntryHeader& operator=(const EntryHeader&) = delete;

  bool IsFolder() const { return (flags & ENTRY_FOLDER) == ENTRY_FOLDER; }
  // The packer did not know the unpacked size: the data ends with the packed data.
  bool SizeUnknown() const { return (flags & ENTRY_LARGE) == 0 && unpackedSizeHigh == UNKNOWN_SIZE_HIGH; }

  uint16_t storedCrc = 0;
  int blockType = 0;
  uint16_t flags = 0;
  uint16_t headerSize = 0;
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t unpackVersion = 0;
  uint8_t method = 0;
  uint16_t nameLength = 0;
  uint32_t attributes = 0;
  uint32_t packedSizeHigh = 0;
  uint32_t unpackedSizeHigh = 0;
  char name[NAME_SIZE] = {};  // OEM code page unless converted
  wchar wideName[NAME_SIZE] = {};
  Array<uint8_t> subData;
  uint8_t salt[8] = {};
  TimeFields modified = {};
  TimeFields created = {};
  TimeFields accessed = {};
  TimeFields fourthTime = {};
  uint64_t fullPackedSize = 0;
  uint64_t fullUnpackedSize = 0;
};

struct EndHeader {
  uint16_t storedCrc;
  int blockType;
  uint16_t flags;
  uint16_t headerSize;
  uint32_t archiveDataCrc;
  uint16_t volumeNumber;
};

// Decodes the compact Unicode form of a name: `enc` follows the zero byte
// after the OEM name bytes in the name field.
void DecodeUnicodeName(const uint8_t* nameBytes, size_t nameCount, const uint8_t* enc,
                       size_t encCount, wchar* out, size_t maxOut);
