// PPM blocks written by the packer's encoder, read back by the decoder's
// model and range decoder the way the LZ decoder reads a PPM entry.
#include "pack/ppm_encoder.h"

#include <gtest/gtest.h>

#include "test_files.h"
#include "unpack/ppm_coders.h"
#include "unpack/ppm_inputs.h"

namespace {

// Reads PPM entries as the LZ decoder does: block headers, literals, and the
// escape codes 0 (new header), 1 (literal escape) and 2 (end of entry).
class EntryReader {
 public:
  // The range decoder reads through source_, so source_ is declared, and built, before coder_.
  explicit EntryReader(const Bytes& stream) : source_(stream), coder_(&source_) {}

  // One entry, starting with a block header; false on a failed header or
  // byte.
  bool Read(Bytes* out) {
    // StartBlock reads the header and sets escape_, which may differ from block to block.
    if (!model_.StartBlock(coder_, &escape_)) return false;
    for (;;) {
      int c = model_.DecodeByte(coder_);
      if (c < 0) return false;
      // Any byte other than the current escape is a literal; the escape byte is followed by a
      // code.
      if (c != escape_) {
        out->push_back(static_cast<uint8_t>(c));
        continue;
      }
      int code = model_.DecodeByte(coder_);
      // Code 2 ends the entry; returning here leaves the source just past it, so a following solid
      // entry can be read next.
      if (code == 2) return true;
      if (code < 0) return false;
      // Code 0 means a new block header within the same entry, which may change the escape and the
      // model.
      if (code == 0) {
        if (!model_.StartBlock(coder_, &escape_)) return false;
        continue;
      }
      // Any other code, 1 in these streams, stands for the escape byte itself as data.
      out->push_back(static_cast<uint8_t>(escape_));
    }
  }
  size_t Consumed() const { return source_.pos; }
  const PpmModel& Model() const { return model_; }

 private:
  MemorySource source_;
  RangeDecoder<MemorySource> coder_;
  PpmModel model_;
  // Only read before the first header; StartBlock overwrites it.
  int escape_ = 2;
};

Bytes Pack(const Bytes& input, int order, int megabytes) {
  Bytes stream;
  PpmEncoder encoder(&stream);
  // Order, model megabytes, escape byte 2, and true for a fresh model rather than continuing the
  // previous one.
  EXPECT_TRUE(encoder.StartBlock(order, megabytes, 2, true));
  for (uint8_t b : input) encoder.EncodeLiteral(b);
  // Closes the entry with the escape and code 2 that Read stops on.
  encoder.FinishEntry();
  EXPECT_FALSE(encoder.Failed());
  return stream;
}

struct RoundTrip {
  const char* name;
  Bytes input;
  int order;
  int megabytes;
};

TEST(PpmEncoderTest, RoundTripsAtOrdersAndMemorySizes) {
  Bytes licence = LicenceText();
  Bytes mixed = MixedInput();
  // Every literal is the escape, so each must go through the escape-then-code-1 path.
  Bytes escapes(3000, 2);  // every byte is the escape byte
  const RoundTrip cases[] = {
      {"mixed, memory exhausted often", mixed, 6, 1},
      {"mixed, deep", mixed, 64, 3},
      {"licence", licence, 2, 1},
      {"licence", licence, 16, 1},
      {"random", RandomBytes(100000, 3), 4, 2},
      {"escape bytes", escapes, 3, 1},
      {"empty", {}, 8, 1},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(c.order));
    Bytes stream = Pack(c.input, c.order, c.megabytes);
    EntryReader reader(stream);
    Bytes out;
    ASSERT_TRUE(reader.Read(&out));
    EXPECT_TRUE(out == c.input);
    // The decoder stops exactly at the end, so the encoder flushed every byte and wrote nothing
    // extra.
    EXPECT_EQ(reader.Consumed(), stream.size());
  }
}

TEST(PpmEncoderTest, SolidEntriesContinueTheModel) {
  Bytes licence = LicenceText();
  Bytes first(licence.begin(), licence.begin() + 20000);
  Bytes second(licence.begin() + 20000, licence.end());
  Bytes stream;
  PpmEncoder encoder(&stream);
  ASSERT_TRUE(encoder.StartBlock(8, 4, 2, true));
  for (uint8_t b : first) encoder.EncodeLiteral(b);
  encoder.FinishEntry();
  // Where the second entry's bytes start, used below to check both its header and the split
  // between entries.
  size_t firstSize = stream.size();
  ASSERT_TRUE(encoder.StartBlock(8, 4, 2, false));
  for (uint8_t b : second) encoder.EncodeLiteral(b);
  encoder.FinishEntry();

  // The second header starts with 0x80 alone, unlike the fresh-model header checked further down.
  EXPECT_EQ(stream[firstSize], 0x80);  // a header that keeps the model
  // Continuing the model trained on the first 20000 bytes packs the rest smaller than a fresh
  // model does.
  EXPECT_LT(stream.size() - firstSize, Pack(second, 8, 4).size());
  EntryReader reader(stream);
  Bytes out1, out2;
  ASSERT_TRUE(reader.Read(&out1));
  EXPECT_EQ(reader.Consumed(), firstSize);
  ASSERT_TRUE(reader.Read(&out2));
  EXPECT_TRUE(out1 == first);
  EXPECT_TRUE(out2 == second);
  EXPECT_EQ(reader.Consumed(), stream.size());
}

TEST(PpmEncoderTest, NewBlockInsideAnEntryWithANewEscapeAndModel) {
  Bytes licence = LicenceText();
  Bytes stream;
  PpmEncoder encoder(&stream);
  ASSERT_TRUE(encoder.StartBlock(5, 1, 2, true));
  for (size_t i = 0; i < 5000; i++) encoder.EncodeLiteral(licence[i]);
  // Ends the block with escape and code 0, so the reader expects a new header and stays in the
  // same entry.
  encoder.FinishBlockForNewHeader();
  ASSERT_TRUE(encoder.StartBlock(22, 2, 'e', true));
  // The new header's last three bytes, ending with the new escape byte 'e'.
  EXPECT_EQ(Bytes(stream.end() - 3, stream.end()), (Bytes{0x80 | 0x40 | 0x20 | 17, 1, 'e'}));
  for (size_t i = 5000; i < licence.size(); i++) encoder.EncodeLiteral(licence[i]);
  encoder.FinishEntry();

  EntryReader reader(stream);
  Bytes out;
  ASSERT_TRUE(reader.Read(&out));
  EXPECT_TRUE(out == licence);
  // The reader's model took the order of the last header it read.
  EXPECT_EQ(reader.Model().Order(), 22);
  EXPECT_EQ(reader.Consumed(), stream.size());
}

TEST(PpmEncoderTest, OnlyOrdersThatAHeaderCanGive) {
  for (int order = 0; order <= 70; order++) {
    // Orders 2 to 16, then 19 to 64 in steps of 3 (19, 22, ..., 64); 17 and 18 fall between.
    bool codable = (order >= 2 && order <= 16) || (order >= 19 && order <= 64 && (order - 19) % 3 == 0);
    EXPECT_EQ(PpmEncoder::OrderCodable(order), codable) << order;
  }
  Bytes stream;
  PpmEncoder encoder(&stream);
  EXPECT_FALSE(encoder.StartBlock(17, 1, 2, true));
  // Continuing needs a model that an earlier StartBlock built; here none has been built.
  EXPECT_FALSE(encoder.StartBlock(6, 1, 2, false));  // nothing to continue
  // Both refusals leave the stream untouched.
  EXPECT_TRUE(stream.empty());
}

}  // namespace
