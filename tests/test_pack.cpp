#include "core/model/uPack.h"
#include "support/PackReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <random>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// The word-at-a-time path is only built where SSE2 is missing; build it here as
// well so this machine checks it too.
#ifdef __SSE2__
#undef __SSE2__
namespace Words {
#include "core/model/uPack.cpp"
}
#define __SSE2__ 1
#define NCEDIT_HAVE_WORDS 1
#endif

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t> &In) {
  std::vector<uint8_t> Out(GetPackSize(In.data(), In.size()));
  EXPECT_EQ(PackData(In.data(), In.size(), Out.data()), Out.size());
  return Out;
}

std::vector<uint8_t> Repeat(int Count, uint8_t Value) { return std::vector<uint8_t>(size_t(Count), Value); }

std::vector<uint8_t> RefPack(const uint8_t *In, size_t Count) {
  std::vector<uint8_t> Ref(RefGetPackSize(In, Count));
  EXPECT_EQ(RefPackData(In, Count, Ref.data()), Ref.size());
  return Ref;
}

// The fast packer as built for this machine, and its portable twin.
struct TPacker {
  const char *Name;
  size_t (*GetPackSize)(const uint8_t *, size_t);
  size_t (*PackData)(const uint8_t *, size_t, uint8_t *);
  int64_t (*UnpackData)(uint8_t *, const uint8_t *, size_t);
};
const TPacker Packers[] = {
    {"built", ::GetPackSize, ::PackData, ::UnpackData},
#ifdef NCEDIT_HAVE_WORDS
    {"words", Words::GetPackSize, Words::PackData, Words::UnpackData},
#endif
};

// Packs Count bytes at In (which may sit anywhere) with every packer, compares
// with the reference and unpacks again.
::testing::AssertionResult SameAsReference(const uint8_t *In, size_t Count) {
  const std::vector<uint8_t> Ref = RefPack(In, Count);
  for (const TPacker &P : Packers) {
    const size_t Size = P.GetPackSize(In, Count);
    if (Size != Ref.size())
      return ::testing::AssertionFailure() << P.Name << ": GetPackSize " << Size << ", reference " << Ref.size();
    std::vector<uint8_t> S(Size);
    if (P.PackData(In, Count, S.data()) != Size)
      return ::testing::AssertionFailure() << P.Name << ": PackData and GetPackSize disagree";
    const auto Diff = std::mismatch(S.begin(), S.end(), Ref.begin());
    if (Diff.first != S.end())
      return ::testing::AssertionFailure() << P.Name << ": stream differs at byte " << (Diff.first - S.begin());
    std::vector<uint8_t> Back(Count);
    if (P.UnpackData(Back.data(), S.data(), S.size()) != int64_t(Count) || !std::equal(Back.begin(), Back.end(), In))
      return ::testing::AssertionFailure() << P.Name << ": no round trip";
  }
  return ::testing::AssertionSuccess();
}

void ExpectRoundTrip(const std::vector<uint8_t> &In) { EXPECT_TRUE(SameAsReference(In.data(), In.size())); }

// Inputs whose runs fall anywhere relative to 16- and 64-byte blocks.
struct TPattern {
  const char *Name;
  std::function<uint8_t(size_t)> At;
};
const TPattern Patterns[] = {
    {"equal", [](size_t) { return uint8_t(0x41); }},
    {"no equal neighbours", [](size_t I) { return uint8_t(I * 7 % 251); }},
    {"pairs", [](size_t I) { return uint8_t(I / 2 % 2); }},
    {"pair and single", [](size_t I) { return uint8_t(I % 3 == 2); }},
    {"few values", [](size_t I) { return uint8_t((I * 2654435761u) >> 13 & 1 ? 3 : I % 3); }},
    {"literals of 125 and pairs", [](size_t I) { return uint8_t((I - (I % 127 == 126)) * 7 % 251); }},
};

std::vector<uint8_t> Make(const TPattern &P, size_t Count) {
  std::vector<uint8_t> V(Count);
  for (size_t I = 0; I < Count; ++I)
    V[I] = P.At(I);
  return V;
}

} // namespace

