#pragma once
// Mouth movements suggested from a voice, for Japanese: silence against voice
// from the loudness, and for voice the vowel (あいうえお) from the first two
// formants. No words are recognised.
//
// Times are real milliseconds of the voice (sample index x 1000 / rate), the
// way the playback timer counts them, on a grid of 20 ms.
#include "core/model/uDocument.h"

#include <QString>

#include <cstdint>
#include <vector>

enum class TMouth : uint8_t { Closed, A, I, U, E, O };
constexpr int MouthCount = 6;
constexpr int MouthStepMs = 20;
constexpr int MouthMaxRowsDefault = AniListMax;

// "closed", "a", "i", "u", "e", "o".
const char *MouthName(TMouth Mouth);
// False for any other name.
bool MouthFromName(const QString &Name, TMouth &Mouth);

struct TMouthSegment {
  int32_t StartMs = 0; // multiples of MouthStepMs
  int32_t EndMs = 0;
  TMouth Mouth = TMouth::Closed;
  bool operator==(const TMouthSegment &) const = default;
};

struct TMouthSuggestion {
  int32_t LengthMs = 0; // the voice's length, rounded up to a whole ms
  // From 0 to LengthMs rounded up to the grid, without gaps; neighbours differ.
  std::vector<TMouthSegment> Segments;
};

// A voice's samples in [-1, 1] at its own rate.
struct TVoicePcm {
  uint32_t Rate = 0;
  std::vector<float> Samples;
};

// The samples of a voice block in the canonical layout, 8-bit or 16-bit mono.
// False for an empty block, a rate of 0 or another layout.
bool ReadVoicePcm(const TDataBlock &Voice, TVoicePcm &Pcm);

// MaxRows >= 1: the shortest segments merge into a neighbour until at most
// that many are left.
TMouthSuggestion SuggestMouth(const TVoicePcm &Pcm, int MaxRows = MouthMaxRowsDefault);

// The frame each state shows on one part.
struct TMouthMapping {
  int Part = 0; // 0..3 = A..D
  int8_t Frame[MouthCount] = {};
};

// The largest row time that can be stored on the grid.
constexpr int32_t MouthMaxRowTime = 65535 / MouthStepMs * MouthStepMs;

// Replaces the speech's rows by one row per segment, at its start: the part
// shows the segment's frame, every other part the frame the old rows showed
// at that time (the last old row at or before it), or 0. A single row then
// follows the import's first-row rule. Segments must fit AniListMax rows and
// start at or before MouthMaxRowTime.
void MakeMouthRows(TSpeechData &Speech, const std::vector<TMouthSegment> &Segments, const TMouthMapping &Mapping,
                   int32_t WaveTotalTime);
