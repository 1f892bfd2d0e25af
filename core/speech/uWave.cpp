#include "core/speech/uWave.h"

#include "core/model/uEndian.h"
#include "core/model/NcError.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The program's texts for this file.
const char16_t *const MsgTooManyChannels = u"２チャンネルを越えるデータは読み込めません。";
const char16_t *const MsgRateHead = u"他の「イエ～イ」と同じ ";
const char16_t *const MsgRateTail = u"kHzのサンプリングレートではありませんので読み込めません。";
const char16_t *const MsgNotWave = u"WAVEファイルではないので読み込めません。";
const char16_t *const MsgTooShort = u"ファイルが短すぎるので読み込めません。";
const char16_t *const MsgNoFmt = u"fmtチャンクがないので読み込めません。";
const char16_t *const MsgBadFmt = u"fmtチャンクが短すぎるので読み込めません。";
const char16_t *const MsgNoData = u"dataチャンクがないので読み込めません。";
const char16_t *const MsgDataTooLong = u"データサイズがファイルの大きさを越えているので読み込めません。";
const char16_t *const MsgNotPcm = u"PCM以外の形式のデータは読み込めません。";
const char16_t *const MsgBadWidth = u"８ビットと１６ビット以外のデータは読み込めません。";
const char16_t *const MsgNoChannel = u"チャンネル数が０のデータは読み込めません。";
const char16_t *const MsgBadAlign = u"ブロックサイズが正しくないので読み込めません。";

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM as stored in the file.
constexpr uint8_t SubformatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsTag(const uint8_t *P, const char *Tag) { return std::memcmp(P, Tag, 4) == 0; }

void Say(TMessenger &Msg, const char16_t *Text) {
  Msg.Show(TMsgKind::Plain, QString::fromUtf16(Text), TMsgButtons::Ok);
}

// Where the fmt and data chunks of a file are, and what the fmt chunk says.
struct TWaveLayout {
  uint64_t FmtAt = 0; // chunk headers
  uint32_t FmtSize = 0;
  uint64_t DataAt = 0;
  uint32_t DataSize = 0;
  uint16_t Format = 0;
  uint16_t Channels = 0;
  uint32_t Rate = 0;
  uint32_t AvgBytes = 0;
  uint16_t BlockAlign = 0;
  uint16_t Bits = 0;
  bool PcmSubformat = false;
};

// Walks the chunk list (not trusting the RIFF size, which tools often leave
// wrong) and returns the message that refuses the file, or null.
const char16_t *ReadLayout(const TDataBlock &Block, TWaveLayout &L) {
  const uint8_t *D = Block.Data;
  const uint64_t Size = uint64_t(std::max<int32_t>(Block.Size, 0));
  if (Size < 12)
    return MsgTooShort;
  if (!IsTag(D, "RIFF") || !IsTag(D + 8, "WAVE"))
    return MsgNotWave;
  bool HaveFmt = false, HaveData = false;
  uint64_t Pos = 12;
  while (Pos + 8 <= Size && !(HaveFmt && HaveData)) {
    const uint32_t ChunkSize = GetU32(D + Pos + 4);
    const uint64_t Body = Pos + 8;
    const bool Fits = Body + ChunkSize <= Size;
    if (IsTag(D + Pos, "data") && !HaveData) {
      if (!Fits)
        return MsgDataTooLong;
      HaveData = true;
      L.DataAt = Pos;
      L.DataSize = ChunkSize;
    } else if (!Fits) {
      return MsgTooShort;
    } else if (IsTag(D + Pos, "fmt ") && !HaveFmt) {
      if (ChunkSize < 16)
        return MsgBadFmt;
      HaveFmt = true;
      L.FmtAt = Pos;
      L.FmtSize = ChunkSize;
      const uint8_t *F = D + Body;
      L.Format = GetU16(F);
      L.Channels = GetU16(F + 2);
      L.Rate = GetU32(F + 4);
      L.AvgBytes = GetU32(F + 8);
      L.BlockAlign = GetU16(F + 12);
      L.Bits = GetU16(F + 14);
      L.PcmSubformat = ChunkSize >= 40 && GetU16(F + 16) >= 22 &&
                       std::memcmp(F + 24, SubformatPcm, sizeof SubformatPcm) == 0;
    }
    // Chunks are padded to even sizes; a missing pad byte at the very end is tolerated.
    Pos = Body + ChunkSize + (ChunkSize & 1);
  }
  if (HaveFmt && HaveData)
    return nullptr;
  if (Pos < Size) // a few bytes left over: a chunk header cut off
    return MsgTooShort;
  return HaveFmt ? MsgNoData : MsgNoFmt;
}

