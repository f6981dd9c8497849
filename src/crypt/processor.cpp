#include "crypt/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// 0 not yet asked; otherwise FEATURES_KNOWN with the bits found.
constexpr int FEATURES_KNOWN = 1, FEATURE_SHA = 2, FEATURE_AES = 4;
int features = 0;
bool portableOnly = false;

int Features() {
  if (features == 0) {
    int found = FEATURES_KNOWN;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // SHA-1 rounds need SSSE3 and SSE4.1 beside the SHA extension itself.
    bool sse41 = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
    if (sse41 && (c & bit_AES) != 0) found |= FEATURE_AES;
    if (sse41 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0) found |= FEATURE_SHA;
#endif
    features = found;
  }
  return portableOnly ? FEATURES_KNOWN : features;
}

}  // namespace

bool Processor::HasShaInstructions() { return (Features() & FEATURE_SHA) != 0; }

bool Processor::HasAesInstructions() { return (Features() & FEATURE_AES) != 0; }

void Processor::UsePortableCrypt(bool portable) { portableOnly = portable; }
