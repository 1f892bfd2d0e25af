/*
 * Builds the main editor window and handles start-up, page switching, settings, help, undo and
 * close. The constructor takes three optional seams (messenger, file dialogs, settings) and falls
 * back to owned defaults for any that are null. It creates the document session and routes most of
 * its change signals through Guard, so an error raised while redrawing is reported instead of
 * leaving the slot. BuildMenus, BuildEnemyPage and BuildSpeechPage place every control at fixed
 * pixel positions, and FormCreate then reads the settings. The first showEvent runs FormShow,
 * which starts a new document. On close, FormCloseQuery decides whether the window may close, and
 * FormClose writes the settings and clears the document once.
 */
#include "app/fmain.h"

#include "app/fAbout.h"
#include "app/fLintList.h"
#include "app/uControls.h"
#include "app/uHelp.h"
#include "app/uImageView.h"
#include "app/uRecoveryCtl.h"
#include "app/uSpinEdit.h"
#include "images/fPartsInfo.h"
#include "images/uEnemyView.h"
#include "model/NcError.h"
#include "model/uSjis.h"
#include "speech/fPlayerPage.h"
#include "speech/fWavInfo.h"
#include "speech/uAniListDelegate.h"
#include "speech/uSpeechTexts.h"
#include "speech/uTimer.h"
#include "speech/uWaveView.h"

#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>

namespace {

// The fixed size in pixels of the central widget. The tab row and page frame are laid out against
// it.
constexpr int ClientWidth = 631;
constexpr int ClientHeight = 429;

// Sets the range before the geometry. Passing Enabled as false creates a field the user cannot
// change until it is enabled.
TSpinEdit *Spin(QWidget *Parent, const char *Name, QRect Geometry, int Min, int Max, bool Enabled = true) {
  auto *S = Named(new TSpinEdit(Parent), Name);
  S->SetMinValue(Min);
  S->SetMaxValue(Max);
  S->setGeometry(Geometry);
  S->setEnabled(Enabled);
  return S;
}

// With no base line and no expanding, each tab keeps its caption's width. Tabs that do not fit get
// scroll buttons instead of shrinking.
QTabBar *Tabs(QWidget *Parent, const char *Name, QRect Geometry, std::initializer_list<const char *> Captions) {
  auto *T = Named(new QTabBar(Parent), Name);
  T->setGeometry(Geometry);
  T->setDrawBase(false);
  T->setExpanding(false);
  T->setUsesScrollButtons(true);
  for (const char *C : Captions)
    T->addTab(QString::fromUtf8(C));
  return T;
}

// The frame a tab row sits on, as the classic tab control draws it.
QFrame *TabPage(QWidget *Parent, QRect Geometry) {
  auto *F = new QFrame(Parent);
  F->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  F->setGeometry(Geometry);
  // lower() puts the frame beneath its siblings, so controls placed over the same area stay
  // visible and clickable.
  F->lower();
  return F;
}

} // namespace

