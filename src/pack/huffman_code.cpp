#include "pack/huffman_code.h"

#include <algorithm>
#include <memory>

namespace {

// One item of a package-merge list: a leaf (a symbol) or a package of two
// items of the previous list.
struct Item {
  uint64_t weight;
  int leaf;  // symbol, or -1 for a package
};

}  // namespace

void HuffmanCode::BuildLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
  std::vector<int> used;
  for (int i = 0; i < count; i++) {
    lengths[i] = 0;
    if (freqs[i] != 0) used.push_back(i);
  }
  int n = static_cast<int>(used.size());
  if (n == 0) return;
  if (n == 1) {
    lengths[used[0]] = 1;
    return;
  }
  // Ties go by symbol value so that the result does not depend on the sort.
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freqs[a] < freqs[b]; });

  // List `level`: the leaves merged with the packages of list level - 1, cut
  // to the 2n - 2 lightest items (no more are ever selected). The lists lie
  // side by side in one buffer, as this runs for every table of every block.
  size_t keep = static_cast<size_t>(2 * n - 2);
  // Left uninitialized: only the first sizes[level] items of a list are read.
  std::unique_ptr<Item[]> items(new Item[static_cast<size_t>(maxLength) * keep]);
  std::vector<size_t> sizes(static_cast<size_t>(maxLength));
  for (int i = 0; i < n; i++) items[static_cast<size_t>(i)] = Item{freqs[used[i]], used[i]};
  sizes[0] = static_cast<size_t>(n);
  for (int level = 1; level < maxLength; level++) {
    const Item* prev = &items[static_cast<size_t>(level - 1) * keep];
    size_t prevSize = sizes[static_cast<size_t>(level - 1)];
    Item* list = &items[static_cast<size_t>(level) * keep];
    size_t size = 0, leaf = 0, pair = 0;
    while (size < keep) {
      bool haveLeaf = leaf < static_cast<size_t>(n);
      bool havePair = pair + 1 < prevSize;
      if (!haveLeaf && !havePair) break;
      uint64_t pairWeight = havePair ? prev[pair].weight + prev[pair + 1].weight : 0;
      if (haveLeaf && (!havePair || freqs[used[leaf]] <= pairWeight)) {
        list[size++] = Item{freqs[used[leaf]], used[leaf]};
        leaf++;
      } else {
        list[size++] = Item{pairWeight, -1};
        pair += 2;
      }
    }
    sizes[static_cast<size_t>(level)] = size;
  }
  // Walk down from the last list: every selected leaf adds one bit to its
  // symbol, every selected package selects two items of the list below.
  size_t selected = keep;
  for (int level = maxLength - 1; level >= 0 && selected != 0; level--) {
    const Item* list = &items[static_cast<size_t>(level) * keep];
    size_t size = sizes[static_cast<size_t>(level)];
    size_t packages = 0;
    for (size_t i = 0; i < selected && i < size; i++) {
      if (list[i].leaf >= 0)
        lengths[list[i].leaf]++;
      else
        packages++;
    }
    selected = 2 * packages;
  }
}

void HuffmanCode::AssignCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int lengthCount[17] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 16; len++) {
    code = (code + static_cast<uint32_t>(lengthCount[len - 1])) << 1;
    next[len] = code;
  }
  for (int i = 0; i < count; i++) {
    int len = lengths[i] & 15;
    codes[i] = len == 0 ? 0 : static_cast<uint16_t>(next[len]++);
  }
}

uint64_t HuffmanCode::CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count) {
  uint64_t bits = 0;
  for (int i = 0; i < count; i++) bits += static_cast<uint64_t>(freqs[i]) * lengths[i];
  return bits;
}
