// Test playback of a speech with its animation rows, the voice information
// dialog, and playing the player's voices.
#include "app/fmain.h"

#include "app/uImageView.h"
#include "app/uModalResult.h"
#include "images/uEnemyView.h"
#include "speech/fWavInfo.h"
#include "speech/uSound.h"
#include "speech/uTimer.h"
#include "speech/uWaveView.h"

#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How often the play position follows the voice: about a screen frame.
constexpr int PlayPositionMs = 15;

QString SyncMeterText(std::vector<double> Offsets) {
  if (Offsets.empty())
    return QStringLiteral("同期: 音声が再生されなかったため測定できません");
  std::sort(Offsets.begin(), Offsets.end());
  const size_t N = Offsets.size();
  const double Median = N % 2 ? Offsets[N / 2] : (Offsets[N / 2 - 1] + Offsets[N / 2]) / 2;
  const double Worst = *std::max_element(Offsets.begin(), Offsets.end(),
                                         [](double A, double B) { return std::fabs(A) < std::fabs(B); });
  return QStringLiteral("同期（音声に対する表示の遅れ）: 中央値 %1 ms、最大 %2 ms（%3 行）")
      .arg(Median, 0, 'f', 1)
      .arg(Worst, 0, 'f', 1)
      .arg(Offsets.size());
}

} // namespace

void TFormMain::SetSound(TSound *Sound) {
  FSound = Sound;
  if (Sound)
    FOwnSound.reset();
}

TSound &TFormMain::Sound() {
  // Made on first use, so windows that never play open no audio stream.
  if (!FSound) {
    FOwnSound = std::make_unique<TQtSound>();
    FSound = FOwnSound.get();
  }
  return *FSound;
}

void TFormMain::Btn_Enemy_TestPlayClick() {
  // A pending playback keeps its speech: its next step still reads it.
  if (TimerIsRunning() || Speech().Wave.Size == 0)
    return;
  const TSpeechData &S = Speech();
  for (int I = 1; I < S.AniCount; ++I)
    if (S.AniList[I].Time <= S.AniList[I - 1].Time) {
      Msg().Show(TMsgKind::Plain, QStringLiteral("時間は小さい順に設定して下さい。"), TMsgButtons::Ok);
      Grd_Enemy_AniList->setFocus();
      return;
    }
  PlayRows = RowsOf(S);
  PlayEnemy = EnemyNo;
  PlaySpeechNo = SpeechNo;
  DrawFukidashi();
  SyncOffsets.clear();
  statusBar()->clearMessage();
  FPlayVoiceUSecs = GetWavePcm(S.Wave).DurationUSecs();
  PlayRow = 0;
  const TAniRows &R = PlayRows;
  while (PlayRow < R.Count && R.List[PlayRow].Time == 0) {
    DrawPlayFrame(R.List[PlayRow].Frame);
    ++PlayRow;
  }
  if (PlayRow < R.Count) {
    Btn_Enemy_TestPlay->setEnabled(false);
    setEnabled(false);
    UpdateUndoItems();
    TimerSetCallback([this](int Arg) { Guard([this, Arg] { PlayNextRow(Arg); }); });
    TimerSetDelay(R.List[PlayRow].Time);
    TimerStart();
    if (!TimerIsRunning()) {
      EndPlayback(false);
      return;
    }
  }
  Sound().PlayAsync(S.Wave);
  StartPlayPosition();
  Grd_Enemy_AniList->setFocus();
  if (PlayRow >= R.Count)
    PlayEnemy = PlaySpeechNo = -1; // every row shown at once: only the voice goes on
}

