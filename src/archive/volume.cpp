// Moving from one volume of a set to the next: forming its name, finding it
// (asking the user when it is not there), checking it and finding the block
// that goes on where the last volume stopped.
#include "archive/volume.h"

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/report.h"
#include "support/strings.h"
#include "support/text.h"

namespace {

// Inserts `text` at `at` inside the NAME_SIZE buffer `name`; false when it
// does not fit.
bool InsertText(char* name, char* at, const char* text) {
  size_t length = TextLength(name), count = TextLength(text);
  if (length + count >= NAME_SIZE) return false;
  CopyBytes(at + count, at, length - static_cast<size_t>(at - name) + 1);
  CopyBytes(at, text, count);
  return true;
}

bool IsDigitAt(const char* p) { return *p != 0 && IsDecimalDigit(*p); }

}  // namespace

bool MakeNextVolumeName(char* name, bool oldNumbering) {
  char* dot = ExtensionStart(name);
  if (dot == nullptr) {
    if (TextLength(name) + 4 >= NAME_SIZE) return false;
    AppendTextBounded(name, ".quv", NAME_SIZE);
    dot = ExtensionStart(name);
  } else if (dot[1] == 0 || CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
    if (static_cast<size_t>(dot - name) + 5 > NAME_SIZE) return false;
    CopyText(dot + 1, "quv");
  }

  if (!oldNumbering) {
    // Only the name part counts: digits in a folder name number nothing.
    char* start = NameStart(name);
    char* p = VolumeNumberEnd(name);
    if (p < start || !IsDecimalDigit(*p)) return InsertText(name, dot, ".part2");
    ++*p;
    while (*p == '9' + 1) {
      *p = '0';
      if (p == start || !IsDecimalDigit(p[-1])) return InsertText(name, p, "1");
      --p;
      ++*p;
    }
    return true;
  }

  if (dot[1] != 0 && IsDigitAt(dot + 2) && IsDigitAt(dot + 3)) {
    char* p = dot + 3;
    ++*p;
    while (*p == '9' + 1) {
      if (p[-1] == '.') {
        *p = 'A';
        break;
      }
      *p = '0';
      --p;
      // The letter after the dot moves on; past the last byte value it would
      // end the name.
      if (static_cast<uint8_t>(*p) == 0xFF) return false;
      ++*p;
    }
    return true;
  }
  if (dot[1] == 0 || static_cast<size_t>(dot + 2 - name) + 3 > NAME_SIZE) return false;
  CopyText(dot + 2, "00");
  return true;
}

int FirstVolumeNames(const char* name, bool oldNumbering, char (*out)[NAME_SIZE], int count) {
  int found = 0;
  auto add = [&](const char* head, size_t headLength, const char* middle, const char* tail) {
    if (found == count || headLength + TextLength(middle) + TextLength(tail) >= NAME_SIZE) return;
    CopyBytes(out[found], head, headLength);
    out[found][headLength] = 0;
    AppendTextBounded(out[found], middle, NAME_SIZE);
    AppendTextBounded(out[found], tail, NAME_SIZE);
    found++;
  };
  const char* start = NameStart(name);
  if (oldNumbering) {
    const char* dot = ExtensionStart(name);
    size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : TextLength(name);
    add(name, base, ".quv", "");
    add(name, base, ".exe", "");
    return found;
  }
  const char* last = VolumeNumberEnd(name);
  if (last < start || !IsDecimalDigit(*last)) return 0;
  const char* first = last;
  while (first > start && IsDecimalDigit(first[-1])) first--;
  size_t head = static_cast<size_t>(first - name);
  add(name, head, "1", last + 1);
  char padded[16] = {};
  size_t width = static_cast<size_t>(last - first) + 1;
  if (width > 1 && width < sizeof(padded)) {
    FillBytes(padded, '0', width - 1);
    padded[width - 1] = '1';
    add(name, head, padded, last + 1);
  }
  // An installer is the first volume of its set under its own name:
  // setup.exe before setup.part2.quv.
  const char* dot = first;
  while (dot > start && dot[-1] != '.') dot--;
  if (dot > start) add(name, static_cast<size_t>(dot - 1 - name), ".exe", "");
  return found;
}

