// The timeline's core: the peak cache of a voice, the time scale and where a
// row may be moved.
#include "core/speech/uPeaks.h"
#include "core/speech/uTimeScale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// --- peaks ---------------------------------------------------------------------

std::vector<uint8_t> RandomSamples(size_t N, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::vector<uint8_t> V(N);
  for (uint8_t &B : V)
    B = uint8_t(96 + Gen() % 64); // a quiet voice around the middle
  return V;
}

// Extremes of 8-bit samples [First, Last) as full-scale values.
TPeak Brute8(const std::vector<uint8_t> &S, int64_t First, int64_t Last) {
  TPeak P;
  for (int64_t I = std::max<int64_t>(First, 0); I < std::min<int64_t>(Last, int64_t(S.size())); ++I) {
    const int V = (int(S[size_t(I)]) - 128) * 256;
    P.Min = int16_t(std::min<int>(P.Min, V));
    P.Max = int16_t(std::max<int>(P.Max, V));
  }
  return P;
}

TEST(Peaks, EveryLevelHoldsTheExtremesOfItsBlocks) {
  // 11025 Hz: 11 samples a ms; a length that leaves a partial block at every level.
  const std::vector<uint8_t> S = RandomSamples(50000, 7);
  TDataBlock Voice;
  FillBlock(Voice, MakeWav8(11025, S));
  const TPeaks Peaks(Voice);
  EXPECT_EQ(Peaks.SampleCount(), 50000);
  EXPECT_EQ(Peaks.TotalMs(), 50000 / 11);
  std::mt19937 Gen(3);
  for (int Level = 0; Level < int(TPeaks::BlockSizes.size()); ++Level) {
    const int64_t B = TPeaks::BlockSizes[size_t(Level)];
    for (int K = 0; K < 200; ++K) {
      const int64_t First = Gen() % 50000, Last = First + 1 + Gen() % 9000;
      // The blocks overlapping the range, cut at the end of the voice.
      const TPeak Want = Brute8(S, First / B * B, (Last + B - 1) / B * B);
      const TPeak Got = Peaks.Range(Level, First, Last);
      ASSERT_EQ(Got.Min, Want.Min) << "level " << Level << " " << First << ".." << Last;
      ASSERT_EQ(Got.Max, Want.Max) << "level " << Level << " " << First << ".." << Last;
    }
  }
  // The very first and very last samples count.
  EXPECT_EQ(Peaks.Range(0, 0, 1).Max, (int(S[0]) - 128) * 256);
  EXPECT_EQ(Peaks.Range(3, 49999, 50000).Min, Brute8(S, 49152, 50000).Min);
  EXPECT_TRUE(Peaks.Range(0, 50000, 50010).IsEmpty());
  EXPECT_TRUE(Peaks.Range(2, 10, 10).IsEmpty());
}

TEST(Peaks, ColumnsUseTheLevelOfTheirWidthAndCoverTheVoiceOnce) {
  EXPECT_EQ(TPeaks::LevelFor(0.25), 0);
  EXPECT_EQ(TPeaks::LevelFor(31.9), 0);
  EXPECT_EQ(TPeaks::LevelFor(32), 1);
  EXPECT_EQ(TPeaks::LevelFor(511), 1);
  EXPECT_EQ(TPeaks::LevelFor(512), 2);
  EXPECT_EQ(TPeaks::LevelFor(8192), 3);
  EXPECT_EQ(TPeaks::LevelFor(1e9), 3);

  std::vector<uint8_t> S(22050, 128);
  S[1000] = 255; // one loud sample, and one low one
  S[15000] = 0;
  TDataBlock Voice;
  FillBlock(Voice, MakeWav8(22050, S));
  const TPeaks Peaks(Voice);
  // Sample exact: 100 columns of 10 samples from sample 950.
  std::vector<TPeak> C(100);
  Peaks.Columns(950, 10, 100, C.data());
  for (int I = 0; I < 100; ++I)
    EXPECT_EQ(C[size_t(I)].Max, I == 5 ? 127 * 256 : 0) << I;
  // The whole voice in 10 columns: each extreme in its own column.
  Peaks.Columns(0, 2205, 10, C.data());
  for (int I = 0; I < 10; ++I) {
    EXPECT_EQ(C[size_t(I)].Max, I == 0 ? 127 * 256 : 0) << I;
    EXPECT_EQ(C[size_t(I)].Min, I == 6 ? -128 * 256 : 0) << I;
  }
  // Columns narrower than a sample share it; past the end they are empty.
  Peaks.Columns(999.5, 0.25, 8, C.data());
  EXPECT_EQ(C[0].Max, 0);
  EXPECT_EQ(C[2].Max, 127 * 256);
  EXPECT_EQ(C[5].Max, 127 * 256);
  EXPECT_EQ(C[6].Max, 0);
  Peaks.Columns(22040, 5, 4, C.data());
  EXPECT_FALSE(C[1].IsEmpty());
  EXPECT_TRUE(C[2].IsEmpty());
}

