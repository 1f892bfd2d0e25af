// Mouth suggestion: a minute of speech-like vowels and pauses at three rates,
// analysed from the stored voice, alone and aligned to its text (about 300
// kana), beside reading the 16-bit WAV file it came from (load and
// conversion to the stored 8-bit mono) and loading MeCab's dictionary.
#include "core/model/Messenger.h"
#include "core/speech/uMouth.h"
#include "core/speech/uMouthText.h"
#include "core/speech/uReading.h"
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
const std::string Phrase = "a180 i120 -60 u150 e130 o170 -90 a140 U160 i110 o190 -40 e150 a200 -400 ";
constexpr double PhraseMs = 2290;

std::vector<uint8_t> MinuteWav(uint32_t Rate) {
  const TSynthVoice &Voice = SynthVoices()[1];
  std::string Script;
  double Ms = 0;
  while (Ms < 60000 - 2400) {
    Script += Phrase;
    Ms += PhraseMs;
  }
  Script += "-" + std::to_string(int(60000 - Ms));
  return SynthWav(SynthSamples(SynthScript(Voice, Script), Voice, Rate), Rate, 16);
}

// What the minute says, as kana: 、 at each pause.
QString MinuteKana() {
  QString One;
  for (const TSynthPiece &P : SynthScript(SynthVoices()[1], Phrase))
    One += P.Vowel == '-' ? QStringLiteral("、") : QString(QChar(u"アイウエオ"[std::string("aiueo").find(P.Vowel)]));
  QString Out;
  for (double Ms = 0; Ms < 60000 - 2400; Ms += PhraseMs)
    Out += One;
  return Out;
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

// Analysis and alignment of the stored minute to its kana.
void BM_AlignMouth(benchmark::State &State) {
  TFixture &F = Fixture(uint32_t(State.range(0)));
  const QString Kana = MinuteKana();
  size_t Segments = 0;
  bool Used = false;
  for (auto _ : State) {
    TVoicePcm Pcm;
    if (!ReadVoicePcm(F.Stored, Pcm))
      throw std::runtime_error("unreadable voice");
    const TMouthResult R = SuggestMouthFor(AnalyseVoice(Pcm), &Kana, MouthMaxRowsDefault);
    Segments = R.Suggestion.Segments.size();
    Used = R.Text.TextUsed;
    benchmark::DoNotOptimize(R.Suggestion.Segments.data());
  }
  if (!Used)
    State.SkipWithError("the text was not used");
  State.counters["segments"] = double(Segments);
  State.counters["morae"] = double(MoraeOf(Kana).size());
}

// MeCab's dictionary, loaded once per process: the first reading with kanji.
void BM_LoadDictionary(benchmark::State &State) {
  for (auto _ : State) {
    QString Problem;
    if (!LoadReadingDictionary(&Problem))
      State.SkipWithError(Problem.toStdString().c_str());
  }
}

// A balloon text's reading once the dictionary is loaded.
void BM_ReadingOf(benchmark::State &State) {
  const QString Text = QStringLiteral("今日はいい天気ですね。ゲームを始めよう！");
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadingOf(Text));
}

BENCHMARK(BM_LoadDictionary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadingOf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWav)->Arg(11025)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestMouth)->Arg(11025)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignMouth)->Arg(11025)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
