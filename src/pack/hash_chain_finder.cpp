/*
 * Sizes the hash heads and the optional chain window, and lowers stored positions when the
 * position base moves.
 */
#include "pack/hash_chain_finder.h"

void HashChainFinder::Configure(int hashBits, bool chains) {
  head_.Assign(static_cast<size_t>(1) << hashBits);
  hashShift_ = LzHashShift(hashBits);
  if (chains)
    chain_.Assign(lz::WINDOW_SIZE);
  else
    chain_.Clear();
}

void HashChainFinder::Rebase(uint32_t delta) {
  for (uint32_t& v : head_) v = v > delta ? v - delta : 0;
  for (uint32_t& v : chain_) v = v > delta ? v - delta : 0;
}