// The three raw pointers point either at the caller's object or at the owned default. A
// caller-given object must therefore outlive the window.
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
  // The four dialogs differ only in caption, filter, default extension and save mode. Execute
  // fills FileName, and SaveDialog1.FileName is later read as the document's name for recovery
  // copies.
  OpenDialog1 = TFileDialog{QStringLiteral("開く"), DataFilter, QStringLiteral("NCD"), false, {}, {}};
  SaveDialog1 = TFileDialog{QStringLiteral("名前を付けて保存"), DataFilter, QStringLiteral("NCD"), true, {}, {}};
  SavePictureDialog1 =
      TFileDialog{QStringLiteral("名前を付けて保存"), QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"), QStringLiteral("BMP"), true, {}, {}};
  OpenWaveDialog1 =
      TFileDialog{QStringLiteral("開く"), QStringLiteral("音声ﾃﾞｰﾀ (*.wav)"), QStringLiteral("WAV"), false, {}, {}};

  FSession = new TDocSession(this);
  // The undo budget is set before any command can be pushed onto the stack.
  FSession->SetUndoBudget(ReadUndoBudget(*FSettings));
  connect(FSession, &TDocSession::DocumentReset, this, [this] { Guard([this] { DocumentReset(); }); });
  connect(FSession, &TDocSession::PicturesChanged, this, [this](int E) { Guard([this, E] { PicturesChanged(E); }); });
  connect(FSession, &TDocSession::PaletteChanged, this,
          [this] { SetDisplayPalette(Doc().PaletteColors.data(), Doc().PaletteColorCount); });
  connect(FSession, &TDocSession::PartChanged, this, [this](int E, int P) { Guard([=, this] { PartChanged(E, P); }); });
  connect(FSession, &TDocSession::SpeechChanged, this,
          [this](int E, int S, int What) { Guard([=, this] { SpeechChanged(E, S, What); }); });
  connect(FSession, &TDocSession::UndoStateChanged, this, &TFormMain::UpdateUndoItems);

  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("ぬぽちゃむゲーム　データエディタ"));
  // The window has no maximize button and a fixed-size hint, matching the fixed client area.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto *Client = new QWidget(this);
  Client->setFixedSize(ClientWidth, ClientHeight);
  // Classic forms leave buttons little padding: their captions fit in narrow buttons.
  Client->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
  setCentralWidget(Client);

  Tab_Player = Tabs(Client, "Tab_Player", QRect(0, 0, ClientWidth, 20), {"相手－左", "相手－右", "プレーヤー"});
  // The page frame starts at y 19, one pixel under the 20-high tab row, so tab row and page join
  // into one outline.
  TabPage(Client, QRect(0, 19, ClientWidth, ClientHeight - 19));
  Pnl_EnemyBase = Named(new QFrame(Client), "Pnl_EnemyBase");
  Pnl_EnemyBase->setGeometry(4, 20, 623, 405);
  // The player page and Pnl_EnemyBase share the client area. Tab_PlayerChange shows one and hides
  // the other.
  FPlayerPage = new TPlayerPage(*FSession, *this, Client);
  FPlayerPage->setGeometry(4, 22, 623, 165);
  FPlayerPage->hide();

  BuildMenus();
  BuildEnemyPage();
  BuildSpeechPage();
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
  // The recovery control asks for the file name through a callback, so it sees a name set by a
  // later Save As without being told.
  FRecovery = new TRecoveryCtl(
      *FSession, [this] { return SaveDialog1.FileName; }, statusBar(), this);
  // The setting is read in seconds and passed in milliseconds, so 60 becomes 60000.
  FRecovery->SetDelays(TRecoveryCtl::FirstDelayMs, ReadRecoveryInterval(*FSettings) * 1000);
  // With SetFixedSize, the window takes exactly the size its layout asks for: the fixed client
  // area plus the menu and status bars. It cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Turns on the drag and drop handlers this window overrides.
  setAcceptDrops(true);

  Frm_WaveInfo = new TFrm_WaveInfo(this, *FMessenger, *FDialogs);
  Frm_PartsImageInfo = new TFrm_PartsImageInfo(this, *FMessenger, *FDialogs, SavePictureDialog1);
  connect(Frm_WaveInfo, &TFrm_WaveInfo::HelpRequested, this, &TFormMain::ShowHelp);
  connect(Frm_PartsImageInfo, &TFrm_PartsImageInfo::HelpRequested, this, &TFormMain::ShowHelp);

  connect(Tab_Player, &QTabBar::currentChanged, this, [this] { Guard([this] { Tab_PlayerChange(); }); });
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [this] { ShowHelp(HelpContext); });

  // FormCreate runs last because it sets menu check marks and the undo items, which must exist by
  // then.
  FormCreate();
}

TFormMain::~TFormMain() {
  // A pending playback step must not call into a window that is gone.
  TimerDone();
  TimerSetCallback(nullptr);
}

