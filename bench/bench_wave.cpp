// Voices: converting a minute of CD-quality stereo to the game's 8-bit mono
// beside a plain memcpy of the same bytes, importing it from disk, and opening
// the waveform of a ten-minute voice.
#include "core/model/uEndian.h"
#include "core/model/Messenger.h"
#include "core/speech/uWave.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

class TSilentMessenger : public TMessenger {
public:
  TMsgAnswer Show(TMsgKind, const QString &Text, TMsgButtons) override {
    throw std::runtime_error(Text.toStdString());
  }
};


std::vector<uint8_t> WavHeader(uint32_t Rate, uint16_t Channels, uint16_t Bits, uint32_t DataSize) {
  std::vector<uint8_t> H(WaveHeaderSize);
  const uint16_t Align = uint16_t(Channels * Bits / 8);
  PutWaveHeader(H.data(), Channels, Rate, Rate * Align, Align, Bits, DataSize);
  return H;
}

// A voice-like signal: a few tones with noise, different in both channels.
const std::vector<uint8_t> &MinuteOfStereo() {
  static const std::vector<uint8_t> File = [] {
    constexpr uint32_t Rate = 44100, Frames = 60 * Rate;
    std::vector<uint8_t> F = WavHeader(Rate, 2, 16, Frames * 4);
    F.resize(WaveHeaderSize + size_t(Frames) * 4);
    std::mt19937 Gen(1);
    std::normal_distribution<double> Noise(0, 1500);
    for (uint32_t I = 0; I < Frames; ++I) {
      const double T = double(I) / Rate;
      const double Tone = 12000 * std::sin(2 * M_PI * 220 * T) + 6000 * std::sin(2 * M_PI * 1330 * T);
      for (int C = 0; C < 2; ++C) {
        const double V = std::clamp(Tone * (C ? 0.8 : 1.0) + Noise(Gen), -32768.0, 32767.0);
        PutU16(&F[WaveHeaderSize + 4 * size_t(I) + 2 * C], uint16_t(int16_t(std::lround(V))));
      }
    }
    return F;
  }();
  return File;
}

void Fill(TDataBlock &Block, const std::vector<uint8_t> &Bytes) {
  FreeBlock(Block);
  if (AllocBlock(Block, int64_t(Bytes.size())))
    throw std::bad_alloc();
  std::memcpy(Block.Data, Bytes.data(), Bytes.size());
}

void BM_MemcpyOfTheMinute(benchmark::State &State) {
  const std::vector<uint8_t> &Src = MinuteOfStereo();
  std::vector<uint8_t> Dst(Src.size(), 1);
  for (auto _ : State) {
    std::memcpy(Dst.data(), Src.data(), Src.size());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Src.size()));
}
BENCHMARK(BM_MemcpyOfTheMinute)->Unit(benchmark::kMillisecond);

// NormalizeWave on a fresh copy each time (copying not timed).
void BM_ConvertTheMinute(benchmark::State &State) {
  const std::vector<uint8_t> &Src = MinuteOfStereo();
  TSilentMessenger Msg;
  TDataBlock Block;
  for (auto _ : State) {
    State.PauseTiming();
    Fill(Block, Src);
    State.ResumeTiming();
    if (NormalizeWave(Block, Msg))
      State.SkipWithError("refused");
    benchmark::DoNotOptimize(Block.Data);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Src.size()));
}
BENCHMARK(BM_ConvertTheMinute)->Unit(benchmark::kMillisecond);

