#include "pack/archive_builder.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "pack/output_files.h"
#include "pack/worker_thread.h"
#include "support/file_system.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"
#include "support/strings.h"

namespace {

// Files are read in pieces of this size; the first is the sample the coder
// is chosen from, as on the job threads.
constexpr size_t COPY_BUFFER = CoderEstimate::SAMPLE_SIZE;
// Above this size the 64-bit size fields are written from the start, so that
// the header keeps its length when it is rewritten with the final sizes.
constexpr uint64_t LARGE_THRESHOLD = 0xFFFF0000ull;
// The module may hold the archive only within the first 512 KB of the file.
constexpr uint64_t MAX_SFX_PREFIX = 524278;

constexpr uint8_t HOST_WIN32 = 2;
// Entries are written as unpack version 29, which every reader decodes.
constexpr uint8_t UNPACK_VERSION = 29;
// The longest stored path that extraction takes whole, in UTF-8 bytes (the
// wide form gets 1022 units and a terminator).
constexpr size_t MAX_STORED_PATH = 1022;
// Text found in every module and in nothing else: its viewer's window class.
const char MODULE_MARKER[] = "QuvHtmlClassName";
// What a Windows name cannot hold (besides control characters).
const char WINDOWS_BAD_CHARS[] = "?*<>|\":";

bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }

std::string LastComponent(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && IsSeparatorChar(path[end - 1])) end--;
  size_t start = end;
  while (start > 0 && !IsSeparatorChar(path[start - 1])) start--;
  return path.substr(start, end - start);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Local time fields of a file time, limited to what an MS-DOS time can hold.
TimeFields LocalTime(FileTime t) {
  TimeFields fields = {};
  FileTimeToFields(&fields, t);
  if (fields.year < 1980) fields = TimeFields{1980, 1, 1, 0, 0, 0, 0, 0, 0};
  if (fields.year > 2107) fields = TimeFields{2107, 12, 31, 23, 59, 58, 0, 0, 0};
  return fields;
}

// A warning: one line, and exit code 1 unless something worse happened.
void Warn(const std::string& text) {
  ReportError("%s", text.c_str());
  ErrorReporter::RecordExitCode(EXIT_WARNING);
}

// Whether a name read from the file system survives the trip to UTF-16 and
// back, which every stored name makes.
bool RoundTripsAsUnicode(const std::string& name) {
  std::vector<wchar> wide(name.size() + 1);
  if (!Utf8ToWide(name.c_str(), name.size(), wide.data(), wide.size())) return false;
  std::vector<char> back(name.size() * 3 + 4);
  return WideToUtf8(wide.data(), back.data(), back.size()) && name == back.data();
}

// The name Windows (and quv x, which repairs names the same way) gives an
// entry: every character that a Windows name cannot hold becomes "_".
std::string RepairedName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 0x20 || strchr(WINDOWS_BAD_CHARS, c) != nullptr) c = '_';
  return out;
}

