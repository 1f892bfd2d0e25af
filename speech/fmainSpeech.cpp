// The speech page of the main window: speech selection, voice import,
// waveform, animation rows and balloon text; and the voice lengths of the
// player page.
#include "app/fmain.h"

#include "app/uModalResult.h"
#include "app/uSpinEdit.h"
#include "model/NcError.h"
#include "model/uSjis.h"
#include "speech/fMouthRows.h"
#include "speech/uSpeechTexts.h"
#include "speech/uWave.h"
#include "speech/uWaveView.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>

#include <algorithm>
#include <iterator>

namespace {

// A cell's text as the classic integer conversion reads it: optional leading
// blanks, an optional sign, decimal digits, within 32 bits.
bool ParseCellInt(const QString &Text, int64_t &Value) {
  static const QRegularExpression Integer(QStringLiteral("^ *[+-]?[0-9]+$"));
  if (!Integer.match(Text).hasMatch())
    return false;
  bool Ok = false;
  Value = Text.trimmed().toLongLong(&Ok, 10);
  return Ok && Value >= INT32_MIN && Value <= INT32_MAX;
}

void SetCell(QTableWidget *Grid, int Row, int Col, int Value) {
  QTableWidgetItem *Item = Grid->item(Row, Col);
  if (!Item)
    Grid->setItem(Row, Col, Item = new QTableWidgetItem);
  Item->setText(QString::number(Value));
}

// The descriptions were worded for a narrow bitmap font; with the font used
// here the longest ones are wider than the panel, which would cut them at
// both ends. Those get the largest smaller size at which they fit whole.
void SetFittedText(QLabel *Panel, const QString &Text, const QFont &Normal) {
  const int Room = Panel->contentsRect().width() - 2 * Panel->margin() - 2;
  QFont F = Normal;
  int Pixels = QFontInfo(Normal).pixelSize();
  while (QFontMetrics(F).horizontalAdvance(Text) > Room && Pixels > 6)
    F.setPixelSize(--Pixels);
  Panel->setFont(F);
  Panel->setText(Text);
}

void ShowPlain(TMessenger &Msg, const char *Text) {
  Msg.Show(TMsgKind::Plain, QString::fromUtf8(Text), TMsgButtons::Ok);
}

} // namespace

void TFormMain::Tab_Enemy_SpeechSelectChange() {
  SpeechNo = Tab_Enemy_SpeechSelect->currentIndex();
  FSession->BreakMerge();
  SetFittedText(Pnl_SeanMsg, QString::fromUtf8(SpeechDescription[SpeechNo]), font());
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
    Img_Enemy_WaveForm->SetColumns(TWaveColumns());
    Img_Enemy_WaveForm->hide();
    Pnl_Enemy_WaveTotalTime->setText(QStringLiteral("NoWave"));
    Pnl_Enemy_WaveTimePos->setText(QString());
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TWaveColumns Columns(Wave);
  SamplesPerMs = Columns.Metrics().SamplesPerMs;
  WaveTotalTime = Columns.Metrics().TotalTime;
  Img_Enemy_WaveForm->SetColumns(std::move(Columns));
  ScrollBox1->horizontalScrollBar()->setValue(0);
  Pnl_Enemy_WaveTotalTime->setText(QStringLiteral("Total %1").arg(WaveTotalTime));
  Pnl_Enemy_WaveTimePos->setText(QString());
  DescribeWaveForm();
  Img_Enemy_WaveForm->show();
  QApplication::restoreOverrideCursor();
}

void TFormMain::Img_Enemy_WaveFormMouseDown(int X) {
  Pnl_Enemy_WaveTimePos->setText(QString::number(X + 1));
  DescribeWaveForm();
}

void TFormMain::Img_Enemy_WaveFormMouseUp(int X) {
  Pnl_Enemy_WaveTimePos->setText(QString::number(X + 1));
  DescribeWaveForm();
}

void TFormMain::DescribeWaveForm() {
  // What the panels beside it show, for a reader that cannot see the picture.
  QString Text = QStringLiteral("長さ %1 ms").arg(WaveTotalTime);
  if (!Pnl_Enemy_WaveTimePos->text().isEmpty())
    Text += QStringLiteral("、選んだ時間 %1 ms").arg(Pnl_Enemy_WaveTimePos->text());
  Img_Enemy_WaveForm->setAccessibleDescription(Text);
}

void TFormMain::Btn_Enemy_FileLoadWaveClick() {
  if (!FDialogs->Execute(this, OpenWaveDialog1))
    return;
  LoadEnemyWave(OpenWaveDialog1.FileName);
}