// The two conversion steps written as plain loops over the shared buffer, for comparison.
void BM_ConvertTheMinutePlainLoops(benchmark::State &State) {
  const std::vector<uint8_t> &Src = MinuteOfStereo();
  std::vector<uint8_t> Work;
  for (auto _ : State) {
    State.PauseTiming();
    Work = Src;
    State.ResumeTiming();
    uint8_t *S = Work.data() + WaveHeaderSize;
    const size_t N = (Work.size() - WaveHeaderSize) / 2;
    for (size_t I = 0; I < N; ++I)
      S[I] = uint8_t(int16_t(S[2 * I] | S[2 * I + 1] << 8) / 256 + 128);
    for (size_t I = 0; I < N / 2; ++I)
      S[I] = uint8_t((S[2 * I] + S[2 * I + 1] - 256) / 2 + 128);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Src.size()));
}
BENCHMARK(BM_ConvertTheMinutePlainLoops)->Unit(benchmark::kMillisecond);

void BM_ImportTheMinuteFromDisk(benchmark::State &State) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("minute.wav"));
  {
    QFile F(Path);
    const std::vector<uint8_t> &Src = MinuteOfStereo();
    if (!F.open(QIODevice::WriteOnly) ||
        F.write(reinterpret_cast<const char *>(Src.data()), qint64(Src.size())) != qint64(Src.size())) {
      State.SkipWithError("cannot write the voice file");
      return;
    }
  }
  TSilentMessenger Msg;
  auto Doc = std::make_unique<TDocument>();
  for (auto _ : State) {
    if (!ImportPlayerWave(*Doc, 1, Path, Msg))
      State.SkipWithError("refused");
    benchmark::DoNotOptimize(Doc->PlayerWave[1].Data);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(MinuteOfStereo().size()));
}
BENCHMARK(BM_ImportTheMinuteFromDisk)->Unit(benchmark::kMillisecond);

// Opening the waveform: the column model of a ten-minute imported voice and
// the 297 columns the view shows. Argument: sample rate.
void BM_OpenTenMinuteWaveForm(benchmark::State &State) {
  const uint32_t Rate = uint32_t(State.range(0));
  const uint32_t Samples = 600 * Rate;
  std::vector<uint8_t> Bytes = WavHeader(Rate, 1, 8, Samples);
  Bytes.resize(WaveHeaderSize + size_t(Samples));
  std::mt19937 Gen(2);
  for (uint32_t I = 0; I < Samples; ++I)
    Bytes[WaveHeaderSize + I] =
        uint8_t(128 + 90 * std::sin(2 * M_PI * 180 * I / Rate) * std::sin(2 * M_PI * 0.3 * I / Rate) + Gen() % 16);
  TDataBlock Voice;
  Fill(Voice, Bytes);
  Bytes = {};
  size_t ModelBytes = 0, ImageBytes = 0;
  for (auto _ : State) {
    const TWaveColumns Columns(Voice);
    const QImage Visible = Columns.Paint(0, 297);
    benchmark::DoNotOptimize(Visible.constBits());
    ModelBytes = Columns.MemoryBytes();
    ImageBytes = size_t(Visible.sizeInBytes());
  }
  State.counters["model_bytes"] = double(ModelBytes);
  State.counters["image_bytes"] = double(ImageBytes);
  State.counters["columns"] = double(GetWaveTotalTime(Voice));
}
BENCHMARK(BM_OpenTenMinuteWaveForm)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

// Scrolling: painting one screenful out of an existing model.
void BM_PaintVisibleColumns(benchmark::State &State) {
  constexpr uint32_t Rate = 22050, Samples = 600 * Rate;
  std::vector<uint8_t> Bytes = WavHeader(Rate, 1, 8, Samples);
  Bytes.resize(WaveHeaderSize + size_t(Samples));
  std::mt19937 Gen(3);
  for (uint32_t I = 0; I < Samples; ++I)
    Bytes[WaveHeaderSize + I] = uint8_t(Gen());
  TDataBlock Voice;
  Fill(Voice, Bytes);
  const TWaveColumns Columns(Voice);
  int First = 0;
  for (auto _ : State) {
    const QImage Visible = Columns.Paint(First, 297);
    benchmark::DoNotOptimize(Visible.constBits());
    First = (First + 1000) % Columns.Width();
  }
}
BENCHMARK(BM_PaintVisibleColumns)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
