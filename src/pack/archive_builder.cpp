#include "pack/archive_builder.h"

#include <algorithm>
#include <memory>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"
#include "ui/strings.h"

namespace {

constexpr size_t COPY_BUFFER = 1 << 20;
// Above this size the 64-bit size fields are written from the start, so that
// the header keeps its length when it is rewritten with the final sizes.
constexpr uint64_t LARGE_THRESHOLD = 0xFFFF0000ull;
// The module may hold the archive only within the first 512 KB of the file.
constexpr uint64_t MAX_SFX_PREFIX = 524278;

constexpr uint8_t HOST_WIN32 = 2;
// Entries are written as unpack version 29, which every reader decodes.
constexpr uint8_t UNPACK_VERSION = 29;

bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }

std::string LastComponent(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && IsSeparatorChar(path[end - 1])) end--;
  size_t start = end;
  while (start > 0 && !IsSeparatorChar(path[start - 1])) start--;
  return path.substr(start, end - start);
}

// Local time fields of a file time, limited to what an MS-DOS time can hold.
TimeFields LocalTime(FileTime t) {
  TimeFields fields = {};
  FileTimeToFields(&fields, t);
  if (fields.year < 1980) fields = TimeFields{1980, 1, 1, 0, 0, 0, 0, 0, 0};
  if (fields.year > 2107) fields = TimeFields{2107, 12, 31, 23, 59, 58, 0, 0, 0};
  return fields;
}

}  // namespace

std::string DefaultSfxModule(const char* programPath) {
  std::string folder = programPath;
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  for (const std::string& candidate : {folder + "/quvsfx.exe", folder + "/../win32/quvsfx.exe"})
    if (Exists(candidate.c_str(), nullptr)) return candidate;
  return folder + "/quvsfx.exe";
}

void ArchiveBuilder::WriteBytes(const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) out_.Write(bytes.data(), static_cast<int>(bytes.size()));
}

bool ArchiveBuilder::Begin(const std::string& archivePath, const PackOptions& options) {
  options_ = options;
  target_ = archivePath;
  temporary_ = archivePath + ".quvtmp";
  std::vector<uint8_t> module;
  if (!options.sfxModule.empty()) {
    DiskFile in;
    if (!in.OpenOrReport(options.sfxModule.c_str(), nullptr)) return false;
    module.resize(static_cast<size_t>(in.Length()));
    if (!module.empty()) in.Read(module.data(), static_cast<int>(module.size()));
    if (module.size() + options.translation.size() > MAX_SFX_PREFIX) {
      ReportError("The module and translation take %u bytes; the archive must start within the first 512 KB",
                  static_cast<unsigned>(module.size() + options.translation.size()));
      return false;
    }
  }
  if (!out_.CreateOrReport(temporary_.c_str(), nullptr)) return false;
  WriteBytes(module);
  WriteBytes(options.translation);
  WriteBytes(HeaderWriter::Signature());
  WriteBytes(HeaderWriter::MainHeader(options.solid ? MAIN_SOLID : 0));
  if (options.hasComment) WriteComment();
  return true;
}

void ArchiveBuilder::WriteComment() {
  const std::vector<uint8_t>& text = options_.comment;
  bool ascii = std::all_of(text.begin(), text.end(), [](uint8_t b) { return b < 0x80; });
  std::vector<uint8_t> data;
  EntryFields fields;
  fields.blockType = BLOCK_SUB;
  fields.name = "CMT";
  fields.attributes = 0;
  fields.unpackVersion = UNPACK_VERSION;
  if (ascii) {
    data = text;
  } else {
    // Non-ASCII text goes as UTF-16, which the module converts to the code
    // page of the system it runs on.
    std::string utf8(text.begin(), text.end());
    std::vector<wchar> wide(utf8.size() + 1);
    Utf8ToWide(utf8.c_str(), utf8.size(), wide.data(), wide.size());
    for (size_t i = 0; wide[i] != 0; i++) {
      data.push_back(static_cast<uint8_t>(wide[i]));
      data.push_back(static_cast<uint8_t>(wide[i] >> 8));
    }
    fields.attributes = COMMENT_UTF16;
  }
  fields.packedSize = fields.unpackedSize = data.size();
  fields.dataCrc = Crc32::Of(data.data(), data.size());
  WriteBytes(HeaderWriter::Entry(fields));
  WriteBytes(data);
}

