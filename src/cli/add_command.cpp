// quv a: creates an archive or an installer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "cli/commands.h"
#include "extract/ntfs_extras.h"
#include "pack/archive_builder.h"
#include "pack/output_files.h"
#include "pack/ppm_encoder.h"
#include "pack/script_check.h"
#include "pack/translation_block.h"
#include "support/file_system.h"
#include "support/text.h"
#include "ui/console/console.h"
#include "ui/console/terminal_text.h"
#include "ui/report.h"

namespace {

// Printed for -h and --help. It describes the switches that AddCommand parses below, so a change
// to one belongs in the other.
const char* const ADD_HELP =
    "Usage: quv a [switches] ARCHIVE PATH... [@LISTFILE...]\n"
    "\n"
    "Creates ARCHIVE from the files and folders given. A folder is stored with its\n"
    "whole tree under its own name; 'folder/' (with a trailing slash) stores only\n"
    "what is inside it. Modification times (with fractions of a second), empty\n"
    "files and empty folders are kept; so are Unix permissions (an installer keeps\n"
    "the read-only attribute instead). Names that the OEM code page cannot hold are\n"
    "stored in Unicode as well. @LISTFILE reads paths from a file, one a line;\n"
    "'--' ends the switches.\n"
    "\n"
    "Switches:\n"
    "  -m0 .. -m5        method: 0 stores; 1 fastest .. 5 strongest compression\n"
    "                    (default -m3); files that do not shrink are stored.\n"
    "                    -m4 and -m5 pack a file with the PPM model where a\n"
    "                    sample of it comes out clearly smaller that way (text,\n"
    "                    markup, pictures), else with LZ; PPM decodes many\n"
    "                    times slower than LZ\n"
    "  -mt[N]            pack on N threads (default: one per processor); the\n"
    "                    archive is the same whatever N is. Files are packed\n"
    "                    side by side; a solid archive, a lone file and files\n"
    "                    above 32 MB are parsed in pieces side by side (4 MB\n"
    "                    at -m4/-m5, 1 MB below), but PPM-coded files on one\n"
    "                    thread. Each thread takes up to about 130 MB at\n"
    "                    -m4/-m5 (70 MB at -m1 to -m3), plus up to 32 MB for a\n"
    "                    packed file waiting to be written, and with PPM the\n"
    "                    model's memory and as much again for choosing\n"
    "  -s, -s-           solid archive (files compressed as one stream), or not;\n"
    "                    installers are solid unless -s- is given\n"
    "  --ppm[=ORDER[:MB]]  pack every file with the PPM model; ORDER 2 to 16, or\n"
    "                    19 to 64 in steps of 3; MB of model memory 1 to 256,\n"
    "                    which extraction needs as well. The level's settings\n"
    "                    by default: order 4, 16 MB at -m1 and -m2; order 6,\n"
    "                    64 MB at -m3 and -m4; order 8, 128 MB at -m5\n"
    "  --lz              pack every file with LZ\n"
    "  --no-filters      do not transform x86 code, tables, pictures and sound\n"
    "                    before compressing (filters are chosen per block)\n"
    "  -z FILE, -zFILE   archive comment from FILE; for an installer this is the\n"
    "                    installation script, which is checked: unknown commands,\n"
    "                    blocks never closed, bad Path and Shortcut forms, Setup\n"
    "                    and Presetup programs that the installer does not hold,\n"
    "                    no Overwrite command\n"
    "  --strict          findings in the script are errors, not warnings\n"
    "  -sfx[=MODULE]     put the module in front: the result is an installer\n"
    "                    (default module: quvsfx.exe beside quv, or ../win32/)\n"
    "  --lang FILE       translation of the module's texts (with -sfx); lines of\n"
    "                      string \"English\" = \"translation\"\n"
    "                      dialog NAME \"English\" = \"translation\"\n"
    "                      scale NAME 120*110     (dialog size in percent)\n"
    "                      rtl                    (right-to-left dialogs)\n"
    "                    with \\n \\t \\\" \\\\ escapes and # comments\n"
    "  --no-follow       skip symbolic links (by default links are followed when\n"
    "                    they lead to something inside the given paths)\n"
    "  --follow-all      follow links that lead outside the given paths as well\n"
    "  --allow-duplicates  store entries that would be extracted to one path\n"
    "                    (the later one replaces the earlier at extraction)\n"
    "  -p[PASSWORD]      encrypt the files' data with AES-128 (asked twice on the\n"
    "                    terminal when empty); names and the comment stay readable\n"
    "  -hp[PASSWORD]     encrypt the headers and the comment too: without the\n"
    "                    password nothing can be listed, and an installer asks\n"
    "                    for it before it shows its script\n"
    "                    A password is UTF-8 of at most 127 bytes, every byte of\n"
    "                    which makes the key; any other is refused (exit code 7)\n"
    "  -y, --overwrite   replace ARCHIVE (and volumes) when it is a file, or a\n"
    "                    link to one (the link itself is replaced, as by mv);\n"
    "                    a FIFO, socket, device or folder is never replaced\n"
    "  -q, --quiet       no per-file lines; -qq: no progress bar either\n"
    "\n"
    "Nothing is lost silently: FIFOs, sockets and devices, links that dangle or\n"
    "lead outside the input, names that could not come back (not UTF-8, holding a\n"
    "backslash) and times outside 1980..2107 are warnings (exit code 1). Names\n"
    "that Windows cannot hold are stored with a warning. A file whose place a\n"
    "link, a FIFO or another file takes after it was listed is skipped; one that\n"
    "grows or shrinks while it is read is stored as far as its listed size, with\n"
    "the warning \"changed while packing\". Two entries that would be extracted\n"
    "to the same path (for an installer: also when only their case differs) stop\n"
    "the run before anything is written. The archive never packs\n"
    "itself. It is written to a new file beside it, ARCHIVE.XXXXXXXX.quvtmp\n"
    "(volumes to .quvpart files), readable by its owner alone until it is\n"
    "complete and moved over ARCHIVE; the archive is the runner's own file, with\n"
    "the mode the umask gives. A run ended by a signal, a write error or a full\n"
    "disk leaves none of these files behind (exit code 255 or 5).\n"
    "\n"
    "Example: quv a -sfx -z setup.txt setup.exe program/\n";

// Sizes the vector from Length and reads everything with one Read. An empty file gives an empty
// vector and true. An open failure is reported by OpenOrReport and returns false. A read error
// ends the process, since reportErrors keeps its default. A short read returns false.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  DiskFile in;
  if (!in.OpenOrReport(path, nullptr)) return false;
  out.resize(static_cast<size_t>(in.Length()));
  return out.empty() || in.Read(out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}

// Checks the installation script against the files of the installer; false
// when --strict turns findings into errors.
bool CheckInstallationScript(const char* file, const std::vector<uint8_t>& script,
                             const std::vector<std::string>& files, bool strict) {
  std::vector<ScriptFinding> findings = CheckScript(std::string(script.begin(), script.end()), files);
  for (const ScriptFinding& f : findings) {
    std::string where = f.line > 0 ? " line " + std::to_string(f.line) : "";
    std::string line = std::string(file) + where + ": " + f.text;
    ReportError("%s", line.c_str());
  }
  if (findings.empty()) return true;
  if (strict) {
    ReportError("No installer was created: the script has %u finding%s (--strict)",
                static_cast<unsigned>(findings.size()), findings.size() == 1 ? "" : "s");
    return false;
  }
  // Without --strict, the installer is still made, but the run ends with exit code 1 at least.
  ErrorReporter::RecordExitCode(EXIT_WARNING);
  return true;
}

// A password for a new archive: typed twice, since a typing error would
// lock the files away.
bool AskNewPassword(char* password) {
  // The repeat is wiped whatever the outcome, so only the caller's buffer keeps the password.
  char again[PASSWORD_SIZE];
  bool ok = ReadPassword("Enter password: ", password) && ReadPassword("Repeat password: ", again);
  // A nonzero TextsEqual result is taken as a mismatch. A failed read is reported separately, so
  // each case gets its own message.
  if (ok && TextsEqual(password, again) != 0) {
    fprintf(stderr, "quv: the passwords differ\n");
    ok = false;
  } else if (!ok) {
    fprintf(stderr, "quv: no password given (-p and -hp without one ask on a terminal)\n");
  }
  WipeBytes(again, sizeof(again));
  return ok;
}

// "ORDER" or "ORDER:MB" of --ppm=.
bool ParsePpmSettings(const char* text, int* order, int* megabytes) {
  char* end;
  long o = strtol(text, &end, 10);
  // The order must be codable by the encoder and at most 64. For example, "8" sets order 8 and
  // leaves megabytes at the level's default; "8:128" also sets 128 MB.
  if (end == text || !PpmEncoder::OrderCodable(static_cast<int>(o)) || o > 64) return false;
  *order = static_cast<int>(o);
  if (*end == 0) return true;
  // A digit must follow the colon directly, so "8:", "8:x" and "8:-5" are refused before strtol
  // could skip spaces or take a sign. "8:300" fails the range check below.
  if (*end != ':' || !IsDecimalDigit(end[1])) return false;
  const char* mb = end + 1;
  long m = strtol(mb, &end, 10);
  if (*end != 0 || m < 1 || m > 256) return false;
  *megabytes = static_cast<int>(m);
  return true;
}

}  // namespace

