#include "editor/app/fmain.h"

#include "editor/app/fAbout.h"
#include "editor/app/fLintList.h"
#include "editor/controls/uControls.h"
#include "editor/controls/uExportFile.h"
#include "editor/help/uHelp.h"
#include "editor/controls/uModalResult.h"
#include "editor/app/uRecoveryCtl.h"
#include "editor/images/fEnemyPage.h"
#include "editor/images/fPartsInfo.h"
#include "editor/speech/fMouthRows.h"
#include "editor/speech/fPlayerPage.h"
#include "editor/speech/fSpeechPage.h"
#include "editor/speech/fWavInfo.h"
#include "core/speech/uTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>

namespace {

constexpr int ClientWidth = 631;
constexpr int ClientHeight = 429;

} // namespace

TFormMain::TFormMain(TMessenger *Messenger, TFileDialogs *Dialogs, QSettings *Settings) {
  if (!Messenger)
    FOwnMessenger = std::make_unique<TGuiMessenger>(this);
  if (!Dialogs)
    FOwnDialogs = std::make_unique<TQtFileDialogs>();
  if (!Settings)
    FOwnSettings.reset(OpenEditorSettings());
  FMessenger = Messenger ? Messenger : FOwnMessenger.get();
  FDialogs = Dialogs ? Dialogs : FOwnDialogs.get();
  FSettings = Settings ? Settings : FOwnSettings.get();

  const QString DataFilter = QStringLiteral("ぬぽちゃむゲームデータ(*.NCD)");
  OpenDialog1 = TFileDialog{QStringLiteral("開く"), DataFilter, QStringLiteral("NCD"), false, {}, {}};
  SaveDialog1 = TFileDialog{QStringLiteral("名前を付けて保存"), DataFilter, QStringLiteral("NCD"), true, {}, {}};
  SavePictureDialog1 = TFileDialog{
      QStringLiteral("名前を付けて保存"), QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"), QStringLiteral("BMP"), true, {}, {}};
  OpenWaveDialog1 =
      TFileDialog{QStringLiteral("開く"), QStringLiteral("音声ﾃﾞｰﾀ (*.wav)"), QStringLiteral("WAV"), false, {}, {}};

  FSession = new TDocSession(this);
  FSession->SetUndoBudget(ReadUndoBudget(*FSettings));
  connect(FSession, &TDocSession::DocumentReset, this, [this] { Guard([this] { SessionDocumentReset(); }); });
  connect(FSession, &TDocSession::UndoStateChanged, this, &TFormMain::UpdateUndoItems);

  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("ぬぽちゃむゲーム　データエディタ"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto *Client = new QWidget(this);
  Client->setFixedSize(ClientWidth, ClientHeight);
  // Classic forms leave buttons little padding: their captions fit in narrow buttons.
  Client->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
  setCentralWidget(Client);

  Tab_Player = Tabs(Client, "Tab_Player", QRect(0, 0, ClientWidth, 20), {"相手－左", "相手－右", "プレーヤー"});
  TabPage(Client, QRect(0, 19, ClientWidth, ClientHeight - 19));
  Pnl_EnemyBase = Named(new QFrame(Client), "Pnl_EnemyBase");
  Pnl_EnemyBase->setGeometry(4, 20, 623, 405);
  FPlayerPage = new TPlayerPage(*FSession, *this, Client);
  FPlayerPage->setGeometry(4, 22, 623, 165);
  FPlayerPage->hide();

  BuildMenus();
  FEnemyPage = new TEnemyPage(*FSession, *this, Pnl_EnemyBase);
  FSpeechPage = new TSpeechPage(*FSession, *this, Pnl_EnemyBase);
  // The pages meet here: the speech page says what the view is to show.
  connect(FSpeechPage, &TSpeechPage::SpeechShown, FEnemyPage, &TEnemyPage::ShowSpeech);
  connect(FSpeechPage, &TSpeechPage::RowShown, FEnemyPage, &TEnemyPage::ShowFrames);
  connect(FSpeechPage, &TSpeechPage::FrameShown, FEnemyPage, &TEnemyPage::ShowFrame);
  connect(FSpeechPage, &TSpeechPage::PlayFrame, FEnemyPage, &TEnemyPage::ShowPlayFrame);
  connect(FSpeechPage, &TSpeechPage::PlayingChanged, this, &TFormMain::PlayingChanged);
  connect(FSpeechPage, &TSpeechPage::StatusMessage, this, [this](const QString &Text) {
    if (Text.isEmpty())
      statusBar()->clearMessage();
    else
      statusBar()->showMessage(Text);
  });
  statusBar()->setSizeGripEnabled(false); // the sync meter of a test playback
  FLintCount = new TLintCount(statusBar());
  statusBar()->addPermanentWidget(FLintCount);
  FLintList = new TLintList(this);
  connect(FLintCount, &TLintCount::Clicked, this, [this] {
    FLintList->show();
    FLintList->raise();
  });
  connect(FLintList, &TLintList::ShowRequested, this,
          [this](const TLintFinding &F) { Guard([&] { ShowFinding(F); }); });
  FRecovery = new TRecoveryCtl(
      *FSession, [this] { return SaveDialog1.FileName; }, statusBar(), this);
  FRecovery->SetDelays(TRecoveryCtl::FirstDelayMs, ReadRecoveryInterval(*FSettings) * 1000);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setAcceptDrops(true);

  Frm_WaveInfo = new TFrm_WaveInfo(this, *FMessenger, *FDialogs);
  Frm_PartsImageInfo = new TFrm_PartsImageInfo(this, *FMessenger, *FDialogs, SavePictureDialog1);
  connect(Frm_WaveInfo, &TFrm_WaveInfo::HelpRequested, this, &TFormMain::ShowHelp);
  connect(Frm_PartsImageInfo, &TFrm_PartsImageInfo::HelpRequested, this, &TFormMain::ShowHelp);

  connect(Tab_Player, &QTabBar::currentChanged, this, [this] { Guard([this] { Tab_PlayerChange(); }); });
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [this] { ShowHelp(FHelpContext); });

  FormCreate();
}

TFormMain::~TFormMain() {
  // Closing the window on the way out would end an open cell edit, and the
  // edit would report to a window half gone: the page reports nothing more.
  FSpeechPage->Detach();
  // A pending playback step must not call into a window that is gone.
  TimerDone();
  TimerSetCallback(nullptr);
  qApp->removeEventFilter(this);
}

void TFormMain::BuildMenus() {
  auto Item = [this](QMenu *Menu, const char *Name, const char *Text) {
    QAction *A = Menu->addAction(QString::fromUtf8(Text));
    A->setObjectName(QString::fromLatin1(Name));
    return A;
  };
  File1 = Named(menuBar()->addMenu(QStringLiteral("ファイル(&F)")), "File1");
  New1 = Item(File1, "New1", "新規作成(&N)");
  Open1 = Item(File1, "Open1", "開く(&O)...");
  Save1 = Item(File1, "Save1", "上書き保存(&S)");
  Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveAs1 = Item(File1, "SaveAs1", "名前を付けて保存(&A)...");
  File1->addSeparator();
  LoadImgBase = Item(File1, "LoadImgBase", "基本イメージから生成(&B)...");
  File1->addSeparator();
  MN_Export = Named(File1->addMenu(QStringLiteral("エクスポート(&E)")), "MN_Export");
  ExportInitImage = Item(MN_Export, "ExportInitImage", "初期イメージ(&I)...");
  MN_Export->addSeparator();
  const char *PartNames[4] = {"ExportPartsA", "ExportPartsB", "ExportPartsC", "ExportPartsD"};
  const char *PartTexts[4] = {"パーツイメージＡ(&A)...", "パーツイメージＢ(&B)...", "パーツイメージＣ(&C)...",
                              "パーツイメージＤ(&D)..."};
  for (int P = 0; P < 4; ++P) {
    ExportParts[P] = Item(MN_Export, PartNames[P], PartTexts[P]);
    connect(ExportParts[P], &QAction::triggered, this, [this, P] { Guard([this, P] { ExportPartsDClick(P); }); });
  }
  File1->addSeparator();
  Exit1 = Item(File1, "Exit1", "終了(&X)");

  MN_Edit = Named(menuBar()->addMenu(QStringLiteral("編集(&E)")), "MN_Edit");
  MN_Undo = Item(MN_Edit, "MN_Undo", "元に戻す(&U)");
  MN_Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  MN_Redo = Item(MN_Edit, "MN_Redo", "やり直し(&R)");
  MN_Redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

  MN_Setup = Named(menuBar()->addMenu(QStringLiteral("設定(&S)")), "MN_Setup");
  MN_BackUp = Item(MN_Setup, "MN_BackUp", "バックアップファイルを作成(&B)");
  MN_Fukidashi = Item(MN_Setup, "MN_Fukidashi", "セリフの表示(&S)");
  MN_BackUp->setCheckable(true);
  MN_Fukidashi->setCheckable(true);

  Help1 = Named(menuBar()->addMenu(QStringLiteral("ヘルプ(&H)")), "Help1");
  K1 = Item(Help1, "K1", "ｷｰﾜｰﾄﾞ検索(&K)");
  Help1->addSeparator();
  About1 = Item(Help1, "About1", "バージョン情報(&A)...");

  auto On = [this](QAction *A, void (TFormMain::*Handler)()) {
    connect(A, &QAction::triggered, this, [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
  };
  connect(File1, &QMenu::aboutToShow, this, &TFormMain::File1Click);
  connect(MN_Export, &QMenu::aboutToShow, this, &TFormMain::MN_ExportClick);
  connect(MN_Setup, &QMenu::aboutToShow, this, &TFormMain::MN_SetupClick);
  On(New1, &TFormMain::New1Click);
  On(Open1, &TFormMain::Open1Click);
  On(Save1, &TFormMain::Save1Click);
  On(SaveAs1, &TFormMain::SaveAs1Click);
  On(Exit1, &TFormMain::Exit1Click);
  On(ExportInitImage, &TFormMain::ExportInitImageClick);
  On(LoadImgBase, &TFormMain::LoadImgBaseClick);
  On(MN_Undo, &TFormMain::MN_UndoClick);
  On(MN_Redo, &TFormMain::MN_RedoClick);
  On(MN_BackUp, &TFormMain::MN_BackUpClick);
  On(MN_Fukidashi, &TFormMain::MN_FukidashiClick);
  On(K1, &TFormMain::K1Click);
  On(About1, &TFormMain::About1Click);
}

void TFormMain::FormCreate() {
  const TSettings S = ReadSettings(*FSettings);
  FIsBackUp = S.IsBackUp;
  FIsFukidashi = S.IsFukidashi;
  FEnemyPage->SetFukidashiShown(FIsFukidashi);
  // Marked from the start, so accessibility tools read the settings before
  // the menu is first opened.
  MN_BackUp->setChecked(FIsBackUp);
  MN_Fukidashi->setChecked(FIsFukidashi);
  UpdateUndoItems();
  // The document's undo comes before a text field's own, wherever the cursor is.
  qApp->installEventFilter(this);
  TimerInit();
}

void TFormMain::showEvent(QShowEvent *Event) {
  QMainWindow::showEvent(Event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TFormMain::FormShow() {
  FSpeechPage->FirstShow();
  FEnemyPage->FirstShow();
  Guard([this] { New1Click(); });
}

void TFormMain::closeEvent(QCloseEvent *Event) {
  bool CanClose = true;
  bool Finished = false;
  Guard([&] {
    FormCloseQuery(CanClose);
    Finished = true;
  });
  // An error on the way (a save that raised) keeps the document open.
  if (!CanClose || !Finished) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TFormMain::FormClose() {
  if (FClosed)
    return;
  FClosed = true;
  WriteSettings(*FSettings, TSettings{FIsBackUp, FIsFukidashi});
  // Saved, or the user said not to: the work needs no copy any more.
  FRecovery->Discard();
  qApp->removeEventFilter(this);
  ClearAllData(FSession->MutableDoc());
  if (FHelp)
    FHelp->close();
}

void TFormMain::Tab_PlayerChange() {
  const int Tab = Tab_Player->currentIndex();
  if (Tab == 0 || Tab == 1) {
    FPlayerPage->hide();
    Pnl_EnemyBase->show();
    FEnemyNo = Tab;
    FEnemyPage->ShowEnemy(Tab);
    FSpeechPage->ShowEnemy(Tab);
    FHelpContext = HelpContextEnemy;
  } else {
    FSpeechPage->FinishCellEdit();
    FPlayerPage->show();
    Pnl_EnemyBase->hide();
    FPlayerPage->ShowAll();
    FHelpContext = HelpContextPlayer;
  }
}

void TFormMain::MN_SetupClick() {
  MN_BackUp->setChecked(FIsBackUp);
  MN_Fukidashi->setChecked(FIsFukidashi);
}

void TFormMain::MN_BackUpClick() {
  FIsBackUp = !FIsBackUp;
  MN_BackUp->setChecked(FIsBackUp);
}

void TFormMain::MN_FukidashiClick() {
  FIsFukidashi = !FIsFukidashi;
  MN_Fukidashi->setChecked(FIsFukidashi);
  FEnemyPage->SetFukidashiShown(FIsFukidashi);
}

void TFormMain::K1Click() { ShowHelp(HelpContextTopics); }

void TFormMain::ShowHelp(int Context) {
  if (!FHelp)
    FHelp = new THelpWindow(this);
  FHelp->ShowTopic(Context);
}

void TFormMain::About1Click() {
  TAboutBox Box(this);
  Box.exec();
}

void TFormMain::Guard(const std::function<void()> &Command) { GuardCommand(Msg(), Command); }

void TFormMain::MN_UndoClick() {
  if (!FSpeechPage->UndoCellEdit())
    FSession->Undo();
}

bool TFormMain::ChooseWaveFile(QString &FileName) {
  if (!FDialogs->Execute(this, OpenWaveDialog1))
    return false;
  FileName = OpenWaveDialog1.FileName;
  return true;
}

void TFormMain::MN_RedoClick() {
  // What is redone may be the rows an open cell shows.
  FSpeechPage->FinishCellEdit();
  FSession->Redo();
}

void TFormMain::PlayingChanged(bool Playing) {
  setEnabled(!Playing);
  UpdateUndoItems();
}

void TFormMain::UpdateUndoItems() {
  const bool Playing = FSpeechPage->IsPlaying();
  const QUndoStack &Stack = FSession->Stack();
  auto Caption = [](const char *Text, const QString &What) {
    return What.isEmpty() ? QString::fromUtf8(Text) : QString::fromUtf8(Text) + QLatin1Char(' ') + What;
  };
  MN_Undo->setEnabled(!Playing && FSession->CanUndo());
  MN_Undo->setText(Caption("元に戻す(&U)", FSession->CanUndo() ? Stack.undoText() : QString()));
  MN_Redo->setEnabled(!Playing && FSession->CanRedo());
  MN_Redo->setText(Caption("やり直し(&R)", FSession->CanRedo() ? Stack.redoText() : QString()));
}

bool TFormMain::eventFilter(QObject *Watched, QEvent *Event) {
  // A line edit claims Ctrl+Z for its own undo; here the document's takes it.
  if (Event->type() == QEvent::ShortcutOverride && Watched->isWidgetType() &&
      static_cast<QWidget *>(Watched)->window() == this) {
    const auto *Key = static_cast<QKeyEvent *>(Event);
    const QKeySequence Pressed(Key->keyCombination());
    for (const QAction *A : {MN_Undo, MN_Redo})
      for (const QKeySequence &S : A->shortcuts())
        if (S == Pressed) {
          Event->ignore();
          return true;
        }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

int TFormMain::PartsNo() const { return FEnemyPage->PartsNo(); }
int TFormMain::SpeechNo() const { return FSpeechPage->SpeechNo(); }
int TFormMain::WaveTotalTime() const { return FSpeechPage->WaveTotalTime(); }
int TFormMain::SamplesPerMs() const { return FSpeechPage->SamplesPerMs(); }
const std::vector<double> &TFormMain::SyncOffsets() const { return FSpeechPage->SyncOffsets(); }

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

bool TFormMain::ShowWaveInfo(const TDataBlock &Wave) {
  Frm_WaveInfo->WaveData = Wave.Data;
  Frm_WaveInfo->WaveSize = Wave.Size;
  Frm_WaveInfo->DocumentFile = SaveDialog1.FileName;
  return Frm_WaveInfo->exec() == mrRetry;
}

bool TFormMain::ShowPartsImageInfo(const TDataBlock &Strip, const QImage &Picture) {
  Frm_PartsImageInfo->ImageData = Strip.Data;
  Frm_PartsImageInfo->ImageSize = Strip.Size;
  Frm_PartsImageInfo->DocumentFile = SaveDialog1.FileName;
  Frm_PartsImageInfo->SetPicture(Picture);
  return Frm_PartsImageInfo->exec() == mrRetry;
}

bool TFormMain::ChooseMouthRows(int Enemy, const TDataBlock &, TVoicePcm Pcm, TMouthChoice &Choice) {
  TMouthMapping Start;
  int MaxRows = MouthMaxRowsDefault;
  ReadMouthSettings(*FSettings, Enemy, Start, MaxRows);
  TFrm_MouthRows Dialog(this, Doc().EnemyData[Enemy], Choice.Speech, std::move(Pcm), FEnemyPage->PartsImages(Enemy),
                        Start, MaxRows, &Sound());
  if (Dialog.exec() != mrOk)
    return false;
  Choice.Mapping = Dialog.Mapping();
  Choice.MaxRows = Dialog.MaxRows();
  Choice.Segments = Dialog.Segments();
  Choice.UseBalloon = Dialog.UseBalloon();
  Choice.Reading = Dialog.Reading();
  Choice.AllSpeeches = Dialog.AllSpeeches();
  WriteMouthSettings(*FSettings, Enemy, Choice.Mapping, Choice.MaxRows);
  return true;
}

void TFormMain::MN_ExportClick() {
  ExportInitImage->setEnabled(Enemy().InitImage.Size > 0);
  for (int P = 0; P < 4; ++P)
    ExportParts[P]->setEnabled(Enemy().PartsImage[P].Size > 0);
}

void TFormMain::ExportInitImageClick() {
  if (FDialogs->Execute(this, SavePictureDialog1))
    WriteBlockToFile(Enemy().InitImage, SavePictureDialog1.FileName);
}

void TFormMain::ExportPartsDClick(int Tag) {
  if (FDialogs->Execute(this, SavePictureDialog1))
    WriteBlockToFile(Enemy().PartsImage[Tag], SavePictureDialog1.FileName);
}

void TFormMain::WriteBlockToFile(const TDataBlock &Block, const QString &FileName) {
  WriteBytesToFile(Block.Data, Block.Size, FileName, SaveDialog1.FileName);
}

void TFormMain::SessionDocumentReset() {
  FEnemyPage->LoadEnemyImages();
  Tab_PlayerChange();
}
