// Heap blocks and byte operations (no runtime library behind them).
#pragma once

#include "support/types.h"

// Process heap. HeapAllocate does not zero; all three return null on failure.
void* HeapAllocate(size_t size);
void HeapRelease(void* block);
void* HeapResize(void* block, size_t size);

// Ends the process after a failed allocation, through the handler that the
// program installs at start (the ErrorReporter's: "Not enough memory", files
// closed, exit code 8).
[[noreturn]] void ReportOutOfMemory();
void SetOutOfMemoryHandler(void (*handler)());

// HeapAllocate that ends the process on failure.
void* HeapAllocateOrExit(size_t size);

// Zero-filled blocks for the big tables that are read at random (the
// decoder's window, the packer's finders). Where the system hands out fresh
// pages zeroed, only the pages that are touched cost anything (a small
// archive does not clear megabytes first), and large blocks may get huge
// pages. PageRelease takes the size given to PageAllocate. Null on failure.
void* PageAllocate(size_t size);
void PageRelease(void* block, size_t size);

void FillBytes(void* dst, int value, size_t n);
// The ranges may overlap.
void CopyBytes(void* dst, const void* src, size_t n);
// 0 when equal, -1 otherwise (no ordering).
int BytesEqual(const void* a, const void* b, size_t n);

// Overwrites a secret so that the compiler cannot drop the stores.
void WipeBytes(void* dst, size_t n);