void TFormMain::BuildMenus() {
  // Each action gets its Latin-1 control name as object name, so it can be found by that name.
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
  // Each export action captures its index P; 0 to 3 stand for parts A to D in the captions.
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
  // Redo has two key sequences. eventFilter checks every shortcut of the item, not only the first.
  MN_Redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

  MN_Setup = Named(menuBar()->addMenu(QStringLiteral("設定(&S)")), "MN_Setup");
  MN_BackUp = Item(MN_Setup, "MN_BackUp", "バックアップファイルを作成(&B)");
  MN_Fukidashi = Item(MN_Setup, "MN_Fukidashi", "セリフの表示(&S)");
  // Qt flips the check mark when a checkable item is triggered. The click handlers then set it
  // from the flag they flipped, so mark and flag stay equal.
  MN_BackUp->setCheckable(true);
  MN_Fukidashi->setCheckable(true);

  Help1 = Named(menuBar()->addMenu(QStringLiteral("ヘルプ(&H)")), "Help1");
  K1 = Item(Help1, "K1", "ｷｰﾜｰﾄﾞ検索(&K)");
  Help1->addSeparator();
  About1 = Item(Help1, "About1", "バージョン情報(&A)...");

  // Wraps a member handler in Guard, so an error raised by any of these menu commands is reported
  // instead of leaving the slot.
  auto On = [this](QAction *A, void (TFormMain::*Handler)()) {
    connect(A, &QAction::triggered, this, [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); });
  };
  // These run just before each menu opens and are not wrapped in Guard.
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

void TFormMain::BuildEnemyPage() {
  QWidget *Page = Pnl_EnemyBase;
  auto *ViewPanel = new QFrame(Page);
  ViewPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ViewPanel->setGeometry(0, 0, 314, 314);
  Img_Enemy_View = Named(new TImageView(ViewPanel), "Img_Enemy_View");
  Img_Enemy_View->setGeometry(5, 5, ViewSize, ViewSize);
  // A picture says nothing to a screen reader by itself.
  Img_Enemy_View->setAccessibleName(QStringLiteral("対戦相手の表示"));
  Img_Enemy_View->setAccessibleDescription(QStringLiteral("初期イメージに各パーツの表示イメージとセリフを重ねた絵"));

  Tab_Enemy_PartsSelect = Tabs(Page, "Tab_Enemy_PartsSelect", QRect(0, 318, 314, 20),
                               {"パーツＡ", "パーツＢ", "パーツＣ", "パーツＤ"});
  QFrame *Parts = TabPage(Page, QRect(0, 337, 314, 68));
  // Each label is its field's buddy: that is the name accessibility tools read.
  QLabel *DispLabel = Label(Parts, "表示イメージ", QRect(6, 8, 64, 16));
  // Created with the range 0 to 0, so it accepts only 0 until its maximum is changed.
  Spn_Enemy_DispPartsNo = Spin(Parts, "Spn_Enemy_DispPartsNo", QRect(72, 5, 50, 21), 0, 0);
  DispLabel->setBuddy(Spn_Enemy_DispPartsNo);
  QLabel *CountLabel = Label(Parts, "イメージ総数", QRect(128, 8, 64, 16));
  // Created disabled, so the user cannot type into it. Its Change signal is still connected below.
  Spn_Enemy_PartsCount = Spin(Parts, "Spn_Enemy_PartsCount", QRect(194, 5, 50, 21), 0, 255, false);
  CountLabel->setBuddy(Spn_Enemy_PartsCount);
  Btn_Enemy_InfoPartsImage = Button(Parts, "Btn_Enemy_InfoPartsImage", "パーツ情報", QRect(248, 4, 62, 23));
  const char *RectLabels[4] = {"Ｘ", "Ｙ", "幅", "高"};
  const char *RectNames[4] = {"Spn_Enemy_PartsLeft", "Spn_Enemy_PartsTop", "Spn_Enemy_PartsWidth",
                              "Spn_Enemy_PartsHeight"};
  TSpinEdit *Rect[4];
  for (int I = 0; I < 4; ++I) {
    QLabel *RectLabel = Label(Parts, RectLabels[I], QRect(6 + 77 * I, 39, 14, 16));
    // The four fields sit 77 pixels apart, and each has the range 0 to ViewSize. Only X and Y (I <
    // 2) start enabled; width and height start disabled.
    Rect[I] = Spin(Parts, RectNames[I], QRect(22 + 77 * I, 36, 56, 21), 0, ViewSize, I < 2);
    RectLabel->setBuddy(Rect[I]);
  }
  Spn_Enemy_PartsLeft = Rect[0];
  Spn_Enemy_PartsTop = Rect[1];
  Spn_Enemy_PartsWidth = Rect[2];
  Spn_Enemy_PartsHeight = Rect[3];

  // Builds a slot that calls the given member handler inside Guard.
  auto G = [this](void (TFormMain::*Handler)()) { return [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); }; };
  connect(Tab_Enemy_PartsSelect, &QTabBar::currentChanged, this, G(&TFormMain::Tab_Enemy_PartsSelectChange));
  connect(Spn_Enemy_DispPartsNo, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_DispPartsNoChange));
  connect(Spn_Enemy_PartsCount, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_PartsCountChange));
  connect(Spn_Enemy_PartsLeft, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_PartsLeftChange));
  connect(Spn_Enemy_PartsTop, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_PartsTopChange));
  connect(Spn_Enemy_PartsWidth, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_PartsWidthChange));
  connect(Spn_Enemy_PartsHeight, &TSpinEdit::Change, this, G(&TFormMain::Spn_Enemy_PartsHeightChange));
  connect(Btn_Enemy_InfoPartsImage, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_InfoPartsImageClick));
}

