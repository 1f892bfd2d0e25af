#include "core/model/uPack.h"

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

inline uint64_t Load64LE(const uint8_t *P) {
  uint64_t X;
  std::memcpy(&X, P, 8);
  if constexpr (std::endian::native == std::endian::big)
    X = __builtin_bswap64(X);
  return X;
}

inline void Store64LE(uint8_t *P, uint64_t X) {
  if constexpr (std::endian::native == std::endian::big)
    X = __builtin_bswap64(X);
  std::memcpy(P, &X, 8);
}

// X must not be 0.
inline unsigned Ctz(uint64_t X) {
#if defined(__GNUC__)
  return unsigned(__builtin_ctzll(X));
#else
  return unsigned(std::countr_zero(X));
#endif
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
inline uint64_t EqualNeighbours64(const uint8_t *S) {
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t M = 0;
  for (int I = 0; I < 8; ++I) {
    const uint64_t X = Load64LE(S + 8 * I) ^ Load64LE(S + 8 * I + 1);
    // 0x80 exactly in the zero bytes of X (no carries between bytes).
    const uint64_t Zero = ~(((X & Low7) + Low7) | X | Low7);
    // Gathers the eight top bits into one byte, lowest address first.
    M |= ((Zero >> 7) * 0x0102040810204080ull >> 56) << (8 * I);
  }
  return M;
}
#endif

// Runs are found in a bit map of equal neighbours (bit i: byte B + i equals byte
// B + i + 1, both inside the input) built for a block of run starts, plus room
// for the longest run that starts at the block's end.
constexpr size_t BlockStarts = 4096;
constexpr size_t MapBits = BlockStarts + 2 * RunMax + 2;
constexpr size_t MapWords = (MapBits + 63) / 64;
// A 64-bit load at any bit gives at least this many bits of the map.
constexpr unsigned WindowBits = 56;

struct TNeighbourMap {
  // One spare word for the unaligned loads at the end.
  alignas(16) uint8_t Bytes[8 * (MapWords + 1)];

  void Build(const uint8_t *Src, size_t Count, size_t B) {
    size_t W = 0;
    for (; W < MapWords && B + 64 * W + 64 < Count; ++W)
      Store64LE(Bytes + 8 * W, EqualNeighbours64(Src + B + 64 * W));
    if (W < MapWords && B + 64 * W + 1 < Count) {
      // The last bytes: never read past the input.
      const size_t Have = Count - B - 64 * W;
      alignas(16) uint8_t Tail[80] = {};
      std::memcpy(Tail, Src + B + 64 * W, Have);
      Store64LE(Bytes + 8 * W, EqualNeighbours64(Tail) & ((uint64_t(1) << (Have - 1)) - 1));
      ++W;
    }
    std::memset(Bytes + 8 * W, 0, 8 * (MapWords + 1 - W));
  }

  // The bits from I on; bits 0..WindowBits are valid.
  uint64_t At(size_t I) const { return Load64LE(Bytes + I / 8) >> (I % 8); }

  // First K >= Q whose bit is Want, or Limit when there is none before it.
  template <bool Want> size_t Find(size_t Q, size_t Limit) const {
    constexpr uint64_t Valid = (uint64_t(1) << WindowBits) - 1;
    for (; Q < Limit; Q += WindowBits) {
      const uint64_t W = (Want ? At(Q) : ~At(Q)) & Valid;
      if (W)
        return std::min(Q + Ctz(W), Limit);
    }
    return Limit;
  }

  // A start shared by every walk: the position after an equal run of 3 to 127
  // bytes (bits A..K-1 set, A-1 and K clear). Whether a walk reaches the run
  // at A, at A + 1 or by a literal from A - 1 (which stops at A + 1), it ends
  // a repeat at K and starts again at K + 1. Runs starting in [From, To) are
  // tried; 0 when there is none.
  size_t SyncPoint(size_t From, size_t To) const {
    constexpr uint64_t Starts = (uint64_t(1) << (WindowBits - 1)) - 1;
    for (size_t Q = From; Q < To; Q += WindowBits - 1) {
      const uint64_t V = At(Q);
      for (uint64_t G = ~V & V >> 1 & V >> 2 & Starts; G; G &= G - 1) {
        const size_t A = Q + Ctz(G) + 1;
        const size_t K = Find<false>(A + 2, A + RunMax);
        if (K - A < RunMax)
          return K + 1;
      }
    }
    return 0;
  }
};

inline void Copy16(uint8_t *Dest, const uint8_t *Src) {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Dest), _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src)));
#else
  std::memcpy(Dest, Src, 16);
#endif
}

// While this many input bytes are left, the rest of the stream is at least
// 129 bytes long (each 127 input bytes give 2 or more), so a run may write up
// to 128 bytes after its control byte and leave the overrun to later runs.
constexpr size_t WriteSlack = 66 * RunMax;

