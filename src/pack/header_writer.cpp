/*
 * Builds archive block headers as little-endian byte vectors. Each header opens with a 7-byte
 * prefix (2-byte CRC, type, 2-byte flags, 2-byte size), and Finish fills it after the body is
 * written, first the size and then the CRC, because the CRC covers the size. Entry derives its
 * flag bits from the fields, builds the name field in one of three forms and appends the sizes,
 * the name, then optional sub data, salt and extended times.
 */
#include "pack/header_writer.h"

#include "crypt/crc32.h"
#include "support/byte_order.h"
#include "support/text.h"

namespace {

void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// The prefix with the CRC and size left for SealCrc and Finish.
std::vector<uint8_t> Prefix(int type, uint16_t flags) {
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put8(b, static_cast<uint32_t>(type));
  Put16(b, flags);
  Put16(b, 0);
  return b;
}

// The size sits at bytes 5–6 and is cut to 16 bits.
void SetSize(std::vector<uint8_t>& b, size_t size) { Store16(b.data() + 5, static_cast<uint16_t>(size)); }

std::vector<uint8_t> Finish(std::vector<uint8_t> b) {
  SetSize(b, b.size());
  HeaderWriter::SealCrc(b, b.size());
  return b;
}

// Group bits and fraction bytes of one extended time.
unsigned TimeGroup(const TimeFields& t, std::vector<uint8_t>& fractionBytes) {
  // The group nibble is built as 8 for present, 4 for an odd second, and the low two bits as the
  // number of fraction bytes. For example, fraction 0x123400 gives count 2, the stored bytes 0x34
  // and then 0x12, and group 10.
  unsigned g = 8;
  if (t.second & 1) g |= 4;
  uint32_t f = t.fraction & 0xFFFFFF;
  // Only the high bytes are stored; drop trailing zero bytes.
  unsigned count = f == 0 ? 0 : (f & 0xFFFF) == 0 ? 1 : (f & 0xFF) == 0 ? 2 : 3;
  for (unsigned k = 0; k < count; k++) fractionBytes.push_back(static_cast<uint8_t>(f >> (8 * (k + 3 - count))));
  return g | count;
}

}  // namespace

void HeaderWriter::SealCrc(std::vector<uint8_t>& header, size_t end) {
  // Only the low 16 bits of the CRC-32 over bytes 2 to end are kept.
  Store16(header.data(), static_cast<uint16_t>(Crc32::Of(header.data() + 2, end - 2)));
}

std::vector<uint8_t> HeaderWriter::Signature() { return {'Q', 'u', 'v', '!', 0x1A, 0x07, 0x00}; }

std::vector<uint8_t> HeaderWriter::MainHeader(uint16_t flags, uint8_t encryptVersion) {
  // A nonzero version sets the flag, and the version byte is then appended after the two zero
  // fields.
  if (encryptVersion != 0) flags |= MAIN_ENCRYPT_VERSION;
  std::vector<uint8_t> b = Prefix(BLOCK_MAIN, flags);
  Put16(b, 0);
  Put32(b, 0);
  if (flags & MAIN_ENCRYPT_VERSION) Put8(b, encryptVersion);
  return Finish(b);
}

std::vector<uint8_t> HeaderWriter::Entry(const EntryFields& fields) {
  // The derived bits are cleared first so that they follow the fields rather than the caller's
  // flags.
  uint16_t flags = fields.flags & ~(ENTRY_UNICODE | ENTRY_LARGE | ENTRY_SALT | ENTRY_EXTENDED_TIME);
  // The large form is used when the unpacked size is 0xFFFFFFFF itself, not only when a size
  // exceeds 32 bits.
  bool large = fields.forceLarge || fields.packedSize > 0xFFFFFFFFu || fields.unpackedSize >= 0xFFFFFFFFu;
  if (large) flags |= ENTRY_LARGE;
  if (fields.unicodeForm != UnicodeForm::None) flags |= ENTRY_UNICODE;
  if (fields.hasSalt) flags |= ENTRY_SALT;
  bool times = fields.modified.present || fields.created.present || fields.accessed.present;
  if (times) flags |= ENTRY_EXTENDED_TIME;

  std::vector<uint8_t> nameField;
  switch (fields.unicodeForm) {
    case UnicodeForm::None:
      nameField.assign(fields.name.begin(), fields.name.end());
      break;
    case UnicodeForm::Encoded: {
      nameField.assign(fields.name.begin(), fields.name.end());
      nameField.push_back(0);
      std::vector<uint8_t> enc = EncodeUnicodeName(fields.name, fields.wideName);
      nameField.insert(nameField.end(), enc.begin(), enc.end());
      break;
    }
    case UnicodeForm::Utf8: {
      // Three bytes per UTF-16 unit plus a terminator are reserved; the field's length comes from
      // TextLength of the result.
      std::vector<char> utf8(fields.wideName.size() * 3 + 1);
      WideToUtf8(fields.wideName.c_str(), utf8.data(), utf8.size());
      nameField.assign(utf8.data(), utf8.data() + TextLength(utf8.data()));
      break;
    }
  }

  std::vector<uint8_t> b = Prefix(fields.blockType, flags);
  // Only the low halves go here; the high halves follow the attributes when the large form is
  // used.
  Put32(b, static_cast<uint32_t>(fields.packedSize));
  Put32(b, static_cast<uint32_t>(fields.unpackedSize));
  Put8(b, fields.hostSystem);
  Put32(b, fields.dataCrc);
  Put32(b, fields.dosTime);
  Put8(b, fields.unpackVersion);
  Put8(b, fields.method);
  Put16(b, static_cast<uint32_t>(nameField.size()));
  Put32(b, fields.attributes);
  if (large) {
    Put32(b, static_cast<uint32_t>(fields.packedSize >> 32));
    Put32(b, static_cast<uint32_t>(fields.unpackedSize >> 32));
  }
  b.insert(b.end(), nameField.begin(), nameField.end());
  if (fields.blockType == BLOCK_SUB) b.insert(b.end(), fields.subData.begin(), fields.subData.end());
  if (fields.hasSalt) b.insert(b.end(), fields.salt, fields.salt + 8);
  if (times) {
    const ExtendedTime* all[3] = {&fields.modified, &fields.created, &fields.accessed};
    std::vector<uint8_t> body;
    uint32_t groups = 0;
    for (int i = 0; i < 3; i++) {
      if (!all[i]->present) continue;
      // The created and accessed times carry their own DOS time before their fraction bytes. A
      // copy is passed because FieldsToDos takes a non-const pointer.
      if (i != 0) {
        TimeFields even = all[i]->time;
        Put32(body, FieldsToDos(&even));
      }
      // The modified time goes in bits 12–15, created in 8–11 and accessed in 4–7; bits 0–3 stay
      // 0.
      groups |= TimeGroup(all[i]->time, body) << ((3 - i) * 4);
    }
    Put16(b, groups);
    b.insert(b.end(), body.begin(), body.end());
  }
  // The size always includes the trailing bytes. With ENTRY_PARTIAL_CRC the CRC stops at crcEnd;
  // without it the CRC covers them too.
  size_t crcEnd = b.size();
  b.insert(b.end(), fields.trailing.begin(), fields.trailing.end());
  SetSize(b, b.size());
  SealCrc(b, (flags & ENTRY_PARTIAL_CRC) ? crcEnd : b.size());
  return b;
}