void TFormMain::BuildSpeechPage() {
  QWidget *Page = Pnl_EnemyBase;
  // The speech side starts 8 pixels right of the 314-pixel-wide opponent view.
  const int X = 322;
  Tab_Enemy_SpeechSelect = Named(new QTabBar(Page), "Tab_Enemy_SpeechSelect");
  Tab_Enemy_SpeechSelect->setGeometry(X, 0, 301, 20);
  Tab_Enemy_SpeechSelect->setDrawBase(false);
  Tab_Enemy_SpeechSelect->setExpanding(false);
  Tab_Enemy_SpeechSelect->setUsesScrollButtons(true);
  PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
  // The action group is exclusive, so checking one speech item clears the others, just as the tab
  // bar has one current tab.
  auto *Group = new QActionGroup(PopupMenu1);
  for (int K = 0; K < SpeechCount; ++K) {
    Tab_Enemy_SpeechSelect->addTab(QString::fromUtf8(SpeechCaption[K]));
    QAction *A = PopupMenu1->addAction(QString::fromUtf8(SpeechCaption[K]));
    A->setObjectName(QString::fromLatin1(SpeechMenuName[K]));
    A->setCheckable(true);
    // The item's data holds the speech index K, the same index as the tab it mirrors.
    A->setData(K);
    Group->addAction(A);
    SpeechMenuItem[K] = A;
    connect(A, &QAction::triggered, this, [this, K] { Guard([this, K] { SpeechMenuClick(K); }); });
  }
  // Item 0 is checked because a new tab bar starts with tab 0 current.
  SpeechMenuItem[0]->setChecked(true);
  Tab_Enemy_SpeechSelect->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Tab_Enemy_SpeechSelect, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu1->popup(Tab_Enemy_SpeechSelect->mapToGlobal(P)); });
  TabPage(Page, QRect(X, 19, 301, 386));

  Pnl_SeanMsg = Panel(Page, "Pnl_SeanMsg", QRect(X + 2, 24, 297, 21));
  QPalette Blue = Pnl_SeanMsg->palette();
  Blue.setColor(QPalette::WindowText, Qt::blue);
  Pnl_SeanMsg->setPalette(Blue);

  ScrollBox1 = Named(new QScrollArea(Page), "ScrollBox1");
  ScrollBox1->setGeometry(X + 2, 48, 297, 120);
  // Only the horizontal bar appears: the waveform has a fixed height and grows sideways.
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setBackgroundRole(QPalette::Window);
  // Created without a parent; setWidget makes ScrollBox1 its owner.
  Img_Enemy_WaveForm = Named(new TWaveView, "Img_Enemy_WaveForm");
  Img_Enemy_WaveForm->setAccessibleName(QStringLiteral("音声の波形"));
  // The view starts 1 pixel wide and hidden until a waveform gives it a width.
  Img_Enemy_WaveForm->setFixedSize(1, WaveImageHeight);
  ScrollBox1->setWidget(Img_Enemy_WaveForm);
  Img_Enemy_WaveForm->hide();

  Pnl_Enemy_WaveTotalTime = Panel(Page, "Pnl_Enemy_WaveTotalTime", QRect(X + 2, 171, 66, 21));
  Pnl_Enemy_WaveTimePos = Panel(Page, "Pnl_Enemy_WaveTimePos", QRect(X + 70, 171, 35, 21));
  Btn_Enemy_FileLoadWave = Button(Page, "Btn_Enemy_FileLoadWave", "WAVの読込", QRect(X + 107, 171, 64, 21));
  Btn_Enemy_InfoWave = Button(Page, "Btn_Enemy_InfoWave", "WAVの情報", QRect(X + 172, 171, 64, 21));
  Btn_Enemy_TestPlay = Button(Page, "Btn_Enemy_TestPlay", "テスト再生", QRect(X + 237, 171, 62, 21), true);

  QLabel *GridLabel = Label(Page, "パーツアニメーションリスト", QRect(X + 2, 198, 160, 14));
  Btn_Enemy_AddAniList = Button(Page, "Btn_Enemy_AddAniList", "追加", QRect(X + 203, 195, 47, 19));
  Btn_Enemy_DelAniList = Button(Page, "Btn_Enemy_DelAniList", "削除", QRect(X + 252, 195, 47, 19));
  Grd_Enemy_AniList = Named(new QTableWidget(0, 5, Page), "Grd_Enemy_AniList");
  Grd_Enemy_AniList->setGeometry(X + 2, 216, 297, 165);
  GridLabel->setBuddy(Grd_Enemy_AniList);
  Grd_Enemy_AniList->setAccessibleName(GridLabel->text()); // a table does not look for its buddy
  Grd_Enemy_AniList->verticalHeader()->hide();
  // Rows and header are both 19 pixels high, so the 165-pixel grid shows the header and about
  // seven rows.
  Grd_Enemy_AniList->verticalHeader()->setDefaultSectionSize(19);
  Grd_Enemy_AniList->verticalHeader()->setMinimumSectionSize(19);
  Grd_Enemy_AniList->horizontalHeader()->setDefaultSectionSize(54);
  Grd_Enemy_AniList->horizontalHeader()->setFixedHeight(19);
  Grd_Enemy_AniList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grd_Enemy_AniList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any key pressed on a cell also starts editing, so typing goes straight into the cell.
  Grd_Enemy_AniList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  auto *Cells = new TAniListDelegate(Grd_Enemy_AniList);
  // AniListEditorMode records that a cell editor is open. MN_UndoClick reads it to decide whether
  // Esc should take back the typing first.
  Cells->OnEditorOpen = [this](bool Open) { AniListEditorMode = Open; };
  Cells->OnText = [this](int Col, int Row, const QString &Text, bool Final) {
    // A non-final text keeps the mode on. The final one, sent as the editor closes, clears the
    // mode before the edit is applied.
    AniListEditorMode = !Final;
    // Captured by reference: Guard runs the command at once, while Col, Row and Text are still
    // alive.
    Guard([&] { Grd_Enemy_AniListSetEditText(Col, Row, Text); });
  };
  Cells->OnCancel = [this] { Guard([this] { Grd_Enemy_AniListCancelEdit(); }); };
  Grd_Enemy_AniList->setItemDelegate(Cells);
  PopupMenu_AniList = Named(new QMenu(this), "PopupMenu_AniList");
  N19 = PopupMenu_AniList->addAction(QStringLiteral("追加"));
  N19->setObjectName(QStringLiteral("N19"));
  Delete1 = PopupMenu_AniList->addAction(QStringLiteral("削除"));
  Delete1->setObjectName(QStringLiteral("Delete1"));
  PopupMenu_AniList->addSeparator();
  MN_MouthFromVoice = PopupMenu_AniList->addAction(QStringLiteral("音声から口の動きを作成..."));
  MN_MouthFromVoice->setObjectName(QStringLiteral("MN_MouthFromVoice"));
  connect(PopupMenu_AniList, &QMenu::aboutToShow, this,
          [this] { MN_MouthFromVoice->setEnabled(!Speech().Wave.IsEmpty()); });
  connect(MN_MouthFromVoice, &QAction::triggered, this, [this] { Guard([this] { MN_MouthFromVoiceClick(); }); });
  Grd_Enemy_AniList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grd_Enemy_AniList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu_AniList->popup(Grd_Enemy_AniList->viewport()->mapToGlobal(P)); });

  QLabel *FukidashiLabel = Label(Page, "セリフ", QRect(X + 2, 387, 36, 16));
  Txt_Fukidashi = Named(new QLineEdit(Page), "Txt_Fukidashi");
  FukidashiLabel->setBuddy(Txt_Fukidashi);
  Txt_Fukidashi->setGeometry(X + 42, 384, 257, 20);
  // The limit is 38 bytes, not characters. An edit beyond it is refused
  // whole; cutting the text afterwards would drop its end without a word.
  Txt_Fukidashi->setValidator(new TFukidashiValidator(Txt_Fukidashi));

  auto G = [this](void (TFormMain::*Handler)()) { return [this, Handler] { Guard([this, Handler] { (this->*Handler)(); }); }; };
  connect(Tab_Enemy_SpeechSelect, &QTabBar::currentChanged, this, G(&TFormMain::Tab_Enemy_SpeechSelectChange));
  connect(Txt_Fukidashi, &QLineEdit::textChanged, this, G(&TFormMain::Txt_FukidashiChange));
  // The mouse handlers run outside Guard and receive only the X position; the button and Y are
  // dropped.
  connect(Img_Enemy_WaveForm, &TImageView::MouseDown, this, [this](Qt::MouseButton, int X, int) { Img_Enemy_WaveFormMouseDown(X); });
  connect(Img_Enemy_WaveForm, &TImageView::MouseUp, this, [this](Qt::MouseButton, int X, int) { Img_Enemy_WaveFormMouseUp(X); });
  connect(Btn_Enemy_FileLoadWave, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_FileLoadWaveClick));
  connect(Btn_Enemy_InfoWave, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_InfoWaveClick));
  connect(Btn_Enemy_TestPlay, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_TestPlayClick));
  connect(Btn_Enemy_AddAniList, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_AddAniListClick));
  // The context menu's Add and Delete share the buttons' handlers.
  connect(N19, &QAction::triggered, this, G(&TFormMain::Btn_Enemy_AddAniListClick));
  connect(Btn_Enemy_DelAniList, &QPushButton::clicked, this, G(&TFormMain::Btn_Enemy_DelAniListClick));
  connect(Delete1, &QAction::triggered, this, G(&TFormMain::Btn_Enemy_DelAniListClick));
  connect(Grd_Enemy_AniList, &QTableWidget::currentCellChanged, this, [this](int Row, int Col, int, int) {
    // Qt row 0 is the first data row, but the handler counts the title row as 0, so Row + 1 is
    // passed. Row is -1 when no cell is current, and that case is skipped.
    if (Row >= 0)
      Guard([this, Row, Col] { Grd_Enemy_AniListSelectCell(Col, Row + 1); });
  });
}

