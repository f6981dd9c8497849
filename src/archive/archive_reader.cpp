// Finding the archive in a file and reading its block headers.
//
// Every header is read into a RawHeader first (one read of the 7-byte prefix,
// one of the rest) and parsed from there. Fields are read through Get8/16/32,
// which yield 0 past the bytes held: a hostile header can make a field read
// nonsense, but never outside the buffer. Every rejection of a damaged header
// is marked INPUT_DAMAGED.
#include "archive/archive_reader.h"

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "crypt/key_cache.h"
#include "support/path.h"
#include "support/text.h"
#include "support/report.h"
#include "support/strings.h"

namespace {

// Longest name field taken from a header (the rest of a longer one is skipped).
constexpr size_t NAME_WORK_SIZE = 4096;
// How many blocks a search reads between two checks for a cancel.
constexpr int BLOCKS_PER_POLL = 128;
// No file reaches this far; below it, the fill and salt of an encrypted
// header can still be added without overflow.
constexpr uint64_t MAX_BLOCK_OFFSET = INT64_MAX - 0x10000;

// The module searches its own file for the signature, so the signature must
// not stand in its image as one piece: the first byte is compared apart from
// the rest.
constexpr uint8_t SIGNATURE_REST[SIGNATURE_SIZE - 1] = {'u', 'v', '!', 0x1A, 0x07, 0x00};

bool IsArchiveSignature(const uint8_t* p) {
  return p[0] == 'Q' && BytesEqual(p + 1, SIGNATURE_REST, SIGNATURE_SIZE - 1) == 0;
}

// The four fields every header starts with.
template <class Header>
void TakePrefix(const BlockPrefix& prefix, Header& header) {
  header.storedCrc = prefix.storedCrc;
  header.blockType = prefix.blockType;
  header.flags = prefix.flags;
  header.headerSize = prefix.headerSize;
}

// An encrypted end-of-archive block with flag 0x0004 may fail its CRC when
// the 7 bytes of the file before the current position are all zero.
bool IsZeroFilledEnd(DiskFile& reader, const BlockPrefix& prefix) {
  if (prefix.blockType != BLOCK_END || (prefix.flags & END_MAY_FAIL_CRC) == 0) return false;
  PositionKeeper keeper(reader);
  uint8_t last[PREFIX_SIZE];
  int64_t here = reader.Tell();
  if (here < PREFIX_SIZE || !reader.Seek(here - PREFIX_SIZE, SEEK_FROM_BEGIN) ||
      reader.Read(last, PREFIX_SIZE) != PREFIX_SIZE)
    return false;
  for (uint8_t b : last)
    if (b != 0) return false;
  return true;
}

}  // namespace

// The bytes of one header as read. With a decryptor the file is read in
// whole 16-byte blocks, decrypted as they arrive (one CBC chain per header),
// so some bytes asked for may already be there.
class RawHeader {
 public:
  RawHeader(DiskFile& file, AesDecryptor* decryptor) : file_(file), decryptor_(decryptor) {}

  size_t Fetch(size_t n) {
    if (decryptor_ == nullptr) {
      data_.Reserve(held_ + n);
      int got = file_.Read(data_.Data() + held_, static_cast<int>(n));
      if (got <= 0) return 0;
      held_ += static_cast<size_t>(got);
      fileBytes_ = held_;
      data_.Resize(held_);
      return static_cast<size_t>(got);
    }
    if (held_ + n > fileBytes_) {
      size_t need = (held_ + n - fileBytes_ + AES_BLOCK - 1) / AES_BLOCK * AES_BLOCK;
      data_.Resize(fileBytes_ + need);
      int got = file_.Read(data_.Data() + fileBytes_, static_cast<int>(need));
      if (got <= 0) return 0;
      // Only whole blocks decrypt; the bytes of a cut last block are not held.
      decryptor_->DecryptBlocks(data_.Data() + fileBytes_, got);
      fileBytes_ += static_cast<size_t>(got);
    }
    size_t usable = fileBytes_ / AES_BLOCK * AES_BLOCK;
    size_t before = held_;
    held_ = held_ + n < usable ? held_ + n : usable;
    return held_ - before;
  }