void ArchiveBuilder::Collect(const std::string& native, const std::string& stored,
                             std::vector<Item>& items) {
  FileFinder finder;
  finder.SetSearchPath((native + "/*").c_str());
  std::vector<FindData> children;
  FindData data;
  while (finder.NextEntry(&data)) children.push_back(data);
  std::sort(children.begin(), children.end(),
            [](const FindData& a, const FindData& b) { return std::string(a.name) < std::string(b.name); });
  for (const FindData& child : children) {
    std::string name = NameStart(child.name);
    std::string childStored = stored.empty() ? name : stored + "/" + name;
    Item item{child.name, childStored, child.isFolder, child.attributes, child.writeTime, child.size};
    if (child.isFolder) {
      Collect(child.name, childStored, items);
      // The folder entry follows its contents, so that the files written
      // into it do not change the time it is given.
      items.push_back(item);
    } else {
      items.push_back(item);
    }
  }
}

bool ArchiveBuilder::AddPath(const std::string& path) {
  // "dir/" and "dir/." store the folder's contents without its name.
  std::string native = path;
  bool contentsOnly = native == ".";
  for (;;) {
    if (native.size() > 1 && IsSeparatorChar(native.back())) {
      native.pop_back();
      contentsOnly = true;
    } else if (native.size() > 2 && native.compare(native.size() - 2, 2, "/.") == 0) {
      native.resize(native.size() - 2);
      contentsOnly = true;
    } else {
      break;
    }
  }
  FindData top;
  if (!FileFinder::FindOne(native.c_str(), nullptr, &top)) {
    ReportError(LoadText(STR_CANNOT_OPEN), path.c_str());
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return false;
  }
  std::vector<Item> items;
  if (top.isFolder) {
    std::string stored = contentsOnly ? "" : LastComponent(native);
    Collect(native, stored, items);
    if (!contentsOnly) items.push_back(Item{native, stored, true, top.attributes, top.writeTime, 0});
  } else {
    items.push_back(Item{native, LastComponent(native), false, top.attributes, top.writeTime, top.size});
  }
  for (const Item& item : items) totalInput_ += item.size;
  for (const Item& item : items)
    if (!item.stored.empty()) AddItem(item);
  return true;
}

EntryFields ArchiveBuilder::FieldsFor(const Item& item) {
  EntryFields fields;
  std::string stored = item.stored;
  std::replace(stored.begin(), stored.end(), '/', '\\');
  std::vector<char> oem(stored.size() * 3 + 1), back(stored.size() * 3 + 4);
  AnsiToOem(stored.c_str(), oem.data(), oem.size());
  OemToAnsi(oem.data(), back.data(), back.size());
  fields.name = oem.data();
  if (stored != back.data()) {
    // The OEM code page cannot hold this name: store its Unicode form too.
    std::vector<wchar> wide(stored.size() + 1);
    Utf8ToWide(stored.c_str(), stored.size(), wide.data(), wide.size());
    fields.wideName = wide.data();
    fields.unicodeForm = UnicodeForm::Encoded;
  }
  fields.hostSystem = HOST_WIN32;
  TimeFields local = LocalTime(item.writeTime);
  fields.dosTime = FieldsToDos(&local);
  fields.modified = {true, local};
  fields.unpackVersion = UNPACK_VERSION;
  fields.method = METHOD_STORE;
  if (item.folder) {
    fields.flags = ENTRY_FOLDER;
    fields.attributes = ATTR_DIRECTORY;
  } else {
    fields.attributes = (item.attributes & ATTR_READONLY) | ATTR_ARCHIVE;
  }
  fields.forceLarge = item.size > LARGE_THRESHOLD;
  return fields;
}

