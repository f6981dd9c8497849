// quv l: the entries of an archive, one line each.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "extract/sub_block_data.h"
#include "pack/script_check.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/console/terminal_text.h"
#include "ui/report.h"
#include "support/strings.h"

namespace {

// Host bytes 0 to 5 index the table; for example 3 gives "Unix". Any larger value gives "other".
const char* HostName(uint8_t host) {
  static const char* const NAMES[] = {"MS-DOS", "OS/2", "Win32", "Unix", "MacOS", "BeOS"};
  return host < 6 ? NAMES[host] : "other";
}

// The name as the user should see it: the Unicode form when there is one.
void DisplayName(const EntryHeader& entry, char* out, size_t size) {
  // The UTF-16 name is used only when the Unicode flag is set and the wide name is non-empty;
  // otherwise the OEM-coded name is converted.
  if ((entry.flags & ENTRY_UNICODE) != 0 && entry.wideName[0] != 0)
    WideToUtf8(entry.wideName, out, size);
  else
    OemToAnsi(entry.name, out, size);
}

// At most seven letters plus the terminator are written (callers pass a 12-byte buffer); an entry
// with none of these flags shows "-".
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

// Which filters an entry's data uses, and whether it is coded with the PPM
// model, can only be told by decoding it; with --filters the listing decodes
// every entry (as quv t does) to show them. It
// reads through a reader of its own, which may move on through the volumes
// of a set while the listing stays where it is.
class FilterProbe {
 public:
  // pipe_ is declared before decoder_, so it is constructed first and the decoder receives the
  // address of a live object.
  FilterProbe() : decoder_(&pipe_) {}
  // The filter names into text, and the model's order and memory into
  // *ppmOrder and *ppmMegabytes (left 0 for an entry without PPM blocks).
  void Describe(ArchiveReader& listed, char* text, size_t size, int* ppmOrder, int* ppmMegabytes) {
    const EntryHeader& entry = listed.fileHeader;
    text[0] = 0;
    bool encrypted = (entry.flags & ENTRY_ENCRYPTED) != 0;
    // These cases return with empty text and leave *ppmOrder and *ppmMegabytes untouched; callers
    // start from a fresh EntryStart, where both are 0. A part continued from a previous volume
    // cannot be decoded on its own, and an encrypted entry cannot be decoded without a password.
    if (entry.IsFolder() || entry.method == METHOD_STORE || (entry.flags & ENTRY_CONTINUED_FROM_PREVIOUS) != 0 ||
        (encrypted && !console.passwordGiven))
      return;
    // A second reader opened by name keeps the listing reader's position and volume unchanged.
    ArchiveReader reader(listed.password);
    if (!reader.Open(listed.name, nullptr, false, false) || !reader.DetectArchive(true)) return;
    // The probe jumps to the listed entry's header and reads it again through its own reader.
    reader.Seek(listed.currentBlockOffset, SEEK_FROM_BEGIN);
    if (reader.ReadBlockHeader() == 0 || reader.lastBlockType != BLOCK_FILE) return;
    const EntryHeader& own = reader.fileHeader;
    // The packed data ends where the next block begins. For example, with the next block at 5000
    // and 1200 packed bytes, decoding starts at 3800.
    reader.Seek(reader.followingBlockOffset - static_cast<int64_t>(own.fullPackedSize), SEEK_FROM_BEGIN);
    pipe_.StartEntry(&reader, &own, own.fullPackedSize);
    // A salt is passed only when the entry has ENTRY_SALT; otherwise it is null.
    pipe_.SetDecryption(encrypted ? own.unpackVersion : 0, console.password,
                        (own.flags & ENTRY_SALT) != 0 ? own.salt : nullptr, own.unpackVersion >= 36);
    // With no output, the data is decoded and then dropped; only the decoder's usage records are
    // kept.
    pipe_.SetOutput(nullptr, false, false);
    // The same decoder serves every entry, so its usage is cleared first; otherwise filters from
    // earlier entries would show here too.
    decoder_.ClearUsage();
    decoder_.DecodeEntry(own.unpackVersion, (own.flags & ENTRY_SOLID) != 0,
                         static_cast<int64_t>(own.fullUnpackedSize));
    DescribeFilterTypes(decoder_.FilterTypesUsed(), text, size);
    if (decoder_.PpmUsed() && decoder_.Ppm().HasContext()) {
      *ppmOrder = decoder_.Ppm().Order();
      *ppmMegabytes = static_cast<int>(decoder_.Ppm().Megabytes());
    }
  }