  uint8_t Get8() { return readPos_ < held_ ? data_[readPos_++] : 0; }
  uint16_t Get16() {
    uint16_t low = Get8();
    return static_cast<uint16_t>(low | Get8() << 8);
  }
  uint32_t Get32() {
    uint32_t low = Get16();
    return low | static_cast<uint32_t>(Get16()) << 16;
  }
  // Copies n bytes; those past the bytes held read as 0.
  void GetBytes(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; i++) out[i] = Get8();
  }
  void Skip(size_t n) { readPos_ = n < held_ - readPos_ ? readPos_ + n : held_; }
  size_t Remaining() const { return held_ - readPos_; }
  size_t Held() const { return held_; }
  // Bytes taken from the file: whole blocks when decrypting.
  size_t FileBytes() const { return fileBytes_; }

  // Low 16 bits of the inverted CRC-32 over bytes 2 to readPos (partial) or
  // to the end of the bytes held.
  uint16_t Crc(bool partial) const {
    size_t end = partial ? readPos_ : held_;
    if (end < 3) return 0;
    return static_cast<uint16_t>(~Crc32::Update(0xFFFFFFFF, data_.Data() + 2, end - 2));
  }

 private:
  DiskFile& file_;
  AesDecryptor* decryptor_;
  Array<uint8_t> data_;
  size_t held_ = 0;
  size_t fileBytes_ = 0;
  size_t readPos_ = 0;
};

ArchiveReader::ArchiveReader(char* settingsPassword)
    : password(settingsPassword != nullptr ? settingsPassword : ownPassword) {
  mainHeader.blockType = BLOCK_MAIN;
  mainHeader.headerSize = MAIN_HEADER_SIZE;
}

ArchiveReader::~ArchiveReader() { WipeBytes(ownPassword, sizeof(ownPassword)); }

bool ArchiveReader::OpenArchive(const char* archiveName, const wchar* wide) {
  if (!OpenOrReport(archiveName, wide)) return false;
  if (DetectArchive(false)) return true;
  Report::ReportError("%s", Report::LoadText(STR_UNKNOWN_FORMAT));
  Close();
  return false;
}

void ArchiveReader::CheckArchiveOrExit(bool acceptDamaged) {
  if (DetectArchive(acceptDamaged)) return;
  Report::ReportError("%s", Report::LoadText(STR_UNKNOWN_FORMAT));
  ErrorReporter::FatalExit(EXIT_FATAL);
}

bool ArchiveReader::DetectArchive(bool acceptDamaged) {
  encryptedHeaders = false;
  if (Read(signatureRead, SIGNATURE_SIZE) < SIGNATURE_SIZE) return false;
  archiveStart = 0;
  if (!IsArchiveSignature(signatureRead)) {
    // The buffer holds 16 bytes more than are searched, filled with the file's
    // following bytes, so a signature that starts in the last positions
    // searched is compared against real data.
    uint8_t* buffer = static_cast<uint8_t*>(HeapAllocateOrExit(SIGNATURE_SEARCH_SIZE));
    int64_t start = Tell();
    int n = Read(buffer, SIGNATURE_SEARCH_SIZE);
    int searched = n < SIGNATURE_SEARCH_SIZE - 16 ? n : SIGNATURE_SEARCH_SIZE - 16;
    for (int i = 0; i < searched; i++) {
      if (buffer[i] != 'Q' || i + SIGNATURE_SIZE > n) continue;
      if (IsArchiveSignature(buffer + i)) {
        archiveStart = start + i;
        Seek(archiveStart, SEEK_FROM_BEGIN);
        Read(signatureRead, SIGNATURE_SIZE);
        break;
      }
    }
    HeapRelease(buffer);
    if (archiveStart == 0) return false;
  }

  knownLength = Length();
  endedWithoutEndBlock = false;
  // A file that ends right after the signature holds no archive.
  if (ReadBlockHeader() == 0) return false;
  MoveToNextBlock();
  if (INPUT_DAMAGED(computedHeaderCrc != mainHeader.storedCrc)) {
    Report::ReportError("%s", Report::LoadText(STR_ARCHIVE_HEADER_CORRUPT));
    if (!acceptDamaged) return false;
    ErrorReporter::RecordExitCode(EXIT_CRC);
  }
  solid = (mainHeader.flags & MAIN_SOLID) != 0;
  commented = (mainHeader.flags & MAIN_OLD_COMMENT) != 0;
  encryptedHeaders = (mainHeader.flags & MAIN_ENCRYPTED_HEADERS) != 0;
  endBlockWriterSeen_ = (mainHeader.flags & MAIN_VOLUME) != 0;
  olderEntrySeen_ = false;
  if (mainHeader.encryptVersion > 36) {
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return false;
  }

  // A "CMT" sub-block between the main header and the first file header
  // also marks a comment.
  {
    PositionKeeper keeper(*this);
    int64_t savedCurrent = currentBlockOffset, savedFollowing = followingBlockOffset;
    scanning_ = true;
    while (ReadBlockHeader() != 0 && lastBlockType == BLOCK_SUB) {
      if (TextsEqual(subBlockHeader.name, "CMT") == 0) commented = true;
      MoveToNextBlock();
    }
    scanning_ = false;
    currentBlockOffset = savedCurrent;
    followingBlockOffset = savedFollowing;
    endedWithoutEndBlock = false;
  }
  return true;
}

