// Mouth suggestion: a minute of speech-like vowels and pauses at three rates,
// analysed from the stored voice, beside reading the 16-bit WAV file it came
// from (load and conversion to the stored 8-bit mono).
#include "core/model/Messenger.h"
#include "core/speech/uMouth.h"
#include "core/speech/uWave.h"
#include "support/VowelSynth.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

class TThrowingMessenger : public TMessenger {
public:
  TMsgAnswer Show(TMsgKind, const QString &Text, TMsgButtons) override { throw std::runtime_error(Text.toStdString()); }
};

// A woman's voice: phrases of vowels with short pauses and longer ones
// between phrases, about 70 % voiced, 60 s long.
std::vector<uint8_t> MinuteWav(uint32_t Rate) {
  const TSynthVoice &Voice = SynthVoices()[1];
  const std::string Phrase = "a180 i120 -60 u150 e130 o170 -90 a140 U160 i110 o190 -40 e150 a200 -400 ";
  std::string Script;
  double Ms = 0;
  while (Ms < 60000 - 2400) {
    Script += Phrase;
    Ms += 2290;
  }
  Script += "-" + std::to_string(int(60000 - Ms));
  return SynthWav(SynthSamples(SynthScript(Voice, Script), Voice, Rate), Rate, 16);
}

struct TFixture {
  QTemporaryDir Dir;
  QString Path;
  TDataBlock Stored;
};

TFixture &Fixture(uint32_t Rate) {
  static std::map<uint32_t, TFixture> Fixtures;
  TFixture &F = Fixtures[Rate];
  if (F.Path.isEmpty()) {
    const std::vector<uint8_t> Wav = MinuteWav(Rate);
    F.Path = F.Dir.filePath(QStringLiteral("minute.wav"));
    QFile File(F.Path);
    if (!File.open(QIODevice::WriteOnly) ||
        File.write(reinterpret_cast<const char *>(Wav.data()), qint64(Wav.size())) != qint64(Wav.size()))
      throw std::runtime_error("cannot write the voice");
    File.close();
    TThrowingMessenger Msg;
    LoadWaveFile(F.Stored, F.Path);
    if (NormalizeWave(F.Stored, Msg))
      throw std::runtime_error("the voice was refused");
  }
  return F;
}

void BM_ReadWav(benchmark::State &State) {
  TFixture &F = Fixture(uint32_t(State.range(0)));
  TThrowingMessenger Msg;
  for (auto _ : State) {
    TDataBlock Block;
    LoadWaveFile(Block, F.Path);
    benchmark::DoNotOptimize(NormalizeWave(Block, Msg));
  }
}

void BM_SuggestMouth(benchmark::State &State) {
  TFixture &F = Fixture(uint32_t(State.range(0)));
  size_t Segments = 0;
  for (auto _ : State) {
    TVoicePcm Pcm;
    if (!ReadVoicePcm(F.Stored, Pcm))
      throw std::runtime_error("unreadable voice");
    const TMouthSuggestion S = SuggestMouth(Pcm);
    Segments = S.Segments.size();
    benchmark::DoNotOptimize(S.Segments.data());
  }
  State.counters["segments"] = double(Segments);
}

BENCHMARK(BM_ReadWav)->Arg(11025)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestMouth)->Arg(11025)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