void TFormMain::LoadEnemyWave(const QString &FileName) {
  TSpeechData New;
  if (!ReadEnemyWave(Doc(), EnemyNo, SpeechNo, FileName, Msg(), New.Wave))
    return;
  const TSpeechData &Now = Speech();
  New.AniCount = Now.AniCount;
  New.AniList = Now.AniList;
  New.Fukidashi = Now.Fukidashi;
  ApplyFirstRowRule(New, GetWaveTotalTime(New.Wave));
  FSession->SetSpeech(EnemyNo, SpeechNo, std::move(New), QStringLiteral("WAVの読込"));
}

void TFormMain::SpeechChanged(int E, int S, int What) {
  if (E == PlayEnemy && S == PlaySpeechNo)
    StopPlayback();
  if (E != EnemyNo || S != SpeechNo)
    return;
  if (What & SpeechVoice)
    DrawWaveForm();
  // An open cell editor shows what is being typed; the grid follows when it closes.
  if ((What & (SpeechVoice | SpeechRows)) && !AniListEditorMode)
    FillAniList();
  if (What & SpeechBalloon) {
    // Compared as stored: a character typed in another form of the same
    // code stays as the user typed it.
    QByteArray Shown;
    if (!StringToSjis(Txt_Fukidashi->text(), Shown) || Shown != FukidashiBytes(Speech().Fukidashi)) {
      const QSignalBlocker Block(Txt_Fukidashi);
      Txt_Fukidashi->setText(FukidashiToString(Speech().Fukidashi));
    }
    if (IsFukidashi)
      DrawEnemyView();
  }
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
    SetCell(Grd_Enemy_AniList, I, 0, S.AniList[I].Time);
    for (int P = 0; P < 4; ++P)
      SetCell(Grd_Enemy_AniList, I, P + 1, S.AniList[I].Frame[P]);
  }
}

namespace {
// Makes grid row Row (1-based) current; the selection handler runs even when
// that cell already was the current one.
void MakeCurrentRow(TFormMain &F, int Row) {
  QTableWidget *G = F.Grd_Enemy_AniList;
  if (Row < 1 || Row > G->rowCount())
    return;
  if (G->currentRow() == Row - 1 && G->currentColumn() == 0)
    F.Grd_Enemy_AniListSelectCell(0, Row);
  else
    G->setCurrentCell(Row - 1, 0);
}
} // namespace

void TFormMain::Btn_Enemy_AddAniListClick() {
  if (Grd_Enemy_AniList->isHidden()) {
    ShowPlain(Msg(), "ＷＡＶＥを指定して下さい。");
    return;
  }
  const TSpeechData &S = Speech();
  if (S.AniCount >= AniListMax) {
    ShowPlain(Msg(), "最大登録数の１００を越えました。");
    Grd_Enemy_AniList->setFocus();
    return;
  }
  // With no row yet the grid has no current row: the new row is the first.
  const int C = std::clamp(Grd_Enemy_AniList->currentRow() + 1, 1, std::max<int>(S.AniCount, 1));
  TAniRows R = RowsOf(S);
  for (int J = R.Count - 1; J >= C - 1; --J)
    R.List[J + 1] = R.List[J];
  R.List[C - 1].Time = 0;
  ++R.Count;
  FSession->SetRows(EnemyNo, SpeechNo, R, QStringLiteral("行の追加"));
  MakeCurrentRow(*this, C);
  Grd_Enemy_AniList->setFocus();
}

void TFormMain::Btn_Enemy_DelAniListClick() {
  if (Grd_Enemy_AniList->isHidden()) {
    ShowPlain(Msg(), "ＷＡＶＥを指定して下さい。");
    return;
  }
  const TSpeechData &S = Speech();
  const int A = Grd_Enemy_AniList->currentRow() + 1;
  if (A == S.AniCount || A < 1) {
    ShowPlain(Msg(), "最終パーツは削除出来ません。");
    Grd_Enemy_AniList->setFocus();
    return;
  }
  TAniRows R = RowsOf(S);
  for (int J = A; J < R.Count; ++J)
    R.List[J - 1] = R.List[J];
  --R.Count;
  FSession->SetRows(EnemyNo, SpeechNo, R, QStringLiteral("行の削除"));
  MakeCurrentRow(*this, A);
  Grd_Enemy_AniList->setFocus();
}