TEST(Pack, WorkedExamples) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> In, Out;
  };
  std::vector<uint8_t> R128 = {0x80, 0, 0, 0, 0xFF, 0x41, 0x01, 0x41, 0};
  const TCase Cases[] = {
      {"AABCCCCD", Bytes({0x41, 0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x44}),
       Bytes({8, 0, 0, 0, 0x82, 0x41, 0x02, 0x42, 0x43, 0x83, 0x43, 0x01, 0x44, 0})},
      {"ABBC", Bytes({0x41, 0x42, 0x42, 0x43}), Bytes({4, 0, 0, 0, 4, 0x41, 0x42, 0x42, 0x43, 0})},
      {"empty", {}, Bytes({0, 0, 0, 0, 0})},
      {"one byte", Bytes({9}), Bytes({1, 0, 0, 0, 1, 9, 0})},
      {"two equal", Bytes({9, 9}), Bytes({2, 0, 0, 0, 0x82, 9, 0})},
      {"127 equal", Repeat(127, 0x41), Bytes({0x7F, 0, 0, 0, 0xFF, 0x41, 0})},
      {"128 equal", Repeat(128, 0x41), R128},
      {"129 equal", Repeat(129, 0x41), Bytes({0x81, 0, 0, 0, 0xFF, 0x41, 0x82, 0x41, 0})},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Pack(C.In), C.Out);
    EXPECT_EQ(GetPackSize(C.In.data(), C.In.size()), C.Out.size());
    ExpectRoundTrip(C.In);
  }
}

TEST(Pack, NoEqualNeighboursGiveLiteralsOf127) {
  std::vector<uint8_t> In(300);
  for (size_t I = 0; I < In.size(); ++I)
    In[I] = uint8_t(I * 7 % 251);
  const std::vector<uint8_t> S = Pack(In);
  ASSERT_EQ(S.size(), 4 + 128 + 128 + 47 + 1u);
  EXPECT_EQ(S[4], 127);
  EXPECT_EQ(S[4 + 128], 127);
  EXPECT_EQ(S[4 + 256], 46);
  EXPECT_GT(S.size(), In.size());
}

TEST(Pack, RoundTripMatchesTheReference) {
  std::mt19937 Rng(12345);
  // Inputs mixing long runs, no runs and run lengths around the 127 limit.
  for (int Round = 0; Round < 400; ++Round) {
    std::vector<uint8_t> In;
    const int Pieces = int(Rng() % 40);
    for (int P = 0; P < Pieces; ++P) {
      const int Kind = int(Rng() % 4);
      const uint8_t V = uint8_t(Rng() % (Round % 3 == 0 ? 3 : 256));
      if (Kind == 0) {
        static const int Lengths[] = {1, 2, 3, 126, 127, 128, 129, 254, 255, 256, 1000};
        In.insert(In.end(), size_t(Lengths[Rng() % 11]), V);
      } else if (Kind == 1) {
        for (int I = int(Rng() % 300); I > 0; --I)
          In.push_back(uint8_t(Rng()));
      } else {
        for (int I = int(Rng() % 200); I > 0; --I)
          In.push_back(uint8_t(Rng() % 2 ? V : V + 1));
      }
    }
    SCOPED_TRACE(Round);
    ExpectRoundTrip(In);
    if (HasFailure())
      return;
  }
}

// Every length up to a few blocks, at every alignment of the first byte.
TEST(Pack, EveryLengthAndAlignmentMatchesTheReference) {
  for (const TPattern &P : Patterns) {
    const std::vector<uint8_t> Full = Make(P, 300);
    alignas(64) uint8_t Buf[300 + 64];
    for (size_t Shift = 0; Shift < 16; ++Shift) {
      std::memcpy(Buf + Shift, Full.data(), Full.size());
      for (size_t Count = 0; Count <= Full.size(); ++Count) {
        ASSERT_TRUE(SameAsReference(Buf + Shift, Count)) << P.Name << ", " << Count << " bytes at +" << Shift;
      }
    }
  }
}

// A run (or two runs with a short gap) placed at every start around block edges
// and the 127-byte literal limit, in a background without equal neighbours.
TEST(Pack, RunsAcrossBlockEdgesMatchTheReference) {
  const size_t FirstLengths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 34, 63, 64, 65, 126, 127, 128, 129};
  const size_t Gaps[] = {0, 1, 2};
  const size_t SecondLengths[] = {0, 2, 130};
  std::vector<uint8_t> In(330);
  for (size_t R1 : FirstLengths)
    for (size_t Gap : Gaps)
      for (size_t R2 : SecondLengths)
        for (size_t Start = 0; Start <= 131; ++Start) {
          for (size_t I = 0; I < In.size(); ++I)
            In[I] = uint8_t(I * 7 % 251);
          const size_t End1 = std::min(Start + R1, In.size());
          std::fill(In.begin() + Start, In.begin() + End1, 0xFE);
          const size_t Start2 = std::min(End1 + Gap, In.size());
          std::fill(In.begin() + Start2, In.begin() + std::min(Start2 + R2, In.size()), 0xFF);
          ASSERT_TRUE(SameAsReference(In.data(), In.size()))
              << "runs of " << R1 << " at " << Start << ", gap " << Gap << ", then " << R2;
        }
}

