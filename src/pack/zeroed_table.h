// A table of integers that starts as zeros, for the match finders' heads,
// trees and chains and the encoder's window (tens of megabytes, sized by the
// window, not by the input).
//
// Its memory comes zero-filled from the system (PageAllocate), so only the
// pages that an input touches cost anything: a small file packs without
// first clearing the whole table, where a vector's assign(n, 0) wrote every
// byte. Running out of memory ends the run as every failed allocation does
// ("Not enough memory", exit code 8).
#pragma once

#include "support/memory.h"

template <class T>
class ZeroedTable {
 public:
  ZeroedTable() = default;
  ~ZeroedTable() { Clear(); }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;

  // `count` zeros; what the table held is gone.
  void Assign(size_t count) {
    Clear();
    if (count == 0) return;
    data_ = static_cast<T*>(PageAllocate(count * sizeof(T)));
    if (data_ == nullptr) ReportOutOfMemory();
    size_ = count;
  }
  void Clear() {
    PageRelease(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }

  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};
