// Test playback timing: how late each step runs against its schedule on the
// one-shot timer (precise QTimer beside the default coarse one), and, with a
// private PulseAudio null sink, how far the drawn steps are off the audio
// clock (the sync meter's offset). Each iteration is one playback of many
// rows; the figures are counters in milliseconds.
#include "core/images/uEnemyView.h"
#include "editor/speech/uSound.h"
#include "core/speech/uTimer.h"
#include "sound/PulseServer.h"
#include "core/speech/uWave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

// Row delays as typed rows give them: short steps of 20 ms between mouth
// frames and longer pauses, repeated.
constexpr int Rows = 40;
constexpr int Pattern[] = {20, 40, 200, 20, 300, 60};
int Delay(int Row) { return Pattern[Row % std::size(Pattern)]; }
int RowTime(int Row) { // the time of row Row (the first event's delay is row 0's time)
  int T = 0;
  for (int I = 0; I <= Row; ++I)
    T += Delay(I);
  return T;
}

// The same work a step does on the view, without the widget.
struct TStepWork {
  TEnemyData Enemy;
  QImage Def{ViewSize, ViewSize, QImage::Format_RGB32};
  QImage Parts[4];
  QImage View{ViewSize, ViewSize, QImage::Format_RGB32};
  TStepWork() {
    AllocBlock(Enemy.InitImage, 1); // only "not empty" matters to the composition
    Def.fill(qRgb(200, 220, 255));
    for (int P = 0; P < 4; ++P) {
      Parts[P] = QImage(60 * 8, 40, QImage::Format_RGB32);
      Parts[P].fill(qRgb(40 * P, 100, 50));
      Enemy.PartsWidth[P] = 60;
      Enemy.PartsHeight[P] = 40;
      Enemy.PartsLeft[P] = 30 + 50 * P;
      Enemy.PartsTop[P] = 40 + 50 * P;
    }
  }
  void Step(int Row) {
    const int8_t F[4] = {int8_t(Row % 8 + 1), int8_t(Row % 5 + 1), int8_t(Row % 3 + 1), 1};
    ComposePlayFrame(View, Enemy, Def, Parts, F);
  }
};

// A silent 8-bit mono voice of Ms milliseconds.
void SilentVoice(TDataBlock &Block, int Rate, int Ms) {
  const uint32_t Samples = uint32_t(int64_t(Rate) * Ms / 1000);
  AllocBlock(Block, WaveHeaderSize + Samples);
  PutWaveHeader(Block.Data, 1, uint32_t(Rate), uint32_t(Rate), 1, 8, Samples);
  std::fill(Block.Data + WaveHeaderSize, Block.Data + Block.Size, uint8_t(128));
}

struct TStats {
  double Median = 0, Max = 0;
};

TStats Summary(std::vector<double> V) {
  if (V.empty())
    return {};
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return {N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2, V.back()};
}

// One playback of Rows steps, each delay counted from the step before, as
// the editor does. Step(Row) runs in each step; Late gets each step's
// lateness against its own delay. Started runs once the first event is armed.
void RunPlayback(const std::function<void(int)> &Step, std::vector<double> &Late,
                 const std::function<void()> &Started = {}) {
  QEventLoop Loop;
  QElapsedTimer Clock;
  int Row = 0;
  qint64 Armed = 0;
  TimerSetCallback([&](int) {
    Late.push_back((Clock.nsecsElapsed() - Armed) / 1e6 - Delay(Row));
    Step(Row);
    if (++Row < Rows) {
      Armed = Clock.nsecsElapsed();
      TimerSetDelay(Delay(Row));
      TimerStart();
    } else {
      Loop.quit();
    }
  });
  TimerSetDelay(Delay(0));
  Clock.start();
  TimerStart();
  Armed = Clock.nsecsElapsed();
  if (Started)
    Started();
  Loop.exec();
  TimerSetCallback(nullptr);
}

// A timer platform like the editor's, with the toolkit's default timer type.
class TCoarsePlatform : public TTimerPlatform {
public:
  uint32_t SetEvent(int32_t DelayMs, std::function<void()> Proc) override {
    auto *T = new QTimer;
    T->setSingleShot(true);
    T->setTimerType(Qt::CoarseTimer);
    QObject::connect(T, &QTimer::timeout, T, [T, Proc] {
      T->deleteLater();
      Proc();
    });
    T->start(DelayMs);
    return ++FId;
  }
  void KillEvent(uint32_t) override {}

private:
  uint32_t FId = 0;
};

void ReportLateness(benchmark::State &State, const std::vector<double> &Late) {
  const TStats S = Summary(Late);
  State.counters["late_median_ms"] = S.Median;
  State.counters["late_max_ms"] = S.Max;
  State.counters["late_min_ms"] = *std::min_element(Late.begin(), Late.end());
}

void BM_StepLatenessPrecise(benchmark::State &State) {
  TimerSetPlatform(nullptr);
  TimerInit();
  TStepWork Work;
  std::vector<double> Late;
  for (auto _ : State)
    RunPlayback([&](int Row) { Work.Step(Row); }, Late);
  ReportLateness(State, Late);
}
BENCHMARK(BM_StepLatenessPrecise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepLatenessCoarse(benchmark::State &State) {
  TCoarsePlatform Coarse;
  TimerSetPlatform(&Coarse);
  TimerInit();
  TStepWork Work;
  std::vector<double> Late;
  for (auto _ : State)
    RunPlayback([&](int Row) { Work.Step(Row); }, Late);
  TimerSetPlatform(nullptr);
  ReportLateness(State, Late);
}
BENCHMARK(BM_StepLatenessCoarse)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sync meter against a real audio clock: a voice as long as the rows
// plays on the null sink (whose monitor is recorded, as a device would take
// the sound); each step measures the audio played minus its row's time.
// Started on first use, ended by main while the application still runs.
struct TSink {
  TPulseServer Server;
  QTemporaryDir Dir;
  TSinkRecorder Listener;
  QString Why;
  bool Ready = Server.Start(Why) && Listener.Start(22050, Dir.filePath(QStringLiteral("rec.raw")), Why);
};
std::unique_ptr<TSink> Sink;

void BM_SyncMeterNullSink(benchmark::State &State) {
  if (!Sink)
    Sink = std::make_unique<TSink>();
  if (!Sink->Ready) {
    State.SkipWithError(qPrintable(QStringLiteral("no PulseAudio server: ") + Sink->Why));
    return;
  }
  TimerSetPlatform(nullptr);
  TimerInit();
  TStepWork Work;
  TDataBlock Voice;
  SilentVoice(Voice, 22050, RowTime(Rows - 1) + 500);
  std::vector<double> Offsets, Late;
  for (auto _ : State) {
    TQtSound Sound;
    RunPlayback(
        [&](int Row) {
          Work.Step(Row);
          const int64_t Played = Sound.PlayedUSecs();
          if (Played >= 0)
            Offsets.push_back(Played / 1000.0 - RowTime(Row));
        },
        Late, [&] { Sound.PlayAsync(Voice); });
    Sound.Stop();
  }
  const TStats S = Summary(Offsets);
  State.counters["offset_median_ms"] = S.Median;
  State.counters["offset_max_ms"] = S.Max;
  State.counters["offset_min_ms"] = *std::min_element(Offsets.begin(), Offsets.end());
  ReportLateness(State, Late);
}
BENCHMARK(BM_SyncMeterNullSink)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Sink.reset();
  return 0;
}