 private:
  UnpackIO pipe_;
  LzDecoder decoder_;
};

// Where an entry starts in a set, and what its parts add up to.
struct EntryStart {
  // volume counts from 1 in the order volumes are read. parts is the number of pieces of the
  // current entry seen so far, and 0 means no entry is open.
  int volume = 1;
  std::string volumeName;
  uint64_t packedSize = 0;
  int parts = 0;
  char filters[64] = "";
  int ppmOrder = 0;  // with the model's memory in MB, for entries that use it
  int ppmMegabytes = 0;
};

// "-rwxr-xr-x" from a Unix mode.
std::string ModeText(uint32_t mode, bool folder) {
  // Bits 8 down to 0 map to r, w, x in turn through (8 - bit) % 3. For example, 0755 gives
  // "-rwxr-xr-x".
  std::string text = folder ? "d" : "-";
  static const char RWX[] = "rwx";
  for (int bit = 8; bit >= 0; bit--) text += (mode >> bit) & 1 ? RWX[(8 - bit) % 3] : '-';
  // Set-id bits replace the execute letter: 04755 gives "-rwsr-xr-x", while 04644 gives
  // "-rwSr--r--" because there is no x to show.
  if (mode & 04000) text[3] = text[3] == 'x' ? 's' : 'S';
  if (mode & 02000) text[6] = text[6] == 'x' ? 's' : 'S';
  if (mode & 01000) text[9] = text[9] == 'x' ? 't' : 'T';
  return text;
}

std::string AttributeText(const EntryHeader& entry) {
  // Unix entries show their mode, hosts above HOST_MAX_WINDOWS_LAYOUT show only whether the entry
  // is a folder, and the rest show DOS attribute letters. Folders show 'D' even when the attribute
  // bit is missing.
  if (entry.hostSystem == HOST_UNIX) return ModeText(entry.attributes, entry.IsFolder());
  if (entry.hostSystem > HOST_MAX_WINDOWS_LAYOUT) return entry.IsFolder() ? "D...." : ".....";
  uint32_t a = entry.attributes;
  std::string text;
  text += (a & ATTR_DIRECTORY) || entry.IsFolder() ? 'D' : '.';
  text += (a & ATTR_READONLY) ? 'R' : '.';
  text += (a & ATTR_HIDDEN) ? 'H' : '.';
  text += (a & ATTR_SYSTEM) ? 'S' : '.';
  text += (a & ATTR_ARCHIVE) ? 'A' : '.';
  return text;
}

std::string MethodText(const EntryHeader& entry) {
  char method[8];
  // Methods from METHOD_STORE to METHOD_BEST are shown relative to it, so the one after store is
  // "m1"; any other value is shown in hex.
  if (entry.method >= METHOD_STORE && entry.method <= METHOD_BEST)
    snprintf(method, sizeof(method), "m%d", entry.method - METHOD_STORE);
  else
    snprintf(method, sizeof(method), "0x%02X", entry.method);
  return method;
}

// "  [ppm o8 128 MB, filters: x86]", or what of it applies, after the name.
std::string ProbeText(const EntryStart& start) {
  // The parts are filled independently: an entry with filters but no PPM shows "  [filters: ...]",
  // and one with neither shows nothing.
  std::string text;
  if (start.ppmOrder != 0)
    text = "ppm o" + std::to_string(start.ppmOrder) + " " + std::to_string(start.ppmMegabytes) + " MB";
  if (start.filters[0] != 0) text += (text.empty() ? "filters: " : ", filters: ") + std::string(start.filters);
  return text.empty() ? text : "  [" + text + "]";
}

// "?" for a size the packer did not know.
std::string SizeText(const EntryHeader& entry) {
  return entry.SizeUnknown() ? "?" : std::to_string(entry.fullUnpackedSize);
}

void PrintEntry(const EntryHeader& entry, const EntryStart& start) {
  char name[4 * NAME_SIZE], flags[12], ratio[8];
  DisplayName(entry, name, sizeof(name));
  FlagText(entry, flags);
  // Folders and unknown sizes get no ratio, and empty files get "0%" so there is no division by
  // zero. Otherwise the ratio uses integer division: 250 packed of 1000 gives "25%", and data that
  // grew can exceed 100%.
  if (entry.IsFolder() || entry.SizeUnknown())
    snprintf(ratio, sizeof(ratio), "%s", "");
  else if (entry.fullUnpackedSize == 0)
    snprintf(ratio, sizeof(ratio), "0%%");
  else
    snprintf(ratio, sizeof(ratio), "%llu%%",
             static_cast<unsigned long long>(entry.fullPackedSize * 100 / entry.fullUnpackedSize));
  // Stored backslashes are shown as slashes.
  for (char* p = name; *p != 0; p++)
    if (*p == '\\') *p = '/';
  const TimeFields& t = entry.modified;
  printf("%-10s %12s %12llu %5s  %04d-%02d-%02d %02d:%02d:%02d  %-4s %-6s %-6s %s%s%s\n",
         AttributeText(entry).c_str(), SizeText(entry).c_str(),
         static_cast<unsigned long long>(entry.fullPackedSize), ratio, t.year, t.month, t.day, t.hour,
         t.minute, t.second, MethodText(entry).c_str(), HostName(entry.hostSystem), flags,
         TerminalSafe(name).c_str(), entry.IsFolder() ? "/" : "", ProbeText(start).c_str());
}

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 become U+FFFD, so the document is always valid.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    unsigned c = static_cast<unsigned char>(*p);
    unsigned codePoint = 0;
    int n = c < 0x80 ? 1 : Utf8Sequence(p, &codePoint);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || (n == 2 && codePoint <= 0x9F)) {
      // Control characters, the C1 range included, stay escaped even when
      // the document is shown on a terminal.
      char escape[8];
      snprintf(escape, sizeof(escape), "\\u%04x", c < 0x80 ? c : codePoint);
      out += escape;
    } else if (n == 0) {
      out += "\\ufffd";
      n = 1;
    } else {
      out.append(p, static_cast<size_t>(n));
    }
    p += n;
  }
  return out + "\"";
}