// The checks on the format, in the order the messages take precedence.
const char16_t *CheckFormat(const TWaveLayout &L) {
  if (L.Channels > 2)
    return MsgTooManyChannels;
  if (L.Channels == 0)
    return MsgNoChannel;
  if (L.Format != FormatPcm && !(L.Format == FormatExtensible && L.PcmSubformat))
    return MsgNotPcm;
  if (L.Bits != 8 && L.Bits != 16)
    return MsgBadWidth;
  if (L.BlockAlign != L.Channels * (L.Bits / 8))
    return MsgBadAlign;
  return nullptr;
}

bool ReadLayoutOrRefuse(const TDataBlock &Block, TWaveLayout &L, TMessenger &Msg) {
  if (const char16_t *Refusal = ReadLayout(Block, L)) {
    Say(Msg, Refusal);
    return false;
  }
  return true;
}

// Puts the samples right after a freshly written 44-byte header and drops
// everything else. True = out of memory.
bool RebuildCanonical(TDataBlock &Block, const TWaveLayout &L) {
  const uint64_t From = L.DataAt + 8;
  // Never grows: besides its samples a file holds at least the RIFF, fmt and
  // data headers, 44 bytes.
  const int64_t Need = WaveHeaderSize + int64_t(L.DataSize);
  std::memmove(Block.Data + WaveHeaderSize, Block.Data + From, L.DataSize);
  PutWaveHeader(Block.Data, L.Channels, L.Rate, L.AvgBytes, L.BlockAlign, L.Bits, L.DataSize);
  return ReallocBlock(Block, Need);
}

// Header fields after a conversion left Count 8-bit samples; true = resize failed.
bool FinishConversion(TDataBlock &Block, uint32_t Count, uint16_t Channels, int Steps) {
  uint8_t *H = Block.Data;
  PutU32(H + 4, Count + 36);
  PutU16(H + 22, Channels);
  PutU32(H + 28, GetU32(H + 28) >> Steps);
  PutU16(H + 32, Channels);
  PutU16(H + 34, 8);
  PutU32(H + 40, Count);
  return ReallocBlock(Block, WaveHeaderSize + int64_t(Count));
}

inline uint8_t To8(int16_t S) { return uint8_t(S / 256 + 128); }
inline uint8_t Mix(int L, int R) { return uint8_t((L + R - 256) / 2 + 128); }
inline int16_t Sample16(const uint8_t *P) { return int16_t(GetU16(P)); }

#if defined(__SSE2__)
// s div 256 with truncation toward zero, on eight 16-bit lanes.
inline __m128i TruncDiv256(__m128i S) {
  const __m128i Bias = _mm_and_si128(_mm_srai_epi16(S, 15), _mm_set1_epi16(255));
  return _mm_srai_epi16(_mm_add_epi16(S, Bias), 8);
}
// Four stereo frames (L, R as 16-bit) to four 32-bit ((L div 256) + (R div 256)) div 2.
inline __m128i MixFrames(__m128i S) {
  const __m128i Sum = _mm_madd_epi16(TruncDiv256(S), _mm_set1_epi16(1));
  return _mm_srai_epi32(_mm_add_epi32(Sum, _mm_srli_epi32(Sum, 31)), 1);
}
#endif

} // namespace

// --- Conversions ---------------------------------------------------------------