void TFormMain::FormCreate() {
  const QScreen *Screen = QGuiApplication::primaryScreen();
  // Palette mode is decided once, from the primary screen's depth. With no screen it stays off.
  IsPaletteDevice = Screen && IsPaletteDepth(Screen->depth());
  DisplayPalette = TDisplayPalette{};
  const TSettings S = ReadSettings(*FSettings);
  IsBackUp = S.IsBackUp;
  IsFukidashi = S.IsFukidashi;
  // Marked from the start, so accessibility tools read the settings before
  // the menu is first opened.
  MN_BackUp->setChecked(IsBackUp);
  MN_Fukidashi->setChecked(IsFukidashi);
  // The balloon image starts white at its fixed size and is converted for the display palette
  // before first use.
  FukidashiRect = QRect(0, 0, FukidashiWidth, FukidashiHeight);
  FukidashiBitmap = QImage(FukidashiWidth, FukidashiHeight, QImage::Format_RGB32);
  FukidashiBitmap.fill(Qt::white);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, FukidashiBitmap);
  // Sets the undo and redo items for the empty stack before anything is edited.
  UpdateUndoItems();
  // The document's undo comes before a text field's own, wherever the cursor is.
  qApp->installEventFilter(this);
  // Paired with TimerDone in the destructor.
  TimerInit();
}

