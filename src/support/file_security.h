// What the system keeps beside a file's data: NTFS security descriptors and
// alternate data streams.
#pragma once

#include "support/types.h"

// Whether this system keeps security descriptors and alternate streams: the
// Windows NT family does; POSIX systems have no place for them.
bool SystemKeepsNtfsExtras();
// Enables the privileges for writing security (once per process; later calls
// only answer): true when the one for the audit part (the SACL) is held.
bool EnableSecurityPrivileges();
// Sets owner, group and DACL of a file or folder from a self-relative
// descriptor, and its SACL too with `withSacl`. The caller has checked that
// the descriptor lies inside its buffer.
bool SetFileSecurityDescriptor(const char* name, const wchar* wide, const uint8_t* descriptor, bool withSacl);