bool ArchiveBuilder::AddItem(const Item& item) {
  EntryFields fields = FieldsFor(item);
  if (item.folder) {
    if (options_.listFiles) LogMessage("Adding %s", item.stored.c_str());
    WriteBytes(HeaderWriter::Entry(fields));
    totals_.folders++;
    return true;
  }
  DiskFile in;
  in.reportErrors = false;
  if (!in.Open(item.source.c_str(), nullptr, false, true)) {
    ReportError(LoadText(STR_CANNOT_OPEN), item.source.c_str());
    ErrorReporter::RecordExitCode(EXIT_WARNING);
    return false;
  }
  // Empty files are stored: there is nothing to code, and the solid stream
  // goes on with the next compressed entry.
  bool compress = options_.method != 0 && item.size > 0;
  if (compress) {
    fields.method = static_cast<uint8_t>(METHOD_STORE + options_.method);
    if (options_.solid && !firstCompressed_) fields.flags |= ENTRY_SOLID;
  }
  int64_t headerOffset = out_.Tell();
  std::vector<uint8_t> header = HeaderWriter::Entry(fields);
  WriteBytes(header);
  int64_t dataOffset = out_.Tell();

  uint64_t size = 0, packed = 0;
  uint32_t crc = CopyData(in, item, compress, &size, &packed);
  // Data that does not shrink is stored instead, unless it is part of a
  // solid stream, whose later entries refer back to it.
  if (compress && !options_.solid && packed >= size) {
    in.Seek(0, SEEK_FROM_BEGIN);
    out_.Seek(dataOffset, SEEK_FROM_BEGIN);
    out_.Truncate();
    doneInput_ -= size;
    compress = false;
    fields.method = METHOD_STORE;
    crc = CopyData(in, item, false, &size, &packed);
  }
  if (compress) firstCompressed_ = false;
  if (options_.listFiles) {
    std::string filters = compress ? stage_->EntryUsage().Describe() : "";
    if (filters.empty())
      LogMessage("Adding %s", item.stored.c_str());
    else
      LogMessage("Adding %s (filters: %s)", item.stored.c_str(), filters.c_str());
  }

  // The file may have changed size while it was read: the header gets the
  // sizes and CRC of what was actually stored.
  fields.packedSize = packed;
  fields.unpackedSize = size;
  fields.dataCrc = crc;
  std::vector<uint8_t> final = HeaderWriter::Entry(fields);
  if (final.size() != header.size()) {
    ReportError("%s grew beyond 4 GB while it was read", item.source.c_str());
    ErrorReporter::FatalExit(EXIT_FATAL);
  }
  int64_t end = out_.Tell();
  out_.Seek(headerOffset, SEEK_FROM_BEGIN);
  WriteBytes(final);
  out_.Seek(end, SEEK_FROM_BEGIN);
  totals_.files++;
  totals_.unpacked += size;
  totals_.packed += packed;
  return true;
}

uint32_t ArchiveBuilder::CopyData(DiskFile& in, const Item& item, bool compress, uint64_t* size,
                                  uint64_t* packed) {
  std::vector<uint8_t> buffer(COPY_BUFFER);
  uint32_t crc = 0xFFFFFFFF;
  *size = *packed = 0;
  if (compress) {
    if (encoder_ == nullptr) {
      encoder_ = std::make_unique<LzEncoder>(options_.method);
      encoder_->SetSink([this](const uint8_t* data, size_t n) {
        out_.Write(data, static_cast<int>(n));
        packedBytes_ += n;
      });
      stage_ = std::make_unique<FilterStage>(encoder_.get());
      stage_->SetEnabled(options_.filters);
    }
    packedBytes_ = 0;
    stage_->StartEntry(options_.solid && !firstCompressed_, item.size);
  }
  for (;;) {
    int n = in.Read(buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) {
      ReportError(LoadText(STR_READ_ERROR), item.source.c_str());
      ErrorReporter::FatalExit(EXIT_FATAL);
    }
    if (n == 0) break;
    crc = Crc32::Update(crc, buffer.data(), static_cast<size_t>(n));
    if (compress)
      stage_->Write(buffer.data(), static_cast<size_t>(n));
    else
      out_.Write(buffer.data(), n);
    *size += static_cast<uint64_t>(n);
    doneInput_ += static_cast<uint64_t>(n);
    ShowProgress(totalInput_, doneInput_, item.size, *size);
    PollCancel();
  }
  if (compress) {
    stage_->FinishEntry();
    *packed = packedBytes_;
  } else {
    *packed = *size;
  }
  return ~crc;
}

bool ArchiveBuilder::Finish() {
  WriteBytes(HeaderWriter::End(0));
  if (!out_.Close()) return false;
  // Renames do not replace an existing file on every system.
  if (Exists(target_.c_str(), nullptr)) DeleteByName(target_.c_str(), nullptr);
  if (!RenameFile(temporary_.c_str(), target_.c_str())) {
    ReportError("Cannot move %s to %s", temporary_.c_str(), target_.c_str());
    DeleteByName(temporary_.c_str(), nullptr);
    ErrorReporter::RecordExitCode(EXIT_CREATE);
    return false;
  }
  return true;
}
