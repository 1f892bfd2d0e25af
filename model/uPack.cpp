#include "model/uPack.h"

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

size_t GetPackSize(const uint8_t *Src, size_t Count) { return Pack<false>(Src, Count, nullptr); }

size_t PackData(const uint8_t *Src, size_t Count, uint8_t *Dest) { return Pack<true>(Src, Count, Dest); }

uint32_t GetUnpackSize(const uint8_t *Stream) {
  return uint32_t(Stream[0]) | uint32_t(Stream[1]) << 8 | uint32_t(Stream[2]) << 16 |
         uint32_t(Stream[3]) << 24;
}

uint64_t MaxUnpackSize(size_t StreamSize) {
  if (StreamSize < 5)
    return 0;
  // Every run takes at least two bytes and gives at most 127.
  return uint64_t((StreamSize - 5) / 2) * 127;
}

int64_t UnpackData(uint8_t *Dest, const uint8_t *Stream, size_t StreamSize) {
  if (StreamSize < 5)
    return -1;
  const uint64_t Length = GetUnpackSize(Stream);
  size_t In = 4;
  uint64_t Out = 0;
  for (;;) {
    if (In >= StreamSize)
      return -1;
    const uint8_t Control = Stream[In++];
    if (Control == 0)
      break;
    if (Control & 0x80) {
      const uint64_t N = Control & 0x7F;
      if (In >= StreamSize || Out + N > Length)
        return -1;
      std::memset(Dest + Out, Stream[In++], N);
      Out += N;
    } else {
      const uint64_t N = Control;
      if (StreamSize - In < N || Out + N > Length)
        return -1;
      std::memcpy(Dest + Out, Stream + In, N);
      In += N;
      Out += N;
    }
  }
  return Out == Length ? int64_t(Length) : -1;
}