TEST(Peaks, SixteenBitVoicesAndVoicesWithoutSamples) {
  TWavFixture F;
  F.Bits = 16;
  F.Rate = 8000;
  F.Samples = Le16({0, 32767, -32768, 5, -5, 100});
  TDataBlock Voice;
  FillBlock(Voice, MakeWav(F));
  const TPeaks Peaks(Voice);
  EXPECT_EQ(Peaks.SampleCount(), 6);
  EXPECT_EQ(Peaks.Range(0, 1, 3).Max, 32767);
  EXPECT_EQ(Peaks.Range(0, 1, 3).Min, -32768);
  EXPECT_EQ(Peaks.Range(1, 3, 4).Min, -32768); // the one block holds them all
  EXPECT_EQ(Peaks.Range(0, 3, 6).Max, 100);

  // Block align 4 (16-bit stereo): the length is known, no trace is drawn.
  TWavFixture Stereo;
  Stereo.Bits = 16;
  Stereo.Channels = 2;
  Stereo.Rate = 8000;
  Stereo.Samples.assign(8000 * 4, 0x11);
  FillBlock(Voice, MakeWav(Stereo));
  const TPeaks Wide(Voice);
  EXPECT_EQ(Wide.TotalMs(), 1000);
  EXPECT_EQ(Wide.SampleCount(), 0);
  EXPECT_TRUE(Wide.Range(0, 0, 10).IsEmpty());

  const TPeaks None{TDataBlock()};
  EXPECT_EQ(None.TotalMs(), 0);
  EXPECT_FALSE(None.Metrics().HasWave);
}

// --- the time scale ------------------------------------------------------------

TEST(TimeScale, MapsBothWaysAndZoomsAroundAnAnchor) {
  TTimeScale S;
  S.Left = 60;
  S.Width = 500;
  S.MsPerPixel = 4;
  S.FirstMs = 1000;
  EXPECT_DOUBLE_EQ(S.XOf(1000), 60);
  EXPECT_DOUBLE_EQ(S.XOf(1400), 160);
  EXPECT_DOUBLE_EQ(S.MsAt(160), 1400);
  EXPECT_EQ(S.PixelOf(1403.9), 160);
  EXPECT_EQ(S.PixelOf(999), 59);
  EXPECT_DOUBLE_EQ(S.EndMs(), 3000);

  // Zooming in keeps the time under the anchor.
  S.ZoomTo(2, 160, 10000);
  EXPECT_DOUBLE_EQ(S.MsPerPixel, 2);
  EXPECT_DOUBLE_EQ(S.MsAt(160), 1400);
  // Never finer than 8 pixels a ms, never coarser than the whole extent.
  S.ZoomTo(0.001, 160, 10000);
  EXPECT_DOUBLE_EQ(S.MsPerPixel, TTimeScale::MinMsPerPixel);
  EXPECT_NEAR(S.MsAt(160), 1400, 1e-9);
  S.ZoomTo(1000, 160, 10000);
  EXPECT_DOUBLE_EQ(S.MsPerPixel, 20);
  EXPECT_DOUBLE_EQ(S.FirstMs, 0); // the whole extent: no room to scroll
  // A voice shorter than the finest zoom fills less than the width.
  EXPECT_DOUBLE_EQ(S.FitMsPerPixel(10), TTimeScale::MinMsPerPixel);
}

