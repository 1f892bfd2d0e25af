// Recovery copies in the window: when they are written, when they go, and the
// question that offers a dead editor's copy.
#include "GuiSupport.h"

#include "editor/app/uRecoveryCtl.h"
#include "core/shell/uSettings.h"
#include "core/session/uDocFiles.h"
#include "core/session/uRecovery.h"
#include "core/session/uSnapshot.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <atomic>

namespace {

// Points the state folder at a temporary one for the windows made after it.
struct TStateDir {
  QTemporaryDir Dir;
  TStateDir() { qputenv("XDG_STATE_HOME", QFile::encodeName(Dir.path())); }
  QString Root() const { return Dir.path() + QStringLiteral("/ncedit/recovery"); }
  QList<TRecoveryCopy> Copies() const { return ListRecoveryCopies(Root()); }
  QStringList Folders() const { return QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

// ASCII only: the balloon holds Shift-JIS bytes.
void SetBalloon(TDocument &Doc, const QString &Text) {
  TFukidashi &F = Doc.EnemyData[0].Speech[0].Fukidashi;
  const QByteArray Bytes = Text.toLatin1();
  F = TFukidashi{};
  F.Len = uint8_t(Bytes.size());
  std::copy(Bytes.begin(), Bytes.end(), F.Text);
}

QString SaveFixture(TWindowRig &Rig, const QString &Name, const QString &Balloon = {}) {
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  SetBalloon(*Doc, Balloon);
  TRecordingMessenger Quiet;
  const QString Path = Rig.Path(Name);
  if (!SaveDataFile(*Doc, Path, Quiet))
    qFatal("fixture not written");
  return Path;
}

void Fast(TFormMain &F) { F.Recovery().SetDelays(10, 200); }

// Types a balloon text for the shown speech: one edit through the window.
void Type(TFormMain &F, const QString &Text) { Child<QLineEdit>(F, "Txt_Fukidashi")->setText(Text); }

bool WaitForCopy(TFormMain &F) {
  QSignalSpy Written(&F.Recovery(), &TRecoveryCtl::CopyWritten);
  return Written.wait(5000);
}

// A copy as a dead editor leaves it: written by a writer, its folder copied
// under another name (nobody holds that lock) before the writer goes.
QString MakeDeadCopy(const QString &Root, const TDocument &Doc, const QString &DocPath, const QString &Id) {
  TRecoveryWriter Writer(Root);
  QString Why;
  if (!Writer.Write(TakeSnapshot(Doc, NewEnemyBmpLists()), DocPath, Why))
    qFatal("no copy: %s", qPrintable(Why));
  const QString Dead = Root + QLatin1Char('/') + Id;
  QDir().mkpath(Dead);
  for (const QString &Name : QDir(Writer.Folder()).entryList(QDir::Files))
    QFile::copy(Writer.Folder() + QLatin1Char('/') + Name, Dead + QLatin1Char('/') + Name);
  return Dead;
}

// The fixture document with Text in the first balloon of the left opponent.
std::unique_ptr<TDocument> EditedDocument(const QString &Text) {
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  SetBalloon(*Doc, Text);
  return Doc;
}

std::string Balloon(const TDocument &Doc) {
  const TFukidashi &F = Doc.EnemyData[0].Speech[0].Fukidashi;
  return std::string(F.Text, F.Len);
}
std::string Balloon(TFormMain &F) { return Balloon(F.Doc()); }

// The balloon text in the one copy under State, or why there is none to read.
std::string CopiedBalloon(const QList<TRecoveryCopy> &Copies) {
  if (Copies.size() != 1)
    return "copies: " + std::to_string(Copies.size());
  auto Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  QString Why;
  if (!LoadRecoveryCopy(Copies[0], *Doc, Lists, Why))
    return Why.toStdString(); // being replaced at this moment
  return Balloon(*Doc);
}

// Answers each recovery question shown from now on with the next button.
struct TAnswers {
  std::deque<const char *> Buttons;
  QStringList Texts;   // main text + informative text of each question
  QStringList Offered; // buttons each question had, joined
  QTimer Poll;
  explicit TAnswers(std::initializer_list<const char *> List) : Buttons(List) {
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] {
      auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!Box || Box->objectName() != QLatin1String("RecoveryQuestion") || !Box->isVisible())
        return;
      Texts << Box->text() + QLatin1Char('\n') + Box->informativeText();
      QStringList Names;
      for (QAbstractButton *B : Box->buttons())
        Names << B->objectName() + QLatin1Char('=') + B->text();
      Names.sort();
      Offered << Names.join(QLatin1Char(' '));
      if (Buttons.empty()) {
        Box->reject();
        return;
      }
      const char *Name = Buttons.front();
      Buttons.pop_front();
      auto *B = Box->findChild<QPushButton *>(QString::fromLatin1(Name));
      if (B)
        B->click();
      else
        Box->reject();
    });
    Poll.start(1);
  }
};

} // namespace

