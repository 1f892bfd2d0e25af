#include "support/PackReference.h"

#include <cstring>

namespace {

void PutLength(uint8_t *Dest, size_t Count) {
  Dest[0] = uint8_t(Count);
  Dest[1] = uint8_t(Count >> 8);
  Dest[2] = uint8_t(Count >> 16);
  Dest[3] = uint8_t(Count >> 24);
}

// One walk serves both passes, so GetPackSize and PackData cannot disagree.
template <bool Write> size_t Pack(const uint8_t *Src, size_t Count, uint8_t *Dest) {
  size_t Out = 4;
  if constexpr (Write)
    PutLength(Dest, Count);
  size_t P = 0;
  while (P < Count) {
    const uint8_t C = Src[P];
    if (P + 1 < Count && Src[P + 1] == C) {
      size_t N = 2;
      while (N < 127 && P + N < Count && Src[P + N] == C)
        ++N;
      if constexpr (Write) {
        Dest[Out] = uint8_t(0x80 + N);
        Dest[Out + 1] = C;
      }
      Out += 2;
      P += N;
    } else {
      size_t L = 1;
      while (L < 127 && P + L < Count) {
        const size_t K = P + L;
        if (L >= 2 && K + 1 < Count && Src[K] == Src[K + 1])
          break;
        ++L;
      }
      if constexpr (Write) {
        Dest[Out] = uint8_t(L);
        std::memcpy(Dest + Out + 1, Src + P, L);
      }
      Out += L + 1;
      P += L;
    }
  }
  if constexpr (Write)
    Dest[Out] = 0;
  return Out + 1;
}

} // namespace

size_t RefGetPackSize(const uint8_t *Src, size_t Count) { return Pack<false>(Src, Count, nullptr); }

size_t RefPackData(const uint8_t *Src, size_t Count, uint8_t *Dest) { return Pack<true>(Src, Count, Dest); }
