// Everyday steps in the real main window (offscreen unless a display is
// given): switching to a speech with a long imported voice, and opening a full
// document until its view is painted, beside LoadDataFile alone.
#include "BenchDocument.h"
#include "editor/app/fmain.h"
#include "editor/controls/uImageView.h"
#include "editor/app/uRecoveryCtl.h"
#include "core/images/uFonts.h"
#include "core/model/uFileInf.h"
#include "editor/speech/fSpeechPage.h"
#include "editor/speech/uWaveView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using BenchDoc::TQuietMessenger;

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
public:
  int Count = 0;
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      ++Count;
    return false;
  }
};

// Runs the event loop until every widget in Watched has been painted since
// Before; false after a second without.
bool WaitForPaints(const std::vector<TPaintCounter *> &Watched, const std::vector<int> &Before) {
  QElapsedTimer Limit;
  Limit.start();
  for (;;) {
    bool All = true;
    for (size_t I = 0; I < Watched.size(); ++I)
      All = All && Watched[I]->Count > Before[I];
    if (All)
      return true;
    if (Limit.elapsed() > 1000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

std::vector<int> Counts(const std::vector<TPaintCounter *> &Watched) {
  std::vector<int> C;
  for (const TPaintCounter *W : Watched)
    C.push_back(W->Count);
  return C;
}

TPaintCounter *Watch(QWidget *W) {
  auto *C = new TPaintCounter;
  C->setParent(W);
  W->installEventFilter(C);
  return C;
}

// A whole 16-bit stereo WAV file at 44100 Hz of Seconds seconds, shaped like speech.
QByteArray StereoWav(int Seconds) {
  constexpr uint32_t Rate = 44100;
  const uint32_t Frames = Rate * uint32_t(Seconds);
  const std::vector<uint8_t> Voice = BenchData::Voice(Frames, 7);
  QByteArray File(int(WaveHeaderSize + 4 * size_t(Frames)), Qt::Uninitialized);
  auto *P = reinterpret_cast<uint8_t *>(File.data());
  PutWaveHeader(P, 2, Rate, Rate * 4, 4, 16, 4 * Frames);
  uint8_t *S = P + WaveHeaderSize;
  for (uint32_t I = 0; I < Frames; ++I) {
    const int L = (int(Voice[I]) - 128) * 200, R = (int(Voice[I]) - 128) * 180 + int(I % 7) - 3;
    S[4 * I] = uint8_t(L);
    S[4 * I + 1] = uint8_t(L >> 8);
    S[4 * I + 2] = uint8_t(R);
    S[4 * I + 3] = uint8_t(R >> 8);
  }
  return File;
}

// A shown main window on settings of its own, holding the full document.
struct TWindow {
  QTemporaryDir Dir;
  QString File = Dir.filePath(QStringLiteral("full.NCD"));
  TQuietMessenger Msg;
  QSettings Settings{Dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  std::unique_ptr<TFormMain> Form;

  TWindow() {
    {
      const BenchDoc::TBigDocument Big;
      if (!SaveDataFile(*Big.Doc, File, Msg))
        throw std::runtime_error("SaveDataFile failed");
    }
    Form = std::make_unique<TFormMain>(&Msg, nullptr, &Settings);
    Form->show();
    QCoreApplication::processEvents();
  }
  ~TWindow() { Form->Session().MarkSaved(); } // no save prompt on the way out
  template <class T> T *Widget(const char *Name) { return Form->findChild<T *>(QString::fromLatin1(Name)); }
};

constexpr int LongSpeech = 3, OtherSpeech = 4;

void BM_SwitchToLongVoice(benchmark::State &State) {
  TWindow W;
  if (!W.Form->OpenDocument(W.File)) {
    State.SkipWithError("OpenDocument failed");
    return;
  }
  // The 60-s voice goes in through the editor's own import, as the button does.
  const QString WavName = W.Dir.filePath(QStringLiteral("long.wav"));
  {
    QFile F(WavName);
    if (!F.open(QIODevice::WriteOnly) || F.write(StereoWav(60)) < 0) {
      State.SkipWithError("cannot write the WAV file");
      return;
    }
  }
  W.Widget<QTabBar>("Tab_Enemy_SpeechSelect")->setCurrentIndex(LongSpeech);
  W.Widget<TSpeechPage>("SpeechPage")->LoadWave(WavName);
  TSpeechData &S = TSessionTestAccess::Doc(W.Form->Session()).EnemyData[0].Speech[LongSpeech];
  S.AniCount = 40;
  for (int R = 0; R < S.AniCount; ++R)
    S.AniList[size_t(R)] = {uint16_t(R * 1500), {int8_t(R % 4), int8_t(R % 3), 1, 2}};
  if (GetWaveRate(S.Wave) != 44100 || S.Wave.Size < 60 * 44100) {
    State.SkipWithError("the import did not store the voice");
    return;
  }
  const std::vector<TPaintCounter *> Watched = {Watch(W.Widget<TWaveView>("Img_Enemy_WaveForm")),
                                                Watch(W.Widget<TImageView>("Img_Enemy_View")),
                                                Watch(W.Widget<QTableWidget>("Grd_Enemy_AniList")->viewport())};
  QTabBar *Tabs = W.Widget<QTabBar>("Tab_Enemy_SpeechSelect");
  QElapsedTimer Clock;
  for (auto _ : State) {
    Tabs->setCurrentIndex(OtherSpeech);
    if (!WaitForPaints(Watched, Counts(Watched))) {
      State.SkipWithError("the other speech was not painted");
      return;
    }
    const std::vector<int> Before = Counts(Watched);
    Clock.start();
    Tabs->setCurrentIndex(LongSpeech);
    const bool Painted = WaitForPaints(Watched, Before);
    State.SetIterationTime(double(Clock.nsecsElapsed()) * 1e-9);
    if (!Painted) {
      State.SkipWithError("the long voice's speech was not painted");
      return;
    }
  }
  State.counters["columns"] = W.Widget<TWaveView>("Img_Enemy_WaveForm")->Columns().Width();
}

// The two take turns, so that a change in the machine's load between them
// does not skew the ratio.
void BM_OpenFullDocument(benchmark::State &State) {
  TWindow W;
  auto Into = std::make_unique<TDocument>();
  const std::vector<TPaintCounter *> Watched = {Watch(W.Widget<TImageView>("Img_Enemy_View"))};
  QElapsedTimer Clock;
  double Load = 0, Open = 0;
  for (auto _ : State) {
    Clock.start();
    const bool Loaded = LoadDataFile(*Into, W.File, W.Msg);
    Load += double(Clock.nsecsElapsed()) * 1e-9;
    const std::vector<int> Before = Counts(Watched);
    Clock.start();
    const bool Opened = W.Form->OpenDocument(W.File) && WaitForPaints(Watched, Before);
    const double T = double(Clock.nsecsElapsed()) * 1e-9;
    Open += T;
    State.SetIterationTime(T);
    if (!Loaded || !Opened) {
      State.SkipWithError("loading or opening failed");
      return;
    }
  }
  const double N = double(State.iterations());
  State.counters["LoadDataFile_ms"] = 1000 * Load / N;
  State.counters["open_ms"] = 1000 * Open / N;
  State.counters["ratio"] = Open / Load;
}

// The GUI thread's hold for one recovery copy in the window, on the full
// document after an edit: from the copy's timer to the snapshot handed to the
// worker. Each iteration waits for the worker's write.
void BM_RecoveryCopyHold(benchmark::State &State) {
  TWindow W;
  if (!W.Form->OpenDocument(W.File)) {
    State.SkipWithError("opening failed");
    return;
  }
  TRecoveryCtl &Recovery = W.Form->Recovery();
  Recovery.SetDelays(0, 0);
  bool Written = false;
  QObject::connect(&Recovery, &TRecoveryCtl::CopyWritten, [&Written] { Written = true; });
  qint64 Longest = 0, LongestCpu = 0;
  double Cpu = 0;
  int Left = 0;
  for (auto _ : State) {
    Written = false;
    W.Form->Session().SetPartField(0, 0, TPartField::Left, ++Left % 300);
    QElapsedTimer Limit;
    Limit.start();
    while (!Written && Limit.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!Written) {
      State.SkipWithError("no copy written");
      return;
    }
    Longest = std::max(Longest, Recovery.LastHoldNs());
    LongestCpu = std::max(LongestCpu, Recovery.LastHoldCpuNs());
    Cpu += double(Recovery.LastHoldCpuNs());
    State.SetIterationTime(double(Recovery.LastHoldNs()) * 1e-9);
  }
  State.counters["longest_ms"] = double(Longest) * 1e-6;
  State.counters["cpu_us"] = Cpu * 1e-3 / double(State.iterations());
  State.counters["longest_cpu_us"] = double(LongestCpu) * 1e-3;
}

} // namespace

BENCHMARK(BM_RecoveryCopyHold)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SwitchToLongVoice)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenFullDocument)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Recovery copies of the edits measured here go to a folder of their own.
  QTemporaryDir State;
  qputenv("XDG_STATE_HOME", QFile::encodeName(State.path()));
  QApplication App(argc, argv);
  InstallEditorFont();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
