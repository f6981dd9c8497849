// The LZ benchmark: for every corpus member and in total, compressed size and
// compression speed of our levels (1, 3 and 5 unless chosen) against gzip -9 (zlib), zstd -19
// and xz -9 (liblzma), and decoding speed of our decoder against zlib's
// inflate, liblzma, libzstd and memcpy, all in one run and in-process, from
// memory to memory.
//
// usage: lz_bench [-q] [-w] [-r ROUNDS] [-m MIN_SECONDS] [-l LEVELS] CORPUSDIR [MEMBER...]
//   -q           ours only: sizes, packing speed and a decode check
//   -w           wall-clock time
//   ROUNDS       decode timing rounds (median taken), default 5
//   MIN_SECONDS  one timing repeats a decode until it lasts this long, default 0.25
//   LEVELS       our levels to run, digits 1 to 5, default 135
//
// All times are process CPU time (-w: wall-clock), so that other work on a
// shared machine distorts them less; everything runs on one thread.
// Decoding is timed in interleaved rounds so that drift on a noisy machine hits
// every decoder alike; each decode is checked against the original once. Our
// decoder keeps the CRC-32 of its output, as extraction does; inflate and
// liblzma check their streams' CRC-32 and CRC-64 too (gzip and xz wrappers),
// zstd its content checksum. MB = 10^6 bytes of original data.
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "bench_support.h"
#include "pack/lz_encoder.h"
#include "ui/report.h"
#include "unpack/lz_decoder.h"

namespace {

[[noreturn]] void Die(const char* what, const std::string& member) {
  fprintf(stderr, "lz_bench: %s failed for %s\n", what, member.c_str());
  exit(3);
}

Bytes PackOurs(int level, const Bytes& data) {
  Bytes packed;
  LzEncoder encoder(level);
  encoder.SetSink([&](const uint8_t* p, size_t n) { packed.insert(packed.end(), p, p + n); });
  encoder.StartEntry(false);
  // Fed in 1 MB pieces, as the packer reads files.
  for (size_t at = 0; at < data.size(); at += 1 << 20)
    encoder.Write(data.data() + at, std::min<size_t>(1 << 20, data.size() - at));
  encoder.FinishEntry();
  return packed;
}

Bytes PackGzip(const Bytes& data) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) exit(3);
  Bytes out(deflateBound(&zs, data.size()) + 64);
  zs.next_in = const_cast<uint8_t*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) exit(3);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes PackZstd(const Bytes& data) {
  Bytes out(ZSTD_compressBound(data.size()));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);  // as the zstd tool writes
  size_t n = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) exit(3);
  out.resize(n);
  return out;
}

Bytes PackXz(const Bytes& data) {
  Bytes out(lzma_stream_buffer_bound(data.size()));
  size_t pos = 0;
  if (lzma_easy_buffer_encode(9, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), out.data(), &pos,
                              out.size()) != LZMA_OK)
    exit(3);
  out.resize(pos);
  return out;
}

enum Codec { OURS_1, OURS_2, OURS_3, OURS_4, OURS_5, GZIP, ZSTD, XZ, CODECS };
const int LEVEL_OF[OURS_5 + 1] = {1, 2, 3, 4, 5};
const char* CODEC_NAMES[CODECS] = {"-m1", "-m2", "-m3", "-m4", "-m5", "gzip -9", "zstd -19", "xz -9"};

struct Decoders {
  UnpackIO io;
  LzDecoder ours{&io};
  z_stream zs{};
  lzma_stream xs = LZMA_STREAM_INIT;
  ZSTD_DCtx* zd = ZSTD_createDCtx();
  Decoders() { inflateInit2(&zs, 16 + MAX_WBITS); }
  ~Decoders() {
    inflateEnd(&zs);
    lzma_end(&xs);
    ZSTD_freeDCtx(zd);
  }

  // Decodes once into out; returns the bytes produced. kind: a Codec, or CODECS for memcpy.
  size_t Decode(int kind, const Bytes& in, const Bytes& original, Bytes* out) {
    switch (kind) {
      case OURS_1:
      case OURS_2:
      case OURS_3:
      case OURS_4:
      case OURS_5: {
        io.SetMemoryInput(in.data(), in.size());
        io.SetMemoryOutput(out->data(), out->size());
        ours.DecodeEntry(29, false, static_cast<int64_t>(original.size()));
        return static_cast<size_t>(io.UnpackedWritten());
      }
      case GZIP:
        inflateReset(&zs);
        zs.next_in = const_cast<uint8_t*>(in.data());
        zs.avail_in = static_cast<uInt>(in.size());
        zs.next_out = out->data();
        zs.avail_out = static_cast<uInt>(out->size());
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) return 0;
        return out->size() - zs.avail_out;
      case XZ:
        if (lzma_stream_decoder(&xs, UINT64_MAX, 0) != LZMA_OK) return 0;
        xs.next_in = in.data();
        xs.avail_in = in.size();
        xs.next_out = out->data();
        xs.avail_out = out->size();
        if (lzma_code(&xs, LZMA_FINISH) != LZMA_STREAM_END) return 0;
        return out->size() - xs.avail_out;
      case ZSTD: {
        size_t r = ZSTD_decompressDCtx(zd, out->data(), out->size(), in.data(), in.size());
        return ZSTD_isError(r) ? 0 : r;
      }
      default:
        memcpy(out->data(), original.data(), original.size());
        return original.size();
    }
  }
};

