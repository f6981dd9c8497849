// Basic types and limits shared by every layer.
//
// The core is portable C++17 and runs inside the module without a C or C++
// runtime library: only freestanding headers may be included, and globals must
// be constant-initialised (no static constructors run in the module).
#pragma once

#include <stddef.h>
#include <stdint.h>

// One UTF-16 code unit. Windows' wchar_t is 16 bits wide, Linux's is 32, so
// the core uses char16_t and the Windows back ends cast at the system call.
using wchar = char16_t;

// Paths and names live in fixed buffers of 1024 bytes (1023 characters and a
// terminator); UTF-16 twins in 1024 units; passwords in 128 bytes.
constexpr int NAME_SIZE = 1024;
constexpr int PASSWORD_SIZE = 128;

// Origins of DiskFile::Seek, with the values of the Windows API.
enum SeekMethod : uint32_t { SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Windows file attribute bits that the core reads or writes.
constexpr uint32_t ATTR_READONLY = 0x01;
constexpr uint32_t ATTR_HIDDEN = 0x02;
constexpr uint32_t ATTR_SYSTEM = 0x04;
constexpr uint32_t ATTR_VOLUME_LABEL = 0x08;
constexpr uint32_t ATTR_DIRECTORY = 0x10;
constexpr uint32_t ATTR_ARCHIVE = 0x20;
constexpr uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFF;

// A process-wide table that starts as zeros and is filled at run time. With
// -fdata-sections (the module's build) mingw's GCC gives each such global a
// .data$ section of its own, which is stored in the file; the plain .bss
// section keeps it out of the file, zero-filled by the loader.
#define ZERO_FILLED __attribute__((section(".bss")))

// Marks every place where damaged or hostile input is rejected, in every
// layer, so that all of them can be found with one search. The condition says
// what is wrong; the branch is expected not to be taken.
#define INPUT_DAMAGED(condition) __builtin_expect(!!(condition), 0)
