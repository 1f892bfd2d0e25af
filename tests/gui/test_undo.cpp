// Undo and redo of every edit of the window, checked on the saved bytes; the
// merging of typing, Esc in a grid cell, the clean state and the memory budget.
#include "GuiSupport.h"
#include "PlaybackFakes.h"

#include "editor/controls/uSpinEdit.h"
#include "core/model/uFileInf.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QtTest>

namespace {

// Left speech 6 with a voice and two rows, part A a strip of three frames,
// player voices 0 to 2.
void MakeUndoDocument(TDocument &Doc) {
  MakeCompleteDocument(Doc);
  TEnemyData &E = Doc.EnemyData[0];
  FillBlock(E.Speech[6].Wave,
            MakeWav8(22050, std::vector<uint8_t>(22050, 128)));
  E.Speech[6].AniCount = 2;
  E.Speech[6].AniList[0] = {0, {1, 0, 0, 0}};
  E.Speech[6].AniList[1] = {200, {2, 0, 0, 0}};
  SetPartStrip(E, 0, 10, 12, 20, 16);
  for (int I = 0; I < 3; ++I)
    FillBlock(Doc.PlayerWave[I],
              MakeWav8(11025, std::vector<uint8_t>(5512 * (I + 1), 128)));
  FreeBlock(Doc.PlayerWave[3]);
}

struct TUndoRig : TWindowRig {
  TFakeSound Sound;
  TFormMain &F;
  int Saves = 0;
  // Ini: the settings the window starts with.
  explicit TUndoRig(const std::function<void(TDocument &)> &Make = MakeUndoDocument, const QString &Ini = {})
      : TWindowRig(Ini), F(*Form) {
    TDocument Doc;
    Make(Doc);
    TRecordingMessenger Quiet;
    if (!SaveDataFile(Doc, Path(QStringLiteral("u.NCD")), Quiet))
      qFatal("fixture");
    WriteFileBytes(Path(QStringLiteral("voice.wav")),
                   MakeWav8(22050, std::vector<uint8_t>(4410, 90)));
    WriteFileBytes(Path(QStringLiteral("player.wav")),
                   MakeWav8(11025, std::vector<uint8_t>(3000, 70)));
    F.SetSound(&Sound);
    // Shortcuts go to the active window only.
    F.activateWindow();
    if (!QTest::qWaitForWindowActive(&F))
      qFatal("window not active");
    Dialogs.Answers = {Path(QStringLiteral("u.NCD"))};
    Child<QAction>(F, "Open1")->trigger();
    Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  }
  // Saves under a new name; the data file's and the companion file's bytes.
  std::vector<uint8_t> Save() {
    const QString Name = Path(QStringLiteral("s%1.NCD").arg(++Saves));
    Dialogs.Answers = {Name};
    Child<QAction>(F, "SaveAs1")->trigger();
    std::vector<uint8_t> Bytes = ReadFileBytes(Name);
    const QString Companion = Path(QStringLiteral("s%1.NCE").arg(Saves));
    if (QFile::exists(Companion)) {
      const std::vector<uint8_t> More = ReadFileBytes(Companion);
      Bytes.insert(Bytes.end(), More.begin(), More.end());
    }
    return Bytes;
  }
  // The document of the last file Save wrote, as a fresh load reads it.
  std::unique_ptr<TDocument> LastSaved() {
    auto Doc = std::make_unique<TDocument>();
    TRecordingMessenger Quiet;
    if (!LoadDataFile(*Doc, Path(QStringLiteral("s%1.NCD").arg(Saves)), Quiet))
      qFatal("saved file unreadable");
    return Doc;
  }
  QAction *UndoItem() { return Child<QAction>(F, "MN_Undo"); }
  QAction *RedoItem() { return Child<QAction>(F, "MN_Redo"); }
  void TypeInto(QWidget *W, const QString &Text) {
    W->setFocus();
    QTest::keyClick(W, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(W, Text);
  }
  // Opens the editor of a grid cell and types Text into it.
  QWidget *EditCell(int Row, int Col, const QString &Text) {
    auto *Grid = Child<QTableWidget>(F, "Grd_Enemy_AniList");
    QCoreApplication::sendPostedEvents(
        nullptr, QEvent::DeferredDelete); // editors closed before
    Grid->setFocus();
    Grid->setCurrentCell(Row, Col);
    Grid->editItem(Grid->item(Row, Col));
    auto *Editor = Grid->viewport()->findChild<QLineEdit *>();
    if (!Editor)
      qFatal("no cell editor");
    Editor->setFocus();
    Editor->selectAll();
    QTest::keyClicks(Editor, Text);
    return Editor;
  }
  // Answers the next dialog named Name with a click on Button, and the question
  // after it with Yes.
  void Confirm(TModalScript &Script, const char *Name, const char *Button) {
    Script.Steps = {[this, Button](QDialog &D) {
      Msg.Answers = {TMsgAnswer::Yes};
      Click(D, Button);
    }};
    Script.Run(Name);
  }
};

} // namespace

// What a user does while a grid cell is still being typed in.
enum class TLeaveCell { SpeechTab, SpeechMenu, OpponentTab, PlayerTab, Undo, NewKeep, OpenCancelled, Close, Destroy };
Q_DECLARE_METATYPE(TLeaveCell)

class TestUndo : public QObject {
  Q_OBJECT
private slots:
  void EveryEditUndoesToTheSameBytes_data();
  void EveryEditUndoesToTheSameBytes();
  void TypingIsOneStep();
  void EscTakesBackACellEditAlsoAfterASave();
  void CleanStateFollowsTheSavedDocument();
  void ShortcutsReachTheDocumentFromTextFields();
  void ShowingIsNoEdit();
  void MemoryBudgetDropsTheOldestSteps();
  void RebuiltBasePicturesCountAsAChange();
  void OpenCellEditorEndsWithItsSpeech_data();
  void OpenCellEditorEndsWithItsSpeech();
  void RedoWithAnOpenCellShowsTheRedoneRows();
};

using TEdit = std::function<void(TUndoRig &)>;
Q_DECLARE_METATYPE(TEdit)

void TestUndo::EveryEditUndoesToTheSameBytes_data() {
  QTest::addColumn<TEdit>("Edit");
  QTest::newRow("part X typed") << TEdit([](TUndoRig &R) {
    R.TypeInto(Child<TSpinEdit>(R.F, "Spn_Enemy_PartsLeft"), "57");
  });
  QTest::newRow("part Y typed") << TEdit([](TUndoRig &R) {
    Child<QTabBar>(R.F, "Tab_Enemy_PartsSelect")->setCurrentIndex(1);
    R.TypeInto(Child<TSpinEdit>(R.F, "Spn_Enemy_PartsTop"), "123");
  });
  // The count and size fields are display only: set through the field, as
  // the window's own code sets them.
  QTest::newRow("part count set") << TEdit([](TUndoRig &R) {
    Child<TSpinEdit>(R.F, "Spn_Enemy_PartsCount")->SetValue(2);
  });
  QTest::newRow("part width set") << TEdit([](TUndoRig &R) {
    Child<TSpinEdit>(R.F, "Spn_Enemy_PartsWidth")->SetValue(31);
  });
  QTest::newRow("part height set") << TEdit([](TUndoRig &R) {
    Child<QTabBar>(R.F, "Tab_Enemy_PartsSelect")->setCurrentIndex(2);
    Child<TSpinEdit>(R.F, "Spn_Enemy_PartsHeight")->SetValue(45);
  });
  QTest::newRow("balloon typed") << TEdit([](TUndoRig &R) {
    R.TypeInto(Child<QLineEdit>(R.F, "Txt_Fukidashi"), "abc");
  });
  QTest::newRow("grid cell") << TEdit([](TUndoRig &R) {
    QTest::keyClick(R.EditCell(1, 0, "340"), Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid closes the editor after the
                                       // key
  });
  QTest::newRow("row added") << TEdit([](TUndoRig &R) {
    Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->setCurrentCell(0, 0);
    Child<QPushButton>(R.F, "Btn_Enemy_AddAniList")->click();
  });
  QTest::newRow("row deleted") << TEdit([](TUndoRig &R) {
    Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->setCurrentCell(0, 0);
    Child<QPushButton>(R.F, "Btn_Enemy_DelAniList")->click();
  });
  QTest::newRow("voice imported") << TEdit([](TUndoRig &R) {
    R.Dialogs.Answers = {R.Path(QStringLiteral("voice.wav"))};
    Child<QPushButton>(R.F, "Btn_Enemy_FileLoadWave")->click();
  });
  QTest::newRow("voice imported into an empty speech")
      << TEdit([](TUndoRig &R) {
           Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(2);
           R.Dialogs.Answers = {R.Path(QStringLiteral("voice.wav"))};
           Child<QPushButton>(R.F, "Btn_Enemy_FileLoadWave")->click();
         });
  QTest::newRow("voice deleted") << TEdit([](TUndoRig &R) {
    TModalScript Script;
    R.Confirm(Script, "Frm_WaveInfo", "Btn_DeleteWave");
    Child<QPushButton>(R.F, "Btn_Enemy_InfoWave")->click();
  });
  QTest::newRow("player voice imported") << TEdit([](TUndoRig &R) {
    Child<QTabBar>(R.F, "Tab_Player")->setCurrentIndex(2);
    R.Dialogs.Answers = {R.Path(QStringLiteral("player.wav"))};
    Child<QPushButton>(R.F, "Btn_Player_MissLoadWave")->click();
  });
  QTest::newRow("player voice deleted") << TEdit([](TUndoRig &R) {
    Child<QTabBar>(R.F, "Tab_Player")->setCurrentIndex(2);
    TModalScript Script;
    R.Confirm(Script, "Frm_WaveInfo", "Btn_DeleteWave");
    Child<QPushButton>(R.F, "Btn_Player_NupoInfoWave")->click();
  });
  QTest::newRow("part strip deleted") << TEdit([](TUndoRig &R) {
    TModalScript Script;
    R.Confirm(Script, "Frm_PartsImageInfo", "Btn_Delete");
    Child<QPushButton>(R.F, "Btn_Enemy_InfoPartsImage")->click();
  });
  QTest::newRow("frames generated") << TEdit([](TUndoRig &R) {
    // What a generation hands over: new pictures, parts, colours and lists.
    TDocument Built;
    TEnemyBmpLists Lists = NewEnemyBmpLists();
    FillBlock(Built.EnemyData[1].InitImage, MakeBmp(304, 304, 8, 3));
    SetPartStrip(Built.EnemyData[1], 2, 40, 50, 8, 8, 2);
    Built.PaletteColorCount = 8;
    Built.PaletteColors[7] = {1, 2, 3, 0};
    Lists[1]->Items.push_back(std::make_unique<TBmpData>());
    Lists[1]->Items.back()->BmpFileName = "base.bmp";
    R.F.Session().ApplyPictures(std::move(Built), std::move(Lists),
                                QStringLiteral("基本イメージから生成"));
  });
  QTest::newRow("frames generated in the window") << TEdit([](TUndoRig &R) {
    // No base pictures yet: not rebuilt (No); the left opponent's picture
    // added in the dialog, the right one left without any.
    const QString Base = R.Path(QStringLiteral("base.bmp"));
    WriteFileBytes(Base, MakeIndexedBmp(304, 304, 16, [](int X, int Y) { return X < 150 ? 3 : 4 + Y % 2; }));
    R.Msg.Shown.clear();
    R.Msg.Answers = {TMsgAnswer::No};
    TModalScript Script;
    Script.Steps = {[&R, Base](QDialog &D) {
      R.Dialogs.Answers = {Base};
      Click(D, "Btn_AddList");
      Click(D, "Btn_Go");
    }};
    Script.Run("FormBmpLoad");
    Child<QAction>(R.F, "LoadImgBase")->trigger();
    QCOMPARE(Script.Shown, 1);
    QCOMPARE(R.Msg.Texts().size(), 1); // the offer to rebuild, nothing after it
    QCOMPARE(R.F.Session().BmpLists()[0]->Count(), 1);
    QVERIFY(R.UndoItem()->text().contains(QStringLiteral("基本イメージから生成")));
  });
}

void TestUndo::EveryEditUndoesToTheSameBytes() {
  QFETCH(TEdit, Edit);
  TUndoRig R;
  const std::vector<uint8_t> Before = R.Save();
  QVERIFY(!R.UndoItem()->isEnabled());
  Edit(R);
  QVERIFY(R.F.Session().IsModified());
  const std::vector<uint8_t> Edited = R.Save();
  QVERIFY(Edited != Before);
  QVERIFY(R.UndoItem()->isEnabled());
  R.UndoItem()->trigger();
  QCOMPARE(R.Save(), Before);
  QVERIFY(R.RedoItem()->isEnabled());
  R.RedoItem()->trigger();
  QCOMPARE(R.Save(), Edited);
}

void TestUndo::TypingIsOneStep() {
  TUndoRig R;
  auto *Left = Child<TSpinEdit>(R.F, "Spn_Enemy_PartsLeft");
  R.TypeInto(Left, "123");
  QCOMPARE(R.F.Session().Doc().EnemyData[0].PartsLeft[0], 123);
  QCOMPARE(R.F.Session().Stack().count(), 1);
  QVERIFY(R.UndoItem()->text().startsWith(QStringLiteral("元に戻す(&U)")));
  R.UndoItem()->trigger();
  QCOMPARE(R.F.Session().Doc().EnemyData[0].PartsLeft[0], 10);
  QCOMPARE(Left->Value(), 10);
  QVERIFY(!R.UndoItem()->isEnabled());

  // Another part's field is another step.
  R.TypeInto(Left, "5");
  Child<QTabBar>(R.F, "Tab_Enemy_PartsSelect")->setCurrentIndex(1);
  R.TypeInto(Left, "6");
  QCOMPARE(R.F.Session().Stack().count(), 2);

  // A word of the balloon is one step; the blank ends it.
  auto *Box = Child<QLineEdit>(R.F, "Txt_Fukidashi");
  Box->clear();
  const int Start = R.F.Session().Stack().count();
  Box->setFocus();
  QTest::keyClicks(Box, "ab cd");
  QCOMPARE(R.F.Session().Stack().count(), Start + 2);
  R.UndoItem()->trigger();
  QCOMPARE(Box->text(), QStringLiteral("ab "));
  R.UndoItem()->trigger();
  QCOMPARE(Box->text(), QString());
}

void TestUndo::EscTakesBackACellEditAlsoAfterASave() {
  TUndoRig R;
  const std::vector<uint8_t> Before = R.Save();
  QWidget *Editor = R.EditCell(1, 0, "4");
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time),
           0); // 4 rounds to 0 ms
  QTest::keyClicks(Editor, "60");
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time),
           460);
  // Saved while typing: the file has the typed value...
  QCOMPARE(R.Save().size(), Before.size());
  QCOMPARE(int(R.LastSaved()->EnemyData[0].Speech[6].AniList[1].Time), 460);
  QVERIFY(!R.F.Session().IsModified());
  QTest::keyClicks(Editor, "0");
  QTest::keyClick(Editor, Qt::Key_Escape);
  // ...and Esc still takes the whole edit back; the document now differs from
  // that file.
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time),
           200);
  QCOMPARE(Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->item(1, 0)->text(),
           QStringLiteral("200"));
  QCOMPARE(R.F.Session().Stack().count(), 0);
  QVERIFY(R.F.Session().IsModified());
  QCOMPARE(R.Save(), Before);

  // An edit cancelled without a save adds nothing.
  QTest::keyClick(R.EditCell(0, 1, "2"), Qt::Key_Escape);
  QCOMPARE(R.F.Session().Stack().count(), 0);
  QVERIFY(!R.F.Session().IsModified());
}

