// NTFS security descriptors ("ACL") and alternate data streams ("STM"):
// sub-blocks that follow a file or folder entry and belong to it.
#pragma once

#include "archive/archive_reader.h"
#include "extract/extract_command.h"

// Applies the sub-block just read to the entry extracted before it, whose
// destination names are given (`wideDestination` may be empty). Descriptors
// only when the command restores security.
void ApplySubBlock(const ExtractCommand& command, ArchiveReader& reader, const char* destination,
                   const wchar* wideDestination);

// Whether `data` holds one whole self-relative security descriptor: every
// part it points to (owner, group, SACL, DACL and the entries of both lists)
// lies inside the `size` bytes, so that the system never reads past them.
bool IsSelfRelativeDescriptor(const uint8_t* data, size_t size);

// The stream name of an "STM" sub-block (UTF-16, little-endian), when it
// names a stream of the entry's own file: ":name" or ":name:$DATA", the
// name 1 to 255 units without separators, colons or control characters. The
// name stops at a zero unit. False for anything else (a path, another file,
// a device, the file's main data or another kind of stream).
bool TakeStreamName(const Array<uint8_t>& subData, wchar* out, size_t outSize);
