// The one growable array of the program.
//
// Grows by a quarter of its capacity plus 32 elements (or to the size needed,
// when that is more). Elements are moved with CopyBytes, so T must be a plain
// type. A failed allocation ends the process through ReportOutOfMemory.
#pragma once

#include "support/memory.h"

template <class T>
class Array {
 public:
  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { HeapRelease(items_); }

  T* Data() { return items_; }
  const T* Data() const { return items_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }

  // Makes room for at least `count` elements in all.
  void Reserve(size_t count) {
    if (count <= capacity_) return;
    size_t grown = capacity_ + capacity_ / 4 + 32;
    size_t wanted = count > grown ? count : grown;
    void* block = HeapResize(items_, wanted * sizeof(T));
    if (block == nullptr) ReportOutOfMemory();
    items_ = static_cast<T*>(block);
    capacity_ = wanted;
  }
  // New elements are not initialised.
  void Resize(size_t count) {
    Reserve(count);
    size_ = count;
  }
  void Add(const T& item) {
    Reserve(size_ + 1);
    items_[size_++] = item;
  }
  void Append(const T* items, size_t count) {
    Reserve(size_ + count);
    if (count != 0) CopyBytes(items_ + size_, items, count * sizeof(T));
    size_ += count;
  }
  void Clear() { size_ = 0; }
  // Frees the block as well.
  void Reset() {
    HeapRelease(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