int ArchiveReader::ReadBlockHeader() {
  // A header that failed with the wrong password closed the archive: nothing
  // follows it.
  if (!IsOpen()) return 0;
  currentBlockOffset = Tell();

  // With encrypted headers every block after the 13-byte main header is a
  // salt and the header encrypted with the key for it.
  bool encrypted = encryptedHeaders && currentBlockOffset >= archiveStart + SIGNATURE_SIZE + MAIN_HEADER_SIZE;
  if (encrypted) {
    int got = Read(headerSalt, SALT_SIZE);
    if (got < SALT_SIZE) {
      if (got > 0)
        ReportCut();
      else
        endedWithoutEndBlock = true;
      return 0;
    }
    if (password[0] == 0 && !Report::AskPassword(name, password)) {
      Close();
      ErrorReporter::FatalExit(EXIT_USER_BREAK);
    }
    SetKeyFromPassword(headerDecryptor, password, headerSalt, mainHeader.encryptVersion >= 36, false);
  }
  RawHeader raw(*this, encrypted ? &headerDecryptor : nullptr);

  if (raw.Fetch(PREFIX_SIZE) < PREFIX_SIZE) {
    // Nothing at all where a header starts is the end of the blocks, unless
    // the previous block claimed data beyond the file, or a salt was read.
    int64_t length = Length();
    if (INPUT_DAMAGED(encrypted || raw.FileBytes() > 0 || currentBlockOffset > length ||
                      followingBlockOffset > length))
      ReportCut();
    else
      endedWithoutEndBlock = true;
    return 0;
  }
  prefix.storedCrc = raw.Get16();
  prefix.blockType = raw.Get8();
  prefix.flags = raw.Get16();
  prefix.headerSize = raw.Get16();
  if (INPUT_DAMAGED(prefix.headerSize < PREFIX_SIZE)) {
    ReportCorruptHeader("???");
    if (Reporting()) ErrorReporter::RecordExitCode(EXIT_CRC);
    return 0;
  }

  size_t rest = prefix.blockType == BLOCK_OLD_COMMENT ||
                        (prefix.blockType == BLOCK_MAIN && (prefix.flags & MAIN_OLD_COMMENT) != 0)
                    ? 6
                    : prefix.headerSize - PREFIX_SIZE;
  bool whole = raw.Fetch(rest) == rest;
  if (INPUT_DAMAGED(!whole && !encrypted)) {
    ReportCut();
    return 0;
  }
  followingBlockOffset = currentBlockOffset + prefix.headerSize;
  const int64_t headerEnd = followingBlockOffset;

  // A decrypted header that fails its CRC is rejected before anything is
  // taken from it: with a wrong password its fields are noise, and a name
  // made of noise has no place in a message. So is one whose noisy size
  // reaches past the file, which no CRC can tell from a cut one.
  if (INPUT_DAMAGED(encrypted && (!whole || (raw.Crc(false) != prefix.storedCrc && !IsZeroFilledEnd(*this, prefix))))) {
    Report::ReportError(Report::LoadText(STR_CRC_ENCRYPTED), name);
    Close();
    headerDamaged = true;
    ErrorReporter::RecordExitCode(EXIT_CRC);
    return 0;
  }

  switch (prefix.blockType) {
    case BLOCK_MAIN:
      TakePrefix(prefix, mainHeader);
      mainHeader.reserved1 = raw.Get16();
      mainHeader.reserved2 = raw.Get32();
      mainHeader.encryptVersion = (prefix.flags & MAIN_ENCRYPT_VERSION) != 0 ? raw.Get8() : 0;
      break;
    case BLOCK_FILE:
      ReadEntryFields(raw, fileHeader);
      break;
    case BLOCK_SUB:
      ReadEntryFields(raw, subBlockHeader);
      break;
    case BLOCK_END:
      TakePrefix(prefix, endHeader);
      endHeader.archiveDataCrc = (prefix.flags & END_DATA_CRC) != 0 ? raw.Get32() : 0;
      endHeader.volumeNumber = (prefix.flags & END_VOLUME_NUMBER) != 0 ? raw.Get16() : 0;
      break;
    default:
      if ((prefix.flags & BLOCK_HAS_DATA) != 0) followingBlockOffset += raw.Get32();
      break;
  }
  computedHeaderCrc = raw.Crc(false);
  lastBlockType = prefix.blockType;
  // The fill bytes up to a whole block and the salt belong to the block.
  if (encrypted && followingBlockOffset >= 0)
    followingBlockOffset += static_cast<int64_t>(raw.FileBytes() - raw.Held()) + SALT_SIZE;

  // Reading on from inside this block would take its own bytes for blocks.
  if (INPUT_DAMAGED(followingBlockOffset < headerEnd)) {
    ReportCorruptHeader("???");
    if (Reporting()) ErrorReporter::RecordExitCode(EXIT_CRC);
    return 0;
  }
  if (prefix.blockType == BLOCK_FILE) (fileHeader.unpackVersion >= 29 ? endBlockWriterSeen_ : olderEntrySeen_) = true;
  return static_cast<int>(raw.Held());
}

