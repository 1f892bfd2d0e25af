#pragma once
// The main window: one document session and its shown state, three pages
// (left opponent, right opponent, player), the menus, the document commands
// and the dialogs. The pages follow the session and the shown state.
//   editor/app/fmain.cpp          start-up, pages, settings, help, undo, close
//   editor/app/fmainFile.cpp      document commands
//   editor/app/fmainBase.cpp      the base image command
//   editor/app/fmainDrop.cpp      files dropped on the window
//   editor/app/uWindowServices.*  what the pages may ask of the window
// The pages are own classes: editor/images/fEnemyPage,
// editor/speech/fSpeechPage, editor/speech/fPlayerPage.
#include "core/model/uDocument.h"
#include "core/session/uShownState.h"
#include "core/shell/uSettings.h"
#include "editor/controls/uUiSeams.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QMenu;
class QMimeData;
class QSettings;
class QTabBar;
class THelpWindow;
class TFormMsg;
class TFrm_Timeline;
class TEnemyPage;
class TSpeechPage;
class TPlayerPage;
class TDocStatePanel;
class TLintCount;
class TLintFollower;
class TLintList;
class TRecoveryCtl;
class TSound;
class TWindowServices;
struct TLintFinding;
struct TRestoreHost;

constexpr int HelpContextEnemy = 8;
constexpr int HelpContextPlayer = 33;

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  // The seams default to real message boxes, file dialogs and the user's settings.
  explicit TFormMain(TMessenger *Messenger = nullptr, TFileDialogs *Dialogs = nullptr, QSettings *Settings = nullptr);
  ~TFormMain() override;

  // --- what is shown (the widgets are reached by their object names) -------
  TDocSession &Session() { return *FSession; }
  TShownState &Shown() { return *FShown; }
  const TDocument &Doc() const { return FSession->Doc(); }
  int EnemyNo() const { return FShown->Enemy(); }
  int PartsNo() const { return FShown->Part(); }
  int SpeechNo() const { return FShown->Speech(); }
  const TEnemyData &Enemy() const { return FShown->EnemyData(); }
  const TSpeechData &Speech() const { return FShown->SpeechData(); }
  bool IsBackUp() const { return FIsBackUp; }
  bool IsFukidashi() const { return FIsFukidashi; }
  int HelpContext() const { return FHelpContext; }
  // The file a save goes to, and the one last opened or saved.
  const QString &DocumentFile() const { return SaveDialog1.FileName; }
  const QString &OpenedFile() const { return OpenDialog1.FileName; }
  // The voice's length and samples per millisecond on the speech page.
  int WaveTotalTime() const;
  int SamplesPerMs() const;
  // Sync meter of the last test playback: for each row drawn while the voice
  // played, the voice's played time minus the row's time, in milliseconds.
  const std::vector<double> &SyncOffsets() const;

  // --- commands ------------------------------------------------------------
  // Opens FileName as the Open command does, without the dialog.
  void OpenFromCommandLine(const QString &FileName);
  bool OpenDocument(const QString &FileName);
  // True when failed (after a message); rebuilds base pictures from the document.
  bool MakeBaseImages();
  void ShowHelp(int Context);
  // Replaces the sound output (nullptr = the window's own); for tests.
  void SetSound(TSound *Sound);
  TSound &SoundOutput();
  // Recovery copies of unsaved work (app/uRecoveryCtl.*).
  TRecoveryCtl &Recovery() { return *FRecovery; }
  // Offers the copies of editors that died; on start.
  void OfferRecoveryCopies();

  // What a file dropped at Pos (window coordinates) would do; None refuses it.
  enum class TDropAction { None, OpenDocument, EnemyWave, PlayerWave };
  TDropAction DropActionAt(const QMimeData *Data, QPoint Pos, QString *FileName = nullptr,
                           int *PlayerTag = nullptr) const;

protected:
  void showEvent(QShowEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dragMoveEvent(QDragMoveEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

private:
  // --- start-up, pages, settings, help (fmain.cpp) --------------------------
  void BuildMenus();
  void FormCreate();
  void FormShow();
  void FormClose();
  void MN_SetupClick();
  void MN_BackUpClick();
  void MN_FukidashiClick();
  void K1Click();
  void About1Click();
  void TabShown(int Tab);
  void UpdateUndoItems();
  void PlayingChanged(bool Playing);
  void RunCommand(const std::function<void()> &Command);
  TMessenger &Messages() { return *FMessenger; }
  bool eventFilter(QObject *Watched, QEvent *Event) override;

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
  // Open and Save As go to FileName's folder next time; Save writes to it.
  void SetDocumentName(const QString &FileName);
  // After a document was put in place: raises naming the pictures that could
  // not be decoded (the rest is shown already), and counts the findings.
  void DocumentInPlace();
  TRestoreHost RestoreHost();
  // What the game would show wrong: counted at once after Open and every
  // save, and a moment after each change (TLintFollower).
  void UpdateLint(bool Clear = false);
  // The file name and 「変更あり」 in the status bar.
  void UpdateDocState();
  void ShowFinding(const TLintFinding &Finding);

  // --- picture export (fmain.cpp) and base images (fmainBase.cpp) ------------
  void MN_ExportClick();
  void ExportInitImageClick();
  void ExportPartsDClick(int Tag);
  void WriteBlockToFile(const TDataBlock &Block, const QString &FileName);
  void LoadImgBaseClick();

  TDocSession *FSession = nullptr;
  TShownState *FShown = nullptr;
  bool FIsBackUp = true;
  bool FIsFukidashi = true;
  int FHelpContext = HelpContextEnemy;
  TFileDialog OpenDialog1, SaveDialog1;

  QTabBar *Tab_Player = nullptr;
  QFrame *Pnl_EnemyBase = nullptr;
  TEnemyPage *FEnemyPage = nullptr;
  TSpeechPage *FSpeechPage = nullptr;
  TPlayerPage *FPlayerPage = nullptr;
  TDocStatePanel *FDocState = nullptr;
  TLintCount *FLintCount = nullptr;
  TLintList *FLintList = nullptr;
  TLintFollower *FLint = nullptr;
  TRecoveryCtl *FRecovery = nullptr;
  TFormMsg *FormMsg = nullptr; // the progress window of generation, made on first use
  QPointer<TFrm_Timeline> FTimeline; // the timeline window while it is open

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

  std::unique_ptr<TMessenger> FOwnMessenger;
  std::unique_ptr<TFileDialogs> FOwnDialogs;
  std::unique_ptr<QSettings> FOwnSettings;
  TMessenger *FMessenger = nullptr;
  TFileDialogs *FDialogs = nullptr;
  QSettings *FSettings = nullptr;
  std::unique_ptr<TWindowServices> FServices;
  THelpWindow *FHelp = nullptr;
  bool FWasShown = false;
  bool FClosed = false;
};
