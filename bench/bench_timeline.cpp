// The timeline: building the peak cache of a minute of voice, painting the
// view at every zoom, and one step of a drag (the pointer moves, the view
// paints again).
#include "BenchData.h"
#include "core/speech/uPeaks.h"
#include "core/speech/uWave.h"
#include "editor/timeline/uTimelineView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// A canonical WAV image of Seconds of voice at Rate, 8-bit or 16-bit mono.
TDataBlock MakeVoice(int Rate, int Bits, int Seconds) {
  const size_t Frames = size_t(Rate) * Seconds;
  const std::vector<uint8_t> Voice8 = BenchData::Voice(Frames, 5);
  const uint16_t Align = uint16_t(Bits / 8);
  TDataBlock B;
  if (AllocBlock(B, WaveHeaderSize + int64_t(Frames) * Align))
    throw std::bad_alloc();
  PutWaveHeader(B.Data, 1, uint32_t(Rate), uint32_t(Rate) * Align, Align, uint16_t(Bits), uint32_t(Frames * Align));
  uint8_t *Out = B.Data + WaveHeaderSize;
  for (size_t I = 0; I < Frames; ++I) {
    if (Bits == 8) {
      Out[I] = Voice8[I];
    } else {
      const uint16_t S = uint16_t(int16_t((int(Voice8[I]) - 128) * 256 + int(I % 97)));
      Out[2 * I] = uint8_t(S);
      Out[2 * I + 1] = uint8_t(S >> 8);
    }
  }
  return B;
}

void BM_BuildPeaks(benchmark::State &State) {
  const TDataBlock Voice = MakeVoice(int(State.range(0)), int(State.range(1)), 60);
  for (auto _ : State) {
    TPeaks Peaks(Voice);
    benchmark::DoNotOptimize(Peaks.SampleCount());
  }
  State.SetLabel(std::to_string(State.range(0)) + " Hz " + std::to_string(State.range(1)) + "-bit, 60 s");
}
BENCHMARK(BM_BuildPeaks)
    ->Args({11025, 8})
    ->Args({22050, 8})
    ->Args({44100, 16})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A part strip of Count frames, each frame a different colour with a border.
QImage Strip(int Width, int Height, int Count) {
  QImage I(Width * Count, Height, QImage::Format_RGB32);
  QPainter P(&I);
  for (int N = 0; N < Count; ++N) {
    P.fillRect(N * Width, 0, Width, Height, QColor::fromHsv(N * 40 % 360, 160, 220));
    P.setPen(Qt::black);
    P.drawRect(N * Width, 0, Width - 1, Height - 1);
  }
  return I;
}

// A window-sized view of a 60-s voice with 100 rows, every part shown in turn.
struct TViewRig {
  TTimelineView View;
  TViewRig() {
    View.resize(1000, 360);
    View.show();
    const TDataBlock Voice = MakeVoice(22050, 8, 60);
    View.SetVoice(std::make_shared<const TPeaks>(Voice));
    const int W[4] = {120, 60, 80, 40}, H[4] = {30, 36, 60, 40};
    std::array<TTimelinePart, 4> Parts;
    for (int P = 0; P < 4; ++P)
      Parts[size_t(P)] = {Strip(W[P], H[P], 8), W[P], H[P], 8};
    View.SetParts(Parts);
    TAniRows Rows;
    Rows.Count = AniListMax;
    std::mt19937 Gen(2);
    for (int I = 0; I < AniListMax; ++I) {
      TAniFrame &R = Rows.List[size_t(I)];
      R.Time = uint16_t(I * 600);
      for (int P = 0; P < 4; ++P)
        R.Frame[P] = int8_t(Gen() % 9);
    }
    View.SetRows(Rows);
  }
};

// Zoom as ms per pixel x 1000 (0 = the whole voice); the view is scrolled to 30 s.
void BM_PaintView(benchmark::State &State) {
  TViewRig Rig;
  TTimelineView &V = Rig.View;
  V.FitWhole();
  if (State.range(0) > 0) {
    V.ZoomBy(State.range(0) / 1000.0 / V.Scale().MsPerPixel, V.Scale().Left);
    V.SetSelectedRow(50); // row 50 at 30 s comes into view
  }
  V.SetScaleToPeak(State.range(1) != 0);
  QImage Target(V.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter P(&Target);
    V.PaintTo(P, V.rect());
    P.end();
    benchmark::DoNotOptimize(Target.constBits());
  }
  State.SetLabel(State.range(0) ? QStringLiteral("%1 px/ms%2")
                                      .arg(1000.0 / State.range(0))
                                      .arg(State.range(1) ? " scaled" : "")
                                      .toStdString()
                                : std::string("whole voice") + (State.range(1) ? " scaled" : ""));
}
BENCHMARK(BM_PaintView)
    ->ArgsProduct({{0, 16000, 2000, 1000, 250, 125}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One drag step: the pointer moves over a row's edge held down, the view paints.
void BM_DragStep(benchmark::State &State) {
  TViewRig Rig;
  TTimelineView &V = Rig.View;
  V.FitWhole();
  V.ZoomBy(State.range(0) / 1000.0 / V.Scale().MsPerPixel, V.Scale().Left);
  V.SetSelectedRow(50);
  const int Y = V.LaneTop(1) + 5;
  const QPointF Press(V.Scale().XOf(V.Rows().List[50].Time), Y);
  QMouseEvent Down(QEvent::MouseButtonPress, Press, V.mapToGlobal(Press), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&V, &Down);
  if (V.DragRow() != 50)
    State.SkipWithError("the press did not take the edge");
  QImage Target(V.size(), QImage::Format_ARGB32_Premultiplied);
  int Step = 0;
  for (auto _ : State) {
    const QPointF At(Press.x() + (Step++ % 40) - 20, Y);
    QMouseEvent Move(QEvent::MouseMove, At, V.mapToGlobal(At), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&V, &Move);
    QPainter P(&Target);
    V.PaintTo(P, V.rect());
    P.end();
    benchmark::DoNotOptimize(Target.constBits());
  }
  State.SetLabel(QStringLiteral("%1 px/ms").arg(1000.0 / State.range(0)).toStdString());
}
BENCHMARK(BM_DragStep)->Arg(16000)->Arg(1000)->Arg(125)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
