// quv a: creates an archive or an installer.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "pack/archive_builder.h"
#include "pack/translation_block.h"
#include "support/file_system.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/report.h"

namespace {

const char* const ADD_HELP =
    "Usage: quv a [switches] ARCHIVE PATH...\n"
    "\n"
    "Creates ARCHIVE from the files and folders given. A folder is stored with its\n"
    "whole tree under its own name; 'folder/' (with a trailing slash) stores only\n"
    "what is inside it. Modification times (with fractions of a second), the\n"
    "read-only attribute, empty files and empty folders are kept; names that the\n"
    "OEM code page cannot hold are stored in Unicode as well.\n"
    "\n"
    "Switches:\n"
    "  -m0 .. -m5        method: 0 stores; 1 fastest .. 5 strongest compression\n"
    "                    (default -m3); files that do not shrink are stored\n"
    "  -s                solid archive (files compressed as one stream)\n"
    "  --no-filters      do not transform x86 code, tables, pictures and sound\n"
    "                    before compressing (filters are chosen per block)\n"
    "  -z FILE, -zFILE   archive comment from FILE; for an installer this is the\n"
    "                    installation script\n"
    "  -sfx[=MODULE]     put the module in front: the result is an installer\n"
    "                    (default module: quvsfx.exe beside quv, or ../win32/)\n"
    "  --lang FILE       translation of the module's texts (with -sfx); lines of\n"
    "                      string \"English\" = \"translation\"\n"
    "                      dialog NAME \"English\" = \"translation\"\n"
    "                      scale NAME 120*110     (dialog size in percent)\n"
    "                      rtl                    (right-to-left dialogs)\n"
    "                    with \\n \\t \\\" \\\\ escapes and # comments\n"
    "  -y, --overwrite   replace ARCHIVE when it exists\n"
    "  -q, --quiet       no per-file lines\n"
    "\n"
    "The archive is written to ARCHIVE.quvtmp and renamed when complete, so a\n"
    "failed or cancelled run leaves no half-written archive.\n"
    "\n"
    "Example: quv a -sfx -z setup.txt setup.exe program/\n";

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  DiskFile in;
  if (!in.OpenOrReport(path, nullptr)) return false;
  out.resize(static_cast<size_t>(in.Length()));
  return out.empty() || in.Read(out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}

}  // namespace

int AddCommand(int argc, char** argv) {
  PackOptions options;
  bool overwrite = false, sfx = false;
  std::string module, commentFile, langFile;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(ADD_HELP, stdout);
      return 0;
    } else if (strncmp(a, "-m", 2) == 0 && IsDecimalDigit(a[2])) {
      if (a[2] > '5' || a[3] != 0) return UsageError("a", "-m takes 0 to 5", a);
      options.method = a[2] - '0';
    } else if (strcmp(a, "--no-filters") == 0) {
      options.filters = false;
    } else if (strcmp(a, "-s") == 0) {
      options.solid = true;
    } else if (strncmp(a, "-z", 2) == 0) {
      const char* file = a[2] != 0 ? a + 2 : value();
      if (file == nullptr) return UsageError("a", "-z needs a file name");
      commentFile = file;
    } else if (strcmp(a, "-sfx") == 0) {
      sfx = true;
    } else if (strncmp(a, "-sfx=", 5) == 0) {
      sfx = true;
      module = a + 5;
    } else if (strcmp(a, "--lang") == 0) {
      const char* file = value();
      if (file == nullptr) return UsageError("a", "--lang needs a file name");
      langFile = file;
    } else if (strcmp(a, "-y") == 0 || strcmp(a, "--overwrite") == 0) {
      overwrite = true;
    } else if (strcmp(a, "-q") == 0 || strcmp(a, "--quiet") == 0) {
      console.quiet = 1;
    } else if (a[0] == '-' && a[1] != 0) {
      return UsageError("a", "unknown switch", a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) return UsageError("a", positional.empty() ? "no archive given" : "nothing to add");
  if (!langFile.empty() && !sfx) return UsageError("a", "--lang needs -sfx");
  const std::string& archive = positional[0];
  if (Exists(archive.c_str(), nullptr) && !overwrite) {
    fprintf(stderr, "quv: %s exists; use -y to replace it\n", archive.c_str());
    return EXIT_CREATE;
  }
  if (!commentFile.empty()) {
    if (!ReadWholeFile(commentFile.c_str(), options.comment)) return EXIT_OPEN;
    options.hasComment = true;
  }
  if (!langFile.empty()) {
    std::vector<uint8_t> source;
    if (!ReadWholeFile(langFile.c_str(), source)) return EXIT_OPEN;
    std::string error;
    if (!BuildTranslationBlock(source, options.translation, error)) {
      fprintf(stderr, "quv: %s: %s\n", langFile.c_str(), error.c_str());
      return 7;
    }
  }
  if (sfx) options.sfxModule = module.empty() ? DefaultSfxModule(programPath) : module;

  options.listFiles = console.quiet == 0;
  ArchiveBuilder builder;
  if (!builder.Begin(archive, options)) return ErrorReporter::ExitCode() != 0 ? ErrorReporter::ExitCode() : EXIT_CREATE;
  for (size_t i = 1; i < positional.size(); i++) builder.AddPath(positional[i]);
  if (!builder.Finish()) return ErrorReporter::ExitCode();
  ClearProgressLine();
  const PackTotals& t = builder.Totals();
  printf("%s: %llu file%s, %llu folder%s, %llu bytes packed into %llu\n", archive.c_str(),
         static_cast<unsigned long long>(t.files), t.files == 1 ? "" : "s",
         static_cast<unsigned long long>(t.folders), t.folders == 1 ? "" : "s",
         static_cast<unsigned long long>(t.unpacked), static_cast<unsigned long long>(t.packed));
  return ErrorReporter::ExitCode();
}