void Convert16To8(uint8_t *Samples, size_t Count) {
  size_t I = 0;
#if defined(__SSE2__)
  const __m128i Half = _mm_set1_epi16(128);
  // Output block k (16 bytes at 16k) never reaches input not yet read (at 32k + 32).
  for (; I + 16 <= Count; I += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Samples + 2 * I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Samples + 2 * I + 16));
    const __m128i Out = _mm_packus_epi16(_mm_add_epi16(TruncDiv256(A), Half),
                                         _mm_add_epi16(TruncDiv256(B), Half));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Samples + I), Out);
  }
#endif
  for (; I < Count; ++I)
    Samples[I] = To8(Sample16(Samples + 2 * I));
}

void MixStereo8(uint8_t *Samples, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    Samples[I] = Mix(Samples[2 * I], Samples[2 * I + 1]);
}

// Both steps at once: with b = (s div 256) + 128, ((bL + bR - 256) div 2) + 128
// equals (((sL div 256) + (sR div 256)) div 2) + 128, byte for byte.
void Convert16StereoTo8Mono(uint8_t *Samples, size_t Count) {
  size_t I = 0;
#if defined(__SSE2__)
  const __m128i Half = _mm_set1_epi16(128);
  // Output block k (16 bytes at 16k) never reaches input not yet read (at 64k + 64).
  for (; I + 16 <= Count; I += 16) {
    const uint8_t *In = Samples + 4 * I;
    const __m128i A = MixFrames(_mm_loadu_si128(reinterpret_cast<const __m128i *>(In)));
    const __m128i B = MixFrames(_mm_loadu_si128(reinterpret_cast<const __m128i *>(In + 16)));
    const __m128i C = MixFrames(_mm_loadu_si128(reinterpret_cast<const __m128i *>(In + 32)));
    const __m128i D = MixFrames(_mm_loadu_si128(reinterpret_cast<const __m128i *>(In + 48)));
    const __m128i AB = _mm_add_epi16(_mm_packs_epi32(A, B), Half);
    const __m128i CD = _mm_add_epi16(_mm_packs_epi32(C, D), Half);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Samples + I), _mm_packus_epi16(AB, CD));
  }
#endif
  for (; I < Count; ++I) {
    const int L = Sample16(Samples + 4 * I) / 256, R = Sample16(Samples + 4 * I + 2) / 256;
    Samples[I] = uint8_t((L + R) / 2 + 128);
  }
}

// --- Reading and checking ------------------------------------------------------

void PutWaveHeader(uint8_t *H, uint16_t Channels, uint32_t Rate, uint32_t AvgBytes, uint16_t BlockAlign,
                   uint16_t Bits, uint32_t DataSize) {
  std::memcpy(H, "RIFF", 4);
  PutU32(H + 4, uint32_t(36 + uint64_t(DataSize)));
  std::memcpy(H + 8, "WAVEfmt ", 8);
  PutU32(H + 16, 16);
  PutU16(H + 20, 1);
  PutU16(H + 22, Channels);
  PutU32(H + 24, Rate);
  PutU32(H + 28, AvgBytes);
  PutU16(H + 32, BlockAlign);
  PutU16(H + 34, Bits);
  std::memcpy(H + 36, "data", 4);
  PutU32(H + 40, DataSize);
}

void LoadWaveFile(TDataBlock &Block, const QString &FileName) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw ENcError(QStringLiteral("ファイル「%1」を開けません（%2）。").arg(FileName, F.errorString()));
  const qint64 Size = F.size();
  if (Size > std::numeric_limits<int32_t>::max())
    throw ENcError(QStringLiteral("ファイル「%1」は大きすぎて読み込めません。").arg(FileName));
  TDataBlock New;
  if (AllocBlock(New, Size))
    throw ENcError(QStringLiteral("メモリが足りません。"));
  qint64 Got = 0;
  while (Got < Size) {
    const qint64 N = F.read(reinterpret_cast<char *>(New.Data) + Got, Size - Got);
    if (N <= 0)
      throw ENcError(QStringLiteral("ファイル「%1」を読み込めません（%2）。").arg(FileName, F.errorString()));
    Got += N;
  }
  Block = std::move(New);
}

uint32_t GetWaveRate(const TDataBlock &Block) {
  return Block.Size >= 28 ? GetU32(Block.Data + 24) : 0;
}