bool ArchiveReader::OpenFirstVolume() {
  constexpr int CANDIDATES = 3;
  char names[CANDIDATES][NAME_SIZE];
  int count = FirstVolumeNames(name, (mainHeader.flags & MAIN_NEW_NUMBERING) == 0, names, CANDIDATES);
  for (int i = 0; i < count; i++) {
    ArchiveReader probe;
    probe.reportErrors = false;
    if (!probe.Open(names[i], nullptr, false, false) || !probe.DetectArchive(false) ||
        (probe.mainHeader.flags & (MAIN_VOLUME | MAIN_FIRST_VOLUME)) != (MAIN_VOLUME | MAIN_FIRST_VOLUME))
      continue;
    probe.Close();
    char later[NAME_SIZE];
    CopyText(later, name);
    Close();
    if (Open(names[i], nullptr, false, false) && DetectArchive(true)) return true;
    if (IsOpen()) Close();
    if (Open(later, nullptr, false, false)) DetectArchive(true);
    return false;
  }
  return false;
}

bool ArchiveReader::NextVolume(const uint32_t* partCrc, char commandLetter) {
  // A header that failed with the wrong password closed the archive: the set
  // ends there, and there is no position in it to come back to.
  if (!IsOpen()) return false;
  int type = lastBlockType;
  EntryHeader& part = type == BLOCK_SUB ? subBlockHeader : fileHeader;
  bool split = (type == BLOCK_FILE || type == BLOCK_SUB) && (part.flags & ENTRY_CONTINUES_IN_NEXT) != 0;
  // Each part that continues carries the CRC of its own packed bytes.
  if (partCrc != nullptr && split && part.unpackVersion >= 20 && part.dataCrc != 0xFFFFFFFF &&
      INPUT_DAMAGED(*partCrc != part.dataCrc))
    Report::ReportError(Report::LoadText(STR_PACKED_CRC_FAILED), part.name);

  int64_t position = Tell();
  char previous[NAME_SIZE];
  wchar widePrevious[NAME_SIZE];
  CopyText(previous, name);
  CopyWideBounded(widePrevious, wideName, NAME_SIZE);
  Close();

  char next[NAME_SIZE];
  CopyText(next, previous);
  bool oldNumbering = (mainHeader.flags & MAIN_NEW_NUMBERING) == 0;
  bool found = MakeNextVolumeName(next, oldNumbering) && Open(next, nullptr, false, false);
  if (!found) {
    // Sets renamed by hand often keep the other numbering.
    char other[NAME_SIZE];
    CopyText(other, previous);
    found = MakeNextVolumeName(other, true) && Open(other, nullptr, false, false);
    while (!found && Report::AskNextVolume(next)) found = Open(next, nullptr, false, false);
  }
  if (!found) {
    Report::ReportError("%s", Report::LoadText(STR_VOLUME_ABSENT));
    if (Open(previous, widePrevious[0] != 0 ? widePrevious : nullptr, false, false)) Seek(position, SEEK_FROM_BEGIN);
    return false;
  }

  CheckArchiveOrExit(true);
  if (commandLetter == 'X') Report::LogMessage(Report::LoadText(STR_EXTRACTING_FROM), NameStart(name));
  bool read = split ? FindBlockOfType(type) != 0 : ReadBlockHeader() != 0;
  if (split && !read) {
    // A damaged set: nothing continues here. The record of the last part
    // says so, so that the data ends where it was.
    part.flags &= static_cast<uint16_t>(~ENTRY_CONTINUES_IN_NEXT);
    part.fullPackedSize = 0;
  }
  if (read && lastBlockType == BLOCK_FILE) {
    if (fileHeader.hostSystem > HOST_MAX_WINDOWS_LAYOUT)
      fileHeader.attributes = fileHeader.IsFolder() ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    Seek(followingBlockOffset - static_cast<int64_t>(fileHeader.fullPackedSize), SEEK_FROM_BEGIN);
  }
  return true;
}