class TestRecoveryWindow : public QObject {
  Q_OBJECT
private slots:
  void IntervalSetting_data();
  void IntervalSetting();
  void CopyOfEditedDocument();
  void CopiesKeepStepWithTyping();
  void Cleanup_data();
  void Cleanup();
  void NormalEndLeavesNothing();
  void FailureShownOnceAndRetried();
  void CopyUnderWayWhenSavedIsForgotten();
  void NoCopyWhileAModalBoxIsUp();
  void RestoreOnStart();
  void RestoreWhoseOwnCopyFails();
  void DeletingADeadCopyFails_data();
  void DeletingADeadCopyFails();
  void DiscardAndLater_data();
  void DiscardAndLater();
  void DamagedOffersDeletionOnly();
  void SeveralCopiesOneAfterAnother();
  void RestoreOnOpen_data();
  void RestoreOnOpen();
  void NewDocumentCopy();
  void TwoEditorsLeaveEachOthersCopies();
  void Describe_data();
  void Describe();
};

void TestRecoveryWindow::IntervalSetting_data() {
  QTest::addColumn<QString>("Ini");
  QTest::addColumn<int>("Seconds");
  QTest::newRow("unset") << QString() << 60;
  QTest::newRow("set") << "[Recovery]\nIntervalSeconds=90\n" << 90;
  QTest::newRow("below the floor") << "[Recovery]\nIntervalSeconds=1\n" << 5;
  QTest::newRow("negative") << "[Recovery]\nIntervalSeconds=-30\n" << 5;
  QTest::newRow("not a number") << "[Recovery]\nIntervalSeconds=often\n" << 60;
}

void TestRecoveryWindow::IntervalSetting() {
  QFETCH(QString, Ini);
  QFETCH(int, Seconds);
  TStateDir State;
  TWindowRig Rig(Ini);
  QCOMPARE(ReadRecoveryInterval(*Rig.Settings), Seconds);
  QCOMPARE(Rig.Form->Recovery().IntervalMs(), Seconds * 1000);
}

