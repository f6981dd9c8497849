// The crypt benchmark: the key derivation of an encrypted archive (262,144
// SHA-1 rounds over the password and salt, with 16 IV digests on the way) and
// AES-128-CBC decryption, ours against OpenSSL's, in one run.
//
// Built like lz_bench, from bench/CMakeLists.txt (target crypt_bench; needs
// libssl-dev, which only this benchmark links):
//   cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target crypt_bench
//
// usage: crypt_bench [-w] [-r ROUNDS]
//   ROUNDS  timing rounds (median taken), default 7
//   -w      wall-clock time instead of process CPU time
//
// OpenSSL runs the same work: SHA1_Update over the same message and the same
// 3-byte counter in every round, and SHA1_Final on a copy of the context where
// ours takes an IV byte; AES-128-CBC decryption through EVP, which uses the
// AES instructions where the processor has them. Our two code paths (the
// processor's SHA and AES instructions, and the portable code) are measured
// apart. MB = 10^6 bytes.
#define OPENSSL_API_COMPAT 0x10100000L
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "crypt/aes_decryptor.h"
#include "crypt/key_cache.h"
#include "crypt/processor.h"

namespace {

const uint8_t SALT[SALT_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr size_t AES_BYTES = 64 << 20;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds of one call, median of `rounds`.
double Time(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int r = 0; r < rounds; r++) {
    double start = Now();
    work();
    times.push_back(Now() - start);
  }
  return Median(times);
}

std::vector<uint8_t> Message(const char* password) {
  std::vector<uint8_t> m;
  for (const char* p = password; *p != 0; p++) {
    m.push_back(static_cast<uint8_t>(*p));
    m.push_back(0);
  }
  m.insert(m.end(), SALT, SALT + SALT_SIZE);
  return m;
}

void OpenSslDerivation(const std::vector<uint8_t>& message, uint8_t* key, uint8_t* iv) {
  SHA_CTX sha;
  SHA1_Init(&sha);
  uint8_t digest[20];
  for (uint32_t i = 0; i < 0x40000; i++) {
    SHA1_Update(&sha, message.data(), message.size());
    uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
    SHA1_Update(&sha, counter, 3);
    if (i % 0x4000 == 0) {
      SHA_CTX copy = sha;
      SHA1_Final(digest, &copy);
      iv[i / 0x4000] = digest[19];
    }
  }
  SHA1_Final(digest, &sha);
  memcpy(key, digest, 16);
}

void OpenSslDecrypt(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t n) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int out = 0;
  EVP_DecryptUpdate(ctx, data, &out, data, static_cast<int>(n));
  EVP_CIPHER_CTX_free(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-w") == 0) {
      wallClock = true;
    } else if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: crypt_bench [-w] [-r ROUNDS]\n");
      return 2;
    }
  }
  bool sha = Processor::HasShaInstructions(), aes = Processor::HasAesInstructions();
  printf("Processor: SHA instructions %s, AES instructions %s; %s time, median of %d\n\n", sha ? "yes" : "no",
         aes ? "yes" : "no", wallClock ? "wall-clock" : "CPU", rounds);

  printf("Key derivation, ms per password (262,144 rounds)\n\n");
  printf("| password + salt | bytes a round | OpenSSL | ours, SHA instructions | ours, portable |\n|---|---|---|---|---|\n");
  const char* passwords[] = {"secret12", "Correct horse battery staple, twice: ok!"};
  for (const char* password : passwords) {
    std::vector<uint8_t> message = Message(password);
    uint8_t key[16], iv[16];
    double openssl = Time(rounds, [&] { OpenSslDerivation(message, key, iv); });
    DerivedKey derived;
    auto ours = [&](bool portable) {
      Processor::UsePortableCrypt(portable);
      double t = Time(rounds, [&] { DeriveKey(password, SALT, true, &derived); });
      Processor::UsePortableCrypt(false);
      return t;
    };
    // The same digests: OpenSSL's first key word is ours byte-reversed.
    DeriveKey(password, SALT, true, &derived);
    OpenSslDerivation(message, key, iv);
    if (memcmp(derived.iv, iv, 16) != 0 || derived.key[0] != key[3]) {
      fprintf(stderr, "crypt_bench: the derivations disagree\n");
      return 1;
    }
    double fast = sha ? ours(false) : 0, portable = ours(true);
    char fastText[64] = "-";
    if (sha) snprintf(fastText, sizeof fastText, "%.1f (%.2fx)", fast * 1e3, fast / openssl);
    printf("| %zu characters | %zu | %.1f | %s | %.1f (%.2fx) |\n", strlen(password), message.size() + 3,
           openssl * 1e3, fastText, portable * 1e3, portable / openssl);
  }

  printf("\nAES-128-CBC decryption of %zu MB, MB/s\n\n", AES_BYTES / 1000000);
  std::vector<uint8_t> data(AES_BYTES);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  uint8_t key[16], iv[16];
  for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(i * 7), iv[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> check = data;
  OpenSslDecrypt(key, iv, check.data(), check.size());
  auto ours = [&](bool portable) {
    Processor::UsePortableCrypt(portable);
    AesDecryptor decryptor;
    std::vector<uint8_t> buffer = data;
    decryptor.SetKey(key, iv);
    decryptor.DecryptBlocks(buffer.data(), static_cast<int>(buffer.size()));
    bool same = buffer == check;
    double t = Time(rounds, [&] { decryptor.DecryptBlocks(buffer.data(), static_cast<int>(buffer.size())); });
    Processor::UsePortableCrypt(false);
    if (!same) {
      fprintf(stderr, "crypt_bench: our decryption disagrees with OpenSSL's\n");
      exit(1);
    }
    return AES_BYTES / t / 1e6;
  };
  std::vector<uint8_t> buffer = data;
  double openssl = AES_BYTES / Time(rounds, [&] { OpenSslDecrypt(key, iv, buffer.data(), buffer.size()); }) / 1e6;
  double fast = aes ? ours(false) : 0, portable = ours(true);
  printf("| OpenSSL | ours, AES instructions | ours, tables |\n|---|---|---|\n");
  char fastText[64] = "-";
  if (aes) snprintf(fastText, sizeof fastText, "%.0f (%.2fx)", fast, fast / openssl);
  printf("| %.0f | %s | %.0f (%.2fx) |\n", openssl, fastText, portable, portable / openssl);
  return 0;
}