// (W & 1) ? A : B, with no jump, and quicker than a mask (the next run's
// lookup waits on it).
inline size_t PickIfLowBit(uint64_t W, size_t A, size_t B) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("testl $1, %k2\n\tcmovnz %1, %0" : "+r"(B) : "r"(A), "r"(W) : "cc");
  return B;
#else
  const size_t M = 0 - size_t(W & 1);
  return (A & M) | (B & ~M);
#endif
}

struct TRun {
  size_t N;
  size_t Repeat; // all ones for a repeat
};

// The run starting at bit I of the map, with Left bytes from there to the end.
[[gnu::always_inline]] inline TRun RunAt(const TNeighbourMap &Map, size_t I, size_t Left) {
  constexpr uint64_t Stop = uint64_t(1) << 63;
  const uint64_t W = Map.At(I);
  // A repeat runs to the first byte that differs from its successor; a
  // literal always takes the byte after its first and stops before an equal
  // pair from its third byte on. Both are worked out and one is kept with
  // no jump: which kind comes next is hard to predict. Past the input no
  // pair is equal, so a literal there only stops at the sentinel.
  const size_t Repeat = 0 - size_t(W & 1);
  const size_t RepeatLen = Ctz(~W | Stop) + 1;
  const size_t LiteralLen = Ctz((W & ~uint64_t(3)) | Stop);
  size_t N = PickIfLowBit(W, RepeatLen, LiteralLen);
  if (N > WindowBits) // longer than the window shows, or up to the end
    N = Repeat ? std::min(Map.Find<false>(I + 1, I + RunMax - 1) - I + 1, RunMax)
               : std::min({Map.Find<true>(I + 2, I + RunMax) - I, RunMax, Left});
  return {N, Repeat};
}

// Writes the run R found at From to To[Out...]; may write past the run while
// Fast.
[[gnu::always_inline]] inline void EmitRun(const uint8_t *From, bool Fast, TRun R, uint8_t *To, size_t Out) {
  To[Out] = uint8_t(R.N | (R.Repeat & 0x80));
  if (Fast) {
    // The value of a repeat is the first byte copied.
    Copy16(To + Out + 1, From);
    Copy16(To + Out + 17, From + 16);
    for (size_t K = 32; K < R.N; K += 16)
      Copy16(To + Out + 1 + K, From + K);
  } else if (R.Repeat) {
    To[Out + 1] = *From;
  } else {
    std::memcpy(To + Out + 1, From, R.N);
  }
}

// One walk serves both passes, so GetPackSize and PackData cannot disagree.
// Each block of run starts is walked as two halves at once, split at a start
// every walk shares, so that the lookups of one half overlap the other's. The
// second half is written aside and moved behind the first.
template <bool Write> size_t Pack(const uint8_t *Src, size_t Count, uint8_t *Dest) {
  size_t Out = 4;
  if constexpr (Write)
    PutLength(Dest, Count);
  TNeighbourMap Map;
  // The second half: under BlockStarts / 2 + RunMax input bytes, at most 1.5
  // stream bytes each (a literal of 1 only ends the input), plus the overrun.
  constexpr size_t AsideSize = (BlockStarts / 2 + RunMax) * 3 / 2 + 2 + 129;
  uint8_t Aside[Write ? AsideSize : 1];
  size_t P = 0;
  while (P < Count) {
    // Positions from here on are relative to the block.
    const size_t B = P;
    const uint8_t *const Base = Src + B;
    const size_t Left = Count - B;
    const size_t FastEnd = Left > WriteSlack ? Left - WriteSlack : 0;
    Map.Build(Src, Count, B);
    const size_t End = std::min(Left, BlockStarts);
    const size_t Sync = Map.SyncPoint(BlockStarts / 2, BlockStarts - 2 * RunMax);
    const size_t Split = Sync ? std::min(Sync, End) : End;
    size_t I1 = 0, I2 = Split, Out2 = 0;
    auto Step = [&](size_t &I, size_t &O, uint8_t *To) __attribute__((always_inline)) {
      const TRun R = RunAt(Map, I, Left - I);
      if constexpr (Write)
        EmitRun(Base + I, I < FastEnd, R, To, O);
      O += 1 + ((1 & R.Repeat) | (R.N & ~R.Repeat));
      I += R.N;
    };
    while (I1 < Split && I2 < End) {
      Step(I1, Out, Dest);
      Step(I2, Out2, Aside);
    }
    while (I1 < Split)
      Step(I1, Out, Dest);
    while (I2 < End)
      Step(I2, Out2, Aside);
    if constexpr (Write)
      std::memcpy(Dest + Out, Aside, Out2);
    Out += Out2;
    P = B + std::max(I1, I2);
  }
  if constexpr (Write)
    Dest[Out] = 0;
  return Out + 1;
}

} // namespace

size_t GetPackSize(const uint8_t *Src, size_t Count) { return Pack<false>(Src, Count, nullptr); }

size_t PackData(const uint8_t *Src, size_t Count, uint8_t *Dest) { return Pack<true>(Src, Count, Dest); }

