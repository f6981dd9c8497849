#include "pack/hash_chain_finder.h"

void HashChainFinder::Configure(int hashBits, bool chains) {
  head_.assign(static_cast<size_t>(1) << hashBits, 0);
  hashShift_ = LzHashShift(hashBits);
  if (chains)
    chain_.assign(lz::WINDOW_SIZE, 0);
  else
    chain_.clear();
}

void HashChainFinder::Rebase(uint32_t delta) {
  for (uint32_t& v : head_) v = v > delta ? v - delta : 0;
  for (uint32_t& v : chain_) v = v > delta ? v - delta : 0;
}
