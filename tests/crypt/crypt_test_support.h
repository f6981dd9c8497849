// Hex text to bytes, and running a test body once with the processor's SHA
// and AES instructions (where the CPU has them) and once with the portable
// code.
#pragma once

#include <string>

#include "crypt/processor.h"
#include "test_files.h"

inline Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

template <class Body>
void ForBothCodePaths(Body body) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable code" : "processor instructions");
    Processor::UsePortableCrypt(portable);
    body();
  }
  Processor::UsePortableCrypt(false);
}