// The path at which an entry lands: repaired, and without case for an
// installer, since Windows does not tell names apart by case.
std::string LandingKey(const std::string& stored, bool ignoreCase) {
  std::string key = RepairedName(stored);
  if (ignoreCase)
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The real path a file will have once created: its folder resolved, its name
// as given.
std::string RealPathOfNew(const std::string& path) {
  std::string folder = path.substr(0, path.size() - LastComponent(path).size());
  if (folder.empty()) folder = ".";
  std::string real;
  int error;
  if (!ResolveRealPath(folder, real, &error)) return path;
  return JoinPath(real, LastComponent(path));
}

std::string DateText(const TimeFields& t) {
  char text[32];
  FormatText(text, sizeof(text), "%d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// "NAME:STREAM" for a stream of `owner`: one colon, a name on both sides.
bool IsStreamOf(const std::string& name, const std::string& owner) {
  return !owner.empty() && name.size() > owner.size() + 1 && name.compare(0, owner.size(), owner) == 0 &&
         name[owner.size()] == ':' && name.find(':', owner.size() + 1) == std::string::npos;
}

uint32_t ReadLittle32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::string DefaultSfxModule(const char* programPath, std::vector<std::string>& looked) {
  std::string folder = programPath;
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  looked = {folder + "/quvsfx.exe", folder + "/../win32/quvsfx.exe"};
  for (const std::string& candidate : looked)
    if (Exists(candidate.c_str(), nullptr)) return candidate;
  return "";
}

bool IsSfxModule(const std::vector<uint8_t>& image, std::string& reason) {
  constexpr size_t PE_OFFSET_FIELD = 0x3C;
  bool program = image.size() > PE_OFFSET_FIELD + 4 && image[0] == 'M' && image[1] == 'Z';
  if (program) {
    uint32_t pe = ReadLittle32(image, PE_OFFSET_FIELD);
    program = pe <= image.size() - 4 && memcmp(&image[pe], "PE\0\0", 4) == 0;
  }
  if (!program) {
    reason = "it is not a Windows program";
    return false;
  }
  const uint8_t* marker = reinterpret_cast<const uint8_t*>(MODULE_MARKER);
  if (std::search(image.begin(), image.end(), marker, marker + sizeof(MODULE_MARKER) - 1) == image.end()) {
    reason = "it is a Windows program, but not the QUV SFX module";
    return false;
  }
  return true;
}

void ArchiveBuilder::WriteBytes(const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) out_.Write(bytes.data(), static_cast<int>(bytes.size()));
}

void ArchiveBuilder::WriteHeader(const std::vector<uint8_t>& header) {
  // A set is cut from plain headers; its volumes get them sealed.
  bool seal = options_.encryptHeaders && options_.volumes.volumeSize == 0;
  WriteBytes(seal ? encryption_.SealHeader(header) : header);
}

PackEncryption::Sink ArchiveBuilder::PackedSink() {
  return [this](const uint8_t* p, size_t count) {
    out_.Write(p, static_cast<int>(count));
    packedBytes_ += count;
  };
}

void ArchiveBuilder::WritePacked(const uint8_t* data, size_t n) {
  if (Encrypting())
    encryption_.WriteData(data, n, PackedSink());
  else
    PackedSink()(data, n);
}

void ArchiveBuilder::BeginEncryptedData(EntryFields& fields) {
  fields.flags |= ENTRY_ENCRYPTED;
  fields.hasSalt = true;
  if (!encryption_.BeginData(fields.salt)) {
    ReportError("The system gave no random bytes for a salt");
    ErrorReporter::FatalExit(EXIT_FATAL);
  }
}

bool ArchiveBuilder::Begin() {
  std::vector<uint8_t> module;
  if (!options_.sfxModule.empty()) {
    DiskFile in;
    if (!in.OpenOrReport(options_.sfxModule.c_str(), nullptr)) return false;
    module.resize(static_cast<size_t>(in.Length()));
    if (!module.empty()) in.Read(module.data(), static_cast<int>(module.size()));
    std::string reason;
    if (!IsSfxModule(module, reason)) {
      ReportError("%s cannot serve as the module: %s", options_.sfxModule.c_str(), reason.c_str());
      ErrorReporter::RecordExitCode(EXIT_OPEN);
      return false;
    }
    if (module.size() + options_.translation.size() > MAX_SFX_PREFIX) {
      ReportError("The module and translation take %u bytes; the archive must start within the first 512 KB",
                  static_cast<unsigned>(module.size() + options_.translation.size()));
      return false;
    }
  }
  // quv refuses such a password already; a key from the part that converts
  // would lock the files with a shorter password.
  if (Encrypting() && !PasswordConvertsWhole(options_.password)) {
    ReportError("The password is not valid UTF-8; no key is made from a part of it");
    return false;
  }
  if (Encrypting() && !encryption_.Start(options_.password)) {
    ReportError("The system gave no random bytes for a salt");
    return false;
  }
  if (!CreateTemporaryFor(out_, target_, ".quvtmp", &temporary_)) return false;
  WriteBytes(module);
  WriteBytes(options_.translation);
  archiveStart_ = module.size() + options_.translation.size();
  WriteBytes(HeaderWriter::Signature());
  WriteBytes(HeaderWriter::MainHeader(static_cast<uint16_t>((options_.solid ? MAIN_SOLID : 0) |
                                                            (options_.encryptHeaders ? MAIN_ENCRYPTED_HEADERS : 0))));
  if (options_.hasComment) WriteComment();
  return true;
}

void ArchiveBuilder::WriteComment() {
  const std::vector<uint8_t>& text = options_.comment;
  bool ascii = std::all_of(text.begin(), text.end(), [](uint8_t b) { return b < 0x80; });
  if (ascii) {
    WriteSubBlock("CMT", 0, {}, text);
    return;
  }
  // Non-ASCII text goes as UTF-16, which the module converts to the code
  // page of the system it runs on.
  std::string utf8(text.begin(), text.end());
  std::vector<wchar> wide(utf8.size() + 1);
  Utf8ToWide(utf8.c_str(), utf8.size(), wide.data(), wide.size());
  std::vector<uint8_t> data;
  for (size_t i = 0; wide[i] != 0; i++) {
    data.push_back(static_cast<uint8_t>(wide[i]));
    data.push_back(static_cast<uint8_t>(wide[i] >> 8));
  }
  WriteSubBlock("CMT", COMMENT_UTF16, {}, data);
}

void ArchiveBuilder::WriteSubBlock(const char* name, uint32_t attributes, const std::vector<uint8_t>& subData,
                                   const std::vector<uint8_t>& data) {
  EntryFields fields;
  fields.blockType = BLOCK_SUB;
  fields.name = name;
  fields.attributes = attributes;
  fields.subData = subData;
  fields.unpackVersion = UNPACK_VERSION;
  fields.packedSize = fields.unpackedSize = data.size();
  fields.dataCrc = Crc32::Of(data.data(), data.size());
  if (!options_.encryptHeaders) {
    WriteBytes(HeaderWriter::Entry(fields));
    WriteBytes(data);
    return;
  }
  // With the headers the comment and the streams are hidden too: the data
  // is encrypted, and readers take the password given for the headers.
  BeginEncryptedData(fields);
  std::vector<uint8_t> sealed;
  auto collect = [&sealed](const uint8_t* p, size_t n) { sealed.insert(sealed.end(), p, p + n); };
  encryption_.WriteData(data.data(), data.size(), collect);
  fields.packedSize = encryption_.FinishData(collect);
  WriteHeader(HeaderWriter::Entry(fields));
  WriteBytes(sealed);
}

void ArchiveBuilder::WriteExtras(const Item& item) {
  // The streams first: writing them changes the file, which the descriptor
  // may then close to the user.
  auto found = streams_.find(item.source);
  for (const std::string& stream : found != streams_.end() ? found->second : std::vector<std::string>()) {
    std::string native = item.source + ":" + stream;
    std::vector<uint8_t> data;
    // The listing saw only its name: a link or a FIFO there is no stream.
    ListedFile in;
    std::string changed;
    int error = 0;
    int64_t length = in.Open(native, nullptr, false, &changed, &error) ? in.Length() : -1;
    if (length >= 0) data.resize(static_cast<size_t>(length));
    if (length < 0 || (length > 0 && in.Read(data.data(), static_cast<int>(length)) != length)) {
      if (changed.empty())
        ReportNotRead(native, changed, error);
      else
        Warn(native + ": " + changed + " is no stream; skipped");
      continue;
    }
    // The stream's name as the extraction appends it to the file's name.
    std::string name = ":" + stream;
    std::vector<wchar> wide(name.size() + 1);
    Utf8ToWide(name.c_str(), name.size(), wide.data(), wide.size());
    std::vector<uint8_t> subData;
    for (size_t i = 0; wide[i] != 0; i++) {
      subData.push_back(static_cast<uint8_t>(wide[i]));
      subData.push_back(static_cast<uint8_t>(wide[i] >> 8));
    }
    if (options_.listFiles) LogMessage("Adding %s:%s", item.stored.c_str(), stream.c_str());
    WriteSubBlock("STM", 0, subData, data);
  }
  if (!options_.securityDescriptor.empty()) WriteSubBlock("ACL", 0, {}, options_.securityDescriptor);
}

void ArchiveBuilder::TakeStreams(const std::string& folder, std::vector<std::string>& names) {
  if (!options_.streams) return;
  std::vector<std::string> entries;
  for (const std::string& name : names) {
    size_t colon = name.find(':');
    std::string owner = colon == std::string::npos ? "" : name.substr(0, colon);
    if (IsStreamOf(name, owner) && std::find(names.begin(), names.end(), owner) != names.end())
      streams_[JoinPath(folder, owner)].push_back(name.substr(colon + 1));
    else
      entries.push_back(name);
  }
  names = entries;
}

bool ArchiveBuilder::Gather(const std::vector<std::string>& paths, const std::string& archivePath,
                            const PackOptions& options) {
  options_ = options;
  target_ = archivePath;
  targetReal_ = RealPathOfNew(target_);
  targetInfo_ = ReadInputInfo(target_, true);

  for (const std::string& path : paths) {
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
    Root root;
    root.native = native;
    root.info = ReadInputInfo(native, true);
    root.throughLink = ReadInputInfo(native, false).kind == InputKind::Link;
    int error = 0;
    if (root.info.kind == InputKind::Missing || !ResolveRealPath(native, root.real, &error)) {
      errno = root.info.error != 0 ? root.info.error : error;
      ReportError(LoadText(STR_CANNOT_OPEN), path.c_str());
      ErrorReporter::RecordExitCode(EXIT_WARNING);
      continue;
    }
    if (root.info.kind == InputKind::Special) {
      Warn(path + ": a " + root.info.specialKind + " has no data to store; skipped");
      continue;
    }
    bool folder = root.info.kind == InputKind::Folder;
    root.stored = folder && contentsOnly ? "" : LastComponent(native);
    if (!root.stored.empty() && !CheckStoredName(native, root.stored, root.stored)) continue;
    if (options_.streams && !root.stored.empty()) {
      // The streams of a file or folder named here stand beside it.
      std::string base = LastComponent(native), parent = native.substr(0, native.size() - base.size());
      std::vector<std::string> siblings;
      int listError = 0;
      if (ListFolder(parent.empty() ? "." : parent, siblings, &listError)) {
        std::sort(siblings.begin(), siblings.end());
        for (const std::string& sibling : siblings)
          if (IsStreamOf(sibling, base)) streams_[native].push_back(sibling.substr(base.size() + 1));
      }
    }
    roots_.push_back(root);
  }
  // Every root is known before any link is judged to lead inside or outside.
  for (const Root& root : roots_) {
    if (root.info.kind == InputKind::Folder) {
      std::vector<std::string> ancestors{root.real};
      Walk(root.native, root.stored, ancestors);
      if (!root.stored.empty()) items_.push_back(Item{root.native, root.stored, true, root.info});
    } else if (IsTheArchive(root.real, root.info)) {
      LogMessage("Leaving out %s: it is the archive being written", root.native.c_str());
    } else {
      items_.push_back(Item{root.native, root.stored, false, root.info, root.throughLink});
    }
  }
  if (!RefuseDuplicates()) return false;
  if (items_.empty()) {
    ReportError("Nothing to add: no archive was created");
    ErrorReporter::RecordExitCode(EXIT_FATAL);
    return false;
  }
  for (const Item& item : items_) {
    CheckTime(item);
    totalInput_ += item.info.size;
  }
  return true;
}

std::vector<std::string> ArchiveBuilder::GatheredFiles() const {
  std::vector<std::string> files;
  for (const Item& item : items_)
    if (!item.folder) files.push_back(item.stored);
  return files;
}

void ArchiveBuilder::Walk(const std::string& native, const std::string& stored,
                          std::vector<std::string>& ancestors) {
  std::vector<std::string> names;
  int error = 0;
  if (!ListFolder(native, names, &error)) {
    Warn("Cannot read the folder " + native + ": " + SystemErrorText(error) + "; its contents are not stored");
    return;
  }
  std::sort(names.begin(), names.end());
  TakeStreams(native, names);
  std::string realFolder = ancestors.back();
  for (const std::string& name : names) {
    std::string childNative = JoinPath(native, name);
    std::string childStored = stored.empty() ? name : stored + "/" + name;
    if (!CheckStoredName(childNative, name, childStored)) continue;
    Consider(childNative, childStored, JoinPath(realFolder, name), ancestors);
  }
}

void ArchiveBuilder::Consider(const std::string& native, const std::string& stored, const std::string& realPath,
                              std::vector<std::string>& ancestors) {
  InputInfo info = ReadInputInfo(native, false);
  std::string real = realPath;
  bool throughLink = info.kind == InputKind::Link;
  if (throughLink) {
    if (!options_.followLinks) {
      if (options_.listFiles) LogMessage("Skipping the link %s", stored.c_str());
      return;
    }
    std::string target = ReadLinkText(native);
    int error = 0;
    if (!ResolveRealPath(native, real, &error)) {
      Warn(native + ": the link to " + target + " leads nowhere (" + SystemErrorText(error) + "); skipped");
      return;
    }
    if (!options_.followOutside && !IsInsideInput(real)) {
      Warn(native + ": the link leads outside the input, to " + real + "; skipped (--follow-all stores it)");
      return;
    }
    info = ReadInputInfo(native, true);
    if (info.kind == InputKind::Folder)
      for (const std::string& above : ancestors)
        if (above == real || above.compare(0, real.size() + 1, real + "/") == 0) {
          Warn(native + ": the link leads back to " + real + ", a folder above it; skipped");
          return;
        }
  }
  switch (info.kind) {
    case InputKind::Missing:
      errno = info.error;
      ReportError(LoadText(STR_CANNOT_OPEN), native.c_str());
      ErrorReporter::RecordExitCode(EXIT_WARNING);
      return;
    case InputKind::Special:
      Warn(native + ": a " + info.specialKind + " has no data to store; skipped");
      return;
    case InputKind::File:
      if (IsTheArchive(real, info)) {
        LogMessage("Leaving out %s: it is the archive being written", native.c_str());
        return;
      }
      items_.push_back(Item{native, stored, false, info, throughLink});
      return;
    case InputKind::Folder:
      ancestors.push_back(real);
      Walk(native, stored, ancestors);
      ancestors.pop_back();
      // The folder entry follows its contents, so that the files written
      // into it do not change the time it is given.
      items_.push_back(Item{native, stored, true, info});
      return;
    case InputKind::Link:
      return;  // a link that still reads as one after following: nothing to store
  }
}

bool ArchiveBuilder::IsInsideInput(const std::string& real) const {
  for (const Root& root : roots_) {
    if (real == root.real) return true;
    if (root.info.kind == InputKind::Folder &&
        real.compare(0, root.real.size() + 1, root.real == "/" ? "/" : root.real + "/") == 0)
      return true;
  }
  return false;
}

bool ArchiveBuilder::IsTheArchive(const std::string& real, const InputInfo& info) const {
  // (The temporary file is made after the input is gathered.)
  if (real == targetReal_) return true;
  // A hard link to the archive being replaced names it too.
  return targetInfo_.kind == InputKind::File && targetInfo_.inode != 0 && info.device == targetInfo_.device &&
         info.inode == targetInfo_.inode;
}

bool ArchiveBuilder::CheckStoredName(const std::string& native, const std::string& name,
                                     const std::string& stored) {
  if (!RoundTripsAsUnicode(name)) {
    Warn(native + ": the name is not UTF-8, so it could not come back as it is; skipped");
    return false;
  }
  if (name.find('\\') != std::string::npos) {
    Warn(native + ": the name holds a backslash, which archives take as a folder separator; skipped");
    return false;
  }
  if (stored.size() > MAX_STORED_PATH) {
    Warn(native + ": the stored path is longer than 1022 bytes and would be cut at extraction; skipped");
    return false;
  }
  std::string repaired = RepairedName(name);
  if (repaired != name)
    Warn(native + ": the name holds characters that Windows names cannot hold; on Windows it extracts as " + repaired);
  // Stored all the same (the file is what the user asked for), but extraction
  // refuses it everywhere, as creating it on Windows would open the device.
  if (NamesDevice(name.c_str()))
    Warn(native + ": Windows keeps this name for a device, so it will not be extracted on Windows");
  return true;
}

void ArchiveBuilder::CheckTime(const Item& item) {
  TimeFields fields = {};
  FileTimeToFields(&fields, item.info.writeTime);
  if (fields.year >= 1980 && fields.year <= 2107) return;
  Warn(item.source + ": its time " + DateText(fields) + " is outside what archives hold (1980 to 2107); " +
       "stored as " + DateText(LocalTime(item.info.writeTime)));
}

void ArchiveBuilder::ReportNotRead(const std::string& source, const std::string& changed, int error) {
  if (!changed.empty()) {
    Warn(source + ": it changed into " + changed + " after it was listed; skipped");
    return;
  }
  errno = error;
  ReportError(LoadText(STR_CANNOT_OPEN), source.c_str());
  ErrorReporter::RecordExitCode(EXIT_WARNING);
}

void ArchiveBuilder::ReportSizeChange(const Item& item, uint64_t size, bool grew) {
  std::string stored = std::to_string(size);
  Warn(item.source + ": changed while packing: it was listed at " + std::to_string(item.info.size) + " bytes and " +
       (grew ? "grew" : "ended after " + stored) + "; " + stored + " bytes are stored");
}

bool ArchiveBuilder::RefuseDuplicates() {
  bool installer = !options_.sfxModule.empty();
  std::map<std::string, size_t> landing;
  std::vector<Item> kept;
  bool refused = false;
  for (Item& item : items_) {
    auto found = landing.emplace(LandingKey(item.stored, installer), kept.size());
    if (found.second) {
      kept.push_back(std::move(item));
      continue;
    }
    const Item& first = kept[found.first->second];
    // The same folder from two places is one folder.
    if (first.folder && item.folder) continue;
    if (options_.allowDuplicates) {
      kept.push_back(std::move(item));
      continue;
    }
    ReportError("%s and %s would both be extracted as %s", first.source.c_str(), item.source.c_str(),
                RepairedName(first.stored).c_str());
    refused = true;
  }
  items_ = std::move(kept);
  if (refused) {
    ReportError("No archive was created: give other paths, or --allow-duplicates to store every one");
    ErrorReporter::RecordExitCode(EXIT_FATAL);
  }
  return !refused;
}

void ArchiveBuilder::AddGathered() {
  std::vector<EntryJob*> jobOf = PlanJobs();
  for (size_t i = 0; i < items_.size(); i++) AddItem(items_[i], jobOf[i]);
  jobs_.reset();
  // A worker whose result was never waited for may have run out of memory
  // too: the archive is not finished then.
  EndIfWorkerOutOfMemory();
}

std::vector<EntryJob*> ArchiveBuilder::PlanJobs() {
  std::vector<EntryJob*> jobOf(items_.size(), nullptr);
  int threads = Threads();
  // In a solid archive every entry continues the one before.
  if (threads < 2 || options_.solid || options_.method == 0) return jobOf;
  jobs_ = std::make_unique<EntryJobs>(CoderSettingsOf(options_));
  size_t count = 0;
  for (size_t i = 0; i < items_.size(); i++) {
    const Item& item = items_[i];
    if (item.folder || item.info.size == 0 || item.info.size > EntryJobs::MAX_JOB_SIZE) continue;
    jobOf[i] = jobs_->Add(item.source, item.info, item.throughLink);
    count++;
  }
  if (count < 2 || !jobs_->Start(threads)) {
    jobs_.reset();
    std::fill(jobOf.begin(), jobOf.end(), nullptr);
  }
  return jobOf;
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
  TimeFields local = LocalTime(item.info.writeTime);
  fields.dosTime = FieldsToDos(&local);
  fields.modified = {true, local};
  fields.unpackVersion = UNPACK_VERSION;
  fields.method = METHOD_STORE;
  if (item.folder) fields.flags = ENTRY_FOLDER;
  // Archives made on Unix keep the whole mode; an installer is for Windows
  // and keeps what Windows knows: folder and read-only.
  if (item.info.unixMode != 0 && options_.sfxModule.empty()) {
    fields.hostSystem = HOST_UNIX;
    fields.attributes = item.info.unixMode;
  } else {
    fields.hostSystem = HOST_WIN32;
    fields.attributes = item.folder ? ATTR_DIRECTORY : (item.info.readOnly ? ATTR_READONLY : 0) | ATTR_ARCHIVE;
  }
  fields.forceLarge = item.info.size > LARGE_THRESHOLD;
  return fields;
}

bool ArchiveBuilder::AddItem(const Item& item, EntryJob* job) {
  EntryFields fields = FieldsFor(item);
  if (item.folder) {
    if (options_.listFiles) LogMessage("Adding %s", item.stored.c_str());
    WriteHeader(HeaderWriter::Entry(fields));
    WriteExtras(item);
    totals_.folders++;
    return true;
  }
  if (job != nullptr) {
    jobs_->Wait(job, [&]() {
      ShowProgress(totalInput_, doneInput_ + jobs_->ProgressHeld(), item.info.size, job->progress.load());
      PollCancel();
    });
  }
  ListedFile in;
  std::string changed;
  int error = 0;
  // A job opens the file itself; here it is opened only when it is stored
  // after all.
  if (job != nullptr ? job->openFailed : !in.Open(item.source, &item.info, item.throughLink, &changed, &error)) {
    if (job != nullptr) {
      changed = job->changed;
      error = job->openError;
      jobs_->Release(job);
    }
    ReportNotRead(item.source, changed, error);
    return false;
  }
  // Empty files are stored: there is nothing to code, and the solid stream
  // goes on with the next compressed entry.
  bool compress = options_.method != 0 && item.info.size > 0;
  if (compress) {
    fields.method = static_cast<uint8_t>(METHOD_STORE + options_.method);
    if (options_.solid && !firstCompressed_) fields.flags |= ENTRY_SOLID;
  }
  if (Encrypting()) BeginEncryptedData(fields);
  int64_t headerOffset = out_.Tell();
  std::vector<uint8_t> header = HeaderWriter::Entry(fields);
  WriteHeader(header);
  int64_t dataOffset = out_.Tell();

  uint64_t size = 0, packed = 0;
  bool grew = false;
  uint32_t crc = job != nullptr ? WriteJobData(*job, item, &size, &packed, &grew)
                                : CopyData(in, item, compress, &size, &packed, &grew);
  // Data that does not shrink is stored instead, unless it is part of a
  // solid stream, whose later entries refer back to it.
  if (compress && !options_.solid && packed >= size) {
    if (job != nullptr && !in.Open(item.source, &item.info, item.throughLink, &changed, &error)) {
      // It is no longer the file the job read: the entry goes.
      out_.Seek(headerOffset, SEEK_FROM_BEGIN);
      out_.Truncate();
      doneInput_ -= size;
      ReportNotRead(item.source, changed, error);
      return false;
    }
    if (!in.Rewind()) {
      ReportError(LoadText(STR_READ_ERROR), item.source.c_str());
      ErrorReporter::FatalExit(EXIT_FATAL);
    }
    out_.Seek(dataOffset, SEEK_FROM_BEGIN);
    out_.Truncate();
    doneInput_ -= size;
    compress = false;
    fields.method = METHOD_STORE;
    if (Encrypting()) BeginEncryptedData(fields);
    crc = CopyData(in, item, false, &size, &packed, &grew);
  }
  if (grew || size != item.info.size) ReportSizeChange(item, size, grew);
  if (compress) firstCompressed_ = false;
  if (options_.listFiles) {
    std::string notes = !compress ? "" : job != nullptr ? job->notes : packer_->Describe();
    if (notes.empty())
      LogMessage("Adding %s", item.stored.c_str());
    else
      LogMessage("Adding %s (%s)", item.stored.c_str(), notes.c_str());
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
  WriteHeader(final);
  out_.Seek(end, SEEK_FROM_BEGIN);
  WriteExtras(item);
  totals_.files++;
  totals_.unpacked += size;
  totals_.packed += packed;
  return true;
}

uint32_t ArchiveBuilder::CopyData(ListedFile& in, const Item& item, bool compress, uint64_t* size,
                                  uint64_t* packed, bool* grew) {
  std::vector<uint8_t> buffer(COPY_BUFFER);
  uint32_t crc = 0xFFFFFFFF;
  *size = *packed = 0;
  packedBytes_ = 0;
  if (compress && packer_ == nullptr) {
    // A solid stream and the files too large to be jobs are parsed here on
    // every thread, piece by piece.
    packer_ = std::make_unique<EntryPacker>(CoderSettingsOf(options_), Threads());
    packer_->SetSink([this](const uint8_t* data, size_t n) { WritePacked(data, n); });
  }
  // While the workers parse, the bar shows what has been read.
  if (compress)
    packer_->SetPoll([&]() {
      ShowProgress(totalInput_, doneInput_, item.info.size, *size);
      PollCancel();
    });
  bool started = false;  // the entry is started with its first piece, its sample
  // No further than the listed size: what the archive and the memory of the
  // coders were planned for.
  while (*size < item.info.size) {
    uint64_t left = item.info.size - *size;
    int n = in.Read(buffer.data(), static_cast<int>(left < buffer.size() ? left : buffer.size()));
    if (n < 0) {
      ReportError(LoadText(STR_READ_ERROR), item.source.c_str());
      ErrorReporter::FatalExit(EXIT_FATAL);
    }
    if (n == 0) break;
    crc = Crc32::Update(crc, buffer.data(), static_cast<size_t>(n));
    if (compress && !started) {
      packer_->StartEntry(options_.solid && !firstCompressed_, item.info.size, buffer.data(), static_cast<size_t>(n));
      started = true;
    }
    if (compress)
      packer_->Write(buffer.data(), static_cast<size_t>(n));
    else
      WritePacked(buffer.data(), static_cast<size_t>(n));
    *size += static_cast<uint64_t>(n);
    doneInput_ += static_cast<uint64_t>(n);
    ShowProgress(totalInput_, doneInput_, item.info.size, *size);
    PollCancel();
  }
  uint8_t more;
  *grew = *size == item.info.size && in.Read(&more, 1) > 0;
  if (compress) {
    if (!started) packer_->StartEntry(options_.solid && !firstCompressed_, item.info.size, nullptr, 0);
    if (!packer_->FinishEntry()) ReportNoModelMemory();
  }
  if (Encrypting()) encryption_.FinishData(PackedSink());
  *packed = packedBytes_;
  return ~crc;
}

uint32_t ArchiveBuilder::WriteJobData(EntryJob& job, const Item& item, uint64_t* size, uint64_t* packed,
                                      bool* grew) {
  if (job.readFailed) {
    ReportError(LoadText(STR_READ_ERROR), item.source.c_str());
    ErrorReporter::FatalExit(EXIT_FATAL);
  }
  if (job.noModelMemory) ReportNoModelMemory();
  packedBytes_ = 0;
  WritePacked(job.packed.data(), job.packed.size());
  if (Encrypting()) encryption_.FinishData(PackedSink());
  *size = job.size;
  *grew = job.grew;
  *packed = packedBytes_;
  doneInput_ += job.size;
  jobs_->Release(&job);
  ShowProgress(totalInput_, doneInput_ + jobs_->ProgressHeld(), item.info.size, job.size);
  return job.crc;
}

int ArchiveBuilder::Threads() const { return options_.threads > 0 ? options_.threads : ProcessorCount(); }

CoderSettings CoderSettingsOf(const PackOptions& options) {
  return MakeCoderSettings(options.method, options.filters, options.coder, options.ppmOrder, options.ppmMegabytes);
}

void ArchiveBuilder::ReportNoModelMemory() {
  ReportError("Not enough memory for the PPM model (%d MB)", CoderSettingsOf(options_).ppm.megabytes);
  ErrorReporter::FatalExit(EXIT_MEMORY);
}

bool ArchiveBuilder::Finish() {
  // A signal after the last entry still cancels: nothing is put in place.
  PollCancel();
  WriteHeader(HeaderWriter::End(0));
  if (options_.volumes.volumeSize > 0) {
    // The set is cut from this file, which is never in place itself.
    CloseUnfinished(out_, temporary_);
    HeaderSeal seal = [this](const std::vector<uint8_t>& header) {
      return options_.encryptHeaders ? encryption_.SealHeader(header) : header;
    };
    bool written = WriteVolumeSet(temporary_, archiveStart_, target_, options_.volumes, seal, &written_);
    UnfinishedFiles::Delete(temporary_);
    return written;
  }
  GiveNewFileMode(out_);
  CloseUnfinished(out_, temporary_);
  if (!PutInPlace(temporary_, target_, options_.overwrite)) {
    UnfinishedFiles::Delete(temporary_);
    return false;
  }
  written_ = {target_};
  return true;
}
