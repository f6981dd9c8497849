/*
 * Splits a finished single-volume archive into a set of volumes. SetWriter reads the source block
 * by block. It copies other blocks whole, and it cuts file and sub blocks into parts: each part
 * header carries its own size and the flags for continued parts. StartVolume opens each volume
 * under a temporary name and writes the signature and main header. FinishVolume writes the end
 * block and closes the volume. Every volume keeps endSize_ free so its end block fits. Only after
 * the last volume is closed are the temporaries moved to their names. ParseVolumeSize and
 * FirstVolumeName serve the caller.
 */
#include "pack/volume_writer.h"

#include <string.h>

#include "archive/disk_file.h"
#include "archive/error_reporter.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "pack/header_writer.h"
#include "pack/output_files.h"
#include "support/byte_order.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/text.h"
#include "support/strings.h"
#include "ui/report.h"

namespace {

// One buffer of this size is allocated per CopyData call.
constexpr size_t COPY_BUFFER = 1 << 20;
// Offsets inside a file or sub-block header.
constexpr size_t PACKED_SIZE_AT = 7;
// Rewritten for each part, so a continued part carries its own CRC.
constexpr size_t DATA_CRC_AT = 16;
// Present only with ENTRY_LARGE and a header of at least 36 bytes.
constexpr size_t PACKED_SIZE_HIGH_AT = 32;
constexpr size_t DATA_SIZE_AT = 7;  // of other blocks with BLOCK_HAS_DATA

// One block of the source archive.
struct SourceBlock {
  std::vector<uint8_t> header;
  // Source offset just past the header; the data follows there.
  uint64_t dataOffset;
  uint64_t dataSize;
};

// Holds the state of one split; Write runs it once, and names_ and temporaries_ gain one element
// per volume, in step.
class SetWriter {
 public:
  SetWriter(const std::string& source, uint64_t archiveStart, const std::string& target,
            const VolumeSetOptions& options, const HeaderSeal& seal)
      : archiveStart_(archiveStart), target_(target), options_(options), seal_(seal) {
    sourceName_ = source;
  }
  // Runs on every exit from Write: it deletes the open volume, if any, and every temporary name
  // recorded, without reporting errors.
  ~SetWriter() {
    // Anything still open or not yet in place was not finished.
    out_.reportErrors = false;
    if (out_.IsOpen()) out_.Delete();
    for (const std::string& t : temporaries_) UnfinishedFiles::Delete(t);
  }

  bool Write(std::vector<std::string>* names);

 private:
  bool ReadBlock(uint64_t at, SourceBlock* block);
  bool StartVolume();
  void FinishVolume(bool last);
  // used_ includes module bytes copied in front of the first volume, so they count against its
  // size.
  uint64_t Room() const { return options_.volumeSize - used_; }
  // The header's size as written, which is seal_'s output rather than the raw header.
  uint64_t SealedSize(const std::vector<uint8_t>& header) const { return seal_(header).size(); }
  void Put(const std::vector<uint8_t>& bytes);
  void PutHeader(const std::vector<uint8_t>& header) { Put(seal_(header)); }
  // Copies `size` bytes of the source at `offset`; returns their CRC-32.
  uint32_t CopyData(uint64_t offset, uint64_t size);
  bool WriteEntry(const SourceBlock& block);
  bool TooSmall(uint64_t needed);

