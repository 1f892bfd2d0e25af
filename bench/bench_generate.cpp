// Frame generation from 2 x 255 base pictures (304 x 304, 8 bits, the same 128
// colours in a different table order in each file) beside reading the same
// files into memory.
#include "BenchData.h"
#include "core/baseimage/uBmp8.h"
#include "core/baseimage/uGenerate.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr int PerList = 255;

class TQuietMessenger : public TMessenger {
public:
  int Shown = 0;
  TMsgAnswer Show(TMsgKind, const QString &, TMsgButtons) override {
    ++Shown;
    return TMsgAnswer::Ok;
  }
};

struct TBaseSet {
  QTemporaryDir Dir;
  QStringList Files;
  TEnemyBmpLists Main = NewEnemyBmpLists();

  TBaseSet() {
    std::vector<std::vector<uint8_t>> Poses;
    for (uint32_t S = 0; S < 16; ++S)
      Poses.push_back(BenchData::Picture(S + 1));
    std::mt19937 Rng(7);
    std::vector<int> Perm(128);
    for (int K = 0; K < 128; ++K)
      Perm[size_t(K)] = K;
    for (int E = 0; E < EnemyCount; ++E) {
      TEnemyBmpList &L = *Main[size_t(E)];
      L.PartsRect = {TPartsRect{100, 60, 64, 48}, TPartsRect{120, 150, 40, 30}, TPartsRect{}, TPartsRect{}};
      for (int K = 0; K < PerList; ++K) {
        // Index v of this file has colour Perm[v]: same colours, own order.
        std::shuffle(Perm.begin(), Perm.end(), Rng);
        QImage Image(BaseBmpSize, BaseBmpSize, QImage::Format_Indexed8);
        QList<QRgb> Table(128);
        std::vector<int> Inverse(128);
        for (int V = 0; V < 128; ++V) {
          Table[V] = qRgb(Perm[size_t(V)] * 2, 255 - Perm[size_t(V)], Perm[size_t(V)] * 37 % 256);
          Inverse[size_t(Perm[size_t(V)])] = V;
        }
        Image.setColorTable(Table);
        const std::vector<uint8_t> &Pose = Poses[size_t(K) % Poses.size()];
        for (int Y = 0; Y < BaseBmpSize; ++Y)
          for (int X = 0; X < BaseBmpSize; ++X)
            Image.scanLine(Y)[X] = uchar(Inverse[Pose[size_t(Y) * BaseBmpSize + size_t(X)]]);
        const QString Path = Dir.filePath(QStringLiteral("%1-%2.bmp").arg(E).arg(K));
        if (!SaveBmp8File(Image, Path))
          throw std::runtime_error("cannot write a base picture");
        Files << Path;
        auto Entry = std::make_unique<TBmpData>();
        Entry->BmpFileName = QFile::encodeName(Path);
        Entry->UseParts[0] = Entry->UseParts[1] = K > 0;
        L.Items.push_back(std::move(Entry));
      }
    }
  }
};

TBaseSet &Set() {
  static TBaseSet S;
  return S;
}

void BM_ReadFiles(benchmark::State &State) {
  TBaseSet &S = Set();
  int64_t Bytes = 0;
  for (auto _ : State) {
    for (const QString &F : S.Files) {
      QFile File(F);
      File.open(QIODevice::ReadOnly);
      const QByteArray B = File.readAll();
      benchmark::DoNotOptimize(B.constData());
      Bytes += B.size();
    }
  }
  State.SetBytesProcessed(Bytes);
}

// The same, keeping every file's bytes as the loaded pictures are kept.
void BM_ReadFilesKept(benchmark::State &State) {
  TBaseSet &S = Set();
  for (auto _ : State) {
    std::vector<QByteArray> Kept;
    Kept.reserve(size_t(S.Files.size()));
    for (const QString &F : S.Files) {
      QFile File(F);
      File.open(QIODevice::ReadOnly);
      Kept.push_back(File.readAll());
    }
    benchmark::DoNotOptimize(Kept.data());
  }
}

// What the dialog does on opening: every picture read and decoded.
void BM_LoadBaseLists(benchmark::State &State) {
  TBaseSet &S = Set();
  TQuietMessenger Msg;
  for (auto _ : State) {
    TEnemyBmpLists Work;
    if (LoadBaseLists(Work, S.Main, QString(), Msg))
      State.SkipWithError("a picture did not load");
    benchmark::DoNotOptimize(Work[0].get());
  }
}

// What OK does: check, build, hand over.
void BM_GenerateImages(benchmark::State &State) {
  TBaseSet &S = Set();
  TQuietMessenger Msg;
  TEnemyBmpLists Work;
  LoadBaseLists(Work, S.Main, QString(), Msg);
  TSilentProgress Progress;
  auto Doc = std::make_unique<TDocument>();
  for (auto _ : State) {
    TEnemyBmpLists MainCopy = NewEnemyBmpLists();
    if (GenerateImages(*Doc, MainCopy, Work, Msg, Progress))
      State.SkipWithError("generation refused");
  }
  State.counters["colours"] = Doc->PaletteColorCount;
  State.counters["frames_A"] = Doc->EnemyData[0].PartsCount[0];
}

// Reading the pictures and generating, as ncdtool generate does.
void BM_LoadAndGenerate(benchmark::State &State) {
  TBaseSet &S = Set();
  TQuietMessenger Msg;
  TSilentProgress Progress;
  auto Doc = std::make_unique<TDocument>();
  for (auto _ : State) {
    TEnemyBmpLists Work, MainCopy = NewEnemyBmpLists();
    if (LoadBaseLists(Work, S.Main, QString(), Msg) || GenerateImages(*Doc, MainCopy, Work, Msg, Progress))
      State.SkipWithError("generation refused");
  }
}

} // namespace

BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilesKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBaseLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndGenerate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