std::vector<uint8_t> HeaderWriter::End(uint16_t flags, uint32_t archiveDataCrc, uint16_t volumeNumber) {
  std::vector<uint8_t> b = Prefix(BLOCK_END, flags);
  if (flags & END_DATA_CRC) Put32(b, archiveDataCrc);
  if (flags & END_VOLUME_NUMBER) Put16(b, volumeNumber);
  return Finish(b);
}

std::vector<uint8_t> HeaderWriter::Other(int type, uint16_t flags, uint32_t dataSize) {
  // A nonzero dataSize forces the flag, while a flag given with dataSize 0 still writes a zero
  // size field.
  if (dataSize > 0) flags |= BLOCK_HAS_DATA;
  std::vector<uint8_t> b = Prefix(type, flags);
  if (flags & BLOCK_HAS_DATA) Put32(b, dataSize);
  return Finish(b);
}

std::vector<uint8_t> HeaderWriter::EncodeUnicodeName(const std::string& name, const std::u16string& wide) {
  // The most common high byte among non-ASCII units becomes the shared one.
  unsigned counts[256] = {};
  for (char16_t u : wide)
    if (u >= 0x80) counts[u >> 8]++;
  unsigned high = 0;
  // Ties keep the lower high byte, so with no units of 0x80 or above the shared byte is 0.
  for (unsigned h = 1; h < 256; h++)
    if (counts[h] > counts[high]) high = h;

  std::vector<uint8_t> enc;
  enc.push_back(static_cast<uint8_t>(high));
  size_t flagPos = 0;
  int flagBits = 0;
  auto addFlag = [&](unsigned kind) {
    // One flag byte serves four units, with two bits each filled from the top; a new flag byte is
    // appended where the next unit's kind is needed.
    if (flagBits == 0) {
      flagPos = enc.size();
      enc.push_back(0);
      flagBits = 8;
    }
    flagBits -= 2;
    enc[flagPos] = static_cast<uint8_t>(enc[flagPos] | (kind << flagBits));
  };
  auto nameAt = [&](size_t j) -> unsigned {
    return j < name.size() ? static_cast<uint8_t>(name[j]) : 0;
  };
  for (size_t j = 0; j < wide.size();) {
    // A run of at least 2 units that equal the OEM bytes is copied from them.
    size_t run = 0;
    // A run stops at 129 units, so run − 2 fits in one byte. Zero units and positions past the OEM
    // name never match; for example, wide "ab" against name "ab" gives kind 3 and the byte 0.
    while (j + run < wide.size() && run < 129 && wide[j + run] == nameAt(j + run) && wide[j + run] != 0)
      run++;
    if (run >= 2) {
      addFlag(3);
      enc.push_back(static_cast<uint8_t>(run - 2));
      j += run;
      continue;
    }
    char16_t u = wide[j];
    // Kind 0 stores units whose high byte is 0, kind 1 stores units that share the high byte, and
    // kind 2 stores both bytes, low byte first.
    if ((u >> 8) == 0) {
      addFlag(0);
      enc.push_back(static_cast<uint8_t>(u));
    } else if ((u >> 8) == high) {
      addFlag(1);
      enc.push_back(static_cast<uint8_t>(u));
    } else {
      addFlag(2);
      enc.push_back(static_cast<uint8_t>(u));
      enc.push_back(static_cast<uint8_t>(u >> 8));
    }
    j++;
  }
  return enc;
}
