// What the packer encrypts with: the password, the salt of the headers, and
// the CBC stream of one entry's data.
//
// Every entry gets a salt of its own from the system's random source, so no
// two entries share a key and IV. All headers of an archive share one salt
// and so one key: the reader derives the key for every header, and its key
// cache makes the repeats free only when the salt repeats too. Each header
// starts its own chain from the IV; its first block begins with the header's
// CRC, so equal headers are rare.
#pragma once

#include <functional>
#include <vector>

#include "crypt/key_cache.h"
#include "pack/aes_encryptor.h"

class PackEncryption {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t n)>;

  PackEncryption() = default;
  ~PackEncryption();
  PackEncryption(const PackEncryption&) = delete;
  PackEncryption& operator=(const PackEncryption&) = delete;

  // Takes the password, draws the header salt and derives the headers' key.
  // False when the password does not convert whole (PasswordConvertsWhole)
  // or the system gave no random bytes.
  bool Start(const char* password);

  // A header as an archive with encrypted headers stores it: the salt, then
  // the header padded with zeros to whole blocks and encrypted.
  std::vector<uint8_t> SealHeader(const std::vector<uint8_t>& header);

  // A fresh salt for one entry's data; the stream starts from its key.
  bool BeginData(uint8_t salt[SALT_SIZE]);
  // Encrypts the entry's bytes and passes whole blocks on to the sink.
  void WriteData(const uint8_t* data, size_t n, const Sink& sink);
  // Pads the last block with zeros and passes it on; returns the bytes the
  // entry's data takes in the archive.
  uint64_t FinishData(const Sink& sink);

 private:
  char password_[PASSWORD_SIZE] = {};
  uint8_t headerSalt_[SALT_SIZE] = {};
  DerivedKey headerKey_ = {};
  AesEncryptor encryptor_;
  uint8_t pending_[AES_BLOCK] = {};  // bytes of a block not yet whole
  size_t pendingCount_ = 0;
  uint64_t written_ = 0;
};
