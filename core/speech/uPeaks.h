#pragma once
// A voice's samples summarised for drawing at any zoom: the samples
// themselves as 16-bit values, and the smallest and largest sample of every
// block of 16, 256 and 4096. Built once per voice; a drawing reads the level
// nearest its zoom, so its cost follows the pixels drawn, not the voice length.
#include "core/speech/uWave.h"

#include <array>
#include <cstdint>
#include <vector>

// Extremes of a run of samples, full scale -32768 .. 32767 (8-bit samples are
// moved to the top byte). Min > Max for a run without samples.
struct TPeak {
  int16_t Min = INT16_MAX;
  int16_t Max = INT16_MIN;
  bool IsEmpty() const { return Min > Max; }
  void Add(const TPeak &Other) {
    Min = std::min(Min, Other.Min);
    Max = std::max(Max, Other.Max);
  }
};

class TPeaks {
public:
  // Block sizes of the levels; level 0 is the samples.
  static constexpr std::array<int, 4> BlockSizes = {1, 16, 256, 4096};

  TPeaks() = default;
  // Reads the voice as the waveform does: block align 1 = unsigned 8-bit
  // samples, 2 = signed 16-bit; any other voice has its length but no samples.
  explicit TPeaks(const TDataBlock &Voice);

  const TWaveMetrics &Metrics() const { return FMetrics; }
  // The voice length in ms as the editor counts it (SamplesPerMs samples a ms).
  int TotalMs() const { return FMetrics.TotalTime; }
  int64_t SampleCount() const { return int64_t(FSamples.size()); }

  // The level whose blocks suit columns of SamplesPerColumn samples: the
  // coarsest one with at least two blocks a column.
  static int LevelFor(double SamplesPerColumn);

  // Extremes of the blocks of Level that overlap samples [First, Last); level
  // 0 gives exactly those samples. Empty outside the voice.
  TPeak Range(int Level, int64_t First, int64_t Last) const;

  // Count columns, column i covering samples from First + i * PerColumn up to
  // the next column's start (at least one sample), from the level LevelFor
  // gives. Columns past the end of the voice are empty.
  void Columns(double First, double PerColumn, int Count, TPeak *Out) const;

  size_t MemoryBytes() const;

private:
  TWaveMetrics FMetrics;
  std::vector<int16_t> FSamples;
  std::vector<TPeak> FLevels[BlockSizes.size() - 1];
};
