// Splits a finished archive into a multi-volume set: no volume larger than
// asked, entries (and the comment) cut wherever the size falls.
//
// Every volume has the signature and a main header of its own and ends with
// an end block that says whether another volume follows. A cut entry's header
// stands before each of its parts with the size of that part: flag 0x0002
// says the data goes on in the next volume, 0x0001 that it came from the
// previous one. A part that goes on carries the CRC of its own packed bytes;
// the last part keeps the CRC of the whole unpacked data.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/block_headers.h"

struct VolumeSetOptions {
  uint64_t volumeSize = 0;
  bool oldNumbering = false;  // arc.quv, arc.q00, ... instead of arc.part1.quv, arc.part2.quv, ...
  bool installer = false;     // the first volume is the installer and keeps its name
  bool overwrite = false;     // volumes that exist are replaced (files, or links to files)
};

// A header as the archive stores it: as is, or sealed for encrypted headers.
using HeaderSeal = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

// The name of the first volume of a set written for `target`: the installer
// or an archive with old numbering keep the name; with new numbering a name
// without a number gets ".part1" before its extension.
std::string FirstVolumeName(const std::string& target, bool oldNumbering, bool installer);

// Writes the set from the archive in `source` (plain headers), which starts at
// `archiveStart` after the module and translation that go into the first
// volume. The names written go to `names`. False, with a message and no
// volume left behind, when the size is too small for the blocks or a volume
// cannot be written.
bool WriteVolumeSet(const std::string& source, uint64_t archiveStart, const std::string& target,
                    const VolumeSetOptions& options, const HeaderSeal& seal, std::vector<std::string>* names);

// Parses a volume size: digits with an optional k, m or g (powers of 1024).
// 0 when it is not one.
uint64_t ParseVolumeSize(const char* text);
