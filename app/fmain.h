#pragma once
// The main window: one document, three pages (left opponent, right opponent,
// player). Its handlers live beside the subsystem they serve:
//   app/fmain.cpp        start-up, pages, settings, help, close
//   app/fmainFile.cpp    document commands
//   images/fmainView.cpp opponent view, part panel, palette, picture export
//   speech/fmainSpeech.cpp speech page
#include "app/uDocSession.h"
#include "app/uPageServices.h"
#include "app/uSettings.h"
#include "app/uUiSeams.h"
#include "baseimage/uPackBmp.h"
#include "images/uDisplayPalette.h"
#include "model/uDocument.h"
#include "speech/uSound.h"

#include <QImage>
#include <QMainWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
class QPushButton;
class QScrollArea;
class QSettings;
class QTabBar;
class QTableWidget;
class QFrame;
class TImageView;
class TWaveView;
class TSpinEdit;
class THelpWindow;
class TFormMsg;
class TFrm_WaveInfo;
class TFrm_PartsImageInfo;
class QTimer;
class TPlayerPage;
class TLintCount;
class TLintList;
class TRecoveryCtl;
struct TLintFinding;

constexpr int HelpContextEnemy = 8;
constexpr int HelpContextPlayer = 33;

class TFormMain : public QMainWindow, public TPageServices {
  Q_OBJECT
public:
  // The seams default to real message boxes, file dialogs and the user's settings.
  explicit TFormMain(TMessenger *Messenger = nullptr, TFileDialogs *Dialogs = nullptr,
                     QSettings *Settings = nullptr);
  ~TFormMain() override;

  // --- shared state -------------------------------------------------------
  TDocSession &Session() { return *FSession; }
  const TDocument &Doc() const { return FSession->Doc(); }
  const TEnemyData &Enemy() const { return Doc().EnemyData[EnemyNo]; }
  const TSpeechData &Speech() const { return Enemy().Speech[SpeechNo]; }
  int EnemyNo = 0;
  int PartsNo = 0;
  int SpeechNo = 0;
  bool IsBackUp = true;
  bool IsFukidashi = true;
  int HelpContext = HelpContextEnemy;

  // Opponent view: the decoded picture cache, the balloon and the palette.
  QImage EnemyDefImage[EnemyCount];
  QImage EnemyPartsImage[EnemyCount][4];
  QImage FukidashiBitmap;
  QRect FukidashiRect;
  bool IsPaletteDevice = false;
  TDisplayPalette DisplayPalette;

  // Waveform of the current speech.
  int WaveTotalTime = 0;
  int SamplesPerMs = 0;

  TFileDialog OpenDialog1, SaveDialog1, SavePictureDialog1, OpenWaveDialog1;

  // --- controls (object names are the control names) -----------------------
  QTabBar *Tab_Player = nullptr;
  QFrame *Pnl_EnemyBase = nullptr;

  TImageView *Img_Enemy_View = nullptr;
  QTabBar *Tab_Enemy_PartsSelect = nullptr;
  TSpinEdit *Spn_Enemy_DispPartsNo = nullptr;
  TSpinEdit *Spn_Enemy_PartsCount = nullptr;
  TSpinEdit *Spn_Enemy_PartsLeft = nullptr;
  TSpinEdit *Spn_Enemy_PartsTop = nullptr;
  TSpinEdit *Spn_Enemy_PartsWidth = nullptr;
  TSpinEdit *Spn_Enemy_PartsHeight = nullptr;
  QPushButton *Btn_Enemy_InfoPartsImage = nullptr;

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
  QMenu *PopupMenu_AniList = nullptr;
  QAction *N19 = nullptr;
  QAction *Delete1 = nullptr;
  QAction *MN_MouthFromVoice = nullptr;
  QPushButton *Btn_Enemy_AddAniList = nullptr;
  QPushButton *Btn_Enemy_DelAniList = nullptr;
  QLineEdit *Txt_Fukidashi = nullptr;