void TestUndo::CleanStateFollowsTheSavedDocument() {
  TUndoRig R;
  auto *Left = Child<TSpinEdit>(R.F, "Spn_Enemy_PartsLeft");
  R.TypeInto(Left, "20");
  R.Save();
  QVERIFY(!R.F.Session().IsModified());
  R.UndoItem()->trigger();
  QVERIFY(R.F.Session().IsModified());
  R.RedoItem()->trigger();
  QVERIFY(!R.F.Session().IsModified());
  // Typing after a save is a new step, not more of the saved one.
  R.TypeInto(Left, "21");
  QVERIFY(R.F.Session().IsModified());
  R.UndoItem()->trigger();
  QVERIFY(!R.F.Session().IsModified());

  // The close prompt asks only when the document differs from the saved one.
  R.Msg.Answers = {};
  R.F.close();
  QVERIFY(R.Msg.Shown.empty());
  QVERIFY(!R.F.isVisible());

  // New and Open start with nothing to undo.
  R.Reopen();
  TFormMain &G = *R.Form;
  R.TypeInto(Child<QLineEdit>(G, "Txt_Fukidashi"), "x");
  R.Msg.Answers = {TMsgAnswer::No};
  Child<QAction>(G, "New1")->trigger();
  QVERIFY(!Child<QAction>(G, "MN_Undo")->isEnabled());
  QVERIFY(!G.Session().IsModified());
}

