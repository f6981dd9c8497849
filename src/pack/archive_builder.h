// Builds an archive (or an installer: module, translation block, archive)
// from files and folders. The input is gathered first, so that nothing is
// created when there is nothing to add or when two entries would land on the
// same path; then everything is written to a temporary file beside the
// target, which replaces the target only when the archive is complete
// (output_files.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/disk_file.h"
#include "pack/coder_choice.h"
#include "pack/entry_jobs.h"
#include "pack/header_writer.h"
#include "pack/input_files.h"
#include "pack/pack_encryption.h"
#include "pack/volume_writer.h"

struct PackOptions {
  int method = 3;  // 0 stores; 1 to 5 compress, fastest to strongest
  bool solid = false;
  bool hasComment = false;
  std::vector<uint8_t> comment;      // UTF-8 text
  std::string sfxModule;             // the module to put in front, or empty
  std::vector<uint8_t> translation;  // translation block between module and archive
  bool listFiles = true;             // an "Adding" line per entry
  bool filters = true;               // transform data that a standard filter helps
  CoderMode coder = CoderMode::Choose;
  int ppmOrder = 0;                  // PPM model order and memory in MB; 0 for the level's
  int ppmMegabytes = 0;
  bool followLinks = true;           // follow symbolic links that stay inside the input
  bool followOutside = false;        // ... and those that lead outside it
  bool allowDuplicates = false;      // store entries that would land on one path
  bool overwrite = false;            // the archive may replace a file (or a link to one)
  char password[PASSWORD_SIZE] = {};  // encrypt the entries' data when not empty
  bool encryptHeaders = false;        // and the headers and the comment too
  VolumeSetOptions volumes;           // a volume size above 0 writes a set
  // Alternate data streams: files beside an entry named "NAME:STREAM" (as
  // Wine shows a file's streams) are stored as its streams.
  bool streams = false;
  // A self-relative security descriptor stored with every entry.
  std::vector<uint8_t> securityDescriptor;
  int threads = 0;                    // threads that pack; 0: one per processor
  ~PackOptions() { WipeBytes(password, sizeof(password)); }
};

// How the entries of an archive with these options are coded.
CoderSettings CoderSettingsOf(const PackOptions& options);

struct PackTotals {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t unpacked = 0;
  uint64_t packed = 0;
};

class ArchiveBuilder {
 public:
  ArchiveBuilder() = default;
  ArchiveBuilder(const ArchiveBuilder&) = delete;
  ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

  // Gathers the files and folders of `paths` for `archivePath`. A folder is
  // added with its whole tree, stored under its own name; with a trailing
  // separator (or "/."), only its contents are stored. Everything that cannot
  // be stored faithfully is reported (warnings: missing paths, special files,
  // links that dangle or lead outside the input, names that cannot come back,
  // times out of range); the archive itself is left out with a notice. False,
  // with a message, when nothing is left to add or when entries would land on
  // the same path and options.allowDuplicates is not set.
  bool Gather(const std::vector<std::string>& paths, const std::string& archivePath, const PackOptions& options);
  // Opens the temporary output and writes module, signature, main header and
  // comment. False (with a message) when it cannot be created.
  bool Begin();
  // Writes every gathered entry.
  void AddGathered();
  // Ends the archive and moves it into place.
  bool Finish();
  // The stored paths of the files gathered ('/' separated, UTF-8).
  std::vector<std::string> GatheredFiles() const;
  const PackTotals& Totals() const { return totals_; }
  // The files written: the archive, or the volumes of the set.
  const std::vector<std::string>& Written() const { return written_; }