// Lengths around powers of two and far enough for the work to be split into
// parts, and equal runs placed where such parts may meet.
const size_t LongLengths[] = {4095, 4096, 4097, 8191, 8192, 8383, 8384, 12289, 20000};

TEST(Pack, LongInputsMatchTheReference) {
  for (const TPattern &P : Patterns)
    for (size_t Count : LongLengths) {
      const std::vector<uint8_t> In = Make(P, Count);
      ASSERT_TRUE(SameAsReference(In.data(), In.size())) << P.Name << ", " << Count << " bytes";
    }
}

TEST(Pack, EqualRunsAroundPartBoundariesMatchTheReference) {
  // An optional run ending two bytes before the second run makes a literal
  // start right before it, which takes the second run's first byte.
  const size_t FirstLengths[] = {0, 2, 5};
  const size_t Gaps[] = {1, 2, 3};
  const size_t SecondLengths[] = {2, 3, 4, 100, 127, 128, 129};
  const size_t Starts[] = {2046, 2047, 2048, 2049, 2050, 2100, 3839, 3840, 3841, 3842, 3843, 4094, 4095, 4096, 4097};
  std::vector<uint8_t> In(10000);
  for (size_t R1 : FirstLengths)
    for (size_t Gap : Gaps)
      for (size_t R2 : SecondLengths)
        for (size_t Start : Starts) {
          for (size_t I = 0; I < In.size(); ++I)
            In[I] = uint8_t(I * 7 % 251);
          std::fill(In.begin() + ptrdiff_t(Start - Gap - R1), In.begin() + ptrdiff_t(Start - Gap), 0xFE);
          std::fill(In.begin() + ptrdiff_t(Start), In.begin() + ptrdiff_t(Start + R2), 0xFF);
          ASSERT_TRUE(SameAsReference(In.data(), In.size()))
              << R1 << " equal, gap " << Gap << ", " << R2 << " equal at " << Start;
        }
}

#if defined(__unix__)
namespace {
// Room for Bytes followed by an inaccessible page: bytes placed to end at the
// guard fault on any read or write past them.
struct TGuarded {
  size_t Page = size_t(sysconf(_SC_PAGESIZE));
  size_t Size;
  uint8_t *Base = nullptr;
  explicit TGuarded(size_t Bytes) : Size((Bytes + Page - 1) / Page * Page + Page) {
    void *M = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (M == MAP_FAILED)
      return;
    Base = static_cast<uint8_t *>(M);
    if (mprotect(Base + Size - Page, Page, PROT_NONE) != 0) {
      munmap(Base, Size);
      Base = nullptr;
    }
  }
  ~TGuarded() {
    if (Base)
      munmap(Base, Size);
  }
  uint8_t *EndingWith(size_t Count) const { return Base + Size - Page - Count; }
};
} // namespace

TEST(Pack, NeverTouchesBytesPastTheBuffers) {
  std::vector<size_t> Lengths(301);
  for (size_t I = 0; I < Lengths.size(); ++I)
    Lengths[I] = I;
  Lengths.insert(Lengths.end(), std::begin(LongLengths), std::end(LongLengths));
  const size_t Most = 2 * LongLengths[std::size(LongLengths) - 1];
  TGuarded Src(Most), Stream(Most), Dest(Most);
  ASSERT_TRUE(Src.Base && Stream.Base && Dest.Base);
  for (const TPattern &P : Patterns) {
    const std::vector<uint8_t> Full = Make(P, Most / 2);
    for (size_t Count : Lengths) {
      SCOPED_TRACE(testing::Message() << P.Name << ", " << Count << " bytes");
      uint8_t *In = Src.EndingWith(Count);
      std::memcpy(In, Full.data(), Count);
      const std::vector<uint8_t> Ref = RefPack(Full.data(), Count);
      for (const TPacker &K : Packers) {
        SCOPED_TRACE(K.Name);
        ASSERT_EQ(K.GetPackSize(In, Count), Ref.size());
        uint8_t *S = Stream.EndingWith(Ref.size());
        ASSERT_EQ(K.PackData(In, Count, S), Ref.size());
        ASSERT_TRUE(std::equal(Ref.begin(), Ref.end(), S));
        uint8_t *Out = Dest.EndingWith(Count);
        ASSERT_EQ(K.UnpackData(Out, S, Ref.size()), int64_t(Count));
        ASSERT_TRUE(std::equal(Full.begin(), Full.begin() + ptrdiff_t(Count), Out));
      }
    }
  }
}
#endif

