// The filter benchmark: throughput of each native standard filter and of the
// interpreter running an x86 call filter written in filter bytecode, and the
// compressed size of corpus members with and without the packer's filters.
//
// Built like lz_bench, from bench/CMakeLists.txt (target filters_bench):
//   cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target filters_bench
//
// usage: filters_bench [-r ROUNDS] [-l LEVEL] [CORPUSDIR [MEMBER...]]
//   ROUNDS  timing rounds per filter (median taken), default 7
//   LEVEL   LZ level for the size comparison, default 5
//   Without CORPUSDIR only the throughput part runs; the members default to
//   pe elf image.bmp audio.wav.
//
// Throughput is measured on blocks of the largest size a decoder filters
// (0x3B000 bytes in place, 0x1D000 with a separate output), repeated until a
// timing lasts 0.2 s. Times are process CPU time. MB = 10^6 bytes of block data. The interpreted program
// is checked against the native filter on the same block first.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "bench_support.h"
#include "crypt/crc32.h"
#include "pack/filter_bytecode.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "support/text.h"
#include "unpack/filter_code.h"
#include "unpack/filter_vm.h"
#include "ui/report.h"
#include "unpack/standard_filters.h"

namespace {

// The x86 call filter as a custom program: R4 = length, R6 = offset.
Bytes X86Program() {
  using namespace filter_code;
  Code c;
  c.Op(MOV).R(1).R(4);          // 0  r1 = end = length - 4
  c.Op(SUB).R(1).I(4);          // 1
  c.Op(MOV).R(0).I(0);          // 2  r0 = p
  c.Op(CMP).R(0).R(1);          // 3  loop:
  c.Op(JAE).J(26);                 // 4
  c.Op(MOVZX).R(2).M(0);           // 5  r2 = byte at p
  c.Op(INC).R(0);               // 6
  c.Op(CMP).R(2).I(0xE8);       // 7
  c.Op(JNZ).J(3);                  // 8
  c.Op(MOV).R(2).M(0);          // 9  a = word at p
  c.Op(MOV).R(3).R(0);          // 10 q = p + offset
  c.Op(ADD).R(3).R(6);          // 11
  c.Op(TEST).R(2).R(2);         // 12
  c.Op(JS).J(19);                  // 13
  c.Op(CMP).R(2).I(0x1000000);  // 14
  c.Op(JAE).J(24);                 // 15
  c.Op(SUB).R(2).R(3);          // 16
  c.Op(MOV).M(0).R(2);          // 17
  c.Op(JMP).J(24);                 // 18
  c.Op(MOV).R(5).R(2);          // 19 negative: a + q >= 0?
  c.Op(ADD).R(5).R(3);          // 20
  c.Op(JS).J(24);                  // 21
  c.Op(ADD).R(2).I(0x1000000);  // 22
  c.Op(MOV).M(0).R(2);          // 23
  c.Op(ADD).R(0).I(4);          // 24 skip:
  c.Op(JMP).J(3);                  // 25
  c.Op(RET);                       // 26
  return c.Finish();
}

struct Runner {
  FilterVM vm;
  FilterProgram program;
  Bytes block;
  uint32_t r0 = 0, r1 = 0;

  void Load(const Bytes& code) { vm.ParseProgram(code.data(), static_cast<uint32_t>(code.size()), program); }
  void RunOnce() {
    uint32_t length = static_cast<uint32_t>(block.size());
    uint32_t regs[7] = {r0, r1, 0, vm::GLOBAL_BASE, length, 0, 0x1000};
    for (int i = 0; i < 7; i++) program.initRegs[i] = regs[i];
    uint8_t globals[vm::FIXED_GLOBALS] = {};
    for (int i = 0; i < 7; i++)
      for (int b = 0; b < 4; b++) globals[4 * i + b] = static_cast<uint8_t>(regs[i] >> (8 * b));
    for (int b = 0; b < 4; b++) globals[0x1C + b] = static_cast<uint8_t>(length >> (8 * b));
    program.globalData.Clear();
    program.globalData.Append(globals, sizeof globals);
    vm.PlaceInMemory(0, block.data(), length);
    vm.RunVmProgram(program);
  }
  // The native filter alone, on the block as placed (the in-place filters
  // then see their own output again, which has the same structure).
  void RunNativeOnce(StandardFilter type) {
    uint32_t regs[8] = {r0, r1, 0, vm::GLOBAL_BASE, static_cast<uint32_t>(block.size()), 0, 0x1000, 0};
    RunStandardFilter(type, vm.Memory(), regs);
  }
  Bytes Output() const { return Bytes(program.outputData, program.outputData + program.outputSize); }
  // MB/s, median of `rounds` timings of at least 0.2 s each; `native` times
  // the filter routine alone, otherwise the whole run with placing the block.
  double Throughput(int rounds, StandardFilter native = StandardFilter::None) {
    if (native != StandardFilter::None) RunOnce();
    std::vector<double> speeds;
    for (int r = 0; r < rounds; r++) {
      int n = 0;
      double start = Now(), elapsed;
      do {
        if (native != StandardFilter::None)
          RunNativeOnce(native);
        else
          RunOnce();
        n++;
        elapsed = Now() - start;
      } while (elapsed < 0.2);
      speeds.push_back(static_cast<double>(block.size()) * n / elapsed / 1e6);
    }
    std::sort(speeds.begin(), speeds.end());
    return speeds[speeds.size() / 2];
  }
};

Bytes Sample(const std::string& corpus, const char* member, size_t length, uint32_t seed) {
  Bytes data;
  if (!corpus.empty() && ReadFile(corpus + "/" + member, &data) && data.size() >= length + 4096) {
    size_t from = data.size() / 3;
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(from + length));
  }
  std::mt19937 rng(seed);
  data.resize(length);
  for (size_t i = 0; i < length; i++) data[i] = static_cast<uint8_t>((i % 7 == 0) ? 0xE8 : rng() % 8);
  return data;
}