void TFormMain::PlayNextRow(int) {
  if (PlayEnemy < 0)
    return; // stopped
  const TAniRows &R = PlayRows;
  const TAniFrame &Row = R.List[PlayRow];
  DrawPlayFrame(Row.Frame);
  // Rows the voice has not reached or has passed have nothing to be measured against.
  const int64_t Played = Sound().PlayedUSecs();
  if (Sound().IsPlaying() && Played >= 0 && int64_t(Row.Time) * 1000 < FPlayVoiceUSecs)
    SyncOffsets.push_back(double(Played) / 1000.0 - Row.Time);
  ++PlayRow;
  if (PlayRow < R.Count) {
    TimerSetDelay(R.List[PlayRow].Time - R.List[PlayRow - 1].Time);
    TimerStart();
    if (!TimerIsRunning())
      EndPlayback(false);
  } else {
    EndPlayback(true);
  }
}

void TFormMain::EndPlayback(bool Armed) {
  PlayEnemy = PlaySpeechNo = -1;
  setEnabled(true);
  Btn_Enemy_TestPlay->setEnabled(true);
  UpdateUndoItems();
  if (!Armed) {
    // No later row can be shown: the voice is not started, or is cut off.
    Sound().Stop();
    UpdatePlayPosition();
    Msg().Show(TMsgKind::Error, QStringLiteral("テスト再生のタイマーを開始できませんでした。"), TMsgButtons::Ok);
    return;
  }
  statusBar()->showMessage(SyncMeterText(SyncOffsets));
}

void TFormMain::DrawPlayFrame(const int8_t (&Frame)[4]) {
  ComposePlayFrame(Img_Enemy_View->Picture, Enemy(), EnemyDefImage[EnemyNo], EnemyPartsImage[EnemyNo], Frame);
  PutFukidashi();
  Img_Enemy_View->repaint();
}

void TFormMain::StartPlayPosition() {
  if (!FPlayPosTimer) {
    FPlayPosTimer = new QTimer(this);
    FPlayPosTimer->setInterval(PlayPositionMs);
    FPlayPosTimer->setTimerType(Qt::PreciseTimer);
    connect(FPlayPosTimer, &QTimer::timeout, this, &TFormMain::UpdatePlayPosition);
  }
  FPlayPosEnemy = EnemyNo;
  FPlayPosSpeech = SpeechNo;
  FPlayPosTimer->start();
  UpdatePlayPosition();
}

void TFormMain::UpdatePlayPosition() {
  const int64_t Played = Sound().PlayedUSecs();
  // The line belongs to the waveform of the speech being played.
  if (!Sound().IsPlaying() || Played < 0 || EnemyNo != FPlayPosEnemy || SpeechNo != FPlayPosSpeech) {
    Img_Enemy_WaveForm->SetPlayPosition(-1);
    if (FPlayPosTimer)
      FPlayPosTimer->stop();
    return;
  }
  const int X = int(Played / 1000);
  Img_Enemy_WaveForm->SetPlayPosition(X);
  ScrollBox1->ensureVisible(X, WaveImageHeight / 2, 40, 0);
}

void TFormMain::StopPlayback() {
  // The speech being played changed: what it would show is no longer there.
  if (PlayEnemy < 0)
    return;
  TimerStop();
  Sound().Stop();
  PlayEnemy = PlaySpeechNo = -1;
  setEnabled(true);
  Btn_Enemy_TestPlay->setEnabled(true);
  UpdateUndoItems();
}

bool TFormMain::ShowWaveInfo(const TDataBlock &Wave) {
  Frm_WaveInfo->WaveData = Wave.Data;
  Frm_WaveInfo->WaveSize = Wave.Size;
  Frm_WaveInfo->DocumentFile = SaveDialog1.FileName;
  return Frm_WaveInfo->exec() == mrRetry;
}

void TFormMain::Btn_Enemy_InfoWaveClick() {
  const TSpeechData &S = Speech();
  if (S.Wave.Size == 0 || !ShowWaveInfo(S.Wave))
    return;
  TSpeechData New; // no voice, no rows; the rows' values and the balloon stay
  New.AniList = S.AniList;
  New.Fukidashi = S.Fukidashi;
  FSession->SetSpeech(EnemyNo, SpeechNo, std::move(New), QStringLiteral("WAVの削除"));
}