std::string TimeText(const TimeFields& t) {
  char text[40];
  // Times are printed in ISO-8601 form with seven fraction digits taken from t.fraction.
  snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%07u", t.year, t.month, t.day, t.hour,
           t.minute, t.second, t.fraction);
  return text;
}

// One entry as a JSON object.
std::string EntryJson(const EntryHeader& entry, const EntryStart& start, bool showFilters) {
  const char* filters = start.filters;
  char name[4 * NAME_SIZE];
  DisplayName(entry, name, sizeof(name));
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  char numbers[160];
  // An unknown size becomes JSON null, not 0; the CRC is always eight lowercase hex digits.
  snprintf(numbers, sizeof(numbers), "\"size\": %s, \"packedSize\": %llu, \"crc32\": \"%08x\", ",
           entry.SizeUnknown() ? "null" : std::to_string(entry.fullUnpackedSize).c_str(),
           static_cast<unsigned long long>(entry.fullPackedSize), entry.dataCrc);
  std::string json = "{\"name\": " + JsonString(path) + ", \"folder\": " + (entry.IsFolder() ? "true" : "false") +
                     ", " + numbers + "\"modified\": \"" + TimeText(entry.modified) + "\", ";
  char attributes[80];
  snprintf(attributes, sizeof(attributes), "\"attributes\": %u, \"attributeText\": ", entry.attributes);
  json += attributes + JsonString(AttributeText(entry)) + ", \"host\": " + JsonString(HostName(entry.hostSystem));
  char method[64];
  // Methods outside the known range give -1 here, where the text listing shows them in hex.
  snprintf(method, sizeof(method), ", \"method\": %d, \"unpackVersion\": %d",
           entry.method >= METHOD_STORE && entry.method <= METHOD_BEST ? entry.method - METHOD_STORE : -1,
           entry.unpackVersion);
  json += method;
  json += std::string(", \"solid\": ") + ((entry.flags & ENTRY_SOLID) ? "true" : "false");
  json += std::string(", \"encrypted\": ") + ((entry.flags & ENTRY_ENCRYPTED) ? "true" : "false");
  json += ", \"volume\": {\"file\": " + JsonString(start.volumeName) + ", \"number\": " +
          std::to_string(start.volume) + ", \"parts\": " + std::to_string(start.parts) + "}";
  if (showFilters) {
    json += ", \"filters\": [";
    // The filter text is split at spaces into an array: "a b" gives ["a", "b"], and empty text
    // gives [].
    std::string list = filters;
    size_t from = 0;
    bool first = true;
    while (from < list.size()) {
      size_t space = list.find(' ', from);
      if (space == std::string::npos) space = list.size();
      json += (first ? "" : ", ") + JsonString(list.substr(from, space - from));
      first = false;
      from = space + 1;
    }
    json += "]";
    // "ppm" is null unless the probe recorded an order.
    json += start.ppmOrder == 0 ? std::string(", \"ppm\": null")
                                : ", \"ppm\": {\"order\": " + std::to_string(start.ppmOrder) +
                                      ", \"megabytes\": " + std::to_string(start.ppmMegabytes) + "}";
  }
  return json + "}";
}
}  // namespace

