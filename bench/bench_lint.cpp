// The lint of a whole document, as the window runs it after edits: the full
// 40-voice document with a 38-byte balloon text in every speech (each text is
// measured with the balloon's font), once clean and once with findings in
// every speech.
#include "BenchDocument.h"

#include "core/images/uFonts.h"
#include "core/model/uSjis.h"
#include "core/session/uLint.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// 19 double-byte characters: 38 bytes, the most a balloon holds.
const QString Balloon = QStringLiteral("イェ～イ！ぬぽちゃむでいくぞ、ついてこ");

struct TLintDocument : BenchDoc::TBigDocument {
  explicit TLintDocument(bool WithFindings) {
    for (TEnemyData &E : Doc->EnemyData)
      for (TSpeechData &S : E.Speech) {
        QByteArray Bytes;
        StringToSjis(Balloon, Bytes);
        SetFukidashiBytes(S.Fukidashi, Bytes);
        if (WithFindings) {
          // Rows out of order and past the strip: three findings a speech.
          S.AniList[5].Time = S.AniList[4].Time;
          S.AniList[9].Frame[0] = int8_t(E.PartsCount[0] + 1);
          S.AniList[12].Frame[3] = int8_t(E.PartsCount[3] + 2);
        }
      }
  }
};

void RunLint(benchmark::State &State, bool WithFindings) {
  const TLintDocument D(WithFindings);
  size_t Findings = 0;
  for (auto _ : State) {
    const std::vector<TLintFinding> Out = LintDocument(*D.Doc);
    Findings = Out.size();
    benchmark::DoNotOptimize(Out.data());
  }
  State.counters["findings"] = double(Findings);
}

void BM_LintClean(benchmark::State &State) { RunLint(State, false); }
BENCHMARK(BM_LintClean)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LintFindings(benchmark::State &State) { RunLint(State, true); }
BENCHMARK(BM_LintFindings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  InstallEditorFont();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
