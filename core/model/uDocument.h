#pragma once
#include "core/model/uBlock.h"

#include <array>
#include <cstdint>

constexpr int EnemyCount = 2;   // 0 = left, 1 = right
constexpr int PartsCountMax = 4; // parts A..D
constexpr int SpeechCount = 18;
constexpr int PlayerWaveCount = 4;
constexpr int AniListMax = 100;
constexpr int FukidashiMax = 38; // bytes of code page 932 text
constexpr int PaletteMax = 128;

struct TAniFrame {
  uint16_t Time = 0;
  int8_t Frame[4] = {0, 0, 0, 0};
};

// Balloon text: a Pascal short string of at most 38 code page 932 bytes.
struct TFukidashi {
  uint8_t Len = 0;
  char Text[FukidashiMax] = {};
};

struct TSpeechData {
  TDataBlock Wave;
  uint16_t AniCount = 0;
  std::array<TAniFrame, AniListMax> AniList{};
  TFukidashi Fukidashi;
};

struct TEnemyData {
  uint8_t DispNo[4] = {};
  uint8_t PartsCount[4] = {};
  int32_t PartsLeft[4] = {};
  int32_t PartsTop[4] = {};
  int32_t PartsWidth[4] = {};
  int32_t PartsHeight[4] = {};
  TDataBlock PartsImage[4];
  TDataBlock InitImage;
  TSpeechData Speech[SpeechCount];
};

struct TRGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
};

// The one document of the editor. Owned by the main window (or a tool, or a
// test) and passed by reference.
struct TDocument {
  TEnemyData EnemyData[EnemyCount];
  TDataBlock PlayerWave[PlayerWaveCount];
  int32_t PaletteColorCount = 0;
  std::array<TRGBQuad, PaletteMax> PaletteColors{};
};

// Empties the document; PaletteColors keep their values.
void ClearAllData(TDocument &Doc);