 private:
  struct Item {
    std::string source;  // native path
    std::string stored;  // stored path, '/' separated, UTF-8
    bool folder;
    InputInfo info;            // what the listing saw: a followed link's target
    bool throughLink = false;  // the source is a link that the listing followed
  };
  struct Root {
    std::string native;  // as given, without trailing separators
    std::string stored;  // the stored name of its top, or empty for contents only
    std::string real;    // with every link resolved
    InputInfo info;
    bool throughLink = false;
  };
  // Adds what is below a folder; `ancestors` are the real paths of the folders
  // on the way down, to stop link loops.
  void Walk(const std::string& native, const std::string& stored, std::vector<std::string>& ancestors);
  // Decides about one path found in a folder: added, walked or left out.
  void Consider(const std::string& native, const std::string& stored, const std::string& realFolder,
                std::vector<std::string>& ancestors);
  bool IsInsideInput(const std::string& real) const;
  bool IsTheArchive(const std::string& real, const InputInfo& info) const;
  bool CheckStoredName(const std::string& native, const std::string& name, const std::string& stored);
  void CheckTime(const Item& item);
  bool RefuseDuplicates();
  // Sets up the jobs that pack files on other threads (none for a solid
  // archive or a single thread): the job of each item, or null.
  std::vector<EntryJob*> PlanJobs();
  int Threads() const;
  bool AddItem(const Item& item, EntryJob* job);
  EntryFields FieldsFor(const Item& item);
  // Copies or compresses the file's data into the archive, as far as its
  // listed size; returns its CRC. *grew tells that there was more.
  uint32_t CopyData(ListedFile& in, const Item& item, bool compress, uint64_t* size, uint64_t* packed, bool* grew);
  // A file that is not what the listing saw, or cannot be opened: a warning.
  void ReportNotRead(const std::string& source, const std::string& changed, int error);
  // A file whose size is not the listed one any more: a warning.
  void ReportSizeChange(const Item& item, uint64_t size, bool grew);
  // The same for a file that a job has packed; the job is released.
  uint32_t WriteJobData(EntryJob& job, const Item& item, uint64_t* size, uint64_t* packed, bool* grew);
  // The PPM model's memory could not be had: a fatal error.
  [[noreturn]] void ReportNoModelMemory();
  void WriteBytes(const std::vector<uint8_t>& bytes);
  // A header after the main header: sealed when the headers are encrypted.
  void WriteHeader(const std::vector<uint8_t>& header);
  // An entry's data, encrypted when the archive has a password.
  void WritePacked(const uint8_t* data, size_t n);
  // Writes and counts packed bytes as they go into the archive.
  PackEncryption::Sink PackedSink();
  bool Encrypting() const { return options_.password[0] != 0; }
  // Salt and flag of an encrypted entry; its data stream starts.
  void BeginEncryptedData(EntryFields& fields);
  void WriteComment();
  // The descriptor and the streams that follow an entry, as sub-blocks.
  void WriteExtras(const Item& item);
  void WriteSubBlock(const char* name, uint32_t attributes, const std::vector<uint8_t>& subData,
                     const std::vector<uint8_t>& data);
  // Takes the "NAME:STREAM" files of a folder listing as streams of NAME;
  // the names left are the entries.
  void TakeStreams(const std::string& folder, std::vector<std::string>& names);

  PackOptions options_;
  PackEncryption encryption_;
  std::string target_;
  std::string temporary_;      // the file the archive is written to, beside the target
  std::string targetReal_;     // where the archive will be, links resolved
  InputInfo targetInfo_;       // the existing archive being replaced, if any
  std::vector<Root> roots_;
  std::vector<Item> items_;
  // Native path of an entry -> the stream names found beside it.
  std::map<std::string, std::vector<std::string>> streams_;
  DiskFile out_;
  bool firstCompressed_ = true;  // no compressed entry yet: the next one starts the solid stream
  std::unique_ptr<EntryPacker> packer_;  // made for the first entry packed on this thread
  std::unique_ptr<EntryJobs> jobs_;
  uint64_t packedBytes_ = 0;
  uint64_t totalInput_ = 0;
  uint64_t doneInput_ = 0;
  PackTotals totals_;
  uint64_t archiveStart_ = 0;  // after the module and translation
  std::vector<std::string> written_;
};

// The module to use for -sfx without a path: beside the quv program, or in
// the build tree's win32 folder next to it. Empty when there is none; the
// places looked at go to `looked`.
std::string DefaultSfxModule(const char* programPath, std::vector<std::string>& looked);
// Whether the file is our module: a Windows program image that holds the
// module's marker. False, with the reason, otherwise.
bool IsSfxModule(const std::vector<uint8_t>& image, std::string& reason);