void TestRecoveryWindow::CopyOfEditedDocument() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  const QString File = SaveFixture(Rig, "a.NCD");
  QVERIFY(F.OpenDocument(File));
  QVERIFY(State.Copies().isEmpty()); // nothing unsaved, no copy
  Type(F, QStringLiteral("ABC"));
  QVERIFY(WaitForCopy(F));
  const QList<TRecoveryCopy> Copies = State.Copies();
  QCOMPARE(Copies.size(), 1);
  QCOMPARE(Copies[0].State, TCopyState::Running);
  QCOMPARE(Copies[0].DocPath, QFileInfo(File).absoluteFilePath());
  QCOMPARE(Copies[0].Folder, F.Recovery().Folder());
  // The copy holds the edit, byte for byte as Save writes the document.
  auto Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  QString Why;
  QVERIFY2(LoadRecoveryCopy(Copies[0], *Doc, Lists, Why), qPrintable(Why));
  QCOMPARE(Balloon(*Doc), std::string("ABC"));
  TRecordingMessenger Quiet;
  QVERIFY(SaveDocumentPair(F.Doc(), F.Session().BmpLists(), Rig.Path("direct.NCD"), false, Quiet));
  QCOMPARE(ReadFileBytes(Copies[0].DataFile), ReadFileBytes(Rig.Path("direct.NCD")));
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::CopiesKeepStepWithTyping() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  F.Recovery().SetDelays(10, 300);
  QSignalSpy Written(&F.Recovery(), &TRecoveryCtl::CopyWritten);
  // Typing for about 1.5 s: the first copy soon, then at most one per interval.
  QElapsedTimer Clock;
  Clock.start();
  for (int I = 0; Clock.elapsed() < 1500; ++I) {
    Type(F, QString::number(I));
    QTest::qWait(20);
  }
  const qint64 Typed = Clock.elapsed();
  QVERIFY(Written.wait(3000) || !Written.isEmpty());
  QVERIFY2(Written.size() <= 2 + Typed / 300, qPrintable(QString::number(Written.size())));
  // The last copy holds the last keystroke.
  QTRY_COMPARE_WITH_TIMEOUT(CopiedBalloon(State.Copies()), Balloon(F), 10000);
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::Cleanup_data() {
  QTest::addColumn<QString>("Command");
  QTest::newRow("save") << "save";
  QTest::newRow("save as") << "save as";
  QTest::newRow("new") << "new";
  QTest::newRow("open another") << "open";
  QTest::newRow("close, not saved") << "close no";
  QTest::newRow("close, saved") << "close yes";
  QTest::newRow("undone to the saved state") << "undo";
}

void TestRecoveryWindow::Cleanup() {
  QFETCH(QString, Command);
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  const QString File = SaveFixture(Rig, "a.NCD");
  const QString Other = SaveFixture(Rig, "b.NCD");
  QVERIFY(F.OpenDocument(File));
  Type(F, QStringLiteral("edited"));
  QVERIFY(WaitForCopy(F));
  QCOMPARE(State.Copies().size(), 1);

  if (Command == "save") {
    Child<QAction>(F, "Save1")->trigger();
  } else if (Command == "save as") {
    Rig.Dialogs.Answers = {Rig.Path("c.NCD")};
    Child<QAction>(F, "SaveAs1")->trigger();
  } else if (Command == "new") {
    Rig.Msg.Answers = {TMsgAnswer::No};
    Child<QAction>(F, "New1")->trigger();
  } else if (Command == "open") {
    Rig.Msg.Answers = {TMsgAnswer::No};
    Rig.Dialogs.Answers = {Other};
    Child<QAction>(F, "Open1")->trigger();
  } else if (Command == "close no") {
    Rig.Msg.Answers = {TMsgAnswer::No};
    Child<QAction>(F, "Exit1")->trigger();
    QVERIFY(!F.isVisible());
  } else if (Command == "close yes") {
    Rig.Msg.Answers = {TMsgAnswer::Yes};
    Child<QAction>(F, "Exit1")->trigger();
    QVERIFY(!F.isVisible());
  } else if (Command == "undo") {
    Child<QAction>(F, "MN_Undo")->trigger();
  }
  if (Command != "close no")
    QVERIFY(!F.Session().IsModified());
  QVERIFY(State.Copies().isEmpty());
  // A copy being written when the command came does not come back.
  QTest::qWait(300);
  QVERIFY(State.Copies().isEmpty());
}

void TestRecoveryWindow::NormalEndLeavesNothing() {
  TStateDir State;
  {
    TWindowRig Rig;
    Fast(*Rig.Form);
    Type(*Rig.Form, QStringLiteral("x"));
    QVERIFY(WaitForCopy(*Rig.Form));
    Type(*Rig.Form, QStringLiteral("xy")); // a copy may be under way as the window goes
    QTest::qWait(15);
    QCOMPARE(State.Folders().size(), 1);
    Rig.Msg.Answers = {TMsgAnswer::No};
  }
  QVERIFY(State.Folders().isEmpty());
}

