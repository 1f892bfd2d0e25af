// The opponent view redraw: the initial picture, four parts and the balloon.
#include "core/images/uEnemyView.h"
#include "core/images/uFonts.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QImage Filled(int W, int H, QRgb C) {
  QImage I(W, H, QImage::Format_RGB32);
  I.fill(C);
  return I;
}

struct TViewFixture {
  TEnemyData Enemy;
  QImage Def = Filled(ViewSize, ViewSize, qRgb(200, 220, 255));
  QImage Parts[4];
  QImage View = Filled(ViewSize, ViewSize, qRgb(255, 255, 255));
  QImage Balloon = Filled(FukidashiWidth, FukidashiHeight, qRgb(255, 255, 255));
  TFukidashi Text;

  TViewFixture() {
    AllocBlock(Enemy.InitImage, 1); // only "not empty" matters to the composition
    const int W[4] = {120, 60, 80, 40}, H[4] = {30, 36, 60, 40};
    for (int P = 0; P < 4; ++P) {
      Parts[P] = Filled(W[P] * 8, H[P], qRgb(40 * P, 100, 50));
      Enemy.PartsCount[P] = 8;
      Enemy.PartsWidth[P] = W[P];
      Enemy.PartsHeight[P] = H[P];
      Enemy.PartsLeft[P] = 30 + 40 * P;
      Enemy.PartsTop[P] = 60 + 50 * P;
      Enemy.DispNo[P] = uint8_t(P + 2);
    }
    const char Sjis[] = "\x83\x43\x83\x46\x81\x60\x83\x43\x81\x49"; // イェ～イ！
    Text.Len = sizeof Sjis - 1;
    std::memcpy(Text.Text, Sjis, Text.Len);
  }
};

void BM_DrawEnemyView(benchmark::State &State) {
  TViewFixture F;
  const QFont Font = FukidashiFont();
  const QString Balloon = QStringLiteral("イェ～イ！");
  for (auto _ : State) {
    ComposeEnemyView(F.View, F.Enemy, F.Def, F.Parts);
    DrawFukidashi(F.Balloon, Balloon, Font);
    PutFukidashi(F.View, F.Balloon, true, F.Text);
    benchmark::DoNotOptimize(F.View.constBits());
  }
}
BENCHMARK(BM_DrawEnemyView)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ComposeWithoutBalloon(benchmark::State &State) {
  TViewFixture F;
  for (auto _ : State) {
    ComposeEnemyView(F.View, F.Enemy, F.Def, F.Parts);
    benchmark::DoNotOptimize(F.View.constBits());
  }
}
BENCHMARK(BM_ComposeWithoutBalloon)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
