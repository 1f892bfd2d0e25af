// The speech page of the main window: speech selection, waveform, animation
// rows and balloon text; and the voice lengths of the player page.
#include "app/fmain.h"

#include "app/uImageView.h"
#include "model/uSjis.h"
#include "speech/uSpeechTexts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>

namespace {

uint32_t Get32(const TDataBlock &B, int At) {
  if (B.Size < At + 4)
    return 0;
  const uint8_t *P = B.Data + At;
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t Get16(const TDataBlock &B, int At) {
  if (B.Size < At + 2)
    return 0;
  return uint16_t(B.Data[At] | B.Data[At + 1] << 8);
}

// Length in ms as the editor counts it: one ms per (rate div 1000) sample frames.
int VoiceMilliseconds(const TDataBlock &Wave) {
  const uint32_t Align = Get16(Wave, 32);
  const uint32_t PerMs = Get32(Wave, 24) / 1000;
  if (Align == 0 || PerMs == 0)
    return 0;
  return int((Get32(Wave, 40) / Align) / PerMs);
}

} // namespace

void TFormMain::Tab_Enemy_SpeechSelectChange() {
  SpeechNo = Tab_Enemy_SpeechSelect->currentIndex();
  Pnl_SeanMsg->setText(QString::fromUtf8(SpeechDescription[SpeechNo]));
  DrawWaveForm();
  FillAniList();
  Txt_Fukidashi->setEnabled(false);
  const QString Text = FukidashiToString(Speech().Fukidashi);
  if (Txt_Fukidashi->text() != Text)
    Txt_Fukidashi->setText(Text);
  else
    Txt_FukidashiChange(); // the view still picks up this speech's balloon
  Txt_Fukidashi->setEnabled(true);
  SpeechMenuItem[SpeechNo]->setChecked(true);
}

void TFormMain::SpeechMenuClick(int Tag) {
  const QSignalBlocker Block(Tab_Enemy_SpeechSelect);
  Tab_Enemy_SpeechSelect->setCurrentIndex(Tag);
  Tab_Enemy_SpeechSelectChange();
}

void TFormMain::DrawWaveForm() {
  const TDataBlock &Wave = Speech().Wave;
  if (Wave.Size == 0) {
    Img_Enemy_WaveForm->Picture = QImage(1, 100, QImage::Format_RGB32);
    Img_Enemy_WaveForm->hide();
    Pnl_Enemy_WaveTotalTime->setText(QStringLiteral("NoWave"));
    Pnl_Enemy_WaveTimePos->setText(QString());
    return;
  }
  SamplesPerMs = int(Get32(Wave, 24) / 1000);
  WaveTotalTime = VoiceMilliseconds(Wave);
  Pnl_Enemy_WaveTotalTime->setText(QStringLiteral("Total %1").arg(WaveTotalTime));
  Pnl_Enemy_WaveTimePos->setText(QString());
}

void TFormMain::FillAniList() {
  const TSpeechData &S = Speech();
  if (S.AniCount == 0 && S.Wave.Size == 0) {
    Txt_Fukidashi->hide();
    Grd_Enemy_AniList->hide();
    return;
  }
  Txt_Fukidashi->show();
  Grd_Enemy_AniList->show();
  const QSignalBlocker Block(Grd_Enemy_AniList);
  Grd_Enemy_AniList->setRowCount(S.AniCount);
  for (int I = 0; I < S.AniCount; ++I) {
    const TAniFrame &Row = S.AniList[I];
    auto Put = [&](int Col, int Value) {
      QTableWidgetItem *Item = Grd_Enemy_AniList->item(I, Col);
      if (!Item)
        Grd_Enemy_AniList->setItem(I, Col, Item = new QTableWidgetItem);
      Item->setText(QString::number(Value));
    };
    Put(0, Row.Time);
    for (int P = 0; P < 4; ++P)
      Put(P + 1, Row.Frame[P]);
  }
}

void TFormMain::Txt_FukidashiChange() {
  if (Txt_Fukidashi->isEnabled()) {
    QByteArray Bytes;
    QString Bad;
    if (!StringToSjis(Txt_Fukidashi->text(), Bytes, &Bad)) {
      // Never store a substitute: put back what the balloon holds.
      const QSignalBlocker Block(Txt_Fukidashi);
      Txt_Fukidashi->setText(FukidashiToString(Speech().Fukidashi));
      Msg().Show(TMsgKind::Plain, QStringLiteral("「%1」はセリフに使えない文字です。").arg(Bad), TMsgButtons::Ok);
      return;
    }
    IsModified = true;
    SetFukidashiBytes(Speech().Fukidashi, Bytes);
    if (Bytes.size() > FukidashiMax) {
      // The box holds no more than the balloon: 38 bytes.
      const QSignalBlocker Block(Txt_Fukidashi);
      Txt_Fukidashi->setText(FukidashiToString(Speech().Fukidashi));
    }
  }
  if (IsFukidashi)
    DrawEnemyView();
}

void TFormMain::ShowPlayerWaveTime(int Index) {
  const TDataBlock &Wave = Doc().PlayerWave[Index];
  Pnl_Player_TotalTime[Index]->setText(Wave.Size > 0 ? QStringLiteral("Total %1").arg(VoiceMilliseconds(Wave))
                                                      : QStringLiteral("NoWave"));
}
