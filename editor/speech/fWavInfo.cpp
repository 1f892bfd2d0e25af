#include "editor/speech/fWavInfo.h"

#include "editor/controls/uFitFont.h"
#include "editor/controls/uExportFile.h"
#include "editor/controls/uModalResult.h"
#include "core/model/uEndian.h"

#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>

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

QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry) {
  auto *B = new QPushButton(QString::fromUtf8(Text), Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setGeometry(Geometry);
  B->setAutoDefault(false);
  return B;
}

} // namespace

TFrm_WaveInfo::TFrm_WaveInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs)
    : QDialog(Parent), FMsg(Msg), FDialogs(Dialogs) {
  setObjectName(QStringLiteral("Frm_WaveInfo"));
  setWindowTitle(QStringLiteral("WAVの情報"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(209, 143);
  setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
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
  Btn_DeleteWave = Button(this, "Btn_DeleteWave", "WAVの削除", QRect(4, 82, 98, 25));
  Btn_Export = Button(this, "Btn_Export", "WAVのエクスポート", QRect(107, 82, 98, 25));
  Btn_Close = Button(this, "Btn_Close", "閉じる", QRect(56, 113, 98, 25));
  // Default and cancel button: Enter and Esc close with OK.
  Btn_Close->setDefault(true);
  connect(Btn_Close, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Btn_DeleteWave, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_DeleteWaveClick(); }); });
  connect(Btn_Export, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_ExportClick(); }); });
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [this] { emit HelpRequested(HelpContext); });
  FitFonts(this);
}

void TFrm_WaveInfo::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormShow();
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

void TFrm_WaveInfo::Btn_DeleteWaveClick() {
  if (ConfirmDelete(FMsg))
    done(mrRetry);
}

void TFrm_WaveInfo::Btn_ExportClick() {
  if (!WaveData)
    return;
  if (FDialogs.Execute(this, SaveDialog1))
    WriteBytesToFile(WaveData, WaveSize, SaveDialog1.FileName, DocumentFile);
}
