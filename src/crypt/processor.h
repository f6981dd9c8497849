// Which instruction-set extensions the crypt code may use.
//
// SHA-1 and AES have a portable form that runs everywhere and a form built on
// the x86 SHA and AES instructions, chosen at run time from CPUID. Both give
// the same bytes; the instructions are only faster.
#pragma once

namespace Processor {
bool HasShaInstructions();
bool HasAesInstructions();
// While true, both answer false, so that the portable code runs: tests and
// benchmarks compare the two forms with it.
void UsePortableCrypt(bool portable);
}  // namespace Processor
