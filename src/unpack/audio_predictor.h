// The predictor of the audio filter for one byte lane. The filter stores
// each byte as its prediction minus the byte; the predictor weighs the last
// three differences of the lane and every 32 bytes moves the weight that
// would have erred least. The decoder and the packer's forward filter must
// follow it step for step, so both use this one definition.
#pragma once

#include <stdint.h>

class AudioPredictor {
 public:
  // The prediction of the lane's next byte.
  int Next() {
    d3 = d2;
    d2 = prevDelta - d1;
    d1 = prevDelta;
    return ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
  }

  // Takes in the byte just predicted, as it is and as stored (the
  // prediction minus the byte).
  void Update(uint8_t value, uint8_t stored) {
    prevDelta = static_cast<int8_t>(static_cast<uint8_t>(value - prevByte));
    prevByte = value;
    int d = static_cast<int8_t>(stored) * 8;
    dif0 += Abs(d);
    dif1 += Abs(d - d1);
    dif2 += Abs(d + d1);
    dif3 += Abs(d - d2);
    dif4 += Abs(d + d2);
    dif5 += Abs(d - d3);
    dif6 += Abs(d + d3);
    if ((count++ & 0x1F) == 0) Adapt();
  }

 private:
  int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
  uint32_t dif0 = 0, dif1 = 0, dif2 = 0, dif3 = 0, dif4 = 0, dif5 = 0, dif6 = 0;
  uint32_t count = 0;

  // Without a branch: the sign of the difference is data and would be
  // mispredicted half of the time.
  static uint32_t Abs(int v) {
    int sign = v >> 31;
    return static_cast<uint32_t>((v ^ sign) - sign);
  }

  // Moves the weight whose error sum is smallest (the lowest index among
  // equals) and starts the sums again.
  void Adapt() {
    uint32_t best = 0, min = dif0;
    if (dif1 < min) min = dif1, best = 1;
    if (dif2 < min) min = dif2, best = 2;
    if (dif3 < min) min = dif3, best = 3;
    if (dif4 < min) min = dif4, best = 4;
    if (dif5 < min) min = dif5, best = 5;
    if (dif6 < min) min = dif6, best = 6;
    dif0 = dif1 = dif2 = dif3 = dif4 = dif5 = dif6 = 0;
    switch (best) {
      case 1: if (k1 >= -16) k1--; break;
      case 2: if (k1 < 16) k1++; break;
      case 3: if (k2 >= -16) k2--; break;
      case 4: if (k2 < 16) k2++; break;
      case 5: if (k3 >= -16) k3--; break;
      case 6: if (k3 < 16) k3++; break;
      default: break;
    }
  }
};
