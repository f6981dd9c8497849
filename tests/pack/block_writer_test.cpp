// Streams worked out by hand from the format for the smallest inputs.
#include "pack/block_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> WriteEntry(BlockWriter& writer, const std::vector<LzToken>& tokens) {
  BitStreamWriter out;
  writer.Write(tokens.data(), tokens.size(), nullptr, true, &out);
  writer.EndEntry(&out);
  return out.Bytes();
}

std::string BitsOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 7; i >= 0; i--) s += static_cast<char>('0' + ((b >> i) & 1));
  return s;
}

TEST(BlockWriter, OneLiteralEntryAndSolidEntriesThatKeepOrReplaceTheTables) {
  BlockWriter writer;
  // Entry "a". The main code has two symbols, 'a' (97) and 256, one bit
  // each: 'a' = 0, 256 = 1. The 404 lengths are 97 zeros, 1, 158 zeros, 1,
  // 147 zeros, sent against zeros (flag bit clear) as the code-length
  // symbols 19(+86), 1, 19(+9), 19(+127), 1, 18(+6), 19(+127): runs of
  // 11+86 = 97, 11+9 = 20, 138, 3+6 = 9 and 138 zeros, and the value 1
  // twice. The code-length code: 19 = 0, 1 = 10, 18 = 11; its 20 lengths
  // are 0, 2, sixteen zeros (15 then 14), 2, 1.
  std::string expected = "0" "0"                           // LZ block, lengths against zeros
                         "0000" "0010" "1111" "1110" "0010" "0001"  // code-length code
                         "0" "1010110"                      // 97 zeros
                         "10"                               // 1
                         "0" "0001001" "0" "1111111"        // 20 + 138 zeros
                         "10"                               // 1
                         "11" "110" "0" "1111111"           // 9 + 138 zeros
                         "0"                                // 'a'
                         "1" "00"                           // 256, entry ends, tables kept
                         "0";                               // to the byte boundary
  EXPECT_EQ(BitsOf(WriteEntry(writer, {LzToken::Literal('a')})), expected);
  EXPECT_EQ(writer.Lengths()['a'], 1);
  EXPECT_EQ(writer.Lengths()[256], 1);

  // A solid entry "a" goes on with the tables in force: no header at all.
  EXPECT_EQ(BitsOf(WriteEntry(writer, {LzToken::Literal('a')})), "0" "1" "00" "0000");

  // "b" has no code in them: 256 and bit 1 end that block, and a new block
  // header starts at the next byte.
  std::string third = BitsOf(WriteEntry(writer, {LzToken::Literal('b')}));
  EXPECT_EQ(third.substr(0, 8), "1" "1" "000000");
  EXPECT_EQ(writer.Lengths()['b'], 1);
  EXPECT_EQ(writer.Lengths()['a'], 0);
}

TEST(BlockWriter, AnEmptyEntryStillHasTablesForItsEnd) {
  BlockWriter writer;
  std::string bits = BitsOf(WriteEntry(writer, {}));
  // The main code holds only 256, one bit long (code 0). The lengths are
  // 256 zeros and a 1 (sent as 19(+127), 19(+107), 1), then 147 zeros.
  EXPECT_EQ(writer.Lengths()[256], 1);
  for (int i = 0; i < 404; i++) EXPECT_EQ(writer.Lengths()[i], i == 256 ? 1 : 0);
  // The stream ends with 256 (0) and the end code 00, then padding.
  size_t last = bits.find_last_of('1');
  ASSERT_NE(last, std::string::npos);
  EXPECT_GE(bits.size() - last - 1, 3u);
  EXPECT_EQ(bits.size() % 8, 0u);
}

TEST(BlockWriter, FilterDefinitionBytesFollowSymbol257) {
  BlockWriter writer;
  // The definition's size (2, little-endian) precedes its bytes.
  const uint8_t filter[6] = {2, 0, 0, 0, 0x12, 0x34};
  LzToken def{0, 0, TOKEN_FILTER, 0};
  BitStreamWriter out;
  std::vector<LzToken> tokens = {LzToken::Literal('a'), def};
  writer.Write(tokens.data(), tokens.size(), filter, true, &out);
  writer.EndEntry(&out);
  // Three symbols of one use each: 257 gets one bit (0), 'a' 10, 256 11.
  EXPECT_EQ(writer.Lengths()[257], 1);
  std::string bits = BitsOf(out.Bytes());
  std::string tail = "10" "0" "00010010" "00110100" "11" "00";
  bool found = false;
  for (size_t p = 0; p < 8; p++)
    if (bits.size() >= tail.size() + p && bits.compare(bits.size() - p - tail.size(), tail.size(), tail) == 0 &&
        bits.find('1', bits.size() - p) == std::string::npos)
      found = true;
  EXPECT_TRUE(found) << bits;
}

}  // namespace