TEST(Unpack, DamagedStreamsAreRefused) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Stream;
    size_t DestSize;
  };
  const std::vector<uint8_t> Long = Repeat(40, 7);
  std::vector<uint8_t> LongLiteralPastLength = Bytes({20, 0, 0, 0, 40});
  LongLiteralPastLength.insert(LongLiteralPastLength.end(), Long.begin(), Long.end());
  LongLiteralPastLength.push_back(0);
  std::vector<uint8_t> LongLiteralPastStream = Bytes({40, 0, 0, 0, 40});
  LongLiteralPastStream.insert(LongLiteralPastStream.end(), Long.begin(), Long.end() - 1);
  // Long streams, so that damage lies past the first few hundred bytes.
  const std::vector<uint8_t> Good = Pack(Make(Patterns[4], 1000));
  auto WithLength = [&](uint32_t Length) {
    std::vector<uint8_t> S = Good;
    for (int I = 0; I < 4; ++I)
      S[size_t(I)] = uint8_t(Length >> (8 * I));
    return S;
  };
  const TCase Cases[] = {
      {"long, length one short", WithLength(999), 999},
      {"long, length one more", WithLength(1001), 1001},
      {"long, no end byte", std::vector<uint8_t>(Good.begin(), Good.end() - 1), 1000},
      {"long, cut short", std::vector<uint8_t>(Good.begin(), Good.begin() + ptrdiff_t(Good.size() / 2)), 1000},
      {"shorter than a stream", Bytes({1, 0, 0, 0}), 1},
      {"no end byte", Bytes({2, 0, 0, 0, 0x82, 9}), 2},
      {"repeat past the length", Bytes({2, 0, 0, 0, 0x83, 9, 0}), 2},
      {"literal past the length", Bytes({1, 0, 0, 0, 2, 9, 9, 0}), 1},
      {"literal past the stream", Bytes({3, 0, 0, 0, 3, 9, 9}), 3},
      {"repeat value missing", Bytes({3, 0, 0, 0, 0x83}), 3},
      {"fewer bytes than the length", Bytes({5, 0, 0, 0, 0x82, 9, 0}), 5},
      {"long repeat past the length", Bytes({20, 0, 0, 0, 0x82, 1, 0xA0, 9, 0}), 20},
      {"long literal past the length", LongLiteralPastLength, 20},
      {"long literal past the stream", LongLiteralPastStream, 40},
  };
  for (const TPacker &K : Packers)
    for (const TCase &C : Cases) {
      SCOPED_TRACE(testing::Message() << K.Name << ", " << C.Name);
      // Guard bytes after the destination must stay untouched.
      std::vector<uint8_t> Dest(C.DestSize + 160, 0xEE);
      EXPECT_EQ(K.UnpackData(Dest.data(), C.Stream.data(), C.Stream.size()), -1);
      for (size_t I = C.DestSize; I < Dest.size(); ++I)
        ASSERT_EQ(Dest[I], 0xEE) << "byte " << I;
    }
}

TEST(Unpack, ZeroRepeatSkipsItsValueByte) {
  const auto S = Bytes({2, 0, 0, 0, 0x80, 5, 0x82, 7, 0});
  for (const TPacker &K : Packers) {
    std::vector<uint8_t> Dest(2);
    EXPECT_EQ(K.UnpackData(Dest.data(), S.data(), S.size()), 2) << K.Name;
    EXPECT_EQ(Dest, Bytes({7, 7})) << K.Name;
  }
}

TEST(Unpack, MaxUnpackSizeBoundsTheClaim) {
  EXPECT_EQ(MaxUnpackSize(4), 0u);
  EXPECT_EQ(MaxUnpackSize(5), 0u);
  EXPECT_EQ(MaxUnpackSize(7), 127u);
  const std::vector<uint8_t> In = Repeat(1000, 3);
  const auto S = Pack(In);
  EXPECT_GE(MaxUnpackSize(S.size()), In.size());
}
