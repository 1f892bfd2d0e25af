#pragma once
// A full document for the benchmarks: all 40 voices of 1 MiB (8-bit mono,
// 11025 Hz) and all 10 pictures, 20 animation rows per speech.
#include "BenchData.h"
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"
#include "core/speech/uWave.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace BenchDoc {

class TQuietMessenger : public TMessenger {
public:
  TMsgAnswer Show(TMsgKind, const QString &, TMsgButtons Buttons) override {
    return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Yes;
  }
};

inline void Put16(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  V[At] = uint8_t(X);
  V[At + 1] = uint8_t(X >> 8);
}
inline void Put32(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  for (int I = 0; I < 4; ++I)
    V[At + size_t(I)] = uint8_t(X >> (8 * I));
}

inline void Fill(TDataBlock &Block, const std::vector<uint8_t> &Bytes) {
  if (AllocBlock(Block, int64_t(Bytes.size())))
    throw std::bad_alloc();
  std::memcpy(Block.Data, Bytes.data(), Bytes.size());
}

// A whole 8-bit mono WAV file of Total bytes.
inline std::vector<uint8_t> Wav(size_t Total, uint32_t Seed) {
  const std::vector<uint8_t> Samples = BenchData::Voice(Total - 44, Seed);
  std::vector<uint8_t> V(44 + Samples.size());
  PutWaveHeader(V.data(), 1, 11025, 11025, 1, 8, uint32_t(Samples.size()));
  std::memcpy(V.data() + 44, Samples.data(), Samples.size());
  return V;
}

// A whole 304 x 304 8-bit BMP file with 128 colours.
inline std::vector<uint8_t> Bmp(uint32_t Seed) {
  constexpr int N = BenchData::PictureSide, Colors = 128;
  const std::vector<uint8_t> Pixels = BenchData::Picture(Seed);
  constexpr size_t Head = 54 + 4 * Colors;
  std::vector<uint8_t> V(Head + Pixels.size());
  V[0] = 'B';
  V[1] = 'M';
  Put32(V, 2, uint32_t(V.size()));
  Put32(V, 10, uint32_t(Head));
  Put32(V, 14, 40);
  Put32(V, 18, N);
  Put32(V, 22, N);
  Put16(V, 26, 1);
  Put16(V, 28, 8);
  Put32(V, 34, uint32_t(Pixels.size()));
  Put32(V, 46, Colors);
  for (int I = 0; I < Colors; ++I) {
    V[54 + 4 * size_t(I)] = uint8_t(I * 2);
    V[55 + 4 * size_t(I)] = uint8_t(255 - I);
    V[56 + 4 * size_t(I)] = uint8_t(I * 37);
  }
  std::memcpy(V.data() + Head, Pixels.data(), Pixels.size());
  return V;
}

struct TBigDocument {
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  int64_t Bytes = 0;

  TBigDocument() {
    constexpr size_t VoiceSize = 1024 * 1024;
    uint32_t Seed = 1;
    auto Add = [&](TDataBlock &B, const std::vector<uint8_t> &V) {
      Fill(B, V);
      Bytes += int64_t(V.size());
    };
    for (TDataBlock &B : Doc->PlayerWave)
      Add(B, Wav(VoiceSize, Seed++));
    for (TEnemyData &E : Doc->EnemyData) {
      for (int P = 0; P < 4; ++P) {
        Add(E.PartsImage[P], Bmp(Seed++));
        E.PartsCount[P] = 4;
        E.PartsWidth[P] = E.PartsHeight[P] = 76;
      }
      Add(E.InitImage, Bmp(Seed++));
      for (TSpeechData &S : E.Speech) {
        Add(S.Wave, Wav(VoiceSize, Seed++));
        S.AniCount = 20;
        for (int R = 0; R < S.AniCount; ++R)
          S.AniList[size_t(R)] = {uint16_t(R * 100), {1, 2, 3, 4}};
      }
    }
  }
};

} // namespace BenchDoc
