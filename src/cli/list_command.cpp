// quv l: the entries of an archive, one line each.
#include <stdio.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "extract/sub_block_data.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/report.h"
#include "ui/strings.h"

namespace {

const char* HostName(uint8_t host) {
  static const char* const NAMES[] = {"MS-DOS", "OS/2", "Win32", "Unix", "MacOS", "BeOS"};
  return host < 6 ? NAMES[host] : "other";
}

// The name as the user should see it: the Unicode form when there is one.
void DisplayName(const EntryHeader& entry, char* out, size_t size) {
  if ((entry.flags & ENTRY_UNICODE) != 0 && entry.wideName[0] != 0)
    WideToUtf8(entry.wideName, out, size);
  else
    OemToAnsi(entry.name, out, size);
}

void AttributeText(const EntryHeader& entry, char* out) {
  if (entry.hostSystem > HOST_MAX_WINDOWS_LAYOUT) {
    snprintf(out, 12, "%s", entry.IsFolder() ? "D......" : ".......");
    return;
  }
  uint32_t a = entry.attributes;
  snprintf(out, 12, "%c%c%c%c%c", (a & ATTR_DIRECTORY) || entry.IsFolder() ? 'D' : '.',
           (a & ATTR_READONLY) ? 'R' : '.', (a & ATTR_HIDDEN) ? 'H' : '.',
           (a & ATTR_SYSTEM) ? 'S' : '.', (a & ATTR_ARCHIVE) ? 'A' : '.');
}

void FlagText(const EntryHeader& entry, char* out) {
  char* p = out;
  if (entry.flags & ENTRY_SOLID) *p++ = 'S';
  if (entry.flags & ENTRY_ENCRYPTED) *p++ = 'E';
  if (entry.flags & ENTRY_UNICODE) *p++ = 'U';
  if (entry.flags & ENTRY_EXTENDED_TIME) *p++ = 'T';
  if (entry.flags & ENTRY_CONTINUED_FROM_PREVIOUS) *p++ = '<';
  if (entry.flags & ENTRY_CONTINUES_IN_NEXT) *p++ = '>';
  if (entry.flags & ENTRY_VERSION) *p++ = 'V';
  if (p == out) *p++ = '-';
  *p = 0;
}

// Which filters an entry's data uses can only be told by decoding it; with
// --filters the listing decodes every entry (as quv t does) to show them.
class FilterProbe {
 public:
  FilterProbe() : decoder_(&pipe_) {}
  void Describe(ArchiveReader& reader, char* text, size_t size) {
    const EntryHeader& entry = reader.fileHeader;
    text[0] = 0;
    if (entry.IsFolder() || entry.method == METHOD_STORE ||
        (entry.flags & (ENTRY_ENCRYPTED | ENTRY_CONTINUED_FROM_PREVIOUS)) != 0)
      return;
    PositionKeeper keeper(reader);
    reader.Seek(reader.followingBlockOffset - static_cast<int64_t>(entry.fullPackedSize), SEEK_FROM_BEGIN);
    pipe_.Reset();
    pipe_.BindFiles(&reader, nullptr);
    pipe_.packedLeft = entry.fullPackedSize;
    pipe_.writeDisabled = true;
    pipe_.crcDisabled = true;
    pipe_.progressEnabled = false;
    decoder_.outputLimit = static_cast<int64_t>(entry.fullUnpackedSize);
    decoder_.filters.usedTypes = 0;
    decoder_.DecodeEntry(entry.unpackVersion, (entry.flags & ENTRY_SOLID) != 0);
    DescribeFilterTypes(decoder_.filters.usedTypes, text, size);
  }

