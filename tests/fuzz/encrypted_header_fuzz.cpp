// Archives with encrypted headers and a known password: the block loop, the
// comment and a test extraction (which decrypts the entries' data too) over
// arbitrary bytes after the first salt.
//
// The first input byte chooses how the rest becomes the archive:
//   even: the bytes follow the salt as they are (ciphertext), so whatever they
//         decrypt to is read as the first header;
//   odd:  the bytes are plaintext headers, each cut at its header size,
//         sealed with a correct CRC and encrypted behind the salt as a packer
//         would; a file or sub-block header is followed by its packed size in
//         raw bytes. This gets past the CRC to the fields and the data.
// Salts are always the harness's: a new salt costs a key derivation of
// 262,144 SHA-1 rounds, which the key cache saves only for salts it has seen.
// For the same reason the salt flag of entries is cleared (their data then
// uses the key without salt, derived once).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "crypt/key_cache.h"
#include "extract/extractor.h"
#include "extract/sub_block_data.h"
#include "pack/aes_encryptor.h"
#include "scripted_report.h"
#include "support/text.h"

namespace {

const char PASSWORD[] = "fuzz";
const uint8_t SALT[SALT_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t START[] = {'Q', 'u', 'v', '!', 0x1A, 0x07, 0x00,
                         // main header: flag 0x0080, 13 bytes; CRC filled in
                         0, 0, 0x73, 0x80, 0x00, 13, 0, 0, 0, 0, 0, 0, 0};

uint32_t Little(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

void SealCrc(uint8_t* header, size_t size) {
  uint16_t crc = size < 3 ? 0 : static_cast<uint16_t>(Crc32::Of(header + 2, size - 2));
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
}

void AppendEncrypted(std::vector<uint8_t>& out, std::vector<uint8_t> header) {
  out.insert(out.end(), SALT, SALT + SALT_SIZE);
  header.resize((header.size() + 15) / 16 * 16, 0);
  const DerivedKey& derived = *keyCache.Get(PASSWORD, SALT, false);
  AesEncryptor aes;
  aes.SetKey(derived.key, derived.iv);
  aes.EncryptBlocks(header.data(), header.size());
  out.insert(out.end(), header.begin(), header.end());
}

std::vector<uint8_t> BuildArchive(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(START, START + sizeof(START));
  SealCrc(out.data() + 7, 13);
  if (size == 0) return out;
  bool structured = (data[0] & 1) != 0;
  data++, size--;
  if (!structured) {
    out.insert(out.end(), SALT, SALT + SALT_SIZE);
    out.insert(out.end(), data, data + size);
    return out;
  }
  while (size >= 7) {
    size_t headerSize = Little(data + 5, 2);
    if (headerSize < 7) headerSize = 7;
    if (headerSize > size) headerSize = size;
    std::vector<uint8_t> header(data, data + headerSize);
    data += headerSize, size -= headerSize;
    size_t packed = 0;
    if ((header[2] == 0x74 || header[2] == 0x7A) && headerSize >= 11) {
      header[4] &= ~0x04;  // no salt: see above
      packed = Little(header.data() + 7, 4);
      if (packed > size) packed = size;
    }
    SealCrc(header.data(), header.size());
    AppendEncrypted(out, header);
    out.insert(out.end(), data, data + packed);
    data += packed, size -= packed;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = "/tmp/quv-fuzz-encrypted-" + std::to_string(getpid());
  static bool ready = false;
  if (!ready) {
    BuildCharSet();
    Crc32::BuildTable();
    ready = true;
  }
  std::vector<uint8_t> archive = BuildArchive(data, size);
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(archive.data(), 1, archive.size(), f);
  fclose(f);

  scripted.Clear();
  ErrorReporter::Reset();
  {
    char password[PASSWORD_SIZE];
    CopyTextBounded(password, PASSWORD, PASSWORD_SIZE);
    ArchiveReader reader(password);
    if (reader.Open(path.c_str(), nullptr, false, false) && reader.DetectArchive(true) && reader.IsOpen()) {
      Array<uint8_t> comment;
      ReadComment(reader, comment);
      while (reader.IsOpen() && reader.ReadBlockHeader() != 0) {
        if (reader.lastBlockType == BLOCK_END) break;
        reader.MoveToNextBlock();
      }
    }
  }
  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("*");
  command.archiveNames.Add(path.c_str());
  command.testOnly = true;
  CopyTextBounded(command.password, PASSWORD, PASSWORD_SIZE);
  // RunExtraction without its wiping of the key cache, which would make
  // every input derive its keys anew.
  Extractor extractor;
  extractor.ExtractAllArchives(command);
  return 0;
}