bool NormalizeWave(TDataBlock &Block, TMessenger &Msg) {
  TWaveLayout L;
  if (!ReadLayoutOrRefuse(Block, L, Msg))
    return true;
  if (const char16_t *Refusal = CheckFormat(L)) {
    Say(Msg, Refusal);
    return true;
  }

  const bool FmtCanonical = L.FmtAt == 12 && L.FmtSize == 16;
  if (FmtCanonical && L.DataAt == 48) {
    // One 12-byte chunk between fmt and data: cut it out, keep everything else.
    std::memmove(Block.Data + 36, Block.Data + 48, size_t(Block.Size) - 48);
    if (ReallocBlock(Block, int64_t(Block.Size) - 12))
      return true;
    PutU32(Block.Data + 4, GetU32(Block.Data + 4) - 12);
  } else if (!(FmtCanonical && L.DataAt == 36)) {
    if (RebuildCanonical(Block, L))
      return true;
  }

  // From here on the block has the canonical layout.
  const uint32_t DataSize = GetU32(Block.Data + 40);
  uint8_t *Samples = Block.Data + WaveHeaderSize;
  if (L.Bits == 16 && L.Channels == 2) {
    const uint32_t Count = DataSize / 2 / 2;
    Convert16StereoTo8Mono(Samples, Count);
    return FinishConversion(Block, Count, 1, 2);
  }
  if (L.Bits == 16) {
    const uint32_t Count = DataSize / 2;
    Convert16To8(Samples, Count);
    return FinishConversion(Block, Count, 1, 1);
  }
  if (L.Channels == 2) {
    const uint32_t Count = DataSize / 2;
    MixStereo8(Samples, Count);
    return FinishConversion(Block, Count, 1, 1);
  }
  return false;
}

// --- Import rules --------------------------------------------------------------

namespace {

void CheckEnemySpeech(int Enemy, int Speech) {
  if (Enemy < 0 || Enemy >= EnemyCount || Speech < 0 || Speech >= SpeechCount)
    throw std::out_of_range("opponent or speech index out of range");
}
void CheckPlayerWave(int Index) {
  if (Index < 0 || Index >= PlayerWaveCount)
    throw std::out_of_range("player voice index out of range");
}

// Load, rate check and conversion into a new block; false after a message.
bool ReadVoice(TDataBlock &New, const QString &FileName, uint32_t ReferenceRate, TMessenger &Msg) {
  LoadWaveFile(New, FileName);
  TWaveLayout L;
  if (!ReadLayoutOrRefuse(New, L, Msg))
    return false;
  if (ReferenceRate != 0 && L.Rate != ReferenceRate) {
    Msg.Show(TMsgKind::Plain, WaveRateMessage(ReferenceRate), TMsgButtons::Ok);
    return false;
  }
  return !NormalizeWave(New, Msg);
}

} // namespace

uint32_t EnemyWaveReferenceRate(const TDocument &Doc, int Enemy, int Speech) {
  CheckEnemySpeech(Enemy, Speech);
  if (Speech != YeahSpeech)
    return 0;
  if (const uint32_t Rate = GetWaveRate(Doc.EnemyData[1 - Enemy].Speech[YeahSpeech].Wave))
    return Rate;
  return GetWaveRate(Doc.PlayerWave[YeahPlayerWave]);
}

uint32_t PlayerWaveReferenceRate(const TDocument &Doc, int Index) {
  CheckPlayerWave(Index);
  if (Index != YeahPlayerWave)
    return 0;
  if (const uint32_t Rate = GetWaveRate(Doc.EnemyData[0].Speech[YeahSpeech].Wave))
    return Rate;
  return GetWaveRate(Doc.EnemyData[1].Speech[YeahSpeech].Wave);
}

QString WaveRateMessage(uint32_t ReferenceRate) {
  return QString::fromUtf16(MsgRateHead) + QString::number(ReferenceRate / 1000) +
         QString::fromUtf16(MsgRateTail);
}