void TestUndo::ShortcutsReachTheDocumentFromTextFields() {
  TUndoRig R;
  auto *Box = Child<QLineEdit>(R.F, "Txt_Fukidashi");
  auto *Left = Child<TSpinEdit>(R.F, "Spn_Enemy_PartsLeft");
  const QString Before = Box->text();
  auto LeftNow = [&] { return R.F.Session().Doc().EnemyData[0].PartsLeft[0]; };
  R.TypeInto(Box, "xy");
  R.TypeInto(Left, "77");
  // In the balloon box Ctrl+Z takes back the document's newest edit, not the
  // box's typing.
  Box->setFocus();
  QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(LeftNow(), 10);
  QCOMPARE(Box->text(), QStringLiteral("xy"));
  // In the spin edit likewise, and the redo keys go both ways.
  Left->setFocus();
  QTest::keyClick(Left, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Box->text(), Before);
  QCOMPARE(LeftNow(), 10);
  QTest::keyClick(Left, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(Box->text(), QStringLiteral("xy"));
  QTest::keyClick(Left, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(LeftNow(), 77);

  // In an open grid cell the typing is the newest edit: Ctrl+Z takes it back.
  QWidget *Editor = R.EditCell(1, 0, "400");
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time),
           400);
  QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time),
           200);
  QCOMPARE(LeftNow(), 77);
  QTest::keyClick(Child<QTableWidget>(R.F, "Grd_Enemy_AniList"), Qt::Key_Z,
                  Qt::ControlModifier);
  QCOMPARE(LeftNow(), 10);

  // A test playback disables both items while its rows run.
  R.F.Session().Stack().setIndex(1);
  QVERIFY(R.UndoItem()->isEnabled() && R.RedoItem()->isEnabled());
  TScriptedTimer Timer;
  Child<QPushButton>(R.F, "Btn_Enemy_TestPlay")->click();
  QVERIFY(!R.UndoItem()->isEnabled());
  QVERIFY(!R.RedoItem()->isEnabled());
  while (Timer.Fire())
    QCoreApplication::processEvents();
  QVERIFY(R.UndoItem()->isEnabled());
}

