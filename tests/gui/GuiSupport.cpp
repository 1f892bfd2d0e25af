#include "GuiSupport.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QtTest>

TWindowRig::TWindowRig(const QString &Stored) {
  const QString Ini = Dir.filePath(QStringLiteral("settings.ini"));
  if (!Stored.isNull()) {
    QFile F(Ini);
    F.open(QIODevice::WriteOnly);
    F.write(Stored.toUtf8());
  }
  Settings = std::make_unique<QSettings>(Ini, QSettings::IniFormat);
  Reopen();
}

void TWindowRig::Reopen() {
  if (Form)
    Form->close();
  Form.reset();
  Settings->sync();
  Form = std::make_unique<TFormMain>(&Msg, &Dialogs, Settings.get());
  Form->show();
}

std::vector<uint8_t> MakeIndexedBmp(int Width, int Height, int Colors, const std::function<int(int, int)> &Pixel) {
  std::vector<uint8_t> V = MakeBmp(Width, Height, Colors, 0);
  const int Stride = (Width + 3) / 4 * 4;
  const size_t Bits = 54 + 4 * size_t(Colors);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      V[Bits + size_t(Height - 1 - Y) * Stride + X] = uint8_t(Pixel(X, Y));
  return V;
}

void SetPartStrip(TEnemyData &E, int P, int Left, int Top, int Width, int Height, int Count) {
  E.PartsCount[P] = uint8_t(Count);
  E.PartsLeft[P] = Left;
  E.PartsTop[P] = Top;
  E.PartsWidth[P] = Width;
  E.PartsHeight[P] = Height;
  FillBlock(E.PartsImage[P],
            MakeIndexedBmp(Count * Width, Height, 128, [P, Width](int X, int) { return 10 * (P + 1) + 1 + X / Width; }));
}

void TModalScript::Run(const char *Name) {
  Poll.disconnect();
  QObject::connect(&Poll, &QTimer::timeout, &Poll, [this, Name] {
    auto *D = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!D || D->objectName() != QLatin1String(Name))
      return;
    Poll.stop();
    ++Shown;
    for (auto &Step : Steps)
      if (D->isVisible())
        Step(*D);
    if (D->isVisible())
      D->reject();
  });
  Poll.start(1);
}

void Click(QDialog &D, const char *Button) {
  auto *B = D.findChild<QPushButton *>(QString::fromLatin1(Button));
  QVERIFY2(B, Button);
  B->click();
}
