// A growable list of ANSI names, each with an optional UTF-16 twin, read front
// to back. Serves for the archive names and the file masks of an extraction.
#pragma once

#include "support/array.h"
#include "support/types.h"

class NameList {
 public:
  NameList() = default;
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // Appends a name; an empty or absent wide text gives the item no twin.
  // Returns the item's offset in the ANSI characters.
  int Add(const char* text, const wchar* wideText = nullptr);
  void Rewind();
  // The next item, pointing into the list; *wideText is null when the item
  // has no twin (wideText itself may be null). False at the end.
  bool Next(const char** text, const wchar** wideText);
  // The next item copied into buffers of `size` units each (cut and always
  // terminated); a missing twin gives an empty wide text. wideText may be null.
  bool Next(char* text, wchar* wideText, size_t size);
  int Count() const { return count_; }

 private:
  Array<char> characters_;
  int32_t readOffset_ = 0;
  Array<wchar> wideCharacters_;
  int32_t wideReadOffset_ = 0;
  // For each item with a twin, the ANSI offset of that item, in item order.
  Array<int32_t> twinOffsets_;
  int32_t twinIndex_ = 0;
  int32_t count_ = 0;
};