void TestUndo::ShowingIsNoEdit() {
  TUndoRig R;
  // A part beyond the view: shown clamped in its fields, kept in the document.
  TSessionTestAccess::Doc(R.F.Session()).EnemyData[1].PartsLeft[3] = 400;
  TSessionTestAccess::Doc(R.F.Session()).EnemyData[1].PartsTop[3] = -9;
  const std::vector<uint8_t> Before = R.Save();
  auto *Players = Child<QTabBar>(R.F, "Tab_Player");
  auto *Parts = Child<QTabBar>(R.F, "Tab_Enemy_PartsSelect");
  auto *Speeches = Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect");
  auto *Frame = Child<TSpinEdit>(R.F, "Spn_Enemy_DispPartsNo");
  for (int E : {0, 1, 2, 0, 1}) {
    Players->setCurrentIndex(E);
    for (int P = 0; P < 4; ++P) {
      Parts->setCurrentIndex(P);
      for (int N = 0; N <= Frame->MaxValue(); ++N)
        Frame->SetValue(N);
    }
    for (int S = 0; S < SpeechCount; ++S)
      Speeches->setCurrentIndex(S);
  }
  Speeches->setCurrentIndex(6);
  Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->setCurrentCell(1, 2);
  QVERIFY(!R.UndoItem()->isEnabled());
  QVERIFY(!R.F.Session().IsModified());
  QCOMPARE(R.F.Session().Doc().EnemyData[1].PartsLeft[3], 400);
  QCOMPARE(R.Save(), Before);
}