  DiskFile in_;
  DiskFile out_;
  std::string sourceName_;
  uint64_t archiveStart_;
  std::string target_;
  VolumeSetOptions options_;
  HeaderSeal seal_;
  // The source's main flags without the encryption-version bit, repeated in every volume's main
  // header.
  uint16_t mainFlags_ = 0;
  uint8_t encryptVersion_ = 0;
  // Room reserved in each volume for its end block, measured once with both end flags set.
  uint64_t endSize_ = 0;
  uint64_t used_ = 0;
  int volumeNumber_ = 0;   // of the volume being written, from 0
  // False for a fresh volume: if a block cannot fit even there, the size is too small, not the
  // volume full.
  bool blocksInVolume_ = false;
  std::string name_;       // of the volume being written
  std::vector<std::string> names_;
  std::vector<std::string> temporaries_;
};

bool SetWriter::ReadBlock(uint64_t at, SourceBlock* block) {
  uint8_t prefix[PREFIX_SIZE];
  if (!in_.Seek(static_cast<int64_t>(at), SEEK_FROM_BEGIN) || in_.Read(prefix, PREFIX_SIZE) != PREFIX_SIZE) return false;
  // Byte 2 is the type, 3 the flags and 5 the header size; a size below the prefix is malformed.
  uint16_t size = Load16(prefix + 5);
  if (size < PREFIX_SIZE) return false;
  block->header.assign(prefix, prefix + PREFIX_SIZE);
  block->header.resize(size);
  if (in_.Read(block->header.data() + PREFIX_SIZE, size - PREFIX_SIZE) != size - PREFIX_SIZE) return false;
  int type = prefix[2];
  uint16_t flags = Load16(prefix + 3);
  block->dataOffset = at + size;
  block->dataSize = 0;
  // File and sub blocks hold their packed size, widened by the high word when large; other blocks
  // hold a size only with BLOCK_HAS_DATA.
  if (type == BLOCK_FILE || type == BLOCK_SUB) {
    block->dataSize = Load32(&block->header[PACKED_SIZE_AT]);
    if ((flags & ENTRY_LARGE) != 0 && size >= PACKED_SIZE_HIGH_AT + 4)
      block->dataSize |= static_cast<uint64_t>(Load32(&block->header[PACKED_SIZE_HIGH_AT])) << 32;
  } else if (type != BLOCK_END && (flags & BLOCK_HAS_DATA) != 0 && size >= DATA_SIZE_AT + 4) {
    block->dataSize = Load32(&block->header[DATA_SIZE_AT]);
  }
  return true;
}

void SetWriter::Put(const std::vector<uint8_t>& bytes) {
  out_.Write(bytes.data(), static_cast<int>(bytes.size()));
  used_ += bytes.size();
}

bool SetWriter::TooSmall(uint64_t needed) {
  ReportError("Volumes of %llu bytes are too small: volume %d needs at least %llu",
              static_cast<unsigned long long>(options_.volumeSize), volumeNumber_ + 1,
              static_cast<unsigned long long>(needed));
  ErrorReporter::RecordExitCode(EXIT_FATAL);
  return false;
}

bool SetWriter::StartVolume() {
  // The first name comes from FirstVolumeName; each later name is derived from the one before it.
  if (volumeNumber_ == 0) {
    name_ = FirstVolumeName(target_, options_.oldNumbering, options_.installer);
  } else {
    char next[NAME_SIZE];
    CopyTextBounded(next, name_.c_str(), NAME_SIZE);
    if (!MakeNextVolumeName(next, options_.oldNumbering)) {
      ReportError("No name for volume %d after %s", volumeNumber_ + 1, name_.c_str());
      ErrorReporter::RecordExitCode(EXIT_FATAL);
      return false;
    }
    name_ = next;
  }
  if (!MayWriteTarget(name_, options_.overwrite)) return false;
  // Not the suffix of the archive being split, which is named after the
  // same target when the first volume keeps the target's name.
  std::string temporary;
  if (!CreateTemporaryFor(out_, name_, ".quvpart", &temporary)) return false;
  // Recorded at once, so the destructor removes it if anything later fails.
  temporaries_.push_back(temporary);
  names_.push_back(name_);
  used_ = 0;
  blocksInVolume_ = false;
  uint16_t flags = static_cast<uint16_t>(mainFlags_ | MAIN_VOLUME | (volumeNumber_ == 0 ? MAIN_FIRST_VOLUME : 0) |
                                         (options_.oldNumbering ? 0 : MAIN_NEW_NUMBERING));
  // The bytes before the archive count in used_, so they use up the first volume's room.
  if (volumeNumber_ == 0 && archiveStart_ > 0) {
    // The module and translation stand in front of the first volume's archive.
    CopyData(0, archiveStart_);
  }
  Put(HeaderWriter::Signature());
  Put(HeaderWriter::MainHeader(flags, encryptVersion_));
  uint64_t needed = used_ + endSize_;
  // At least one byte must remain beyond the signature, the main header and the end block: with
  // 100 such bytes, the volume size must be at least 101, the figure reported.
  if (needed >= options_.volumeSize) return TooSmall(needed + 1);
  return true;
}

void SetWriter::FinishVolume(bool last) {
  // Only the last volume's end block lacks END_NEXT_VOLUME; each end block carries its volume
  // number.
  uint16_t flags = static_cast<uint16_t>(END_VOLUME_NUMBER | (last ? 0 : END_NEXT_VOLUME));
  PutHeader(HeaderWriter::End(flags, 0, static_cast<uint16_t>(volumeNumber_)));
  GiveNewFileMode(out_);
  // Stays under its temporary name until Write puts the whole set in place.
  CloseUnfinished(out_, temporaries_.back());
  volumeNumber_++;
}

uint32_t SetWriter::CopyData(uint64_t offset, uint64_t size) {
  std::vector<uint8_t> buffer(COPY_BUFFER);
  in_.Seek(static_cast<int64_t>(offset), SEEK_FROM_BEGIN);
  // CRC-32 starts at all ones and is inverted at the end.
  uint32_t crc = 0xFFFFFFFF;
  while (size > 0) {
    int n = static_cast<int>(size < buffer.size() ? size : buffer.size());
    // A read error ends the program rather than returning.
    if (in_.Read(buffer.data(), n) != n) {
      ReportError(LoadText(STR_READ_ERROR), sourceName_.c_str());
      ErrorReporter::FatalExit(EXIT_FATAL);
    }
    crc = Crc32::Update(crc, buffer.data(), static_cast<size_t>(n));
    out_.Write(buffer.data(), n);
    used_ += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
    PollCancel();
  }
  return ~crc;
}

bool SetWriter::WriteEntry(const SourceBlock& block) {
  std::vector<uint8_t> header = block.header;
  uint16_t flags = Load16(&header[3]);
  bool large = (flags & ENTRY_LARGE) != 0;
  // The source header's CRC, for the entry's whole data.
  uint32_t wholeCrc = Load32(&header[DATA_CRC_AT]);
  uint64_t headerSize = SealedSize(header);
  uint64_t left = block.dataSize, offset = block.dataOffset;
  bool first = true;
  for (;;) {
    // A header goes into a volume only with at least one byte of its data.
    uint64_t least = headerSize + endSize_ + (left > 0 ? 1 : 0);
    if (Room() < least) {
      // Not even an empty volume can take this header: the size is too small.
      if (!blocksInVolume_) return TooSmall(used_ + least);
      FinishVolume(false);
      if (!StartVolume()) return false;
      continue;
    }
    // All the room left after the header and the reserved end block; Room is at least `least`
    // here, so this cannot wrap.
    uint64_t take = Room() - headerSize - endSize_;
    if (take > left) take = left;
    bool goesOn = take < left;
    // A part of more than 4 GB would need the wide size fields the header
    // lacks; volumes that large are split again.
    if (!large && take > 0xFFFFFFFFu) {
      take = 0xFFFFFFFFu;
      goesOn = true;
    }
    uint16_t partFlags = static_cast<uint16_t>(flags & ~(ENTRY_CONTINUED_FROM_PREVIOUS | ENTRY_CONTINUES_IN_NEXT));
    if (!first) partFlags |= ENTRY_CONTINUED_FROM_PREVIOUS;
    if (goesOn) partFlags |= ENTRY_CONTINUES_IN_NEXT;
    Store16(&header[3], partFlags);
    Store32(&header[PACKED_SIZE_AT], static_cast<uint32_t>(take));
    if (large) Store32(&header[PACKED_SIZE_HIGH_AT], static_cast<uint32_t>(take >> 32));
    // The part's own CRC is known only once its bytes are copied: the header
    // is written again over its first form.
    int64_t headerAt = out_.Tell();
    // Written first with the whole CRC, which the last part keeps; only a part that goes on gets
    // its own CRC.
    Store32(&header[DATA_CRC_AT], wholeCrc);
    // The header's own CRC has to follow each change to its fields.
    HeaderWriter::SealCrc(header, header.size());
    PutHeader(header);
    uint32_t partCrc = CopyData(offset, take);
    if (goesOn) {
      int64_t end = out_.Tell();
      Store32(&header[DATA_CRC_AT], partCrc);
      HeaderWriter::SealCrc(header, header.size());
      out_.Seek(headerAt, SEEK_FROM_BEGIN);
      // Overwrites the first form at headerAt with headerSize bytes, then returns to the end of
      // the copied data.
      out_.Write(seal_(header).data(), static_cast<int>(headerSize));
      out_.Seek(end, SEEK_FROM_BEGIN);
    }
    blocksInVolume_ = true;
    offset += take;
    left -= take;
    first = false;
    // After the last part the volume stays open for the blocks that follow.
    if (!goesOn) return true;
    FinishVolume(false);
    if (!StartVolume()) return false;
  }
}

bool SetWriter::Write(std::vector<std::string>* names) {
  if (!in_.OpenOrReport(sourceName_.c_str(), nullptr)) return false;
  SourceBlock main;
  // The main header follows the signature at the archive's start.
  uint64_t at = archiveStart_ + SIGNATURE_SIZE;
  if (!ReadBlock(at, &main) || main.header[2] != BLOCK_MAIN) {
    ReportError("%s: %s", sourceName_.c_str(), LoadText(STR_UNKNOWN_FORMAT));
    return false;
  }
  mainFlags_ = static_cast<uint16_t>(Load16(&main.header[3]) & ~MAIN_ENCRYPT_VERSION);
  // The encryption version is the byte after the main header's fields.
  if ((Load16(&main.header[3]) & MAIN_ENCRYPT_VERSION) != 0 && main.header.size() > MAIN_HEADER_SIZE)
    encryptVersion_ = main.header[MAIN_HEADER_SIZE];
  endSize_ = SealedSize(HeaderWriter::End(END_NEXT_VOLUME | END_VOLUME_NUMBER, 0, 0));
  if (!StartVolume()) return false;
  at += main.header.size();
  for (;;) {
    SourceBlock block;
    if (!ReadBlock(at, &block)) {
      ReportError("%s: %s", sourceName_.c_str(), LoadText(STR_UNEXPECTED_END));
      ErrorReporter::RecordExitCode(EXIT_FATAL);
      return false;
    }
    int type = block.header[2];
    if (type == BLOCK_END) break;
    // The next block's position is taken before this block is written.
    at = block.dataOffset + block.dataSize;
    if (type == BLOCK_FILE || type == BLOCK_SUB) {
      if (!WriteEntry(block)) return false;
      continue;
    }
    // Other blocks are not cut.
    uint64_t whole = SealedSize(block.header) + block.dataSize;
    // A block that is not cut must fit whole along with the end block: a fresh volume is tried
    // once, and if that fails too, the size is too small.
    if (Room() < whole + endSize_) {
      if (!blocksInVolume_) return TooSmall(used_ + whole + endSize_);
      FinishVolume(false);
      if (!StartVolume()) return false;
      if (Room() < whole + endSize_) return TooSmall(used_ + whole + endSize_);
    }
    PutHeader(block.header);
    CopyData(block.dataOffset, block.dataSize);
    blocksInVolume_ = true;
  }
  FinishVolume(true);
  // Volumes are put in place in order; a failure removes those already placed.
  for (size_t i = 0; i < names_.size(); i++) {
    if (!PutInPlace(temporaries_[i], names_[i], options_.overwrite)) {
      // A set without all its volumes is no set: the ones in place go too.
      for (size_t j = 0; j < i; j++) DeleteByName(names_[j].c_str(), nullptr);
      return false;
    }
  }
  *names = names_;
  return true;
}

}  // namespace

