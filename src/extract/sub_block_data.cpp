#include "extract/sub_block_data.h"

#include "archive/error_reporter.h"
#include "support/text.h"
#include "support/report.h"
#include "support/strings.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

bool ReadSubBlockData(ArchiveReader& reader, Array<uint8_t>* out, DiskFile* file) {
  const EntryHeader& header = reader.subBlockHeader;
  if (header.storedCrc != reader.computedHeaderCrc) {
    Report::ReportError(Report::LoadText(STR_SUBBLOCK_HEADER_CORRUPT));
    ErrorReporter::RecordExitCode(EXIT_CRC);
    return false;
  }
  if (header.method < METHOD_STORE || header.method > METHOD_BEST || header.unpackVersion > 36) {
    Report::ReportError(Report::LoadText(STR_SUBBLOCK_UNKNOWN_METHOD));
    return false;
  }
  if (header.packedSize == 0 && (header.flags & ENTRY_CONTINUES_IN_NEXT) == 0) return true;
  // Encrypted sub-blocks are read only with the password of the settings
  // (no prompt): the one given for encrypted headers, in practice.
  bool encrypted = (header.flags & ENTRY_ENCRYPTED) != 0;
  if (encrypted && reader.password[0] == 0) return false;

  UnpackIO pipe;
  LzDecoder decoder(&pipe);
  pipe.StartEntry(&reader, &header, header.packedSize);
  if (encrypted)
    pipe.SetDecryption(header.unpackVersion, reader.password, (header.flags & ENTRY_SALT) != 0 ? header.salt : nullptr,
                       header.unpackVersion >= 36);
  pipe.SetOutput(file, true, true);
  bool intact = true;
  if (file == nullptr) {
    // Memory for what the data can hold, not for what the header claims:
    // this volume's part lies in this file, and stored data that ends here
    // holds no more than its packed size.
    uint64_t packed = header.packedSize;
    int64_t left = reader.Length() - reader.Tell();
    if (left < 0) left = 0;
    if (packed > static_cast<uint64_t>(left)) packed = static_cast<uint64_t>(left);
    bool storedWhole = header.method == METHOD_STORE && (header.flags & ENTRY_CONTINUES_IN_NEXT) == 0;
    intact = header.unpackedSize <= packed * (storedWhole ? 1 : MAX_PLAUSIBLE_RATIO);
    if (intact) {
      out->Resize(header.unpackedSize);
      pipe.SetMemoryOutput(out->Data(), header.unpackedSize);
    }
  }
  if (intact) {
    if (header.method == METHOD_STORE)
      pipe.CopyStored(header.unpackedSize);
    else
      decoder.DecodeEntry(header.unpackVersion, false, header.unpackedSize);
    // The CRC covers only the bytes decoded: data that ends early can match it.
    intact = pipe.UnpackedCrc() == header.dataCrc && pipe.UnpackedWritten() == header.unpackedSize;
  }
  if (!intact) {
    Report::ReportError(Report::LoadText(STR_SUBBLOCK_CRC_FAILED), header.name);
    ErrorReporter::RecordExitCode(EXIT_CRC);
    if (out != nullptr) out->Reset();
    return false;
  }
  return true;
}

bool ReadComment(ArchiveReader& reader, Array<uint8_t>& out) {
  if (!reader.commented) return false;
  PositionKeeper keeper(reader);
  if ((reader.mainHeader.flags & MAIN_OLD_COMMENT) != 0) {
    // Old-style comments are read as a header and never unpacked.
    reader.Seek(reader.archiveStart + SIGNATURE_SIZE + MAIN_HEADER_SIZE, SEEK_FROM_BEGIN);
    reader.ReadBlockHeader();
    return false;
  }
  reader.Seek(reader.archiveStart + SIGNATURE_SIZE + reader.mainHeader.headerSize, SEEK_FROM_BEGIN);
  if (reader.FindNamedSubBlock("CMT") == 0) return false;
  if (!ReadSubBlockData(reader, &out, nullptr)) return false;
  if ((reader.subBlockHeader.attributes & COMMENT_UTF16) != 0) {
    size_t units = out.Size() / 2;
    Array<wchar> wide;
    wide.Resize(units + 1);
    for (size_t i = 0; i < units; i++)
      wide[i] = static_cast<wchar>(out[2 * i] | out[2 * i + 1] << 8);
    wide[units] = 0;
    out.Resize(4 * units + 1);
    WideToAnsi(wide.Data(), reinterpret_cast<char*>(out.Data()), 4 * units + 1);
    out.Resize(TextLength(reinterpret_cast<char*>(out.Data())));
  }
  return out.Size() > 0;
}