void TFormMain::showEvent(QShowEvent *Event) {
  QMainWindow::showEvent(Event);
  // FShown limits FormShow to the first show, so showing the window again does not start another
  // new document.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TFormMain::FormShow() {
  const char *Titles[5] = {"更新時間", "パーツＡ", "パーツＢ", "パーツＣ", "パーツＤ"};
  for (int C = 0; C < 5; ++C)
    Grd_Enemy_AniList->setHorizontalHeaderItem(C, new QTableWidgetItem(QString::fromUtf8(Titles[C])));
  Pnl_Enemy_WaveTotalTime->setText(QStringLiteral("NoWave"));
  Pnl_Enemy_WaveTimePos->setText(QString());
  // The view starts as a white picture of the view size.
  Img_Enemy_View->Picture = QImage(ViewSize, ViewSize, QImage::Format_RGB32);
  Img_Enemy_View->Picture.fill(Qt::white);
  Img_Enemy_WaveForm->SetColumns(TWaveColumns());
  // Runs through Guard, like the menu command, so the window opens on a new document.
  Guard([this] { New1Click(); });
}

void TFormMain::closeEvent(QCloseEvent *Event) {
  // If Guard catches an error, the lambda stops before setting Finished, so Finished stays false.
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
  // FClosed makes the work below run once, however many times FormClose is reached.
  if (FClosed)
    return;
  FClosed = true;
  // Only the backup and balloon flags are written back.
  WriteSettings(*FSettings, TSettings{IsBackUp, IsFukidashi});
  // Saved, or the user said not to: the work needs no copy any more.
  FRecovery->Discard();
  // Removed here to match the install in FormCreate, before the document is cleared.
  qApp->removeEventFilter(this);
  ClearAllData(FSession->MutableDoc());
  if (FHelp)
    FHelp->close();
}