  QMenu *File1 = nullptr;
  QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *SaveAs1 = nullptr;
  QAction *LoadImgBase = nullptr, *Exit1 = nullptr;
  QMenu *MN_Export = nullptr;
  QAction *ExportInitImage = nullptr;
  QAction *ExportParts[4] = {};
  QMenu *MN_Edit = nullptr;
  QAction *MN_Undo = nullptr, *MN_Redo = nullptr;
  QMenu *MN_Setup = nullptr;
  QAction *MN_BackUp = nullptr, *MN_Fukidashi = nullptr;
  QMenu *Help1 = nullptr;
  QAction *K1 = nullptr, *About1 = nullptr;

  // --- start-up, pages, settings, help (fmain.cpp) --------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  void Tab_PlayerChange();
  void MN_SetupClick();
  void MN_BackUpClick();
  void MN_FukidashiClick();
  void K1Click();
  void ShowHelp(int Context);
  void About1Click();
  // Opens FileName as the Open command does, without the dialog.
  void OpenFromCommandLine(const QString &FileName);
  // Runs a user command; an error it raises is shown as the general error report.
  void Guard(const std::function<void()> &Command) override;
  TMessenger &Msg() override { return *FMessenger; }
  bool ChooseWaveFile(QString &FileName) override;

  void MN_UndoClick();
  void MN_RedoClick();
  void UpdateUndoItems();

  // --- document commands (fmainFile.cpp) -------------------------------------
  void File1Click();
  void New1Click();
  void Open1Click();
  void Save1Click();
  void SaveAs1Click();
  void Exit1Click();
  void FormCloseQuery(bool &CanClose);
  bool LoadDocument(const QString &FileName);
  bool SaveDocument(const QString &FileName);
  bool OpenDocument(const QString &FileName);

  // --- recovery copies (app/uRecoveryCtl.*, fmainFile.cpp) -------------------
  TRecoveryCtl &Recovery() { return *FRecovery; }
  // Offers the copies of editors that died; on start.
  void OfferRecoveryCopies();
  // A restored copy becomes the document: modified, named Path, nothing to undo.
  void InstallRecovered(std::unique_ptr<TDocument> Restored, TEnemyBmpLists Lists, const QString &Path);

  // --- base images (baseimage/fmainBase.cpp) ---------------------------------
  TFormMsg *FormMsg = nullptr; // the progress window of generation, made on first use
  void LoadImgBaseClick();
  // True when failed (after a message); rebuilds base pictures from the document.
  bool MakeBaseImages();

  // --- redraws after a change of the document --------------------------------
  void DocumentReset();
  void PicturesChanged(int E);
  void PartChanged(int E, int P);
  void SpeechChanged(int E, int S, int What);
  void RefreshPartFields(); // the part panel from the document; no edit
  bool FShowing = false;    // controls are being filled from the document

  // --- opponent view (images/fmainView.cpp) ----------------------------------
  void SetDisplayPalette(const TRGBQuad *Colors, int Count);
  void LoadEnemyImages();
  void DrawEnemyView();
  void DrawFukidashi();
  void PutFukidashi();
  void Tab_Enemy_PartsSelectChange();
  void Spn_Enemy_DispPartsNoChange();
  void Spn_Enemy_PartsCountChange();
  void Spn_Enemy_PartsLeftChange();
  void Spn_Enemy_PartsTopChange();
  void Spn_Enemy_PartsWidthChange();
  void Spn_Enemy_PartsHeightChange();
  void MN_ExportClick();
  void ExportInitImageClick();
  void ExportPartsDClick(int Tag);