uint32_t GetUnpackSize(const uint8_t *Stream) {
  return uint32_t(Stream[0]) | uint32_t(Stream[1]) << 8 | uint32_t(Stream[2]) << 16 | uint32_t(Stream[3]) << 24;
}

uint64_t MaxUnpackSize(size_t StreamSize) {
  if (StreamSize < 5)
    return 0;
  // Every run takes at least two bytes and gives at most 127.
  return uint64_t((StreamSize - 5) / 2) * 127;
}

namespace {

// While the destination and the stream both have this much room, no run (at
// most 127 bytes, of which up to 128 are written, and at times a short repeat
// after it) can break a bound, so the checks can wait for the last runs.
constexpr size_t UnpackRoom = 160;

// X > Limit ? A : B, with no jump: which kind of run comes next is hard to
// predict, and compilers sometimes turn a plain ?: into a jump.
template <class T> inline T PickIfAbove(uint32_t X, uint32_t Limit, T A, T B) {
#if defined(__x86_64__) && defined(__GNUC__)
  static_assert(sizeof(T) == 8);
  asm("cmpl %2, %1\n\tcmova %3, %0" : "+r"(B) : "r"(X), "r"(Limit), "r"(A) : "cc");
  return B;
#else
  return X > Limit ? A : B;
#endif
}

// Expands runs while there is room; returns at the end byte or near the bounds.
inline void UnpackRoomy(uint8_t *Dest, const uint8_t *Stream, size_t StreamSize, size_t Length, size_t &In,
                        size_t &Out) {
  if (StreamSize < In + UnpackRoom || Length < Out + UnpackRoom)
    return;
  const uint8_t *From = Stream + In;
  const uint8_t *const FromLast = Stream + (StreamSize - UnpackRoom);
  uint8_t *To = Dest + Out;
  uint8_t *const ToLast = Dest + (Length - UnpackRoom);
#ifdef __SSE2__
  alignas(16) uint8_t Scratch[32];
#endif
  while (From <= FromLast && To <= ToLast) {
    const uint8_t Control = *From;
    if (Control == 0)
      break;
    size_t N = Control & 0x7F;
    // Kept short: the next control byte's address waits on this choice.
    const uint8_t *Next = PickIfAbove(Control, 0x7F, From + 2, From + 1 + Control);
#ifdef __SSE2__
    // Both kinds are written with no jump: the bytes after the control byte as
    // if it were a literal, then the value, which lands on them for a repeat
    // and in a scratch area for a literal.
    Copy16(To, From + 1);
    Copy16(To + 16, From + 17);
    const __m128i Value = _mm_set1_epi8(char(From[1]));
    uint8_t *const FillTo = PickIfAbove(Control, 0x7F, To, Scratch);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(FillTo), Value);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(FillTo + 16), Value);
    if (N > 32) {
      // Long runs are rarer and come in streaks of one kind, so a jump is
      // cheap here; the room allows all of 128 bytes at once.
      if (Control & 0x80) {
        for (size_t K = 32; K < 128; K += 16)
          _mm_storeu_si128(reinterpret_cast<__m128i *>(To + K), Value);
      } else {
        for (size_t K = 32; K < 128; K += 16)
          Copy16(To + K, From + 1 + K);
        // Where equal neighbours are few, a long literal usually ends at a
        // pair: the short repeat after it is written here as well, so that
        // the jump above keeps seeing long literals. A jump rather than a
        // pick: the processor guesses it and goes on to the next control
        // byte without waiting for this one to be read.
        const uint32_t Then = uint32_t(Next[0]) - 0x80; // wraps for a literal
        if (Then <= 32) {
          const __m128i ThenValue = _mm_set1_epi8(char(Next[1]));
          _mm_storeu_si128(reinterpret_cast<__m128i *>(To + N), ThenValue);
          _mm_storeu_si128(reinterpret_cast<__m128i *>(To + N + 16), ThenValue);
          N += Then;
          Next += 2;
        }
      }
    }
#else
    if (Control & 0x80)
      std::memset(To, From[1], std::max<size_t>(N, 32));
    else
      std::memcpy(To, From + 1, std::max<size_t>(N, 32));
#endif
    From = Next;
    To += N;
  }
  In = size_t(From - Stream);
  Out = size_t(To - Dest);
}

} // namespace

int64_t UnpackData(uint8_t *Dest, const uint8_t *Stream, size_t StreamSize) {
  if (StreamSize < 5)
    return -1;
  const size_t Length = GetUnpackSize(Stream);
  size_t In = 4;
  size_t Out = 0;
  UnpackRoomy(Dest, Stream, StreamSize, Length, In, Out);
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
      if (N != 0) // Dest is null for an empty block
        std::memset(Dest + Out, Stream[In], N);
      ++In;
      Out += N;
    } else {
      const size_t N = Control;
      if (N > StreamSize - In || N > Length - Out)
        return -1;
      if (N != 0)
        std::memcpy(Dest + Out, Stream + In, N);
      In += N;
      Out += N;
    }
  }
  return Out == Length ? int64_t(Length) : -1;
}