struct Result {
  std::string member;
  size_t size = 0;
  size_t packed[CODECS] = {};
  double packSeconds[CODECS] = {};
  double decodeSeconds[CODECS + 1] = {};  // median per decode; [CODECS] = memcpy
  bool run[CODECS] = {};
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Fixed(double v, int digits) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  ErrorReporter::Install(&BACK_END_REPORT);
  int rounds = 5;
  double minSeconds = 0.25;
  std::string levels = "135";
  bool oursOnly = false;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (strcmp(argv[arg], "-q") == 0) {
      oursOnly = true;
      arg--;
    } else if (strcmp(argv[arg], "-w") == 0) {
      wallClock = true;
      arg--;
    } else if (strcmp(argv[arg], "-r") == 0)
      rounds = atoi(argv[arg + 1]);
    else if (strcmp(argv[arg], "-m") == 0)
      minSeconds = atof(argv[arg + 1]);
    else if (strcmp(argv[arg], "-l") == 0)
      levels = argv[arg + 1];
  }
  if (arg >= argc) {
    fprintf(stderr, "usage: lz_bench [-q] [-w] [-r ROUNDS] [-m MIN_SECONDS] [-l LEVELS] CORPUSDIR [MEMBER...]\n");
    return 1;
  }
  std::string dir = argv[arg++];
  std::vector<std::string> members;
  for (; arg < argc; arg++) members.push_back(argv[arg]);
  if (members.empty())
    members = {"text", "source", "pe", "elf", "xml", "dict", "image.bmp", "audio.wav", "mixed.tar"};

  std::vector<Result> results;
  Decoders decoders;
  for (const std::string& member : members) {
    Result r;
    r.member = member;
    Bytes data;
    if (!ReadFile(dir + "/" + member, &data)) Die("reading", member);
    r.size = data.size();
    Bytes packed[CODECS];
    for (int c = 0; c < CODECS; c++) {
      if (c <= OURS_5 && levels.find(static_cast<char>('0' + LEVEL_OF[c])) == std::string::npos) continue;
      if (c > OURS_5 && oursOnly) continue;
      r.run[c] = true;
      // Fast compressors are repeated until the timing lasts half a second.
      int repeats = 0;
      double start = Now(), elapsed = 0;
      do {
        switch (c) {
          case GZIP: packed[c] = PackGzip(data); break;
          case ZSTD: packed[c] = PackZstd(data); break;
          case XZ: packed[c] = PackXz(data); break;
          default: packed[c] = PackOurs(LEVEL_OF[c], data); break;
        }
        repeats++;
        elapsed = Now() - start;
      } while (elapsed < 0.5);
      r.packed[c] = packed[c].size();
      r.packSeconds[c] = elapsed / repeats;
      fprintf(stderr, "%s %s: %zu -> %zu, %.1f MB/s\n", member.c_str(), CODEC_NAMES[c], data.size(),
              packed[c].size(), data.size() / 1e6 / r.packSeconds[c]);
    }

    if (oursOnly) {
      // Development runs: sizes, packing speed, and a check of the decode.
      Bytes check(data.size() + 1);
      for (int c = 0; c <= OURS_5; c++)
        if (r.run[c] && (decoders.Decode(c, packed[c], data, &check) != data.size() ||
                         memcmp(check.data(), data.data(), data.size()) != 0))
          Die(CODEC_NAMES[c], member);
      results.push_back(r);
      continue;
    }
    // Check every decode once and calibrate the repeats of one timing.
    Bytes out(data.size() + 1);
    long reps[CODECS + 1];
    std::vector<double> times[CODECS + 1];
    for (int c = 0; c <= CODECS; c++) {
      if (c < CODECS && !r.run[c]) continue;
      std::fill(out.begin(), out.end(), 0);
      double t0 = Now();
      size_t got = decoders.Decode(c, c < CODECS ? packed[c] : data, data, &out);
      double dt = Now() - t0;
      if (got != data.size() || memcmp(out.data(), data.data(), data.size()) != 0)
        Die(c < CODECS ? CODEC_NAMES[c] : "memcpy", member);
      reps[c] = dt > 0 ? static_cast<long>(minSeconds / dt) + 1 : 1000;
    }
    for (int round = 0; round < rounds; round++)
      for (int c = 0; c <= CODECS; c++) {
        if (c < CODECS && !r.run[c]) continue;
        double t0 = Now();
        for (long k = 0; k < reps[c]; k++) decoders.Decode(c, c < CODECS ? packed[c] : data, data, &out);
        times[c].push_back((Now() - t0) / reps[c]);
      }
    for (int c = 0; c <= CODECS; c++)
      if (!times[c].empty()) r.decodeSeconds[c] = Median(times[c]);
    results.push_back(r);
  }

  // Totals: sizes and seconds add up.
  Result all;
  all.member = "ALL";
  for (const Result& r : results) {
    all.size += r.size;
    for (int c = 0; c < CODECS; c++) {
      all.packed[c] += r.packed[c];
      all.packSeconds[c] += r.packSeconds[c];
      all.run[c] = r.run[c];
    }
    for (int c = 0; c <= CODECS; c++) all.decodeSeconds[c] += r.decodeSeconds[c];
  }
  results.push_back(all);

  auto mb = [](const Result& r, double seconds) { return seconds > 0 ? r.size / 1e6 / seconds : 0; };
  printf("Times are %s; MB = 10^6 bytes of original data.\n\n", wallClock ? "wall-clock" : "process CPU time");
  printf("Compression ratio (original / compressed); * marks -m5 not smaller than gzip -9\n\n");
  printf("| member | MB |");
  for (int c = 0; c < CODECS; c++) if (results[0].run[c]) printf(" %s |", CODEC_NAMES[c]);
  printf("\n|---|---|");
  for (int c = 0; c < CODECS; c++) if (results[0].run[c]) printf("---|");
  printf("\n");
  for (const Result& r : results) {
    printf("| %s | %.2f |", r.member.c_str(), r.size / 1e6);
    for (int c = 0; c < CODECS; c++) {
      if (!r.run[c]) continue;
      bool miss = c == OURS_5 && r.run[GZIP] && r.packed[OURS_5] >= r.packed[GZIP];
      printf(" %s%s |", Fixed(static_cast<double>(r.size) / r.packed[c], 3).c_str(), miss ? "*" : "");
    }
    printf("\n");
  }
  printf("\nCompression speed, MB/s\n\n| member |");
  for (int c = 0; c < CODECS; c++) if (results[0].run[c]) printf(" %s |", CODEC_NAMES[c]);
  printf("\n|---|");
  for (int c = 0; c < CODECS; c++) if (results[0].run[c]) printf("---|");
  printf("\n");
  for (const Result& r : results) {
    printf("| %s |", r.member.c_str());
    for (int c = 0; c < CODECS; c++)
      if (r.run[c]) printf(" %s |", Fixed(mb(r, r.packSeconds[c]), 1).c_str());
    printf("\n");
  }
  if (oursOnly) return 0;  // nothing was timed
  // The ratios are to our decoder on the strongest of our levels that ran.
  int ref = OURS_1;
  for (int c = OURS_5; c > OURS_1; c--)
    if (results[0].run[c]) {
      ref = c;
      break;
    }
  printf("\nDecoding speed, MB/s of output (median of %d rounds); the others also as a ratio to ours (%s)\n\n",
         rounds, CODEC_NAMES[ref]);
  printf("| member |");
  for (int c = 0; c <= OURS_5; c++) if (results[0].run[c]) printf(" ours %s |", CODEC_NAMES[c]);
  printf(" inflate | xz | zstd | memcpy |\n|---|");
  for (int c = 0; c <= OURS_5; c++) if (results[0].run[c]) printf("---|");
  printf("---|---|---|---|\n");
  for (const Result& r : results) {
    printf("| %s |", r.member.c_str());
    for (int c = 0; c <= OURS_5; c++)
      if (r.run[c]) printf(" %s |", Fixed(mb(r, r.decodeSeconds[c]), 0).c_str());
    double ours = mb(r, r.decodeSeconds[ref]);
    for (int c : {static_cast<int>(GZIP), static_cast<int>(XZ), static_cast<int>(ZSTD), static_cast<int>(CODECS)}) {
      double v = mb(r, r.decodeSeconds[c]);
      printf(" %s (%sx) |", Fixed(v, 0).c_str(), Fixed(v / ours, 2).c_str());
    }
    printf("\n");
  }
  return 0;
}
