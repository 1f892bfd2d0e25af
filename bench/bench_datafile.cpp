// Saving and loading a full document (40 voices of 1 MiB, 10 pictures) beside
// writing and reading the same number of bytes as one plain file.
#include "BenchData.h"
#include "speech/uWave.h"
#include "model/uFileInf.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

class TQuietMessenger : public TMessenger {
public:
  TMsgAnswer Show(TMsgKind, const QString &, TMsgButtons Buttons) override {
    return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Yes;
  }
};

void Put16(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  V[At] = uint8_t(X);
  V[At + 1] = uint8_t(X >> 8);
}
void Put32(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  for (int I = 0; I < 4; ++I)
    V[At + size_t(I)] = uint8_t(X >> (8 * I));
}

void Fill(TDataBlock &Block, const std::vector<uint8_t> &Bytes) {
  if (AllocBlock(Block, int64_t(Bytes.size())))
    throw std::bad_alloc();
  std::memcpy(Block.Data, Bytes.data(), Bytes.size());
}

// A whole 8-bit mono WAV file of Total bytes.
std::vector<uint8_t> Wav(size_t Total, uint32_t Seed) {
  const std::vector<uint8_t> Samples = BenchData::Voice(Total - 44, Seed);
  std::vector<uint8_t> V(44 + Samples.size());
  PutWaveHeader(V.data(), 1, 11025, 11025, 1, 8, uint32_t(Samples.size()));
  std::memcpy(V.data() + 44, Samples.data(), Samples.size());
  return V;
}

// A whole 304 x 304 8-bit BMP file with 128 colours.
std::vector<uint8_t> Bmp(uint32_t Seed) {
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

const TBigDocument &Big() {
  static const TBigDocument B;
  return B;
}

struct TPaths {
  QTemporaryDir Dir;
  QString File = Dir.filePath(QStringLiteral("bench.NCD"));
};

void Save(benchmark::State &State, const QString &Path) {
  TQuietMessenger Msg;
  if (!SaveDataFile(*Big().Doc, Path, Msg))
    State.SkipWithError("SaveDataFile failed");
}

void Load(benchmark::State &State, const QString &Path, TDocument &Into) {
  TQuietMessenger Msg;
  if (!LoadDataFile(Into, Path, Msg))
    State.SkipWithError("LoadDataFile failed");
}

void BM_SaveAndLoad(benchmark::State &State) {
  TPaths P;
  auto Into = std::make_unique<TDocument>();
  for (auto _ : State) {
    Save(State, P.File);
    Load(State, P.File, *Into);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * 2 * Big().Bytes);
}

void BM_Save(benchmark::State &State) {
  TPaths P;
  for (auto _ : State)
    Save(State, P.File);
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

void BM_Load(benchmark::State &State) {
  TPaths P;
  Save(State, P.File);
  auto Into = std::make_unique<TDocument>();
  for (auto _ : State)
    Load(State, P.File, *Into);
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

// The document's bytes written as one file and read back: what any format
// costs at least. A loader must put the bytes into new memory, as LoadDataFile
// does with its blocks; reading into memory used before shows the file
// system alone.
void CopyBytes(benchmark::State &State, bool NewMemory) {
  TPaths P;
  const size_t Size = size_t(Big().Bytes);
  std::vector<char> Out(Size, 'x');
  std::unique_ptr<char[]> Reused(new char[Size]);
  for (auto _ : State) {
    QFile W(P.File);
    if (!W.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        W.write(Out.data(), qint64(Size)) != qint64(Size))
      State.SkipWithError("write failed");
    W.close();
    std::unique_ptr<char[]> Fresh(NewMemory ? new char[Size] : nullptr);
    char *In = NewMemory ? Fresh.get() : Reused.get();
    QFile R(P.File);
    if (!R.open(QIODevice::ReadOnly) || R.read(In, qint64(Size)) != qint64(Size))
      State.SkipWithError("read failed");
    benchmark::DoNotOptimize(In);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * 2 * Big().Bytes);
}

void BM_CopyBytes(benchmark::State &State) { CopyBytes(State, true); }
void BM_CopyBytesIntoUsedMemory(benchmark::State &State) { CopyBytes(State, false); }

void Register() {
  using TFn = void (*)(benchmark::State &);
  const std::pair<const char *, TFn> Cases[] = {{"SaveAndLoad", BM_SaveAndLoad},
                                                {"CopyBytes", BM_CopyBytes},
                                                {"CopyBytesIntoUsedMemory", BM_CopyBytesIntoUsedMemory},
                                                {"Save", BM_Save},
                                                {"Load", BM_Load}};
  for (const auto &[Name, Fn] : Cases)
    benchmark::RegisterBenchmark(Name, Fn)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Register();
  Big();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