// argv starts after the command word. At most one archive is accepted, and the result is the exit
// code ErrorReporter has gathered.
int ListCommand(int argc, char** argv) {
  const char* archiveName = nullptr;
  bool showFilters = false, json = false;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return PrintHelp("l");
    if (strcmp(argv[i], "-f") == 0 || strcmp(argv[i], "--filters") == 0) {
      showFilters = true;
      continue;
    }
    if (strcmp(argv[i], "--json") == 0) {
      json = true;
      continue;
    }
    if (strncmp(argv[i], "-p", 2) == 0) {
      if (const char* problem = TakePasswordSwitch(argv[i] + 2, console.password)) return UsageError("l", problem);
      console.passwordGiven = console.password[0] != 0;
      continue;
    }
    // A lone "-" is not a switch: it becomes the archive and is refused at the standard-input
    // check below.
    if (argv[i][0] == '-' && argv[i][1] != 0) return UsageError("l", "unknown switch", argv[i]);
    if (archiveName != nullptr) return UsageError("l", "more than one archive given", argv[i]);
    archiveName = argv[i];
  }
  if (archiveName == nullptr) return UsageError("l", "no archive given");
  if (IsStandardInput(archiveName)) return RefuseStandardInput();

  ArchiveReader reader;
  // OpenOrReport gives its own message, so only the exit code is returned here.
  if (!reader.OpenOrReport(archiveName, nullptr)) return EXIT_OPEN;
  // Data that is not an archive records EXIT_FATAL; the returned code is ErrorReporter's, which
  // may already hold another value.
  if (!reader.DetectArchive(true)) {
    ReportError("%s: %s", archiveName, LoadText(STR_UNKNOWN_FORMAT));
    ErrorReporter::RecordExitCode(EXIT_FATAL);
    return ErrorReporter::ExitCode();
  }
  if (reader.IsLaterVolume()) {
    StartAtFirstVolume(reader);
    // The header and later messages then name the volume actually read, which may be the set's
    // first volume.
    archiveName = reader.name;
  }
  // Encrypted headers that the password does not open close the archive.
  if (!reader.IsOpen()) return ErrorReporter::ExitCode();
  Array<uint8_t> commentBytes;
  // The comment is read once and used for display, for JSON and for the script check after
  // listing.
  bool hasComment = ReadComment(reader, commentBytes);
  std::string comment(reinterpret_cast<const char*>(commentBytes.Data()), commentBytes.Size());
  // Data before the archive start marks a self-extracting installer; only such archives have their
  // comment checked as a script.
  bool installer = reader.archiveStart > 0;
  // The script is checked against the files, once they are listed.
  std::vector<std::string> fileNames;

  // The name is made safe for the terminal only for text output; JSON escapes the raw name with
  // JsonString instead.
  std::string safeName = TerminalSafe(archiveName);
  if (json) {
    // This opens the entries array, which is closed after the loop together with the totals.
    printf("{\"archive\": %s, \"sfxOffset\": %lld, \"solid\": %s, \"comment\": %s,\n \"entries\": [",
           JsonString(archiveName).c_str(), static_cast<long long>(reader.archiveStart),
           reader.solid ? "true" : "false", hasComment ? JsonString(comment).c_str() : "null");
  } else {
    printf("Archive: %s\n", safeName.c_str());
    if (installer)
      printf("Self-extracting: the archive starts at offset %lld\n", static_cast<long long>(reader.archiveStart));
    if (reader.solid) printf("Solid\n");
    if (hasComment) {
      std::string text = TerminalSafe(comment.c_str(), true);
      printf("Comment:\n%s\n", text.c_str());
      // The comment always ends in a newline, so the column header never joins its last line.
      if (!text.empty() && text.back() != '\n') printf("\n");
    }
    printf("Attributes         Size       Packed Ratio  Modified             Meth Host   Flags  Name\n");
    printf("---------- ------------ ------------ -----  -------------------  ---- ------ ------ ----\n");
  }
  uint64_t files = 0, totalSize = 0, totalPacked = 0;
  FilterProbe probe;
  bool endSeen = false, firstEntry = true, setIncomplete = false;
  // A set is listed entry by entry: each once, under the volume where it
  // starts, when its last part has been read.
  bool isSet = (reader.mainHeader.flags & MAIN_VOLUME) != 0;
  // volume counts the volumes read; volumeShown is the last volume heading printed, which keeps
  // each heading to one.
  int volume = 1, volumeShown = 0;
  EntryStart start;
  for (;;) {
    int size = reader.ReadBlockHeader();
    // A move to the next volume happens on an end block flagged END_NEXT_VOLUME, or when no header
    // could be read while an open entry continues in the next volume.
    bool moveOn = size != 0 ? reader.lastBlockType == BLOCK_END && (reader.endHeader.flags & END_NEXT_VOLUME) != 0
                            : start.parts > 0 && (reader.fileHeader.flags & ENTRY_CONTINUES_IN_NEXT) != 0;
    if (moveOn) {
      // A missing next volume marks the set incomplete with a warning and ends the listing.
      if (!reader.NextVolume(nullptr, 0)) {
        setIncomplete = true;
        ErrorReporter::RecordExitCode(EXIT_WARNING);
        break;
      }
      volume++;
      reader.Seek(reader.currentBlockOffset, SEEK_FROM_BEGIN);
      continue;
    }
    // A failed read with no entry waiting for its next part ends the listing.
    if (size == 0) break;
    if (reader.lastBlockType == BLOCK_END) {
      endSeen = true;
      break;
    }
    if (reader.lastBlockType == BLOCK_FILE) {
      EntryHeader& entry = reader.fileHeader;
      // A part continued from a previous volume starts a fresh entry when nothing is open, as when
      // the volumes before this one are not read.
      if ((entry.flags & ENTRY_CONTINUED_FROM_PREVIOUS) == 0 || start.parts == 0) {
        start = EntryStart();
        start.volume = volume;
        start.volumeName = reader.name;
        // The probe runs once, at the entry's first part, while the reader still stands at that
        // block.
        if (showFilters) probe.Describe(reader, start.filters, sizeof(start.filters), &start.ppmOrder, &start.ppmMegabytes);
      }
      start.packedSize += entry.fullPackedSize;
      start.parts++;
      if ((entry.flags & ENTRY_CONTINUES_IN_NEXT) == 0) {
        // The last part: it stands for the whole entry.
        entry.fullPackedSize = start.packedSize;
        if (start.parts > 1)
          entry.flags &= static_cast<uint16_t>(~(ENTRY_CONTINUED_FROM_PREVIOUS | ENTRY_CONTINUES_IN_NEXT));
        if (json) {
          // Every entry after the first is preceded by a comma, which keeps the JSON array valid.
          printf("%s\n  %s", firstEntry ? "" : ",", EntryJson(entry, start, showFilters).c_str());
        } else {
          if (isSet && start.volume != volumeShown) {
            printf("Volume %d: %s\n", start.volume, TerminalSafe(start.volumeName.c_str()).c_str());
            volumeShown = start.volume;
          }
          PrintEntry(entry, start);
        }
        firstEntry = false;
        // Folders are not counted as files and their names are not given to the script check.
        if (!entry.IsFolder()) {
          files++;
          char name[4 * NAME_SIZE];
          DisplayName(entry, name, sizeof(name));
          fileNames.push_back(name);
        }
        // Entries of unknown size are left out of the size total but still count in the packed
        // total.
        if (!entry.SizeUnknown()) totalSize += entry.fullUnpackedSize;
        totalPacked += entry.fullPackedSize;
        // Resetting parts closes the entry, so the next continued part is treated as a new one.
        start.parts = 0;
      }
    }
    reader.MoveToNextBlock();
  }
  // The reader has reported a block cut short; blocks that end cleanly but
  // without the end block the writer always writes may have been cut there.
  bool damaged = reader.headerDamaged;
  // A cut archive is suspected only when no other reason already explains the missing end block,
  // so each run reports one reason.
  bool endMissing = !endSeen && !setIncomplete && !damaged && reader.endedWithoutEndBlock && reader.EndBlockExpected();
  if (endMissing) {
    ReportError(LoadText(STR_END_MISSING), archiveName);
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
  std::vector<ScriptFinding> findings;
  if (installer && hasComment) findings = CheckScript(comment, fileNames);
  if (json) {
    printf("\n ],\n \"files\": %llu, \"size\": %llu, \"packedSize\": %llu, \"volumes\": %d, \"damaged\": %s, "
           "\"scriptFindings\": [",
           static_cast<unsigned long long>(files), static_cast<unsigned long long>(totalSize),
           static_cast<unsigned long long>(totalPacked), volume, damaged || endMissing ? "true" : "false");
    for (size_t i = 0; i < findings.size(); i++)
      printf("%s{\"line\": %s, \"text\": %s}", i == 0 ? "" : ", ",
             findings[i].line > 0 ? std::to_string(findings[i].line).c_str() : "null",
             JsonString(findings[i].text).c_str());
    printf("]}\n");
  } else {
    printf("---------- ------------ ------------ -----\n");
    printf("           %12llu %12llu        %llu file%s%s%s\n", static_cast<unsigned long long>(totalSize),
           static_cast<unsigned long long>(totalPacked), static_cast<unsigned long long>(files),
           files == 1 ? "" : "s", isSet || volume > 1 ? (" in " + std::to_string(volume) + " volumes").c_str() : "",
           setIncomplete ? " (incomplete set)" : damaged ? " (damaged archive)" : endMissing ? " (may be cut)" : "");
    for (const ScriptFinding& f : findings) {
      std::string where = f.line > 0 ? " line " + std::to_string(f.line) : "";
      // Script findings go to stderr, so the listing on stdout stays as it is.
      fprintf(stderr, "%s: script%s: %s\n", safeName.c_str(), where.c_str(), TerminalSafe(f.text.c_str()).c_str());
    }
  }
  return ErrorReporter::ExitCode();
}
