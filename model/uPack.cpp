#include "model/uPack.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t RunMax = 127;

void PutLength(uint8_t *Dest, size_t Count) {
  Dest[0] = uint8_t(Count);
  Dest[1] = uint8_t(Count >> 8);
  Dest[2] = uint8_t(Count >> 16);
  Dest[3] = uint8_t(Count >> 24);
}

// Bit i set when S[i] == S[i + 1], for i in 0..63; reads S[0..64].
#ifdef __SSE2__
inline uint64_t EqualNeighbours64(const uint8_t *S) {
  uint64_t M = 0;
  for (int I = 0; I < 4; ++I) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i *>(S + 16 * I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i *>(S + 16 * I + 1));
    M |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(A, B)))) << (16 * I);
  }
  return M;
}
#else
inline uint64_t Load64(const uint8_t *S) {
  uint64_t X;
  std::memcpy(&X, S, 8);
  if constexpr (std::endian::native == std::endian::big)
    X = __builtin_bswap64(X);
  return X;
}

inline uint64_t EqualNeighbours64(const uint8_t *S) {
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t M = 0;
  for (int I = 0; I < 8; ++I) {
    const uint64_t X = Load64(S + 8 * I) ^ Load64(S + 8 * I + 1);
    // 0x80 exactly in the zero bytes of X (no carries between bytes).
    const uint64_t Zero = ~(((X & Low7) + Low7) | X | Low7);
    // Gathers the eight top bits into one byte, lowest address first.
    M |= ((Zero >> 7) * 0x0102040810204080ull >> 56) << (8 * I);
  }
  return M;
}
#endif

// The equal-neighbour bits of the input, 64 positions at a time. A position
// whose next byte lies outside the input reads as "differs". The walk only moves
// forward, so each window is built about once.
class TEqualScan {
public:
  TEqualScan(const uint8_t *Src, size_t Count) : FSrc(Src), FCount(Count) { Refill(0); }

  bool At(size_t Q) {
    if (Q - FBase >= 64)
      Refill(Q);
    return (FBits >> (Q - FBase)) & 1;
  }

  // First K >= Q with the bit at K equal to Want, or some K >= Limit.
  template <bool Want> size_t Find(size_t Q, size_t Limit) {
    while (Q < Limit) {
      if (Q - FBase >= 64)
        Refill(Q);
      // Bits shifted in at the top are unknown yet and read as "not found".
      const uint64_t B = (Want ? FBits : ~FBits) >> (Q - FBase);
      if (B)
        return Q + size_t(std::countr_zero(B));
      Q = FBase + 64;
    }
    return Q;
  }

private:
  void Refill(size_t Base) {
    FBase = Base;
    if (FCount > 64 && Base < FCount - 64) {
      FBits = EqualNeighbours64(FSrc + Base);
      return;
    }
    // The last window: never read past the input.
    const size_t Have = Base < FCount ? FCount - Base : 0;
    if (Have < 2) {
      FBits = 0;
      return;
    }
    alignas(16) uint8_t Tail[80] = {};
    std::memcpy(Tail, FSrc + Base, Have);
    FBits = EqualNeighbours64(Tail) & ((uint64_t(1) << (Have - 1)) - 1);
  }

  const uint8_t *FSrc;
  size_t FCount;
  size_t FBase = 0;
  uint64_t FBits = 0;
};

inline void CopyLiteral(uint8_t *Dest, const uint8_t *Src, size_t N) {
#ifdef __SSE2__
  if (N >= 16) {
    // Whole 16-byte chunks, then one more ending exactly at N.
    for (size_t I = 0; I + 16 <= N; I += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(Dest + I),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + I)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dest + N - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + N - 16)));
    return;
  }
#endif
  std::memcpy(Dest, Src, N);
}

// One walk serves both passes, so GetPackSize and PackData cannot disagree.
template <bool Write> size_t Pack(const uint8_t *Src, size_t Count, uint8_t *Dest) {
  size_t Out = 4;
  if constexpr (Write)
    PutLength(Dest, Count);
  TEqualScan Eq(Src, Count);
  size_t P = 0;
  while (P < Count) {
    if (Eq.At(P)) {
      // The run ends at the first byte that differs from its successor.
      const size_t End = Eq.Find<false>(P + 1, P + RunMax - 1);
      const size_t N = std::min(End - P + 1, RunMax);
      if constexpr (Write) {
        Dest[Out] = uint8_t(0x80 + N);
        Dest[Out + 1] = Src[P];
      }
      Out += 2;
      P += N;
    } else {
      // The byte after P always joins the literal; an equal pair from P + 2 on ends it.
      const size_t Stop = Eq.Find<true>(P + 2, std::min(P + RunMax, Count));
      const size_t L = std::min({Stop - P, RunMax, Count - P});
      if constexpr (Write) {
        Dest[Out] = uint8_t(L);
        CopyLiteral(Dest + Out + 1, Src + P, L);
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

namespace {

constexpr size_t Chunk = 16;

inline size_t RoundUp(size_t N) { return (N + Chunk - 1) & ~(Chunk - 1); }

// Whole chunks: may write up to Chunk - 1 bytes past N, which the caller allows.
inline void FillChunks(uint8_t *Dest, uint8_t Value, size_t N) {
#ifdef __SSE2__
  const __m128i V = _mm_set1_epi8(char(Value));
  for (size_t I = 0; I < N; I += Chunk)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dest + I), V);
#else
  const uint64_t V = 0x0101010101010101ull * Value;
  for (size_t I = 0; I < N; I += 8)
    std::memcpy(Dest + I, &V, 8);
#endif
}

inline void CopyChunks(uint8_t *Dest, const uint8_t *Src, size_t N) {
#ifdef __SSE2__
  for (size_t I = 0; I < N; I += Chunk)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dest + I),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + I)));
#else
  for (size_t I = 0; I < N; I += 8)
    std::memcpy(Dest + I, Src + I, 8);
#endif
}

} // namespace

int64_t UnpackData(uint8_t *Dest, const uint8_t *Stream, size_t StreamSize) {
  if (StreamSize < 5)
    return -1;
  const size_t Length = GetUnpackSize(Stream);
  size_t In = 4;
  size_t Out = 0;
  for (;;) {
    if (In >= StreamSize)
      return -1;
    const uint8_t Control = Stream[In++];
    if (Control == 0)
      break;
    if (Control & 0x80) {
      const size_t N = Control & 0x7F;
      if (In >= StreamSize || N > Length - Out)
        return -1;
      const uint8_t Value = Stream[In++];
      // Bytes set past the run lie inside the destination and are overwritten later.
      if (RoundUp(N) <= Length - Out)
        FillChunks(Dest + Out, Value, N);
      else
        std::memset(Dest + Out, Value, N);
      Out += N;
    } else {
      const size_t N = Control;
      if (N > StreamSize - In || N > Length - Out)
        return -1;
      if (RoundUp(N) <= Length - Out && RoundUp(N) <= StreamSize - In)
        CopyChunks(Dest + Out, Stream + In, N);
      else
        std::memcpy(Dest + Out, Stream + In, N);
      In += N;
      Out += N;
    }
  }
  return Out == Length ? int64_t(Length) : -1;
}
