/*
 * Keeps every name back to back, each with its terminator, in one char array and the twins
 * likewise in a wide array, while twinOffsets_ marks which items have one. Next reads both arrays
 * in step from cursors that Rewind resets.
 */
#include "extract/name_list.h"

#include "support/text.h"

int NameList::Add(const char* text, const wchar* wideText) {
  int32_t offset = static_cast<int32_t>(characters_.Size());
  characters_.Append(text, TextLength(text) + 1);
  if (wideText != nullptr && wideText[0] != 0) {
    twinOffsets_.Add(offset);
    wideCharacters_.Append(wideText, WideLength(wideText) + 1);
  }
  count_++;
  return offset;
}

void NameList::Rewind() {
  readOffset_ = 0;
  wideReadOffset_ = 0;
  twinIndex_ = 0;
}

bool NameList::Next(const char** text, const wchar** wideText) {
  if (static_cast<size_t>(readOffset_) >= characters_.Size()) return false;
  const char* item = characters_.Data() + readOffset_;
  const wchar* twin = nullptr;
  // Twins are met in item order, so only the next recorded offset needs checking; an item without
  // a twin leaves the wide cursor where it is.
  if (static_cast<size_t>(twinIndex_) < twinOffsets_.Size() &&
      twinOffsets_[static_cast<size_t>(twinIndex_)] == readOffset_) {
    twin = wideCharacters_.Data() + wideReadOffset_;
    twinIndex_++;
    wideReadOffset_ += static_cast<int32_t>(WideLength(twin) + 1);
  }
  readOffset_ += static_cast<int32_t>(TextLength(item) + 1);
  *text = item;
  if (wideText != nullptr) *wideText = twin;
  return true;
}

bool NameList::Next(char* text, wchar* wideText, size_t size) {
  const char* item;
  const wchar* twin;
  if (!Next(&item, &twin)) return false;
  CopyTextBounded(text, item, size);
  if (wideText != nullptr) CopyWideBounded(wideText, WideOrEmpty(twin), size);
  return true;
}
