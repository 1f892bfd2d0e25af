#include "core/speech/uPeaks.h"

#include "core/model/uEndian.h"

#include <algorithm>
#include <cmath>

namespace {

// The blocks of one level from the level below, Factor of its entries each.
std::vector<TPeak> Summarise(const std::vector<TPeak> &Below, size_t Factor) {
  std::vector<TPeak> Out((Below.size() + Factor - 1) / Factor);
  for (size_t B = 0; B < Out.size(); ++B) {
    const size_t End = std::min(Below.size(), (B + 1) * Factor);
    TPeak P;
    for (size_t I = B * Factor; I < End; ++I)
      P.Add(Below[I]);
    Out[B] = P;
  }
  return Out;
}

} // namespace

TPeaks::TPeaks(const TDataBlock &Voice) : FMetrics(GetWaveMetrics(Voice)) {
  const int Align = FMetrics.BlockAlign;
  if (FMetrics.Frames <= 0 || (Align != 1 && Align != 2))
    return;
  const uint8_t *Data = Voice.Data + WaveHeaderSize;
  const size_t N = size_t(FMetrics.Frames);
  FSamples.resize(N);
  if (Align == 1)
    for (size_t I = 0; I < N; ++I)
      FSamples[I] = int16_t((int(Data[I]) - 128) * 256);
  else
    for (size_t I = 0; I < N; ++I)
      FSamples[I] = int16_t(GetU16(Data + 2 * I));

  // Level 1 straight from the samples; the rest each from the one below.
  const size_t B1 = size_t(BlockSizes[1]);
  std::vector<TPeak> &L1 = FLevels[0];
  L1.resize((N + B1 - 1) / B1);
  for (size_t B = 0; B < L1.size(); ++B) {
    const size_t End = std::min(N, (B + 1) * B1);
    int16_t Lo = FSamples[B * B1], Hi = Lo;
    for (size_t I = B * B1 + 1; I < End; ++I) {
      Lo = std::min(Lo, FSamples[I]);
      Hi = std::max(Hi, FSamples[I]);
    }
    L1[B] = {Lo, Hi};
  }
  for (size_t L = 2; L < BlockSizes.size(); ++L)
    FLevels[L - 1] = Summarise(FLevels[L - 2], size_t(BlockSizes[L] / BlockSizes[L - 1]));
}

int TPeaks::LevelFor(double SamplesPerColumn) {
  for (int L = int(BlockSizes.size()) - 1; L > 0; --L)
    if (2.0 * BlockSizes[L] <= SamplesPerColumn)
      return L;
  return 0;
}

TPeak TPeaks::Range(int Level, int64_t First, int64_t Last) const {
  TPeak P;
  First = std::max<int64_t>(First, 0);
  Last = std::min<int64_t>(Last, SampleCount());
  if (First >= Last)
    return P;
  if (Level <= 0) {
    for (int64_t I = First; I < Last; ++I) {
      P.Min = std::min(P.Min, FSamples[size_t(I)]);
      P.Max = std::max(P.Max, FSamples[size_t(I)]);
    }
    return P;
  }
  const int64_t B = BlockSizes[size_t(Level)];
  const std::vector<TPeak> &Blocks = FLevels[Level - 1];
  for (int64_t K = First / B, End = (Last - 1) / B; K <= End; ++K)
    P.Add(Blocks[size_t(K)]);
  return P;
}

void TPeaks::Columns(double First, double PerColumn, int Count, TPeak *Out) const {
  const int Level = LevelFor(PerColumn);
  // Zoomed in past a sample a column, neighbouring columns share a sample.
  int64_t Start = int64_t(std::floor(First));
  for (int I = 0; I < Count; ++I) {
    const int64_t Next = int64_t(std::floor(First + (I + 1) * PerColumn));
    Out[I] = Range(Level, Start, std::max(Start + 1, Next));
    Start = Next;
  }
}

size_t TPeaks::MemoryBytes() const {
  size_t Bytes = FSamples.capacity() * sizeof(int16_t);
  for (const std::vector<TPeak> &L : FLevels)
    Bytes += L.capacity() * sizeof(TPeak);
  return Bytes;
}