void TestUndo::MemoryBudgetDropsTheOldestSteps() {
  // The budget as a user sets it: 3 MB.
  TUndoRig R(MakeUndoDocument, QStringLiteral("[General]\nUndoMemoryMB=3\n"));
  TDocSession &S = R.F.Session();
  QCOMPARE(S.UndoBudget(), qint64(3) * 1024 * 1024);
  // Each import replaces a voice of about 1 MB: the old one goes into the step.
  WriteFileBytes(R.Path(QStringLiteral("big.wav")),
                 MakeWav8(22050, std::vector<uint8_t>(1000 * 1000, 100)));
  auto *Speeches = Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect");
  for (int Speech = 0; Speech < 12; ++Speech) {
    Speeches->setCurrentIndex(Speech);
    for (int Twice = 0; Twice < 2; ++Twice) {
      R.Dialogs.Answers = {R.Path(QStringLiteral("big.wav"))};
      Child<QPushButton>(R.F, "Btn_Enemy_FileLoadWave")->click();
    }
  }
  QCOMPARE(S.Stack().count(), 24);
  QVERIFY2(S.HeldBytes() <= S.UndoBudget(),
           qPrintable(QString::number(S.HeldBytes())));
  QVERIFY(S.HeldBytes() >=
          2 * 1000 * 1000); // the newest replaced voices are still there
  // Undo goes back as far as the budget kept, and no further. Speech K's
  // first import holds its old voice (speeches 9 to 11 have none), its
  // second the big one; three big ones fit in 3 MB, four do not. So the
  // steps of speeches 9, 10 and 11 stay: six.
  const int32_t Big =
      S.Doc().EnemyData[0].Speech[0].Wave.Size; // a dropped step's voice stays
  QVERIFY(Big > 1000 * 1000);
  QVERIFY(3 * qint64(Big) <= S.UndoBudget() && 4 * qint64(Big) > S.UndoBudget());
  for (int Speech = 9; Speech < 12; ++Speech)
    QVERIFY(R.F.Session().Doc().EnemyData[0].Speech[Speech].Wave.Size == Big);
  int Undone = 0;
  while (R.UndoItem()->isEnabled()) {
    R.UndoItem()->trigger();
    ++Undone;
  }
  QCOMPARE(Undone, 6);
  QCOMPARE(S.Doc().EnemyData[0].Speech[9].Wave.Size, 0);
  QCOMPARE(S.Doc().EnemyData[0].Speech[8].Wave.Size, Big);
  QVERIFY(S.IsModified());
  // Forward again to the newest step: every voice is the big one.
  while (R.RedoItem()->isEnabled())
    R.RedoItem()->trigger();
  for (int Speech = 0; Speech < 12; ++Speech)
    QCOMPARE(S.Doc().EnemyData[0].Speech[Speech].Wave.Size, Big);
}