void ApplyFirstRowRule(TSpeechData &Speech, int32_t WaveTotalTime) {
  if (Speech.AniCount == 0)
    Speech.AniCount = 1;
  if (Speech.AniCount != 1)
    return;
  constexpr int64_t MaxTime = std::numeric_limits<uint16_t>::max() / 20 * 20;
  const int64_t Rounded = (int64_t(std::max(WaveTotalTime, 0)) + 19) / 20 * 20;
  Speech.AniList[0].Time = uint16_t(std::min(Rounded, MaxTime));
}

bool ReadEnemyWave(const TDocument &Doc, int Enemy, int Speech, const QString &FileName, TMessenger &Msg,
                   TDataBlock &New) {
  return ReadVoice(New, FileName, EnemyWaveReferenceRate(Doc, Enemy, Speech), Msg);
}

bool ReadPlayerWave(const TDocument &Doc, int Index, const QString &FileName, TMessenger &Msg, TDataBlock &New) {
  return ReadVoice(New, FileName, PlayerWaveReferenceRate(Doc, Index), Msg);
}

bool ImportEnemyWave(TDocument &Doc, int Enemy, int Speech, const QString &FileName,
                     TMessenger &Msg) {
  TDataBlock New;
  if (!ReadEnemyWave(Doc, Enemy, Speech, FileName, Msg, New))
    return false;
  TSpeechData &Target = Doc.EnemyData[Enemy].Speech[Speech];
  Target.Wave = std::move(New);
  ApplyFirstRowRule(Target, GetWaveTotalTime(Target.Wave));
  return true;
}

bool ImportPlayerWave(TDocument &Doc, int Index, const QString &FileName, TMessenger &Msg) {
  TDataBlock New;
  if (!ReadPlayerWave(Doc, Index, FileName, Msg, New))
    return false;
  Doc.PlayerWave[Index] = std::move(New);
  return true;
}

// --- Waveform ------------------------------------------------------------------

TWaveMetrics GetWaveMetrics(const TDataBlock &Voice) {
  TWaveMetrics M;
  if (Voice.Size <= 0)
    return M;
  M.HasWave = true;
  M.SamplesPerMs = int32_t(std::max<uint32_t>(GetWaveRate(Voice) / 1000, 1));
  if (Voice.Size < WaveHeaderSize)
    return M;
  M.BlockAlign = GetU16(Voice.Data + 32);
  const uint32_t Present = uint32_t(Voice.Size - WaveHeaderSize);
  const uint32_t DataSize = std::min(GetU32(Voice.Data + 40), Present);
  M.Frames = M.BlockAlign ? int32_t(DataSize / uint32_t(M.BlockAlign)) : 0;
  M.TotalTime = M.Frames / M.SamplesPerMs;
  return M;
}

int32_t GetSamplesPerMs(const TDataBlock &Voice) { return GetWaveMetrics(Voice).SamplesPerMs; }
int32_t GetWaveTotalTime(const TDataBlock &Voice) { return GetWaveMetrics(Voice).TotalTime; }

void DrawWaveLine(QImage &Image, int X0, int Y0, int X1, int Y1, QRgb Color) {
  const int Dx = std::abs(X1 - X0), Dy = std::abs(Y1 - Y0);
  const int Sx = X1 < X0 ? -1 : 1, Sy = Y1 < Y0 ? -1 : 1;
  const int N = std::max(Dx, Dy);
  for (int I = 0; I < N; ++I) {
    int X, Y;
    // The minor coordinate: I * minor / major rounded, halves toward the end.
    if (Dx >= Dy) {
      X = X0 + Sx * I;
      Y = Y0 + Sy * int((2 * int64_t(I) * Dy + Dx) / (2 * int64_t(Dx)));
    } else {
      Y = Y0 + Sy * I;
      X = X0 + Sx * int((2 * int64_t(I) * Dx + Dy) / (2 * int64_t(Dy)));
    }
    if (X >= 0 && Y >= 0 && X < Image.width() && Y < Image.height())
      Image.setPixel(X, Y, Color);
  }
}