TEST(TimeScale, ScrollStaysWithinTheExtentAndBringsTimesIntoView) {
  TTimeScale S;
  S.Width = 100;
  S.MsPerPixel = 10; // 1000 ms in view
  S.FirstMs = 4500;
  S.ClampScroll(5000);
  EXPECT_DOUBLE_EQ(S.FirstMs, 4000);
  S.FirstMs = -20;
  S.ClampScroll(5000);
  EXPECT_DOUBLE_EQ(S.FirstMs, 0);

  S.KeepInView(500, 10, 5000); // already inside
  EXPECT_DOUBLE_EQ(S.FirstMs, 0);
  S.KeepInView(2000, 10, 5000); // right of the view: it comes in 10 pixels from the edge
  EXPECT_DOUBLE_EQ(S.FirstMs, 1100);
  S.KeepInView(1000, 10, 5000); // left of it
  EXPECT_DOUBLE_EQ(S.FirstMs, 900);
}

// --- rows ---------------------------------------------------------------------

std::vector<TAniFrame> Rows(std::initializer_list<int> Times) {
  std::vector<TAniFrame> R;
  for (int T : Times)
    R.push_back({uint16_t(T), {1, 0, 0, 0}});
  return R;
}

TEST(RowTimes, SpansAndTheRowAtATime) {
  const std::vector<TAniFrame> R = Rows({100, 300, 600});
  EXPECT_EQ(RowEndMs(R.data(), 3, 0, 900), 300);
  EXPECT_EQ(RowEndMs(R.data(), 3, 2, 900), 900);
  EXPECT_EQ(RowEndMs(R.data(), 3, 2, 500), 600); // a last row past the voice ends where it starts
  EXPECT_EQ(RowAtMs(R.data(), 3, 99, 900), -1);
  EXPECT_EQ(RowAtMs(R.data(), 3, 100, 900), 0);
  EXPECT_EQ(RowAtMs(R.data(), 3, 299, 900), 0);
  EXPECT_EQ(RowAtMs(R.data(), 3, 300, 900), 1);
  EXPECT_EQ(RowAtMs(R.data(), 3, 900, 900), 2); // the end of the voice is still the last row's
  EXPECT_EQ(RowAtMs(R.data(), 3, 901, 900), -1);
  EXPECT_EQ(InsertIndexAt(R.data(), 3, 50), 0);
  EXPECT_EQ(InsertIndexAt(R.data(), 3, 300), 2);
  EXPECT_EQ(InsertIndexAt(R.data(), 3, 700), 3);
  // Rows out of order: the later of two overlapping spans.
  const std::vector<TAniFrame> Mixed = Rows({0, 400, 200, 600});
  EXPECT_EQ(RowAtMs(Mixed.data(), 4, 300, 800), 2);
  EXPECT_EQ(RowAtMs(Mixed.data(), 4, 100, 800), 0);
  EXPECT_EQ(RowAtMs(Mixed.data(), 4, 500, 800), 2); // row 1's span 400..200 is empty
}

TEST(RowTimes, SnapAndLimits) {
  struct TCase {
    const char *What;
    std::vector<TAniFrame> Rows;
    int Row;
    double Wanted;
    int Total;
    int Want;
  };
  const TCase Cases[] = {
      {"snaps to the nearest 20", Rows({0, 200, 600}), 1, 329.9, 1000, 320},
      {"a half rounds up", Rows({0, 200, 600}), 1, 330, 1000, 340},
      {"stops 20 after the row before", Rows({0, 200, 600}), 1, -50, 1000, 20},
      {"stops 20 before the row after", Rows({0, 200, 600}), 1, 999, 1000, 580},
      {"the first row goes down to 0", Rows({100, 200}), 0, -300, 1000, 0},
      {"the last row stops at the end of the voice", Rows({0, 200}), 1, 5000, 990, 980},
      {"a row past the voice comes back into it", Rows({920}), 0, 930, 900, 900},
      {"an off-grid neighbour: the next step after", Rows({0, 105, 600}), 2, 110, 1000, 140},
      {"an off-grid neighbour: the step before", Rows({0, 310, 335}), 1, 400, 1000, 300},
      {"no room between the neighbours: it stays", Rows({0, 10, 30}), 1, 200, 1000, 10},
      {"without a voice nothing past 0", Rows({0, 40}), 1, 20, 0, 40},
      {"never past what 16 bits hold", Rows({0, 65000}), 1, 70000, 100000, 65520},
  };
  for (const TCase &C : Cases)
    EXPECT_EQ(LimitRowTime(C.Rows.data(), int(C.Rows.size()), C.Row, C.Wanted, C.Total), C.Want) << C.What;
  EXPECT_EQ(SnapRowTime(9.99), 0);
  EXPECT_EQ(SnapRowTime(10), 20);
  EXPECT_EQ(SnapRowTime(-15), 0);
}

} // namespace