  // --- speech page (speech/fmainSpeech.cpp) ----------------------------------
  void Tab_Enemy_SpeechSelectChange();
  void SpeechMenuClick(int Tag);
  void DrawWaveForm();
  void Img_Enemy_WaveFormMouseDown(int X);
  void Img_Enemy_WaveFormMouseUp(int X);
  void DescribeWaveForm();
  void Btn_Enemy_FileLoadWaveClick();
  void FillAniList();
  void Btn_Enemy_AddAniListClick();
  void Btn_Enemy_DelAniListClick();
  // Rows suggested from the voice, through the mouth dialog, as one undo step.
  void MN_MouthFromVoiceClick();
  // Row is the grid row: 1 .. AniCount (row 0 is the title row).
  void Grd_Enemy_AniListSetEditText(int Col, int Row, const QString &Text);
  void Grd_Enemy_AniListSelectCell(int Col, int Row);
  // A cell edit ended without its text (Esc): the row gets back Before.
  void Grd_Enemy_AniListCancelEdit();
  bool AniListEditorMode = false; // a cell editor is open and typing goes on
  void Txt_FukidashiChange();
  // The voice import of the buttons above, for a file already chosen.
  void LoadEnemyWave(const QString &FileName);

  // --- files dropped on the window (app/fmainDrop.cpp) ---------------------
  // What a file dropped at Pos (window coordinates) would do; None refuses it.
  enum class TDropAction { None, OpenDocument, EnemyWave, PlayerWave };
  TDropAction DropActionAt(const QMimeData *Data, QPoint Pos, QString *FileName = nullptr,
                           int *PlayerTag = nullptr) const;

  // --- test playback, voice dialog, player voices, parts dialog ------------
  // (speech/fmainPlay.cpp, images/fmainView.cpp)
  // What a test playback plays: a copy, so an edit cannot pull it away.
  TAniRows PlayRows;
  int PlayEnemy = -1, PlaySpeechNo = -1;
  int32_t PlayRow = 0;
  void StopPlayback();
  TFrm_WaveInfo *Frm_WaveInfo = nullptr;
  TFrm_PartsImageInfo *Frm_PartsImageInfo = nullptr;
  // Replaces the sound output (nullptr = the window's own); for tests.
  void SetSound(TSound *Sound);
  TSound &Sound() override;
  void Btn_Enemy_TestPlayClick();
  void PlayNextRow(int);
  void DrawPlayFrame(const int8_t (&Frame)[4]);
  // Shows the voice dialog; true when it asks for the voice to be deleted.
  bool ShowWaveInfo(const TDataBlock &Wave) override;
  void Btn_Enemy_InfoWaveClick();
  void Btn_Enemy_InfoPartsImageClick();
  // Sync meter of the last test playback: for each row drawn while the voice
  // played, the voice's played time minus the row's time, in milliseconds.
  std::vector<double> SyncOffsets;

protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dragMoveEvent(QDragMoveEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

private:
  void BuildMenus();
  void BuildEnemyPage();
  void BuildSpeechPage();
  void WriteBlockToFile(const TDataBlock &Block, const QString &FileName);

  TDocSession *FSession = nullptr;
  TPlayerPage *FPlayerPage = nullptr;
  // What the game would show wrong, counted after Open and every save.
  TLintCount *FLintCount = nullptr;
  TLintList *FLintList = nullptr;
  TRecoveryCtl *FRecovery = nullptr;
  void UpdateLint(bool Clear = false);
  void ShowFinding(const TLintFinding &Finding);
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  std::unique_ptr<TMessenger> FOwnMessenger;
  std::unique_ptr<TFileDialogs> FOwnDialogs;
  std::unique_ptr<QSettings> FOwnSettings;
  TMessenger *FMessenger = nullptr;
  TFileDialogs *FDialogs = nullptr;
  QSettings *FSettings = nullptr;
  THelpWindow *FHelp = nullptr;
  bool FShown = false;
  bool FClosed = false;

  std::unique_ptr<TSound> FOwnSound;
  TSound *FSound = nullptr;
  QTimer *FPlayPosTimer = nullptr;
  int64_t FPlayVoiceUSecs = 0;
  int FPlayPosEnemy = -1, FPlayPosSpeech = -1; // the speech whose waveform shows the line
  void StartPlayPosition();
  void UpdatePlayPosition();
  void EndPlayback(bool Armed);
};