 private:
  UnpackIO pipe_;
  LzDecoder decoder_;
};

void PrintEntry(const EntryHeader& entry, const char* filters) {
  char name[4 * NAME_SIZE], attributes[12], flags[12], ratio[8], method[8];
  DisplayName(entry, name, sizeof(name));
  AttributeText(entry, attributes);
  FlagText(entry, flags);
  if (entry.IsFolder())
    snprintf(ratio, sizeof(ratio), "%s", "");
  else if (entry.fullUnpackedSize == 0)
    snprintf(ratio, sizeof(ratio), "0%%");
  else
    snprintf(ratio, sizeof(ratio), "%llu%%",
             static_cast<unsigned long long>(entry.fullPackedSize * 100 / entry.fullUnpackedSize));
  if (entry.method >= METHOD_STORE && entry.method <= METHOD_BEST)
    snprintf(method, sizeof(method), "m%d", entry.method - METHOD_STORE);
  else
    snprintf(method, sizeof(method), "0x%02X", entry.method);
  const TimeFields& t = entry.modified;
  printf("%-7s %12llu %12llu %5s  %04d-%02d-%02d %02d:%02d:%02d  %-4s %-6s %-6s %s%s%s%s%s\n", attributes,
         static_cast<unsigned long long>(entry.fullUnpackedSize),
         static_cast<unsigned long long>(entry.fullPackedSize), ratio, t.year, t.month, t.day,
         t.hour, t.minute, t.second, method, HostName(entry.hostSystem), flags, name,
         entry.IsFolder() ? "\\" : "", filters[0] != 0 ? "  [filters: " : "", filters,
         filters[0] != 0 ? "]" : "");
}

}  // namespace

int ListCommand(int argc, char** argv) {
  const char* archiveName = nullptr;
  bool showFilters = false;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return PrintHelp("l");
    if (strcmp(argv[i], "-f") == 0 || strcmp(argv[i], "--filters") == 0) {
      showFilters = true;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1] != 0) return UsageError("l", "unknown switch", argv[i]);
    if (archiveName != nullptr) return UsageError("l", "more than one archive given", argv[i]);
    archiveName = argv[i];
  }
  if (archiveName == nullptr) return UsageError("l", "no archive given");

  ArchiveReader reader;
  if (!reader.OpenOrReport(archiveName, nullptr)) return EXIT_OPEN;
  if (!reader.DetectArchive(true)) {
    ReportError("%s", LoadText(STR_UNKNOWN_FORMAT));
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return ErrorReporter::ExitCode();
  }
  printf("Archive: %s\n", archiveName);
  if (reader.archiveStart > 0)
    printf("Self-extracting: the archive starts at offset %lld\n",
           static_cast<long long>(reader.archiveStart));
  if (reader.solid) printf("Solid\n");
  Array<uint8_t> comment;
  if (ReadComment(reader, comment)) {
    printf("Comment:\n%.*s\n", static_cast<int>(comment.Size()), reinterpret_cast<const char*>(comment.Data()));
    if (comment.Size() > 0 && comment[comment.Size() - 1] != '\n') printf("\n");
  }
  printf("Attr            Size       Packed Ratio  Modified             Meth Host   Flags  Name\n");
  printf("------- ------------ ------------ -----  -------------------  ---- ------ ------ ----\n");
  uint64_t files = 0, totalSize = 0, totalPacked = 0;
  FilterProbe probe;
  char filters[64] = "";
  while (reader.ReadBlockHeader() != 0) {
    if (reader.lastBlockType == BLOCK_END) break;
    if (reader.lastBlockType == BLOCK_FILE) {
      if (showFilters) probe.Describe(reader, filters, sizeof(filters));
      PrintEntry(reader.fileHeader, filters);
      if (!reader.fileHeader.IsFolder()) files++;
      totalSize += reader.fileHeader.fullUnpackedSize;
      totalPacked += reader.fileHeader.fullPackedSize;
    }
    reader.MoveToNextBlock();
  }
  // A block that claims data beyond the end of the file is a truncated archive.
  if (reader.followingBlockOffset > reader.Length() && reader.lastBlockType != BLOCK_END) {
    ReportError("%s", LoadText(STR_UNEXPECTED_END));
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
  printf("------- ------------ ------------ -----\n");
  printf("        %12llu %12llu        %llu file%s\n", static_cast<unsigned long long>(totalSize),
         static_cast<unsigned long long>(totalPacked), static_cast<unsigned long long>(files),
         files == 1 ? "" : "s");
  return ErrorReporter::ExitCode();
}