void TestRecoveryWindow::FailureShownOnceAndRetried() {
  TStateDir State;
  // The state folder cannot be made: a file stands where it would go.
  QVERIFY(QDir().mkpath(State.Dir.path() + "/ncedit"));
  WriteFileBytes(State.Root(), {1});
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  QStatusBar *Bar = F.statusBar();
  QSignalSpy Shown(Bar, &QStatusBar::messageChanged);
  QSignalSpy Failed(&F.Recovery(), &TRecoveryCtl::CopyFailed);
  Type(F, QStringLiteral("x"));
  QVERIFY(Failed.wait(3000));
  QVERIFY(Bar->currentMessage().startsWith(QStringLiteral("復元用のコピーを保存できません：")));
  QVERIFY(Bar->currentMessage().contains(State.Root()));
  QVERIFY(Rig.Msg.Shown.empty()); // no box in the middle of typing
  // Tried again at the interval, without saying it again.
  QVERIFY(Failed.wait(3000));
  QCOMPARE(Shown.size(), 1);
  QVERIFY(F.Recovery().Failing());
  // Once copies can be written again, the message goes.
  QVERIFY(QFile::remove(State.Root()));
  QSignalSpy Written(&F.Recovery(), &TRecoveryCtl::CopyWritten);
  QVERIFY(Written.wait(3000));
  QVERIFY(Bar->currentMessage().isEmpty());
  QCOMPARE(State.Copies().size(), 1);
  Rig.Msg.Answers = {TMsgAnswer::No};
}

// A copy still being written when the document is saved: when its failure
// arrives after the save, it is old news and says nothing.
void TestRecoveryWindow::CopyUnderWayWhenSavedIsForgotten() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  QVERIFY(F.OpenDocument(SaveFixture(Rig, "a.NCD")));
  QSemaphore Writing, Go;
  F.Recovery().Fault = [&](TRecoveryCtl::TStep Step) {
    if (Step != TRecoveryCtl::TStep::Write)
      return QString();
    Writing.release();
    Go.tryAcquire(1, 10000);
    return QStringLiteral("the disk is full");
  };
  QSignalSpy Failed(&F.Recovery(), &TRecoveryCtl::CopyFailed);
  QSignalSpy Written(&F.Recovery(), &TRecoveryCtl::CopyWritten);
  QSignalSpy Shown(F.statusBar(), &QStatusBar::messageChanged);
  Type(F, QStringLiteral("edited"));
  QTRY_VERIFY_WITH_TIMEOUT(Writing.available() == 1, 5000);
  // No event is handled between these two lines: the copy's result comes
  // only after the save has discarded the copy.
  Go.release();
  Child<QAction>(F, "Save1")->trigger();
  QVERIFY(!F.Session().IsModified());
  QTest::qWait(100);
  QCOMPARE(Failed.size(), 0);
  QCOMPARE(Written.size(), 0);
  QCOMPARE(Shown.size(), 0);
  QVERIFY(!F.Recovery().Failing());
  QVERIFY(State.Copies().isEmpty());
  // The next edit is copied as usual.
  F.Recovery().Fault = nullptr;
  Type(F, QStringLiteral("again"));
  QVERIFY(WaitForCopy(F));
  QCOMPARE(CopiedBalloon(State.Copies()), std::string("again"));
  Rig.Msg.Answers = {TMsgAnswer::No};
}

