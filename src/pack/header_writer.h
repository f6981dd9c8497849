// Writes the block headers of an archive: the exact inverse of the reader in
// archive/archive_reader.cpp, with correct CRCs.
#pragma once

#include <string>
#include <vector>

#include "archive/block_headers.h"

// How the Unicode form of a name is stored (file headers, flag 0x0200).
enum class UnicodeForm {
  None,     // the OEM name only
  Encoded,  // OEM name, a zero byte, then the compact encoding
  Utf8,     // the whole name field is UTF-8
};

// One time of the extended-time field.
struct ExtendedTime {
  bool present = false;
  TimeFields time = {};  // seconds may be odd; fraction in 100-ns units
};

// A file header (0x74) or a sub-block header (0x7A).
struct EntryFields {
  int blockType = BLOCK_FILE;
  uint16_t flags = 0;  // ENTRY_UNICODE, ENTRY_LARGE, ENTRY_SALT and ENTRY_EXTENDED_TIME are derived
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
  bool forceLarge = false;  // write the high size fields even for small sizes
  uint8_t hostSystem = 2;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t unpackVersion = 29;
  uint8_t method = METHOD_STORE;
  uint32_t attributes = ATTR_ARCHIVE;
  std::string name;  // OEM bytes (the ANSI/OEM part of the name field)
  std::u16string wideName;
  UnicodeForm unicodeForm = UnicodeForm::None;
  std::vector<uint8_t> subData;  // sub-blocks: the inline data
  bool hasSalt = false;
  uint8_t salt[8] = {};
  // Extended times: modification, creation, last access (in that order).
  // The modification time's whole seconds must agree with dosTime.
  ExtendedTime modified, created, accessed;
  // Bytes appended after the last field, outside a partial CRC (flag 0x0008).
  std::vector<uint8_t> trailing;
};

namespace HeaderWriter {
std::vector<uint8_t> Signature();
std::vector<uint8_t> MainHeader(uint16_t flags, uint8_t encryptVersion = 0);
std::vector<uint8_t> Entry(const EntryFields& fields);
std::vector<uint8_t> End(uint16_t flags, uint32_t archiveDataCrc = 0, uint16_t volumeNumber = 0);
// A block of another type; with dataSize > 0 the data-size field is written
// (flag 0x8000) and the caller appends that many bytes.
std::vector<uint8_t> Other(int type, uint16_t flags, uint32_t dataSize);
// The compact Unicode encoding of `wide` against the OEM bytes `name`.
std::vector<uint8_t> EncodeUnicodeName(const std::string& name, const std::u16string& wide);
// Stores the CRC of a finished header (over bytes 2 to `end`) into its first two bytes.
void SealCrc(std::vector<uint8_t>& header, size_t end);
}  // namespace HeaderWriter
