/*
 * Builds the character set and CRC-32 table once, before any test runs.
 */
#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "support/text.h"

int main(int argc, char** argv) {
  BuildCharSet();
  Crc32::BuildTable();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