void ThroughputPart(const std::string& corpus, int rounds) {
  constexpr uint32_t IN_PLACE = 0x3B000, TWO_BUFFER = 0x1D000;
  struct Case {
    const char* name;
    StandardFilter type;
    const char* member;
    uint32_t length, r0, r1;
  };
  const Case cases[] = {
      {"x86 call (E8)", StandardFilter::X86Call, "pe", IN_PLACE, 0, 0},
      {"x86 call+jump (E8E9)", StandardFilter::X86CallJump, "pe", IN_PLACE, 0, 0},
      {"ia64 branch", StandardFilter::Ia64Branch, "elf", IN_PLACE, 0, 0},
      {"delta (4 lanes)", StandardFilter::Delta, "audio.wav", TWO_BUFFER, 4, 0},
      {"rgb (rows of 5760)", StandardFilter::Rgb, "image.bmp", 5760 * 20, 5760, 0},
      {"audio (2 lanes)", StandardFilter::Audio, "audio.wav", TWO_BUFFER, 2, 0},
      {"case restore", StandardFilter::CaseRestore, "text", TWO_BUFFER, 0, 0},
  };
  printf("Filter throughput, MB/s of block data (median of %d)\n\n", rounds);
  printf("| filter | block bytes | MB/s, filter alone | MB/s, run with placing the block |\n|---|---|---|---|\n");
  for (const Case& t : cases) {
    Runner run;
    run.Load(StandardFilterBytecode(t.type));
    run.block = Sample(corpus, t.member, t.length, 1);
    run.r0 = t.r0;
    run.r1 = t.r1;
    double alone = run.Throughput(rounds, t.type);
    printf("| %s (native) | %u | %.0f | %.0f |\n", t.name, t.length, alone, run.Throughput(rounds));
    fflush(stdout);
  }
  Runner native, interpreted;
  native.Load(StandardFilterBytecode(StandardFilter::X86Call));
  interpreted.Load(X86Program());
  native.block = interpreted.block = Sample(corpus, "pe", IN_PLACE, 1);
  native.RunOnce();
  interpreted.RunOnce();
  if (native.Output() != interpreted.Output()) {
    fprintf(stderr, "filters_bench: the interpreted x86 program disagrees with the native filter\n");
    exit(3);
  }
  printf("| x86 call, interpreted bytecode (%u commands) | %u | | %.0f |\n\n", interpreted.program.commandCount,
         IN_PLACE, interpreted.Throughput(rounds));
}

size_t Compress(const Bytes& data, int level, bool filters, std::string* used, double* seconds) {
  LzEncoder encoder(level);
  size_t packed = 0;
  encoder.SetSink([&](const uint8_t*, size_t n) { packed += n; });
  FilterStage stage(&encoder);
  stage.SetEnabled(filters);
  double start = Now();
  stage.StartEntry(false, data.size());
  for (size_t at = 0; at < data.size(); at += 1 << 20)
    stage.Write(data.data() + at, std::min<size_t>(1 << 20, data.size() - at));
  stage.FinishEntry();
  *seconds = Now() - start;
  if (used != nullptr) {
    *used = "";
    const FilterStage::Usage& u = stage.EntryUsage();
    for (int t = 1; t < 8; t++)
      if (u.blocks[t] != 0) {
        char part[96];
        snprintf(part, sizeof part, "%s%s %u blocks %.1f MB", used->empty() ? "" : ", ",
                 FilterName(static_cast<StandardFilter>(t)), u.blocks[t], static_cast<double>(u.bytes[t]) / 1e6);
        *used += part;
      }
    if (used->empty()) *used = "none";
  }
  return packed;
}

void SizePart(const std::string& corpus, const std::vector<std::string>& members, int level) {
  printf("Compressed size at -m%d, with and without filters\n\n", level);
  printf("| member | MB | without | with | change | filters chosen | s without | s with |\n");
  printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string& member : members) {
    Bytes data;
    if (!ReadFile(corpus + "/" + member, &data)) {
      fprintf(stderr, "filters_bench: cannot read %s/%s\n", corpus.c_str(), member.c_str());
      exit(2);
    }
    double plainTime, filteredTime;
    std::string used;
    size_t plain = Compress(data, level, false, nullptr, &plainTime);
    size_t filtered = Compress(data, level, true, &used, &filteredTime);
    printf("| %s | %.2f | %zu | %zu | %+.1f%% | %s | %.1f | %.1f |\n", member.c_str(),
           static_cast<double>(data.size()) / 1e6, plain, filtered,
           100.0 * (static_cast<double>(filtered) - static_cast<double>(plain)) / static_cast<double>(plain),
           used.c_str(), plainTime, filteredTime);
    fflush(stdout);
  }
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  ErrorReporter::Install(&BACK_END_REPORT);
  BuildCharSet();
  Crc32::BuildTable();
  int rounds = 7, level = 5;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (strcmp(argv[i], "-r") == 0 && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc)
      level = atoi(argv[++i]);
    else {
      fprintf(stderr, "usage: filters_bench [-r ROUNDS] [-l LEVEL] [CORPUSDIR [MEMBER...]]\n");
      return 2;
    }
  }
  std::string corpus = i < argc ? argv[i++] : "";
  std::vector<std::string> members(argv + i, argv + argc);
  if (members.empty()) members = {"pe", "elf", "image.bmp", "audio.wav"};
  ThroughputPart(corpus, rounds);
  if (!corpus.empty()) SizePart(corpus, members, level);
  return 0;
}