namespace {

// A run of rows grown by union; the pieces of a column always touch.
struct TRun {
  int Top = std::numeric_limits<int>::max();
  int Bottom = std::numeric_limits<int>::min();
  void Add(int A, int B) {
    Top = std::min({Top, A, B});
    Bottom = std::max({Bottom, A, B});
  }
};

// DrawWaveLine from (x, A) to (x + 1, B) puts its first ceil(d/2) pixels
// (d = |B - A| >= 2) into column x and the rest into column x + 1; a shallower
// line sets just (x, A).
int JoinSplit(int A, int B) { return (std::abs(B - A) + 1) / 2; }

void AddJoinLeftPart(TRun &R, int A, int B) { // the column the join starts in
  const int D = std::abs(B - A), S = B < A ? -1 : 1;
  R.Add(A, D <= 1 ? A : A + S * (JoinSplit(A, B) - 1));
}
void AddJoinRightPart(TRun &R, int A, int B) { // the column the join ends in
  const int D = std::abs(B - A), S = B < A ? -1 : 1;
  if (D >= 2)
    R.Add(A + S * JoinSplit(A, B), B - S);
}
void AddVertical(TRun &R, int A, int B) { // from A toward B, B left out
  if (A != B)
    R.Add(A, B < A ? B + 1 : B - 1);
}

// Raw sample values and the plotted value v of each (y = 50 - v). Plot is
// monotonic, so a column's extreme y come from its extreme samples.
#if defined(__SSE2__)
inline int HorizontalMinU8(__m128i M) {
  M = _mm_min_epu8(M, _mm_srli_si128(M, 8));
  M = _mm_min_epu8(M, _mm_srli_si128(M, 4));
  M = _mm_min_epu8(M, _mm_srli_si128(M, 2));
  M = _mm_min_epu8(M, _mm_srli_si128(M, 1));
  return _mm_cvtsi128_si32(M) & 0xFF;
}
inline int HorizontalMaxU8(__m128i M) {
  M = _mm_max_epu8(M, _mm_srli_si128(M, 8));
  M = _mm_max_epu8(M, _mm_srli_si128(M, 4));
  M = _mm_max_epu8(M, _mm_srli_si128(M, 2));
  M = _mm_max_epu8(M, _mm_srli_si128(M, 1));
  return _mm_cvtsi128_si32(M) & 0xFF;
}
inline int HorizontalMin16(__m128i M) {
  M = _mm_min_epi16(M, _mm_srli_si128(M, 8));
  M = _mm_min_epi16(M, _mm_srli_si128(M, 4));
  M = _mm_min_epi16(M, _mm_srli_si128(M, 2));
  return int16_t(_mm_cvtsi128_si32(M));
}
inline int HorizontalMax16(__m128i M) {
  M = _mm_max_epi16(M, _mm_srli_si128(M, 8));
  M = _mm_max_epi16(M, _mm_srli_si128(M, 4));
  M = _mm_max_epi16(M, _mm_srli_si128(M, 2));
  return int16_t(_mm_cvtsi128_si32(M));
}
inline __m128i Load(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
#endif

// Raw sample values, a column's extreme raw values, and the plotted value v
// of a sample (y = 50 - v). Plot is monotonic, so a column's extreme y come
// from its extreme samples.
struct TReader8 {
  static int Raw(const uint8_t *P, size_t I) { return P[I]; }
  static int Plot(int S) { return (S - 128) / 3; }
  static void Extremes(const uint8_t *P, size_t Base, size_t C, int &Lo, int &Hi) {
    const uint8_t *S = P + Base;
#if defined(__SSE2__)
    if (C >= 16) { // the last load may overlap the one before: harmless for extremes
      __m128i Min = Load(S), Max = Min;
      for (size_t K = 16; K < C; K += 16) {
        const __m128i V = Load(S + std::min(K, C - 16));
        Min = _mm_min_epu8(Min, V);
        Max = _mm_max_epu8(Max, V);
      }
      Lo = HorizontalMinU8(Min);
      Hi = HorizontalMaxU8(Max);
      return;
    }
#endif
    Lo = Hi = S[0];
    for (size_t K = 1; K < C; ++K) {
      Lo = std::min<int>(Lo, S[K]);
      Hi = std::max<int>(Hi, S[K]);
    }
  }
};
struct TReader16 {
  static int Raw(const uint8_t *P, size_t I) { return Sample16(P + 2 * I); }
  static int Plot(int S) { return S / 700; }
  static void Extremes(const uint8_t *P, size_t Base, size_t C, int &Lo, int &Hi) {
    const uint8_t *S = P + 2 * Base;
#if defined(__SSE2__)
    if (C >= 8) {
      __m128i Min = Load(S), Max = Min;
      for (size_t K = 8; K < C; K += 8) {
        const __m128i V = Load(S + 2 * std::min(K, C - 8));
        Min = _mm_min_epi16(Min, V);
        Max = _mm_max_epi16(Max, V);
      }
      Lo = HorizontalMin16(Min);
      Hi = HorizontalMax16(Max);
      return;
    }
#endif
    Lo = Hi = Sample16(S);
    for (size_t K = 1; K < C; ++K) {
      Lo = std::min<int>(Lo, Sample16(S + 2 * K));
      Hi = std::max<int>(Hi, Sample16(S + 2 * K));
    }
  }
};

template <typename TReader>
void BuildRuns(std::vector<uint8_t> &Runs, const TWaveMetrics &M, const uint8_t *Samples) {
  const int W = M.TotalTime;
  const size_t C = size_t(M.SamplesPerMs);
  const bool HasTail = size_t(M.Frames) > size_t(W) * C;
  const auto Y = [](int Raw) { return 50 - TReader::Plot(Raw); };
  int PenY = 50;
  for (int X = 0; X < W; ++X) {
    const size_t Base = size_t(X) * C;
    int Lo, Hi;
    TReader::Extremes(Samples, Base, C, Lo, Hi);
    const int YFirst = Y(TReader::Raw(Samples, Base));
    const int YLast = Y(TReader::Raw(Samples, Base + C - 1));
    const int YHi = Y(Lo), YLo = Y(Hi); // larger samples plot higher up
    TRun R;
    if (X == 0)
      AddVertical(R, 50, YFirst);
    else
      AddJoinRightPart(R, PenY, YFirst);
    AddVertical(R, YFirst, YHi);
    AddVertical(R, YHi, YLo);
    if (X + 1 < W || HasTail)
      AddJoinLeftPart(R, YLast, Y(TReader::Raw(Samples, Base + C)));
    if (R.Top <= R.Bottom) {
      Runs[2 * size_t(X)] = uint8_t(R.Top);
      Runs[2 * size_t(X) + 1] = uint8_t(R.Bottom);
    }
    PenY = YLast;
  }
}

} // namespace

TWaveColumns::TWaveColumns(const TDataBlock &Voice) : FMetrics(GetWaveMetrics(Voice)) {
  const size_t W = size_t(FMetrics.TotalTime);
  FRuns.assign(2 * W, 0);
  for (size_t X = 0; X < W; ++X)
    FRuns[2 * X] = 255; // white: Top > Bottom
  if (W == 0)
    return;
  const uint8_t *Samples = Voice.Data + WaveHeaderSize;
  if (FMetrics.BlockAlign == 1)
    BuildRuns<TReader8>(FRuns, FMetrics, Samples);
  else if (FMetrics.BlockAlign == 2)
    BuildRuns<TReader16>(FRuns, FMetrics, Samples);
}

QImage TWaveColumns::Paint(int First, int Count) const {
  if (Count <= 0)
    return QImage();
  QImage Image(Count, WaveImageHeight, QImage::Format_RGB32);
  if (Image.isNull())
    return Image;
  Image.fill(Qt::white);
  const int From = std::max(First, 0), To = std::min<int64_t>(int64_t(First) + Count, Width());
  const QRgb Black = qRgb(0, 0, 0);
  for (int X = From; X < To; ++X)
    for (int Row = Top(X); Row <= Bottom(X); ++Row)
      reinterpret_cast<QRgb *>(Image.scanLine(Row))[X - First] = Black;
  return Image;
}
