#include "model/uPack.h"
#include "support/PackReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t> &In) {
  std::vector<uint8_t> Out(GetPackSize(In.data(), In.size()));
  EXPECT_EQ(PackData(In.data(), In.size(), Out.data()), Out.size());
  return Out;
}

std::vector<uint8_t> Repeat(int Count, uint8_t Value) { return std::vector<uint8_t>(size_t(Count), Value); }

void ExpectRoundTrip(const std::vector<uint8_t> &In) {
  const std::vector<uint8_t> Stream = Pack(In);
  ASSERT_EQ(GetUnpackSize(Stream.data()), In.size());
  std::vector<uint8_t> Back(In.size());
  EXPECT_EQ(UnpackData(Back.data(), Stream.data(), Stream.size()), int64_t(In.size()));
  EXPECT_EQ(Back, In);
  std::vector<uint8_t> Ref(RefGetPackSize(In.data(), In.size()));
  EXPECT_EQ(RefPackData(In.data(), In.size(), Ref.data()), Ref.size());
  EXPECT_EQ(Stream, Ref);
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

TEST(Unpack, DamagedStreamsAreRefused) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Stream;
    size_t DestSize;
  };
  const TCase Cases[] = {
      {"shorter than a stream", Bytes({1, 0, 0, 0}), 1},
      {"no end byte", Bytes({2, 0, 0, 0, 0x82, 9}), 2},
      {"repeat past the length", Bytes({2, 0, 0, 0, 0x83, 9, 0}), 2},
      {"literal past the length", Bytes({1, 0, 0, 0, 2, 9, 9, 0}), 1},
      {"literal past the stream", Bytes({3, 0, 0, 0, 3, 9, 9}), 3},
      {"repeat value missing", Bytes({3, 0, 0, 0, 0x83}), 3},
      {"fewer bytes than the length", Bytes({5, 0, 0, 0, 0x82, 9, 0}), 5},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Guard bytes after the destination must stay untouched.
    std::vector<uint8_t> Dest(C.DestSize + 16, 0xEE);
    EXPECT_EQ(UnpackData(Dest.data(), C.Stream.data(), C.Stream.size()), -1);
    for (size_t I = C.DestSize; I < Dest.size(); ++I)
      EXPECT_EQ(Dest[I], 0xEE);
  }
}

TEST(Unpack, ZeroRepeatSkipsItsValueByte) {
  const auto S = Bytes({2, 0, 0, 0, 0x80, 5, 0x82, 7, 0});
  std::vector<uint8_t> Dest(2);
  EXPECT_EQ(UnpackData(Dest.data(), S.data(), S.size()), 2);
  EXPECT_EQ(Dest, Bytes({7, 7}));
}

TEST(Unpack, MaxUnpackSizeBoundsTheClaim) {
  EXPECT_EQ(MaxUnpackSize(4), 0u);
  EXPECT_EQ(MaxUnpackSize(5), 0u);
  EXPECT_EQ(MaxUnpackSize(7), 127u);
  const std::vector<uint8_t> In = Repeat(1000, 3);
  const auto S = Pack(In);
  EXPECT_GE(MaxUnpackSize(S.size()), In.size());
}