// Every element of argv from index 0 is treated as an argument. Parsing comes first, then
// cross-checks, then the files that switches name are read, then gathering, the script check and
// the writing. The return value is the exit code.
int AddCommand(int argc, char** argv) {
  PackOptions options;
  bool overwrite = false, sfx = false, strict = false, switchesEnded = false;
  // Stays -1 unless -s or -s- is given; the default is resolved after the installer is known.
  int solid = -1;  // -1: the default of the archive kind
  int coderSwitches = 0;  // 1: --lz given, 2: --ppm given
  bool askPassword = false;
  std::string module, commentFile, langFile, securityFile;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    // Consumes the next argument by advancing i, or returns null when none is left. So "-z" at the
    // end is an error, not the archive name.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // A positional argument is anything after "--", anything not starting with '-', or "-" alone.
    // An '@' list file is read only once the archive name is known, so a leading "@x" is itself
    // the archive name.
    if (switchesEnded || a[0] != '-' || a[1] == 0) {
      if (a[0] == '@' && !switchesEnded && !positional.empty()) {
        if (!ReadListFile(a + 1, positional)) return EXIT_OPEN;
      } else {
        positional.push_back(a);
      }
    } else if (strcmp(a, "--") == 0) {
      switchesEnded = true;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(ADD_HELP, stdout);
      return 0;
    } else if (strncmp(a, "-mt", 3) == 0) {
      char* end = nullptr;
      // "-mt" alone stores 0. A digit must follow directly, so "-mt+2", "-mt0", "-mt300" and
      // "-mt8x" are refused.
      long n = a[3] == 0 ? 0 : strtol(a + 3, &end, 10);
      if (a[3] != 0 && (!IsDecimalDigit(a[3]) || *end != 0 || n < 1 || n > 256))
        return UsageError("a", "-mt takes a thread count from 1 to 256", a);
      options.threads = static_cast<int>(n);
    } else if (strncmp(a, "-m", 2) == 0 && IsDecimalDigit(a[2])) {
      // Only a single digit from 0 to 5 passes, so "-m6" and "-m10" are refused.
      if (a[2] > '5' || a[3] != 0) return UsageError("a", "-m takes 0 to 5", a);
      options.method = a[2] - '0';
    } else if (strcmp(a, "--lz") == 0) {
      options.coder = CoderMode::Lz;
      coderSwitches |= 1;
    } else if (strcmp(a, "--ppm") == 0 || strncmp(a, "--ppm=", 6) == 0) {
      options.coder = CoderMode::Ppm;
      coderSwitches |= 2;
      // a[5] is '=' only for "--ppm="; for plain "--ppm" it is the terminator, and the level's
      // order and memory stay.
      if (a[5] == '=' && !ParsePpmSettings(a + 6, &options.ppmOrder, &options.ppmMegabytes))
        return UsageError("a", "--ppm takes ORDER (2 to 16, or 19 to 64 in steps of 3) and :MB (1 to 256)", a);
    } else if (strcmp(a, "--no-filters") == 0) {
      options.filters = false;
    } else if (strcmp(a, "-s") == 0 || strcmp(a, "-s-") == 0) {
      // "-s" gives 1 and "-s-" gives 0.
      solid = a[2] == 0 ? 1 : 0;
    } else if (strncmp(a, "-z", 2) == 0) {
      // Takes the name from the same argument (-zFILE) or else the next one (-z FILE).
      const char* file = a[2] != 0 ? a + 2 : value();
      if (file == nullptr) return UsageError("a", "-z needs a file name");
      commentFile = file;
    } else if (strcmp(a, "--strict") == 0) {
      strict = true;
    } else if (strcmp(a, "-sfx") == 0) {
      sfx = true;
    } else if (strncmp(a, "-sfx=", 5) == 0) {
      sfx = true;
      module = a + 5;
    } else if (strcmp(a, "--lang") == 0) {
      const char* file = value();
      if (file == nullptr) return UsageError("a", "--lang needs a file name");
      langFile = file;
    } else if (strcmp(a, "--no-follow") == 0) {
      options.followLinks = false;
    } else if (strcmp(a, "--follow-all") == 0) {
      options.followOutside = true;
    } else if (strcmp(a, "--allow-duplicates") == 0) {
      options.allowDuplicates = true;
    } else if (strncmp(a, "-p", 2) == 0 || strncmp(a, "-hp", 3) == 0) {
      // The password starts after "-p" or "-hp". An empty one is asked for later. askPassword
      // follows the last such switch, and once -hp has set header encryption, a later -p does not
      // clear it.
      bool headers = a[1] == 'h';
      if (const char* problem = TakePasswordSwitch(argv[i] + (headers ? 3 : 2), options.password))
        return UsageError("a", problem);
      askPassword = options.password[0] == 0;
      options.encryptHeaders = options.encryptHeaders || headers;
    } else if (strncmp(a, "-v", 2) == 0 && a[2] != 0) {
      // A result of 0 is taken as unreadable. "-v" alone skips this branch and ends as an unknown
      // switch.
      options.volumes.volumeSize = ParseVolumeSize(a + 2);
      if (options.volumes.volumeSize == 0) return UsageError("a", "-v takes a size such as -v100k, -v10m or -v1g", a);
    } else if (strcmp(a, "--streams") == 0) {
      options.streams = true;
    } else if (strncmp(a, "--security=", 11) == 0) {
      securityFile = a + 11;
      if (securityFile.empty()) return UsageError("a", "--security needs a file: --security=FILE");
    } else if (strcmp(a, "--security") == 0) {
      return UsageError("a", "--security needs a file: --security=FILE");
    } else if (strcmp(a, "--old-volume-names") == 0) {
      options.volumes.oldNumbering = true;
    } else if (strcmp(a, "-y") == 0 || strcmp(a, "--overwrite") == 0) {
      overwrite = true;
    } else if (!ParseQuietSwitch(a)) {
      return UsageError("a", "unknown switch", a);
    }
  }
  // Both bits set means both coders were forced.
  if (coderSwitches == 3) return UsageError("a", "--ppm and --lz exclude each other");
  // A forced coder needs a compressing level, so -m0 together with --lz or --ppm is refused.
  if (options.coder != CoderMode::Choose && options.method == 0)
    return UsageError("a", options.coder == CoderMode::Ppm ? "--ppm needs a compression level (-m1 to -m5)"
                                                           : "--lz needs a compression level (-m1 to -m5)");
  // The archive name and at least one path are needed.
  if (positional.size() < 2) return UsageError("a", positional.empty() ? "no archive given" : "nothing to add");
  if (!langFile.empty() && !sfx) return UsageError("a", "--lang needs -sfx");
  if (options.followOutside && !options.followLinks) return UsageError("a", "--no-follow and --follow-all exclude each other");
  // positional is not changed after this point, so the reference stays valid.
  const std::string& archive = positional[0];
  if (options.volumes.oldNumbering && options.volumes.volumeSize == 0)
    return UsageError("a", "--old-volume-names needs -v");
  // One -y covers both the single archive and every volume.
  options.overwrite = options.volumes.overwrite = overwrite;
  options.volumes.installer = sfx;
  // The volumes of a set are checked one by one as they are written.
  if (options.volumes.volumeSize == 0 && !MayWriteTarget(archive, overwrite)) return EXIT_CREATE;
  if (sfx) {
    if (module.empty()) {
      std::vector<std::string> looked;
      // The places tried are collected in looked and printed comma-joined when no module is found.
      module = DefaultSfxModule(programPath, looked);
      if (module.empty()) {
        std::string places;
        for (const std::string& place : looked) places += (places.empty() ? "" : ", ") + place;
        ReportError("No module found for -sfx (looked at %s); name one with -sfx=PATH", places.c_str());
        return EXIT_OPEN;
      }
    }
    options.sfxModule = module;
  }
  // For example, -sfx without -s makes a solid installer, and -sfx -s- does not. A plain archive
  // without -s is not solid.
  options.solid = solid >= 0 ? solid == 1 : sfx;
  // The password is asked only after the usage and module checks have passed. Mismatched or
  // missing input ends with exit code 7.
  if (askPassword && !AskNewPassword(options.password)) return 7;
  if (!commentFile.empty()) {
    if (!ReadWholeFile(commentFile.c_str(), options.comment)) return EXIT_OPEN;
    options.hasComment = true;
  }
  // A password given with -p, typed or asked, together with --streams is refused unless -hp is
  // given as well.
  if (options.streams && (askPassword || options.password[0] != 0) && !options.encryptHeaders)
    return UsageError("a", "--streams with -p would leave the streams readable; use -hp");
  if (!securityFile.empty()) {
    if (!ReadWholeFile(securityFile.c_str(), options.securityDescriptor)) return EXIT_OPEN;
    // The file must pass as a self-relative descriptor, or the run ends with 7 before anything is
    // gathered.
    if (!IsSelfRelativeDescriptor(options.securityDescriptor.data(), options.securityDescriptor.size())) {
      fprintf(stderr, "quv: %s is not a self-relative security descriptor\n", TerminalSafe(securityFile.c_str()).c_str());
      return 7;
    }
  }
  if (!langFile.empty()) {
    std::vector<uint8_t> source;
    if (!ReadWholeFile(langFile.c_str(), source)) return EXIT_OPEN;
    std::string error;
    // On failure, error holds the reason. It is printed with the file name, through TerminalSafe,
    // and the run ends with 7.
    if (!BuildTranslationBlock(source, options.translation, error)) {
      fprintf(stderr, "quv: %s: %s\n", TerminalSafe(langFile.c_str()).c_str(), TerminalSafe(error.c_str()).c_str());
      return 7;
    }
  }

  // The per-file lines are listed only when no -q was given.
  options.listFiles = console.quiet == 0;
  ArchiveBuilder builder;
  // Everything after the archive name is input.
  std::vector<std::string> paths(positional.begin() + 1, positional.end());
  // A failure never ends with 0 or 1: the recorded code is used when above a warning, else 2.
  if (!builder.Gather(paths, archive, options))
    return ErrorReporter::ExitCode() > EXIT_WARNING ? ErrorReporter::ExitCode() : EXIT_FATAL;
  // The script may name files of the installer: checked once they are known,
  // before anything is written.
  if (sfx && options.hasComment &&
      !CheckInstallationScript(commentFile.c_str(), options.comment, builder.GatheredFiles(), strict))
    return 7;
  // The same rule as for Gather: a failure ends with the recorded code above 1, or else 2.
  if (!builder.Begin()) return ErrorReporter::ExitCode() > EXIT_WARNING ? ErrorReporter::ExitCode() : EXIT_FATAL;
  builder.AddGathered();
  // A failure here returns the recorded code as it stands.
  if (!builder.Finish()) return ErrorReporter::ExitCode();
  FinishProgress();
  const PackTotals& t = builder.Totals();
  // The volume names are printed unless -qq is given.
  if (console.quiet < 2 && options.volumes.volumeSize > 0) {
    std::string list;
    for (const std::string& name : builder.Written()) list += (list.empty() ? "" : ", ") + TerminalSafe(name.c_str());
    printf("Volumes: %s\n", list.c_str());
  }
  // Each noun follows its count, as in "1 file" but "2 files".
  if (console.quiet < 2)
    printf("%s: %llu file%s, %llu folder%s, %llu bytes packed into %llu\n", TerminalSafe(archive.c_str()).c_str(),
           static_cast<unsigned long long>(t.files), t.files == 1 ? "" : "s",
           static_cast<unsigned long long>(t.folders), t.folders == 1 ? "" : "s",
           static_cast<unsigned long long>(t.unpacked), static_cast<unsigned long long>(t.packed));
  // The combined code: 0, or 1 when only warnings were recorded, such as script findings without
  // --strict.
  return ErrorReporter::ExitCode();
}