void TFormMain::Tab_PlayerChange() {
  // Tabs 0 and 1 are the two opponents and index EnemyNo directly. Any other tab shows the player
  // page.
  const int Tab = Tab_Player->currentIndex();
  if (Tab == 0 || Tab == 1) {
    FPlayerPage->hide();
    Pnl_EnemyBase->show();
    EnemyNo = Tab;
    // Both select handlers run again, so the part and speech panels show the newly chosen
    // opponent.
    Tab_Enemy_PartsSelectChange();
    Tab_Enemy_SpeechSelectChange();
    HelpContext = HelpContextEnemy;
  } else {
    FPlayerPage->show();
    Pnl_EnemyBase->hide();
    FPlayerPage->ShowAll();
    HelpContext = HelpContextPlayer;
  }
}

void TFormMain::MN_SetupClick() {
  // The check marks are set from the flags each time the menu opens.
  MN_BackUp->setChecked(IsBackUp);
  MN_Fukidashi->setChecked(IsFukidashi);
}

void TFormMain::MN_BackUpClick() {
  IsBackUp = !IsBackUp;
  MN_BackUp->setChecked(IsBackUp);
}

void TFormMain::MN_FukidashiClick() {
  IsFukidashi = !IsFukidashi;
  MN_Fukidashi->setChecked(IsFukidashi);
  DrawEnemyView();
}

