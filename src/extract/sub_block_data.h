// The data area of the new-style sub-block just read (comments, security
// descriptors, streams), unpacked into memory or into a file.
#pragma once

#include "archive/archive_reader.h"

// Into `out` (resized to the unpacked size) when `file` is null, else into
// `file`. False when the header or data is damaged, the method unknown, or
// the data encrypted and no password is known.
bool ReadSubBlockData(ArchiveReader& reader, Array<uint8_t>* out, DiskFile* file);

// The archive comment, as text of the ANSI code page; false when there is
// none. The archive's file position is kept.
bool ReadComment(ArchiveReader& reader, Array<uint8_t>& out);