void ArchiveReader::ReportCorruptHeader(const char* name) {
  if (Reporting()) Report::ReportError(Report::LoadText(STR_HEADER_CORRUPT), name);
  headerDamaged = true;
}

void ArchiveReader::ReportCut() {
  headerDamaged = true;
  if (!Reporting()) return;
  Report::ReportError("%s: %s", name, Report::LoadText(STR_UNEXPECTED_END));
  ErrorReporter::RecordExitCode(EXIT_CRC);
}

void ArchiveReader::ReadEntryFields(RawHeader& raw, EntryHeader& entry) {
  bool isFile = prefix.blockType == BLOCK_FILE;
  TakePrefix(prefix, entry);
  entry.packedSize = raw.Get32();
  entry.unpackedSize = raw.Get32();
  entry.hostSystem = raw.Get8();
  entry.dataCrc = raw.Get32();
  entry.dosTime = raw.Get32();
  entry.unpackVersion = raw.Get8();
  entry.method = raw.Get8();
  entry.nameLength = raw.Get16();
  entry.attributes = raw.Get32();
  if ((entry.flags & ENTRY_LARGE) != 0) {
    entry.packedSizeHigh = raw.Get32();
    entry.unpackedSizeHigh = raw.Get32();
  } else {
    entry.packedSizeHigh = 0;
    entry.unpackedSizeHigh = 0;
    // An unpacked size of all ones marks an undetermined size.
    if (entry.unpackedSize == 0xFFFFFFFF) {
      entry.unpackedSize = 0;
      entry.unpackedSizeHigh = UNKNOWN_SIZE_HIGH;
    }
  }
  entry.fullPackedSize = static_cast<uint64_t>(entry.packedSizeHigh) << 32 | entry.packedSize;
  entry.fullUnpackedSize = static_cast<uint64_t>(entry.unpackedSizeHigh) << 32 | entry.unpackedSize;

  // The name field. Bytes beyond the work buffer are skipped, so that the
  // fields after an overlong name are read from their own place.
  uint8_t work[NAME_WORK_SIZE];
  size_t taken = entry.nameLength < NAME_WORK_SIZE - 1 ? entry.nameLength : NAME_WORK_SIZE - 1;
  raw.GetBytes(work, taken);
  work[taken] = 0;
  raw.Skip(entry.nameLength - taken);
  CopyTextBounded(entry.name, reinterpret_cast<const char*>(work), NAME_SIZE);

  if (!isFile) {
    // Inline data of a sub-block: what the header holds between the name and
    // the salt. Cut to the bytes actually there.
    int64_t inline_size = static_cast<int64_t>(entry.headerSize) - entry.nameLength -
                          ENTRY_HEADER_FIXED_SIZE - ((entry.flags & ENTRY_SALT) != 0 ? 8 : 0);
    entry.subData.Clear();
    if (inline_size > 0) {
      size_t n = static_cast<size_t>(inline_size);
      if (n > raw.Remaining()) n = raw.Remaining();
      entry.subData.Resize(n);
      raw.GetBytes(entry.subData.Data(), n);
    }
  }

  entry.wideName[0] = 0;
  if (isFile && (entry.flags & ENTRY_UNICODE) != 0) {
    size_t z = 0;
    while (z < taken && work[z] != 0) z++;
    if (z == taken) {
      // No zero byte: the whole name is UTF-8.
      Utf8ToWide(reinterpret_cast<const char*>(work), taken, entry.wideName, NAME_SIZE - 1);
      WideToAnsi(entry.wideName, entry.name, NAME_SIZE);
      AnsiToOem(entry.name, entry.name, NAME_SIZE);
    } else {
      DecodeUnicodeName(work, z, work + z + 1, taken - z - 1, entry.wideName, NAME_SIZE);
    }
    if (entry.wideName[0] == 0) entry.flags &= static_cast<uint16_t>(~ENTRY_UNICODE);
  }

  if (isFile) {
    if (entry.unpackVersion < 20 && (entry.attributes & ATTR_DIRECTORY) != 0)
      entry.flags |= ENTRY_FOLDER;
    if (entry.hostSystem >= 6) entry.attributes = entry.IsFolder() ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    for (char* p = entry.name; *p != 0; p = NextChar(p))
      if (*p == '/') *p = '\\';
    for (wchar* p = entry.wideName; *p != 0; p++)
      if (*p == '/') *p = '\\';
  }

  if ((entry.flags & ENTRY_SALT) != 0) raw.GetBytes(entry.salt, sizeof(entry.salt));

  DosToFields(&entry.modified, entry.dosTime);
  entry.created = entry.accessed = entry.fourthTime = TimeFields{};
  if ((entry.flags & ENTRY_EXTENDED_TIME) != 0) {
    uint16_t groups = raw.Get16();
    TimeFields* times[4] = {&entry.modified, &entry.created, &entry.accessed, &entry.fourthTime};
    for (int i = 0; i < 4; i++) {
      unsigned g = (groups >> ((3 - i) * 4)) & 0xF;
      if ((g & 8) == 0) continue;
      TimeFields& t = *times[i];
      if (i != 0) DosToFields(&t, raw.Get32());
      if ((g & 4) != 0) t.second++;
      unsigned count = g & 3;
      uint32_t fraction = 0;
      for (unsigned k = 0; k < count; k++)
        fraction |= static_cast<uint32_t>(raw.Get8()) << (8 * (k + 3 - count));
      t.fraction = fraction;
    }
  }

  // A size that carries the offset past any file (or around 2^64) makes it
  // -1, which the caller rejects as not lying after the block.
  const uint64_t following = static_cast<uint64_t>(followingBlockOffset) + entry.fullPackedSize;
  followingBlockOffset = following < entry.fullPackedSize || following > MAX_BLOCK_OFFSET
                             ? -1
                             : static_cast<int64_t>(following);

  uint16_t crc = raw.Crc((entry.flags & ENTRY_PARTIAL_CRC) != 0);
  if (INPUT_DAMAGED(crc != entry.storedCrc)) {
    if (!isFile) AppendTextBounded(entry.name, "- ???", NAME_SIZE);
    if (Reporting()) ErrorReporter::RecordExitCode(EXIT_WARNING);
    ReportCorruptHeader(OemToAnsiStatic(entry.name));
  }
}

// A damaged size can put the next block anywhere up to 2^63, where a seek
// fails (fatally). The end of the file serves as well: the next header read
// finds nothing there and reports the unexpected end.
void ArchiveReader::MoveToNextBlock() {
  int64_t target = followingBlockOffset;
  if (target > knownLength) {
    knownLength = Length();
    if (INPUT_DAMAGED(target > knownLength)) target = knownLength;
  }
  Seek(target, SEEK_FROM_BEGIN);
}

int ArchiveReader::FindBlockOfType(int type) {
  for (int count = 1;; count++) {
    int size = ReadBlockHeader();
    if (size == 0) return 0;
    if (lastBlockType == BLOCK_END && type != BLOCK_END) return 0;
    if (count % BLOCKS_PER_POLL == 0) Report::PollCancel();
    if (lastBlockType == type) return size;
    MoveToNextBlock();
  }
}

int ArchiveReader::FindNamedSubBlock(const char* subName) {
  for (;;) {
    int size = ReadBlockHeader();
    if (size == 0 || lastBlockType == BLOCK_END) return 0;
    if (lastBlockType == BLOCK_SUB && TextsEqual(subBlockHeader.name, subName) == 0) return size;
    MoveToNextBlock();
  }
}
