// Builds an archive (or an installer: module, translation block, archive)
// from files and folders. Everything is written to a temporary file beside
// the target, which replaces the target only when the archive is complete.
#pragma once

#include <string>
#include <vector>

#include <memory>

#include "archive/disk_file.h"
#include "pack/header_writer.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"

struct PackOptions {
  int method = 3;  // 0 stores; 1 to 5 compress, fastest to strongest
  bool solid = false;
  bool hasComment = false;
  std::vector<uint8_t> comment;  // UTF-8 text
  std::string sfxModule;         // the module to put in front, or empty
  std::vector<uint8_t> translation;  // translation block between module and archive
  bool listFiles = true;             // an "Adding" line per entry
  bool filters = true;               // transform data that a standard filter helps
};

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

  // Opens the temporary output and writes module, signature, main header and
  // comment. False (with a message) when it cannot be created.
  bool Begin(const std::string& archivePath, const PackOptions& options);
  // A file or folder given on the command line. A folder is added with its
  // whole tree, stored under its own name; with a trailing separator (or
  // "/."), only its contents are stored. False when it does not exist.
  bool AddPath(const std::string& path);
  // Ends the archive and moves it into place.
  bool Finish();
  const PackTotals& Totals() const { return totals_; }

 private:
  struct Item {
    std::string source;   // native path
    std::string stored;   // stored path, '/' separated, UTF-8
    bool folder;
    uint32_t attributes;
    FileTime writeTime;
    uint64_t size;
  };
  void Collect(const std::string& native, const std::string& stored, std::vector<Item>& items);
  bool AddItem(const Item& item);
  EntryFields FieldsFor(const Item& item);
  // Copies or compresses the file's data into the archive; returns its CRC.
  uint32_t CopyData(DiskFile& in, const Item& item, bool compress, uint64_t* size, uint64_t* packed);
  void WriteBytes(const std::vector<uint8_t>& bytes);
  void WriteComment();

  PackOptions options_;
  std::string target_;
  std::string temporary_;
  DiskFile out_;
  bool firstCompressed_ = true;  // no compressed entry yet: the next one starts the solid stream
  std::unique_ptr<LzEncoder> encoder_;
  std::unique_ptr<FilterStage> stage_;
  uint64_t packedBytes_ = 0;
  uint64_t totalInput_ = 0;
  uint64_t doneInput_ = 0;
  PackTotals totals_;
};

// The module to use for -sfx without a path: beside the quv program, or in
// the build tree's win32 folder next to it.
std::string DefaultSfxModule(const char* programPath);