std::string FirstVolumeName(const std::string& target, bool oldNumbering, bool installer) {
  // With old numbering, or for an installer, the first volume keeps the target's name.
  if (oldNumbering || installer) return target;
  const char* name = target.c_str();
  const char* start = NameStart(name);
  const char* number = VolumeNumberEnd(name);
  // A target whose name already ends in a volume number keeps it.
  if (number >= start && IsDecimalDigit(*number)) return target;
  const char* dot = ExtensionStart(name);
  // "backup" becomes "backup.part1.quv"; "backup.quv" becomes "backup.part1.quv" below.
  if (dot == nullptr) return target + ".part1.quv";
  size_t at = static_cast<size_t>(dot - name);
  return target.substr(0, at) + ".part1" + target.substr(at);
}

bool WriteVolumeSet(const std::string& source, uint64_t archiveStart, const std::string& target,
                    const VolumeSetOptions& options, const HeaderSeal& seal, std::vector<std::string>* names) {
  SetWriter writer(source, archiveStart, target, options, seal);
  return writer.Write(names);
}

uint64_t ParseVolumeSize(const char* text) {
  uint64_t value = 0;
  const char* p = text;
  // 0 means invalid: every malformed or overflowing text returns it.
  if (!IsDecimalDigit(*p)) return 0;
  for (; IsDecimalDigit(*p); p++) {
    // Beyond this bound, value * 10 + 9 would overflow.
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  int shift = 0;
  switch (*p) {
    case 0: break;
    // Units are binary: "10k" is 10240 bytes and "2M" is 2097152.
    case 'k': case 'K': shift = 10; p++; break;
    case 'm': case 'M': shift = 20; p++; break;
    case 'g': case 'G': shift = 30; p++; break;
    default: return 0;
  }
  // Text after the unit gives 0, as does a value that the shift would overflow.
  if (*p != 0 || value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}