void TFormMain::MN_MouthFromVoiceClick() {
  const TSpeechData &S = Speech();
  if (S.Wave.IsEmpty()) {
    ShowPlain(Msg(), "ＷＡＶＥを指定して下さい。");
    return;
  }
  TVoicePcm Pcm;
  if (!ReadVoicePcm(S.Wave, Pcm)) {
    Msg().Show(TMsgKind::Error, QStringLiteral("この音声は読めません。"), TMsgButtons::Ok);
    return;
  }
  TMouthMapping Start;
  int MaxRows = MouthMaxRowsDefault;
  ReadMouthSettings(*FSettings, EnemyNo, Start, MaxRows);
  TFrm_MouthRows Dialog(this, S.Wave, std::move(Pcm), Enemy(), EnemyPartsImage[EnemyNo], Start, MaxRows);
  if (Dialog.exec() != mrOk)
    return;
  const TMouthMapping Map = Dialog.Mapping();
  WriteMouthSettings(*FSettings, EnemyNo, Map, Dialog.MaxRows());
  const std::vector<TMouthSegment> &Segments = Dialog.Suggestion().Segments;
  if (Segments.empty())
    return; // a voice without samples: nothing to show rows for
  if (Segments.back().StartMs > MouthMaxRowTime) {
    Msg().Show(TMsgKind::Error, QStringLiteral("音声が長すぎます（行の時間は %1 ms まで）。").arg(MouthMaxRowTime),
               TMsgButtons::Ok);
    return;
  }
  TSpeechData Made;
  Made.AniCount = S.AniCount;
  Made.AniList = S.AniList;
  MakeMouthRows(Made, Segments, Map, WaveTotalTime);
  FSession->SetRows(EnemyNo, SpeechNo, RowsOf(Made), QStringLiteral("音声から口の動きを作成"));
}

void TFormMain::Grd_Enemy_AniListSetEditText(int Col, int Row, const QString &Text) {
  const TSpeechData &S = Speech();
  const int I = Row - 1;
  if (I < 0 || I >= S.AniCount || Col < 0 || Col > 4)
    return;
  TAniRows Rows = RowsOf(S);
  TAniFrame &R = Rows.List[I];
  int64_t N = 0;
  const bool IsNumber = Text.isEmpty() || ParseCellInt(Text, N);
  const QSignalBlocker Block(Grd_Enemy_AniList);
  if (Col == 0) {
    if (Text.isEmpty())
      R.Time = 0;
    else if (IsNumber)
      R.Time = uint16_t(uint64_t((N + 10) / 20 * 20)); // truncating division, kept modulo 65536
    FSession->EditCell(EnemyNo, SpeechNo, Rows);
    if (!AniListEditorMode)
      SetCell(Grd_Enemy_AniList, I, 0, R.Time);
  } else {
    const int P = Col - 1;
    if (Text.isEmpty()) {
      R.Frame[P] = 0;
    } else if (IsNumber) {
      int Value = int8_t(uint8_t(N & 0xFF));
      if (Value > Enemy().PartsCount[P])
        Value = Enemy().PartsCount[P];
      R.Frame[P] = int8_t(Value);
    }
    FSession->EditCell(EnemyNo, SpeechNo, Rows);
    if (!AniListEditorMode) {
      SetCell(Grd_Enemy_AniList, I, Col, R.Frame[P]);
      FSession->MutableDoc().EnemyData[EnemyNo].DispNo[P] = uint8_t(R.Frame[P]);
      if (PartsNo == P)
        Spn_Enemy_DispPartsNo->SetValue(R.Frame[P]);
      DrawEnemyView();
    }
  }
  if (!AniListEditorMode)
    FSession->EndCellEdit(true);
  // Reported once, when the edit ends, not on every keystroke.
  if (!IsNumber && !AniListEditorMode)
    throw ENcError(QStringLiteral("'%1' は有効な整数値ではありません。").arg(Text));
}

void TFormMain::Grd_Enemy_AniListCancelEdit() {
  // The typed value may have been saved in between: the stack then counts the
  // document as changed again.
  FSession->EndCellEdit(false);
  if (!AniListEditorMode)
    FillAniList();
}

void TFormMain::Grd_Enemy_AniListSelectCell(int, int Row) {
  const TSpeechData &S = Speech();
  const int I = Row - 1;
  if (I < 0 || I >= S.AniCount)
    return;
  for (int P = 0; P < 4; ++P) {
    FSession->MutableDoc().EnemyData[EnemyNo].DispNo[P] = uint8_t(S.AniList[I].Frame[P]);
    if (PartsNo == P)
      Spn_Enemy_DispPartsNo->SetValue(S.AniList[I].Frame[P]);
  }
  DrawEnemyView();
  const QSignalBlocker Block(Grd_Enemy_AniList);
  for (int J = 0; J < S.AniCount && J < Grd_Enemy_AniList->rowCount(); ++J) {
    SetCell(Grd_Enemy_AniList, J, 0, S.AniList[J].Time);
    for (int P = 0; P < 4; ++P)
      SetCell(Grd_Enemy_AniList, J, P + 1, S.AniList[J].Frame[P]);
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
    TFukidashi New;
    SetFukidashiBytes(New, Bytes);
    FSession->SetFukidashi(EnemyNo, SpeechNo, New);
    if (Bytes.size() > FukidashiMax) {
      // Only text set from code gets here: the box refuses longer edits itself.
      const QSignalBlocker Block(Txt_Fukidashi);
      Txt_Fukidashi->setText(FukidashiToString(Speech().Fukidashi));
    }
    return; // the change signal redrew the view
  }
  if (IsFukidashi)
    DrawEnemyView();
}

