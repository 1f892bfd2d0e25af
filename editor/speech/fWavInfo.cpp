#include "editor/speech/fWavInfo.h"

#include "editor/controls/uModalResult.h"
#include "core/model/uEndian.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

#include <algorithm>

namespace {

QLabel *StaticText(QWidget *Parent, const char *Name, QRect Geometry) {
  auto *L = new QLabel(Parent);
  L->setObjectName(QString::fromLatin1(Name));
  L->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  L->setAlignment(Qt::AlignCenter);
  L->setGeometry(Geometry);
  return L;
}

} // namespace

TFrm_WaveInfo::TFrm_WaveInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs)
    : TBlockInfoDialog(Parent, Msg, Dialogs, SaveDialog1, "Frm_WaveInfo", "WAVの情報", QSize(209, 143)) {
  SaveDialog1 = TFileDialog{QStringLiteral("名前を付けて保存"), QStringLiteral("音声データ(*.WAV)"), QStringLiteral("WAV"),
                            true, {}, {}};

  auto *Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(2);
  Panel1->setGeometry(4, 4, 201, 70);
  const char *Captions[3] = {"発声時間 (ms)", "サンプリングレート", "ビット数"};
  const char *Names[3] = {"Label1", "Label2", "Label3"};
  for (int I = 0; I < 3; ++I) {
    auto *L = new QLabel(QString::fromUtf8(Captions[I]), Panel1);
    L->setObjectName(QString::fromLatin1(Names[I]));
    L->setGeometry(8, 8 + 20 * I, 104, 16);
  }
  Lbl_TotalTime = StaticText(Panel1, "Lbl_TotalTime", QRect(112, 8, 81, 16));
  Lbl_SamplingRate = StaticText(Panel1, "Lbl_SamplingRate", QRect(112, 28, 81, 16));
  Lbl_Bit = StaticText(Panel1, "Lbl_Bit", QRect(112, 48, 81, 16));
  // Enter and Esc close with OK.
  AddButtons({"Btn_DeleteWave", "WAVの削除", QRect(4, 82, 98, 25)},
             {"Btn_Export", "WAVのエクスポート", QRect(107, 82, 98, 25)},
             {"Btn_Close", "閉じる", QRect(56, 113, 98, 25)}, mrOk);
}

void TFrm_WaveInfo::FormShow() {
  HelpContext = HelpContextWaveInfo;
  if (!WaveData) {
    // Closed from the event loop: a dialog cannot end inside its own show.
    QMetaObject::invokeMethod(this, [this] { done(mrCancel); }, Qt::QueuedConnection);
    return;
  }
  const uint32_t Rate = WaveSize >= 28 ? GetU32(WaveData + 24) : 0;
  const uint32_t Bits = WaveSize >= 36 ? GetU16(WaveData + 34) : 0;
  // The waveform's count: data cut to the bytes present, and under 1000 Hz
  // one sample per millisecond rather than a division by zero.
  const uint32_t Align = WaveSize >= 44 ? GetU16(WaveData + 32) : 0;
  const uint32_t DataSize = WaveSize >= 44 ? std::min(GetU32(WaveData + 40), WaveSize - 44) : 0;
  const uint32_t PerMs = std::max<uint32_t>(Rate / 1000, 1);
  Lbl_TotalTime->setText(QString::number(Align ? DataSize / Align / PerMs : 0));
  Lbl_SamplingRate->setText(QString::number(Rate));
  Lbl_Bit->setText(QString::number(Bits));
  Btn_Close->setFocus();
}