// While a modal box is up a command may be half way through a change: the
// copy waits until the box has gone.
void TestRecoveryWindow::NoCopyWhileAModalBoxIsUp() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  QSignalSpy Written(&F.Recovery(), &TRecoveryCtl::CopyWritten);
  Type(F, QStringLiteral("x"));
  QDialog Box(&F);
  Box.setModal(true);
  bool CopiedMeanwhile = true;
  // Several first delays long: without the wait a copy would come at once.
  QTimer::singleShot(500, &Box, [&] {
    CopiedMeanwhile = !Written.isEmpty() || !State.Folders().isEmpty();
    Box.accept();
  });
  Box.exec();
  QVERIFY(!CopiedMeanwhile);
  QVERIFY(Written.wait(5000));
  QCOMPARE(CopiedBalloon(State.Copies()), std::string("x"));
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::RestoreOnStart() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  const QString File = SaveFixture(Rig, "a.NCD");
  const auto Original = ReadFileBytes(File);
  auto Edited = EditedDocument(QStringLiteral("restored"));
  const QString Dead = MakeDeadCopy(State.Root(), *Edited, File, QStringLiteral("dead-1"));
  TRecordingMessenger Quiet;
  QVERIFY(SaveDocumentPair(*Edited, NewEnemyBmpLists(), Rig.Path("want.NCD"), false, Quiet));

  TAnswers Answers{"Btn_Restore"};
  F.OfferRecoveryCopies();
  QCOMPARE(Answers.Texts.size(), 1);
  QVERIFY(Answers.Texts[0].startsWith(QStringLiteral("保存されていない変更が見つかりました。復元しますか？\n")));
  QVERIFY(Answers.Texts[0].contains(QStringLiteral("ドキュメント：a.NCD")));
  QCOMPARE(Answers.Offered[0], QStringLiteral("Btn_Discard=破棄(&D) Btn_Later=後で(&L) Btn_Restore=復元(&R)"));
  // A modified document with the original name and nothing to undo.
  QCOMPARE(Balloon(F), std::string("restored"));
  QVERIFY(F.Session().IsModified());
  QVERIFY(!F.Session().CanUndo());
  QVERIFY(Child<QAction>(F, "MN_Undo")->isEnabled() == false);
  QCOMPARE(F.DocumentFile(), File);
  QCOMPARE(ReadFileBytes(File), Original);
  QCOMPARE(Child<QLineEdit>(F, "Txt_Fukidashi")->text(), QStringLiteral("restored"));
  // The work is in this editor's own copy before the dead one goes.
  QVERIFY(!QFileInfo::exists(Dead));
  const QList<TRecoveryCopy> Copies = State.Copies();
  QCOMPARE(Copies.size(), 1);
  QCOMPARE(Copies[0].State, TCopyState::Running);
  QCOMPARE(ReadFileBytes(Copies[0].DataFile), ReadFileBytes(Rig.Path("want.NCD")));
  // Save writes to the original path through the save transaction.
  Child<QAction>(F, "Save1")->trigger();
  QCOMPARE(ReadFileBytes(File), ReadFileBytes(Rig.Path("want.NCD")));
  QVERIFY(QFileInfo::exists(File.chopped(4) + ".BAK")); // the window's backup setting applies
  QVERIFY(!F.Session().IsModified());
  QVERIFY(State.Copies().isEmpty());
}

// The restored work cannot be copied: the dead editor's copy stays, and the
// editor says so and keeps trying.
void TestRecoveryWindow::RestoreWhoseOwnCopyFails() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  const QString File = SaveFixture(Rig, "a.NCD");
  const QString Dead = MakeDeadCopy(State.Root(), *EditedDocument("restored"), File, QStringLiteral("dead-1"));
  const auto DeadBytes = ReadFileBytes(ListRecoveryCopies(State.Root())[0].DataFile);
  std::atomic<bool> Full = true;
  F.Recovery().Fault = [&](TRecoveryCtl::TStep Step) {
    return Step == TRecoveryCtl::TStep::Write && Full ? QStringLiteral("the disk is full") : QString();
  };
  {
    TAnswers Answers{"Btn_Restore"};
    F.OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 1);
  }
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("復元用のコピーを保存できません。元のコピーは残します。\n"
                                                       "the disk is full")});
  QCOMPARE(Rig.Msg.Shown[0].Kind, TMsgKind::Error);
  QCOMPARE(Balloon(F), std::string("restored"));
  QVERIFY(F.Session().IsModified());
  const QList<TRecoveryCopy> Copies = State.Copies();
  QCOMPARE(Copies.size(), 1);
  QCOMPARE(Copies[0].Folder, QFileInfo(Dead).absoluteFilePath());
  QCOMPARE(ReadFileBytes(Copies[0].DataFile), DeadBytes);
  // Tried again at the interval; once it works the work has a copy of its own.
  Full = false;
  QVERIFY(WaitForCopy(F));
  QList<TRecoveryCopy> Own;
  for (const TRecoveryCopy &C : State.Copies())
    if (C.Folder == F.Recovery().Folder())
      Own << C;
  QCOMPARE(CopiedBalloon(Own), std::string("restored"));
  QVERIFY(QFileInfo::exists(Dead));
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::DeletingADeadCopyFails_data() {
  QTest::addColumn<QByteArray>("Button");
  QTest::newRow("discard") << QByteArray("Btn_Discard");
  QTest::newRow("restore") << QByteArray("Btn_Restore");
}