void TestUndo::RebuiltBasePicturesCountAsAChange() {
  // The right opponent's picture cannot be read: the rebuild stops after the left one's files.
  TUndoRig Failing([](TDocument &Doc) {
    MakeUndoDocument(Doc);
    FillBlock(Doc.EnemyData[1].InitImage, Bytes({'B', 'M', 1, 2, 3}));
  });
  Failing.Msg.Shown.clear();
  QVERIFY(Failing.F.MakeBaseImages());
  QVERIFY(!Failing.Msg.Shown.empty());
  QCOMPARE(Failing.F.Session().BmpLists()[0]->Count(), 0);
  QVERIFY(!Failing.F.Session().IsModified());

  TUndoRig R;
  QVERIFY(!R.F.MakeBaseImages());
  QVERIFY(R.F.Session().BmpLists()[0]->Count() > 0);
  QVERIFY(R.F.Session().IsModified());
  QVERIFY(!R.UndoItem()->isEnabled()); // files written are no step to take back
  R.Save();
  QVERIFY(!R.F.Session().IsModified());
}

void TestUndo::OpenCellEditorEndsWithItsSpeech_data() {
  QTest::addColumn<TLeaveCell>("Action");
  // The typed time is kept in its own speech as one step, as leaving the cell would keep it.
  QTest::newRow("speech tab") << TLeaveCell::SpeechTab;
  QTest::newRow("speech menu") << TLeaveCell::SpeechMenu;
  QTest::newRow("opponent tab") << TLeaveCell::OpponentTab;
  QTest::newRow("player tab") << TLeaveCell::PlayerTab;
  // The save question is asked first, about the typed value.
  QTest::newRow("open, cancelled") << TLeaveCell::OpenCancelled;
  // The typing is taken back.
  QTest::newRow("undo") << TLeaveCell::Undo;
  // The document goes, after the save question.
  QTest::newRow("new") << TLeaveCell::NewKeep;
  QTest::newRow("close") << TLeaveCell::Close;
  // A window destroyed with its editor open (no close first) must not crash.
  QTest::newRow("destroy") << TLeaveCell::Destroy;
}