void TFormMain::K1Click() { ShowHelp(HelpContextTopics); }

void TFormMain::ShowHelp(int Context) {
  // The help window is made on first use and kept; FormClose closes it.
  if (!FHelp)
    FHelp = new THelpWindow(this);
  FHelp->ShowTopic(Context);
}

void TFormMain::About1Click() {
  // Modal: exec() blocks until the box closes, and the box is destroyed when it leaves scope.
  TAboutBox Box(this);
  Box.exec();
}

// Every guarded command reports through FMessenger, whether owned or injected.
void TFormMain::Guard(const std::function<void()> &Command) { GuardCommand(Msg(), Command); }

void TFormMain::MN_UndoClick() {
  // A grid cell still being typed in holds the newest edit: its Esc is the undo.
  if (AniListEditorMode) {
    // If the stack index moves after Esc, the Esc itself was the undo and nothing more runs.
    // Otherwise the document's undo follows.
    const int Before = FSession->Stack().index();
    if (QWidget *Editor = QApplication::focusWidget()) {
      QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // sendEvent delivers the key at once, so the index check below sees its effect.
      QApplication::sendEvent(Editor, &Esc);
    }
    if (FSession->Stack().index() != Before)
      return;
  }
  FSession->Undo();
}

bool TFormMain::ChooseWaveFile(QString &FileName) {
  // A cancelled dialog returns false and leaves FileName unchanged.
  if (!FDialogs->Execute(this, OpenWaveDialog1))
    return false;
  FileName = OpenWaveDialog1.FileName;
  return true;
}

void TFormMain::MN_RedoClick() { FSession->Redo(); }

void TFormMain::UpdateUndoItems() {
  // During a test playback (PlayEnemy ≥ 0), both items are disabled whatever the stack holds.
  const bool Playing = PlayEnemy >= 0;
  const QUndoStack &Stack = FSession->Stack();
  auto Caption = [](const char *Text, const QString &What) {
    // The caption gets a space and the command's text, for example "元に戻す(&U)" plus the undo text.
    // An empty What leaves the bare caption.
    return What.isEmpty() ? QString::fromUtf8(Text) : QString::fromUtf8(Text) + QLatin1Char(' ') + What;
  };
  MN_Undo->setEnabled(!Playing && FSession->CanUndo());
  MN_Undo->setText(Caption("元に戻す(&U)", FSession->CanUndo() ? Stack.undoText() : QString()));
  MN_Redo->setEnabled(!Playing && FSession->CanRedo());
  MN_Redo->setText(Caption("やり直し(&R)", FSession->CanRedo() ? Stack.redoText() : QString()));
}

// Applies only to widgets in this window. A dialog is its own window, so its keys pass through.
bool TFormMain::eventFilter(QObject *Watched, QEvent *Event) {
  // A line edit claims Ctrl+Z for its own undo; here the document's takes it.
  if (Event->type() == QEvent::ShortcutOverride && Watched->isWidgetType() &&
      static_cast<QWidget *>(Watched)->window() == this) {
    const auto *Key = static_cast<QKeyEvent *>(Event);
    const QKeySequence Pressed(Key->keyCombination());
    // Every shortcut of both items is compared, so Ctrl+Y and Ctrl+Shift+Z are caught as well as
    // Ctrl+Z.
    for (const QAction *A : {MN_Undo, MN_Redo})
      for (const QKeySequence &S : A->shortcuts())
        if (S == Pressed) {
          // Leaving the ShortcutOverride unaccepted tells Qt the widget does not claim the key, so
          // the shortcut fires. Returning true keeps the line edit from seeing the event.
          Event->ignore();
          return true;
        }
  }
  return QMainWindow::eventFilter(Watched, Event);
}