// Said in a box, and the copy is left as it was: nothing is lost.
void TestRecoveryWindow::DeletingADeadCopyFails() {
  QFETCH(QByteArray, Button);
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  const QString File = SaveFixture(Rig, "a.NCD");
  const QString Dead = MakeDeadCopy(State.Root(), *EditedDocument("kept"), File, QStringLiteral("dead-1"));
  F.Recovery().Fault = [](TRecoveryCtl::TStep Step) {
    return Step == TRecoveryCtl::TStep::Delete ? QStringLiteral("permission denied") : QString();
  };
  {
    TAnswers Answers{Button.constData()};
    F.OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 1);
  }
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("復元用のコピーを削除できません。\npermission denied")});
  QCOMPARE(Rig.Msg.Shown[0].Kind, TMsgKind::Error);
  QVERIFY(QFileInfo::exists(Dead));
  const bool Restored = Button == "Btn_Restore";
  QCOMPARE(Balloon(F), Restored ? std::string("kept") : std::string());
  QCOMPARE(F.Session().IsModified(), Restored);
  // The copy is whole and is offered again on the next start.
  Rig.Msg.Answers = {TMsgAnswer::No};
  F.Recovery().Fault = nullptr;
  Rig.Reopen();
  TAnswers Again{"Btn_Later"};
  Rig.Form->OfferRecoveryCopies();
  QCOMPARE(Again.Texts.size(), 1);
  QVERIFY(Again.Texts[0].startsWith(QStringLiteral("保存されていない変更が見つかりました。復元しますか？")));
}

void TestRecoveryWindow::DiscardAndLater_data() {
  QTest::addColumn<QByteArray>("Button");
  QTest::addColumn<bool>("Kept");
  QTest::newRow("discard") << QByteArray("Btn_Discard") << false;
  QTest::newRow("later") << QByteArray("Btn_Later") << true;
  QTest::newRow("box closed") << QByteArray("none") << true;
}

void TestRecoveryWindow::DiscardAndLater() {
  QFETCH(QByteArray, Button);
  QFETCH(bool, Kept);
  TStateDir State;
  TWindowRig Rig;
  const QString File = SaveFixture(Rig, "a.NCD");
  const QString Dead = MakeDeadCopy(State.Root(), *EditedDocument("later"), File, QStringLiteral("dead-1"));
  {
    TAnswers Answers{Button.constData()};
    Rig.Form->OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 1);
  }
  QVERIFY(!Rig.Form->Session().IsModified());
  QCOMPARE(Balloon(*Rig.Form), std::string());
  QCOMPARE(QFileInfo::exists(Dead), Kept);
  // Not asked again in this run; the next start asks again if it was kept.
  {
    TAnswers Answers{"Btn_Later"};
    Rig.Form->OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 0);
  }
  Rig.Reopen();
  TAnswers Answers{"Btn_Later"};
  Rig.Form->OfferRecoveryCopies();
  QCOMPARE(Answers.Texts.size(), Kept ? 1 : 0);
}

void TestRecoveryWindow::DamagedOffersDeletionOnly() {
  TStateDir State;
  TWindowRig Rig;
  const QString File = SaveFixture(Rig, "a.NCD");
  const QString Dead = MakeDeadCopy(State.Root(), *EditedDocument("x"), File, QStringLiteral("dead-1"));
  const QString Data = ListRecoveryCopies(State.Root())[0].DataFile;
  auto Bytes = ReadFileBytes(Data);
  Bytes[Bytes.size() / 2] ^= 0xFF;
  WriteFileBytes(Data, Bytes);
  {
    TAnswers Answers{"Btn_Later"};
    Rig.Form->OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 1);
    QVERIFY(Answers.Texts[0].contains(QStringLiteral("壊れているため復元できません")));
    QCOMPARE(Answers.Offered[0], QStringLiteral("Btn_Discard=破棄(&D) Btn_Later=後で(&L)"));
  }
  QVERIFY(QFileInfo::exists(Dead));
  Rig.Reopen();
  TAnswers Answers{"Btn_Discard"};
  Rig.Form->OfferRecoveryCopies();
  QVERIFY(!QFileInfo::exists(Dead));
  QVERIFY(!Rig.Form->Session().IsModified());
}