void TestUndo::OpenCellEditorEndsWithItsSpeech() {
  QFETCH(TLeaveCell, Action);
  TUndoRig R;
  auto *Grid = Child<QTableWidget>(R.F, "Grd_Enemy_AniList");
  auto *Page = Child<TSpeechPage>(R.F, "SpeechPage");
  auto Time = [&R] { return int(R.F.Session().Doc().EnemyData[0].Speech[6].AniList[1].Time); };
  R.EditCell(1, 0, "460");
  QVERIFY(Page->IsEditingCell());
  QCOMPARE(Time(), 460);
  switch (Action) {
  case TLeaveCell::SpeechTab:
    Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(0);
    break;
  case TLeaveCell::SpeechMenu:
    Child<QAction>(R.F, SpeechMenuName[0])->trigger();
    break;
  case TLeaveCell::OpponentTab:
    Child<QTabBar>(R.F, "Tab_Player")->setCurrentIndex(1);
    break;
  case TLeaveCell::PlayerTab:
    Child<QTabBar>(R.F, "Tab_Player")->setCurrentIndex(2);
    break;
  case TLeaveCell::Undo:
    R.UndoItem()->trigger();
    break;
  case TLeaveCell::NewKeep:
    R.Msg.Answers = {TMsgAnswer::No};
    Child<QAction>(R.F, "New1")->trigger();
    break;
  case TLeaveCell::OpenCancelled:
    R.Msg.Answers = {TMsgAnswer::No};
    R.Dialogs.Answers = {QString()};
    Child<QAction>(R.F, "Open1")->trigger();
    break;
  case TLeaveCell::Close:
    R.Msg.Answers = {TMsgAnswer::No};
    QVERIFY(R.F.close());
    R.Form.reset();
    break;
  case TLeaveCell::Destroy:
    R.Form.reset();
    break;
  }
  if (Action == TLeaveCell::NewKeep || Action == TLeaveCell::Close || Action == TLeaveCell::OpenCancelled) {
    QCOMPARE(R.Msg.Shown.size(), size_t(1)); // the save question
    R.Msg.Shown.clear();
  }
  QVERIFY(R.Msg.Shown.empty());
  if (!R.Form)
    return; // gone without a crash
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!Page->IsEditingCell());
  QVERIFY(!Grid->viewport()->findChild<QLineEdit *>());
  if (Action == TLeaveCell::NewKeep) {
    QCOMPARE(R.F.Session().Stack().count(), 0);
    QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniCount), 0);
    return;
  }
  const bool Kept = Action != TLeaveCell::Undo;
  QCOMPARE(Time(), Kept ? 460 : 200);
  QCOMPARE(R.F.Session().Stack().count(), Kept ? 1 : 0);
  if (Kept) {
    R.UndoItem()->trigger();
    QCOMPARE(Time(), 200);
  }
}

// Redo is possible only while nothing has been typed into the open cell.
void TestUndo::RedoWithAnOpenCellShowsTheRedoneRows() {
  TUndoRig R;
  auto *Grid = Child<QTableWidget>(R.F, "Grd_Enemy_AniList");
  Child<QPushButton>(R.F, "Btn_Enemy_AddAniList")->click();
  R.UndoItem()->trigger();
  QCOMPARE(Grid->rowCount(), 2);
  R.EditCell(0, 0, QString());
  QVERIFY(Child<TSpeechPage>(R.F, "SpeechPage")->IsEditingCell());
  R.RedoItem()->trigger();
  QVERIFY(!Child<TSpeechPage>(R.F, "SpeechPage")->IsEditingCell());
  QCOMPARE(int(R.F.Session().Doc().EnemyData[0].Speech[6].AniCount), 3);
  QCOMPARE(Grid->rowCount(), 3);
  QCOMPARE(R.F.Session().Stack().count(), 1); // the untouched cell added no step
  QVERIFY(!R.RedoItem()->isEnabled());
}

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
