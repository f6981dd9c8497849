// Arbitrary bytes as a translation: as a raw block that the module decodes
// and looks texts up in (outputs of every size), and as the source form that
// quv a --lang turns into a block, whose texts are then looked up the same way.
#include <string.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "pack/translation_block.h"
#include "support/text.h"
#include "ui/win32/message_lookup.h"

namespace {

void LookUp(std::vector<char> block, size_t outSize) {
  block.push_back(0);
  size_t length = DecodeMessageBlock(block.data(), block.size() - 1);
  if (length >= block.size() || block[length] != 0) __builtin_trap();
  static const char* const TEXTS[][2] = {
      {"Close", ""}, {"Install", "STARTDLG"}, {"LTR", "LTR"}, {"", "STARTDLG"}, {"120*110", "STARTDLG"}};
  for (const auto& t : TEXTS) {
    std::vector<char> out(outSize + 1, '\x5A');
    for (TranslateKind kind : {KindString, KindDialog})
      if (FindTranslation(block.data(), t[0], t[1], kind, out.data(), outSize)) {
        if (strlen(out.data()) >= outSize || out[outSize] != '\x5A') __builtin_trap();
        int xs, ys;
        ParseDialogScale(out.data(), &xs, &ys);
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildCharSet();
  Crc32::BuildTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t outSize = 1 + data[0] % 300;
  std::vector<uint8_t> source(data + 1, data + size);
  LookUp(std::vector<char>(source.begin(), source.end()), outSize);
  std::vector<uint8_t> block;
  std::string error;
  if (BuildTranslationBlock(source, block, error)) LookUp(std::vector<char>(block.begin(), block.end()), outSize);
  return 0;
}
