#pragma once
// The opponent page's right half: the speech tabs, the voice with its
// waveform, the animation rows, the balloon text and the test playback.
#include "core/session/uDocSession.h"

#include <QWidget>

#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabBar;
class QTableWidget;
class QTimer;
class TAniListDelegate;
class TPageServices;
class TWaveView;

class TSpeechPage : public QWidget {
  Q_OBJECT
public:
  TSpeechPage(TDocSession &Session, TPageServices &Services, QWidget *Parent);
  ~TSpeechPage() override;

  // The grid's titles and the empty waveform, when the window is first shown.
  void FirstShow();
  void ShowEnemy(int Enemy);
  void ShowSpeech(int Speech);
  void ShowRow(int Row); // from 0
  // The import of "WAVの読込", for a file already chosen.
  void LoadWave(const QString &FileName);

  // A cell edit still open ends as leaving the cell would end it.
  void FinishCellEdit();
  // Takes back the typing of an open cell; false when there was none.
  bool UndoCellEdit();
  bool IsEditingCell() const { return AniListEditorMode; }
  // From here on an open cell edit reports nothing: the window goes away.
  void Detach();
  bool IsPlaying() const { return PlayEnemy >= 0; }

  int SpeechNo() const { return FSpeech; }
  int WaveTotalTime() const { return FWaveTotalTime; }
  int SamplesPerMs() const { return FSamplesPerMs; }
  // Sync meter of the last test playback: for each row drawn while the voice
  // played, the voice's played time minus the row's time, in milliseconds.
  const std::vector<double> &SyncOffsets() const { return FSyncOffsets; }

signals:
  void SpeechShown(int Speech);
  // A row or a cell chose the frames the view shows.
  void RowShown(const TRowFrames &Frames);
  void FrameShown(int Part, int Frame);
  // One step of a test playback.
  void PlayFrame(const TRowFrames &Frames);
  void PlayingChanged(bool Playing);
  // The sync meter after a playback; an empty text clears it.
  void StatusMessage(const QString &Text);

private:
  const TSpeechData &Speech() const { return FSession.Doc().EnemyData[FEnemy].Speech[FSpeech]; }
  void Tab_Enemy_SpeechSelectChange();
  void SpeechMenuClick(int Tag);
  void DrawWaveForm();
  void Img_Enemy_WaveFormMouse(int X);
  void DescribeWaveForm();
  void Btn_Enemy_FileLoadWaveClick();
  void Btn_Enemy_InfoWaveClick();
  void FillAniList();
  void MakeCurrentRow(int Row);
  void Btn_Enemy_AddAniListClick();
  void Btn_Enemy_DelAniListClick();
  void MN_MouthFromVoiceClick();
  // Row is the grid row: 1 .. AniCount (row 0 is the title row).
  void Grd_Enemy_AniListSetEditText(int Col, int Row, const QString &Text);
  void Grd_Enemy_AniListSelectCell(int Col, int Row);
  void Grd_Enemy_AniListCancelEdit();
  void Txt_FukidashiChange();
  void SessionSpeechChanged(int E, int S, int What);

  // Test playback.
  void Btn_Enemy_TestPlayClick();
  void PlayNextRow(int);
  void EndPlayback(bool Armed);
  void StopPlayback();
  void StartPlayPosition();
  void UpdatePlayPosition();

  TDocSession &FSession;
  TPageServices &FServices;
  int FEnemy = 0;
  int FSpeech = 0;
  int FWaveTotalTime = 0;
  int FSamplesPerMs = 0;
  bool AniListEditorMode = false; // a cell editor is open and typing goes on

  // What a test playback plays: a copy, so an edit cannot pull it away.
  TAniRows PlayRows;
  int PlayEnemy = -1, PlaySpeechNo = -1;
  int32_t PlayRow = 0;
  std::vector<double> FSyncOffsets;
  QTimer *FPlayPosTimer = nullptr;
  int64_t FPlayVoiceUSecs = 0;
  int FPlayPosEnemy = -1, FPlayPosSpeech = -1; // the speech whose waveform shows the line

  QTabBar *Tab_Enemy_SpeechSelect = nullptr;
  QMenu *PopupMenu1 = nullptr;
  QAction *SpeechMenuItem[SpeechCount] = {};
  QLabel *Pnl_SeanMsg = nullptr;
  QScrollArea *ScrollBox1 = nullptr;
  TWaveView *Img_Enemy_WaveForm = nullptr;
  QLabel *Pnl_Enemy_WaveTotalTime = nullptr;
  QLabel *Pnl_Enemy_WaveTimePos = nullptr;
  QPushButton *Btn_Enemy_FileLoadWave = nullptr;
  QPushButton *Btn_Enemy_InfoWave = nullptr;
  QPushButton *Btn_Enemy_TestPlay = nullptr;
  QTableWidget *Grd_Enemy_AniList = nullptr;
  TAniListDelegate *FCells = nullptr;
  QMenu *PopupMenu_AniList = nullptr;
  QAction *MN_MouthFromVoice = nullptr;
  QPushButton *Btn_Enemy_AddAniList = nullptr;
  QPushButton *Btn_Enemy_DelAniList = nullptr;
  QLineEdit *Txt_Fukidashi = nullptr;
};
