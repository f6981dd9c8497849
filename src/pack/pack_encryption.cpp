#include "pack/pack_encryption.h"

#include "support/memory.h"
#include "support/random.h"
#include "support/text.h"

namespace {
// The packer writes unpack version 29 and no encryption version, so readers
// derive keys with the SHA-1 transform of the versions before 36.
constexpr bool VERSION36 = false;
// Data is encrypted in pieces of this size.
constexpr size_t PIECE = 64 * 1024;
}  // namespace

PackEncryption::~PackEncryption() {
  WipeBytes(password_, sizeof(password_));
  WipeBytes(pending_, sizeof(pending_));
  WipeBytes(&headerKey_, sizeof(headerKey_));
}

bool PackEncryption::Start(const char* password) {
  // Copied only once it derived a key: the bounded copy would cut a password
  // that is too long.
  if (!FillRandom(headerSalt_, SALT_SIZE) || !DeriveKey(password, headerSalt_, VERSION36, &headerKey_)) return false;
  CopyTextBounded(password_, password, PASSWORD_SIZE);
  return true;
}

std::vector<uint8_t> PackEncryption::SealHeader(const std::vector<uint8_t>& header) {
  std::vector<uint8_t> sealed(headerSalt_, headerSalt_ + SALT_SIZE);
  size_t padded = (header.size() + AES_BLOCK - 1) / AES_BLOCK * AES_BLOCK;
  sealed.insert(sealed.end(), header.begin(), header.end());
  sealed.resize(SALT_SIZE + padded, 0);
  AesEncryptor encryptor;
  encryptor.SetKey(headerKey_.key, headerKey_.iv);
  encryptor.EncryptBlocks(sealed.data() + SALT_SIZE, padded);
  return sealed;
}

bool PackEncryption::BeginData(uint8_t salt[SALT_SIZE]) {
  // Every salt is new, so the cache would only hold keys that never return.
  // The password converts whole: Start derived a key from it.
  DerivedKey derived;
  if (!FillRandom(salt, SALT_SIZE) || !DeriveKey(password_, salt, VERSION36, &derived)) return false;
  encryptor_.SetKey(derived.key, derived.iv);
  WipeBytes(&derived, sizeof(derived));
  pendingCount_ = 0;
  written_ = 0;
  return true;
}

void PackEncryption::WriteData(const uint8_t* data, size_t n, const Sink& sink) {
  std::vector<uint8_t> piece;
  while (n > 0) {
    // The block left over from the last call first, then whole blocks.
    piece.assign(pending_, pending_ + pendingCount_);
    size_t take = PIECE - pendingCount_ < n ? PIECE - pendingCount_ : n;
    piece.insert(piece.end(), data, data + take);
    data += take;
    n -= take;
    size_t whole = piece.size() / AES_BLOCK * AES_BLOCK;
    pendingCount_ = piece.size() - whole;
    CopyBytes(pending_, piece.data() + whole, pendingCount_);
    if (whole == 0) continue;
    encryptor_.EncryptBlocks(piece.data(), whole);
    sink(piece.data(), whole);
    written_ += whole;
  }
}

uint64_t PackEncryption::FinishData(const Sink& sink) {
  if (pendingCount_ > 0) {
    FillBytes(pending_ + pendingCount_, 0, AES_BLOCK - pendingCount_);
    encryptor_.EncryptBlocks(pending_, AES_BLOCK);
    sink(pending_, AES_BLOCK);
    written_ += AES_BLOCK;
    pendingCount_ = 0;
  }
  return written_;
}
