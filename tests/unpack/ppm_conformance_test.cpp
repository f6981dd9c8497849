// The model against an independent encoder: streams made at test time by
// Debian's 7zip (7zz), which writes PPMd variant H with the same model and a
// different range coder, decoded here with that coder (ppm_coders.h) and
// compared with the input byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ppm_coders.h"
#include "ppm_inputs.h"
#include "test_files.h"
#include "unpack/ppm_model.h"

namespace {

struct Stream {
  Bytes raw;
  int order = 0;
  uint32_t memorySize = 0;
};

// Packs `input` with 7zz as a 7z archive whose only coder is PPMd and cuts
// the coded stream out of it: bytes 32 to 32 + the start header's
// next-header offset. Order and memory come from the coder's properties in
// the (uncompressed) header.
Stream MakeStream(const Bytes& input, int order, int megabytes) {
  TempDir dir;
  WriteFileBytes(dir / "input", input);
  std::string command = "cd " + dir.Path() + " && 7zz a -bd -bso0 -bsp0 -t7z -m0=PPMd:o=" + std::to_string(order) +
                        ":mem=" + std::to_string(megabytes) +
                        "m -mf=off -mhc=off -mhe=off -ms=off stream.7z input >/dev/null 2>&1";
  Stream s;
  if (system(command.c_str()) != 0) {
    ADD_FAILURE() << "7zz could not pack (is the 7zip package installed?): " << command;
    return s;
  }
  Bytes archive = ReadFileBytes(dir / "stream.7z");
  if (archive.size() < 32) return s;
  uint64_t offset = 0;
  for (int i = 7; i >= 0; i--) offset = offset << 8 | archive[12 + i];
  if (32 + offset > archive.size()) return s;
  s.raw.assign(archive.begin() + 32, archive.begin() + 32 + offset);
  // Coder record: flags 0x23, id 03 04 01, 5 bytes of properties.
  const uint8_t coder[] = {0x23, 0x03, 0x04, 0x01, 0x05};
  for (size_t i = 32 + offset; i + sizeof(coder) + 5 <= archive.size(); i++) {
    if (memcmp(&archive[i], coder, sizeof(coder)) != 0) continue;
    const uint8_t* props = &archive[i + sizeof(coder)];
    s.order = props[0];
    s.memorySize = props[1] | props[2] << 8 | props[3] << 16 | static_cast<uint32_t>(props[4]) << 24;
    break;
  }
  return s;
}

struct Decoded {
  Bytes output;
  size_t consumed = 0;
  uint32_t finalCode = 1;
  int restarts = 0;
};

Decoded Decode(const Stream& s, size_t size) {
  Decoded d;
  PpmModel model;
  MemorySource source(s.raw);
  SevenZipRangeDecoder coder(&source);
  if (!coder.Start() || !model.Start(s.order, s.memorySize >> 20)) return d;
  uint32_t lastText = 0;
  while (d.output.size() < size) {
    int c = model.DecodeByte(coder);
    if (c < 0) break;
    d.output.push_back(static_cast<uint8_t>(c));
    // The text area only shrinks when the model starts over.
    if (model.memory.text < lastText) d.restarts++;
    lastText = model.memory.text;
  }
  d.consumed = source.pos;
  d.finalCode = coder.code;
  return d;
}

struct Case {
  const char* input;
  int order;
  int megabytes;
  int minRestarts;  // the vector runs the model out of memory at least this often
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.input << " order " << c.order << ", " << c.megabytes << " MB";
}

class ConformanceTest : public testing::TestWithParam<Case> {};

TEST_P(ConformanceTest, DecodesWhatTheOtherEncoderWrote) {
  const Case& c = GetParam();
  Bytes input = std::string(c.input) == "licence" ? LicenceText() : MixedInput();
  Stream s = MakeStream(input, c.order, c.megabytes);
  ASSERT_FALSE(s.raw.empty());
  ASSERT_EQ(s.order, c.order);
  ASSERT_EQ(s.memorySize, static_cast<uint32_t>(c.megabytes) << 20);
  Decoded d = Decode(s, input.size());
  ASSERT_EQ(d.output.size(), input.size());
  size_t firstDifference = 0;
  while (firstDifference < input.size() && d.output[firstDifference] == input[firstDifference]) firstDifference++;
  EXPECT_EQ(firstDifference, input.size()) << "first wrong byte";
  EXPECT_EQ(d.consumed, s.raw.size()) << "every coded byte read, none beyond";
  EXPECT_EQ(d.finalCode, 0u);
  EXPECT_GE(d.restarts, c.minRestarts);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceTest,
                         testing::Values(Case{"licence", 2, 1, 0}, Case{"licence", 6, 1, 0},
                                         Case{"licence", 16, 1, 0}, Case{"licence", 32, 1, 1},
                                         Case{"mixed", 2, 1, 1}, Case{"mixed", 6, 1, 5}, Case{"mixed", 16, 1, 20},
                                         Case{"mixed", 32, 1, 20}, Case{"mixed", 2, 16, 0}, Case{"mixed", 6, 16, 0},
                                         Case{"mixed", 16, 16, 1}, Case{"mixed", 32, 16, 1}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.input) + "_o" + std::to_string(info.param.order) + "_" +
                                  std::to_string(info.param.megabytes) + "mb";
                         });

}  // namespace