void TestRecoveryWindow::SeveralCopiesOneAfterAnother() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  const QString A = SaveFixture(Rig, "a.NCD");
  const QString B = SaveFixture(Rig, "b.NCD");
  MakeDeadCopy(State.Root(), *EditedDocument("first"), A, QStringLiteral("dead-1"));
  QTest::qWait(5); // the copies are offered oldest first
  MakeDeadCopy(State.Root(), *EditedDocument("second"), B, QStringLiteral("dead-2"));
  // The second restore replaces the first: asked about it as Open asks
  // (No: dropped), and the first copy is then already gone.
  Rig.Msg.Answers = {TMsgAnswer::No};
  TAnswers Answers{"Btn_Restore", "Btn_Restore"};
  F.OfferRecoveryCopies();
  QCOMPARE(Answers.Texts.size(), 2);
  QVERIFY(Answers.Texts[0].contains(QStringLiteral("a.NCD")));
  QVERIFY(Answers.Texts[1].contains(QStringLiteral("b.NCD")));
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("保存されていません。保存しますか？")});
  QCOMPARE(Balloon(F), std::string("second"));
  QCOMPARE(F.DocumentFile(), B);
  const QList<TRecoveryCopy> Copies = State.Copies();
  QCOMPARE(Copies.size(), 1);
  QCOMPARE(Copies[0].DocPath, B);
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::RestoreOnOpen_data() {
  QTest::addColumn<QByteArray>("Button");
  QTest::addColumn<QString>("Shown");
  QTest::addColumn<bool>("Kept");
  QTest::newRow("restore") << QByteArray("Btn_Restore") << "copy" << false;
  QTest::newRow("discard") << QByteArray("Btn_Discard") << "file" << false;
  QTest::newRow("later") << QByteArray("Btn_Later") << "file" << true;
}

