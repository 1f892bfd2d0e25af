#pragma once
// Voices: reading WAV files into blocks, turning them into the 8-bit mono PCM
// the game plays, the import rules of the editor, and the waveform maths.
//
// A voice block is a whole RIFF WAVE image in the canonical layout:
//   0 "RIFF", 4 RIFF size, 8 "WAVE", 12 "fmt ", 16 fmt size (16),
//   20 format tag, 22 channels, 24 sample rate, 28 average bytes/s,
//   32 block align, 34 bits per sample, 36 "data", 40 data size, 44 samples.
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int WaveHeaderSize = 44;
// The three "yeah" voices, which must share one sample rate.
constexpr int YeahSpeech = 6;
constexpr int YeahPlayerWave = 0;

// Writes the canonical 44-byte PCM header at H.
void PutWaveHeader(uint8_t *H, uint16_t Channels, uint32_t Rate, uint32_t AvgBytes, uint16_t BlockAlign,
                   uint16_t Bits, uint32_t DataSize);

// Reads the whole file into Block (its old contents freed). An open or read
// failure raises ENcError and leaves Block as it was.
void LoadWaveFile(TDataBlock &Block, const QString &FileName);

// The 32-bit value at offset 24; 0 for an empty block (or one too short to hold it).
uint32_t GetWaveRate(const TDataBlock &Block);

// Checks a freshly read file and converts it in place to canonical 8-bit mono.
// True = abandon the import: a message has been shown (none when memory ran
// out), and the block's contents are unspecified (the caller empties it).
bool NormalizeWave(TDataBlock &Block, TMessenger &Msg);

// --- Import rules ------------------------------------------------------------

// The rate a new voice must have: the first non-zero rate among the other
// "yeah" voices, or 0 when there is no check.
uint32_t EnemyWaveReferenceRate(const TDocument &Doc, int Enemy, int Speech);
uint32_t PlayerWaveReferenceRate(const TDocument &Doc, int Index);
QString WaveRateMessage(uint32_t ReferenceRate);

// After a voice went into a speech: a speech without rows gets one, and a
// single row's time becomes the voice length rounded up to 20 ms (capped to
// the largest multiple of 20 a row time can hold).
void ApplyFirstRowRule(TSpeechData &Speech, int32_t WaveTotalTime);

// Load, rate check, normalize, move into the document (and, for a speech, the
// first-row rule). True when the voice was installed; false after a message,
// with the document unchanged. I/O errors raise ENcError, document unchanged.
bool ImportEnemyWave(TDocument &Doc, int Enemy, int Speech, const QString &FileName,
                     TMessenger &Msg);
bool ImportPlayerWave(TDocument &Doc, int Index, const QString &FileName, TMessenger &Msg);
// The same reading and checks, leaving the document alone: the voice goes to
// New, for an editor that installs it as one undoable step.
bool ReadEnemyWave(const TDocument &Doc, int Enemy, int Speech, const QString &FileName, TMessenger &Msg,
                   TDataBlock &New);
bool ReadPlayerWave(const TDocument &Doc, int Index, const QString &FileName, TMessenger &Msg, TDataBlock &New);

// --- Waveform ----------------------------------------------------------------

// One waveform column covers SamplesPerMs samples; the column count is the
// voice length in ms as the editor counts it. Rates under 1000 Hz count as one
// sample per column, so every voice has a width. A block too short for the
// header, or block align 0, has no frames; a data size past the end of the
// block is cut to the bytes present.
struct TWaveMetrics {
  bool HasWave = false;     // false for an empty block (shown as "NoWave")
  int32_t SamplesPerMs = 1; // >= 1
  int32_t Frames = 0;       // data size div block align
  int32_t TotalTime = 0;    // Frames div SamplesPerMs; the bitmap width
  int BlockAlign = 0;       // 1 = 8-bit samples, 2 = 16-bit, others draw no trace
};
TWaveMetrics GetWaveMetrics(const TDataBlock &Voice);
int32_t GetSamplesPerMs(const TDataBlock &Voice);
int32_t GetWaveTotalTime(const TDataBlock &Voice);

constexpr int WaveImageHeight = 100;

// The line primitive of the waveform. With n = max(|dx|, |dy|) it sets the n
// pixels i = 0 .. n-1 of the line, stepping one pixel along the longer axis
// each time and placing the other coordinate at the exact line's value at that
// step rounded to the nearest pixel, halves rounded toward the end point. The
// start point is always set (unless the line has length 0); the end point never
// is. Pixels outside the image are skipped.
void DrawWaveLine(QImage &Image, int X0, int Y0, int X1, int Y1, QRgb Color);

// The pixels of a voice's waveform, computed once in one pass over the samples.
// The whole bitmap is drawn by: pen at (0, 50); per column of SamplesPerMs
// samples a line from the pen to the column's first sample, then to its
// largest y, then to its smallest y (all with DrawWaveLine), the pen then
// moving to its last sample. Within one column those strokes and the joins to
// the neighbouring columns always form a single vertical run of pixels, so a
// column is stored as that run: 2 bytes per column.
class TWaveColumns {
public:
  TWaveColumns() = default;
  explicit TWaveColumns(const TDataBlock &Voice);

  const TWaveMetrics &Metrics() const { return FMetrics; }
  int Width() const { return FMetrics.TotalTime; }

  // Black pixel rows Top..Bottom of column X; Top > Bottom when it is white.
  int Top(int X) const { return FRuns[2 * size_t(X)]; }
  int Bottom(int X) const { return FRuns[2 * size_t(X) + 1]; }

  // Columns First .. First+Count-1 (clipped to the bitmap) as a white image
  // WaveImageHeight pixels high and Count pixels wide.
  QImage Paint(int First, int Count) const;

  size_t MemoryBytes() const { return FRuns.capacity(); }

private:
  TWaveMetrics FMetrics;
  std::vector<uint8_t> FRuns;
};

// Exposed for tests and benchmarks: the conversions on raw sample bytes, in
// place from the front. Count is the number of output bytes.
void Convert16To8(uint8_t *Samples, size_t Count);
void MixStereo8(uint8_t *Samples, size_t Count);
void Convert16StereoTo8Mono(uint8_t *Samples, size_t Count);