void TestRecoveryWindow::RestoreOnOpen() {
  QFETCH(QByteArray, Button);
  QFETCH(QString, Shown);
  QFETCH(bool, Kept);
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  const QString File = SaveFixture(Rig, "a.NCD", QStringLiteral("on disk"));
  const QString Other = SaveFixture(Rig, "other.NCD");
  const QString Dead = MakeDeadCopy(State.Root(), *EditedDocument("copy"), File, QStringLiteral("dead-1"));
  MakeDeadCopy(State.Root(), *EditedDocument("other"), Other, QStringLiteral("dead-2"));
  // Unsaved changes first: Open asks about them once, as it always does.
  Type(F, QStringLiteral("unsaved"));
  Rig.Msg.Answers = {TMsgAnswer::No};
  Rig.Dialogs.Answers = {File};
  TAnswers Answers{Button.constData()};
  Child<QAction>(F, "Open1")->trigger();
  QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
  QCOMPARE(Answers.Texts.size(), 1); // only the opened file's copy
  QVERIFY(Answers.Texts[0].contains(QStringLiteral("a.NCD")));
  QCOMPARE(Balloon(F), Shown == "copy" ? std::string("copy") : std::string("on disk"));
  QCOMPARE(F.Session().IsModified(), Shown == "copy");
  QCOMPARE(F.DocumentFile(), File);
  QCOMPARE(QFileInfo::exists(Dead), Kept);
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::NewDocumentCopy() {
  TStateDir State;
  TWindowRig Rig;
  TFormMain &F = *Rig.Form;
  Fast(F);
  Type(F, QStringLiteral("new"));
  QVERIFY(WaitForCopy(F));
  QCOMPARE(State.Copies().size(), 1);
  QCOMPARE(State.Copies()[0].DocPath, QString());

  // A dead editor's copy of a new document comes back without a name: Save asks for one.
  TWindowRig Second;
  MakeDeadCopy(State.Root(), *EditedDocument("unnamed"), QString(), QStringLiteral("dead-1"));
  TAnswers Answers{"Btn_Restore"};
  Second.Form->OfferRecoveryCopies();
  QCOMPARE(Answers.Texts.size(), 1); // the running editor's copy is not offered
  QVERIFY(Answers.Texts[0].contains(QStringLiteral("ドキュメント：新規ドキュメント")));
  QCOMPARE(Balloon(*Second.Form), std::string("unnamed"));
  QCOMPARE(Second.Form->DocumentFile(), QString());
  const QString Target = Second.Path("named.NCD");
  Second.Dialogs.Answers = {Target};
  Child<QAction>(*Second.Form, "Save1")->trigger();
  QCOMPARE(Second.Dialogs.Seen.size(), size_t(1));
  QVERIFY(QFileInfo::exists(Target));
  QVERIFY(!Second.Form->Session().IsModified());
  Rig.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::TwoEditorsLeaveEachOthersCopies() {
  TStateDir State;
  TWindowRig One, Two;
  Fast(*One.Form);
  Fast(*Two.Form);
  Type(*One.Form, QStringLiteral("one"));
  Type(*Two.Form, QStringLiteral("two"));
  QVERIFY(WaitForCopy(*One.Form) || !One.Form->Recovery().Folder().isEmpty());
  QTRY_COMPARE_WITH_TIMEOUT(State.Copies().size(), 2, 5000);
  QVERIFY(One.Form->Recovery().Folder() != Two.Form->Recovery().Folder());
  // Neither offers nor deletes the other's copy, on start or on New.
  {
    TAnswers Answers{"Btn_Discard"};
    One.Form->OfferRecoveryCopies();
    Two.Form->OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 0);
  }
  Two.Msg.Answers = {TMsgAnswer::No};
  Child<QAction>(*Two.Form, "New1")->trigger();
  const QList<TRecoveryCopy> Left = State.Copies();
  QCOMPARE(Left.size(), 1);
  QCOMPARE(Left[0].Folder, One.Form->Recovery().Folder());

  // A dead copy another editor is offering at this moment is not offered twice.
  MakeDeadCopy(State.Root(), *EditedDocument("dead"), QString(), QStringLiteral("dead-1"));
  {
    TRecoveryClaim Offering;
    TRecoveryCopy Copy;
    QVERIFY(Offering.Take(State.Root() + "/dead-1", Copy));
    QCOMPARE(Copy.State, TCopyState::Good);
    TAnswers Answers{"Btn_Discard"};
    Two.Form->OfferRecoveryCopies();
    QCOMPARE(Answers.Texts.size(), 0);
  }
  QVERIFY(QFileInfo::exists(State.Root() + "/dead-1"));
  One.Msg.Answers = {TMsgAnswer::No};
  Two.Msg.Answers = {TMsgAnswer::No};
}

void TestRecoveryWindow::Describe_data() {
  QTest::addColumn<QString>("Path");
  QTest::addColumn<QDateTime>("Time");
  QTest::addColumn<QString>("Want");
  const QDateTime Today(QDate::currentDate(), QTime(9, 5));
  const QDateTime Before(QDate(2026, 3, 4), QTime(23, 59));
  QTest::newRow("today") << "/x/stage1.NCD" << Today.toUTC() << "ドキュメント：stage1.NCD\n時刻：09:05";
  QTest::newRow("another day") << "/x/stage1.NCD" << Before.toUTC()
                               << "ドキュメント：stage1.NCD\n時刻：2026/03/04 23:59";
  QTest::newRow("new document") << "" << Today.toUTC() << "ドキュメント：新規ドキュメント\n時刻：09:05";
  QTest::newRow("time unknown") << "/x/a.NCD" << QDateTime() << "ドキュメント：a.NCD\n時刻：不明";
}

void TestRecoveryWindow::Describe() {
  QFETCH(QString, Path);
  QFETCH(QDateTime, Time);
  QFETCH(QString, Want);
  TRecoveryCopy Copy;
  Copy.DocPath = Path;
  Copy.Time = Time;
  QCOMPARE(TRecoveryCtl::Describe(Copy), Want);
}

QTEST_MAIN(TestRecoveryWindow)
#include "test_recovery_window.moc"
