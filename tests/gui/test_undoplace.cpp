// Undo and redo bring the place of their step into view and name it in the
// menu; a cell edit taken back leaves the history, redo included, as it was.
#include "GuiSupport.h"
#include "PlaybackFakes.h"

#include "core/model/uFileInf.h"

#include <QtTest>

namespace {

// Left speech 6 with a voice and three rows, part B a strip, the player's
// 「ぬぽ」 voice.
struct TPlaceRig : TWindowRig {
  TFakeSound Sound;
  TFormMain &F;
  TPlaceRig() : F(*Form) {
    TDocument Doc;
    MakeCompleteDocument(Doc);
    TEnemyData &E = Doc.EnemyData[0];
    FillBlock(E.Speech[6].Wave, MakeWav8(22050, std::vector<uint8_t>(22050, 128)));
    E.Speech[6].AniCount = 3;
    E.Speech[6].AniList[0] = {0, {1, 0, 0, 0}};
    E.Speech[6].AniList[1] = {200, {2, 0, 0, 0}};
    E.Speech[6].AniList[2] = {400, {3, 0, 0, 0}};
    SetPartStrip(E, 1, 10, 12, 20, 16);
    FillBlock(Doc.PlayerWave[1], MakeWav8(11025, std::vector<uint8_t>(5512, 128)));
    TRecordingMessenger Quiet;
    if (!SaveDataFile(Doc, Path(QStringLiteral("p.NCD")), Quiet))
      qFatal("fixture");
    F.SetSound(&Sound);
    Dialogs.Answers = {Path(QStringLiteral("p.NCD"))};
    Child<QAction>(F, "Open1")->trigger();
  }
  QAction *Undo() { return Child<QAction>(F, "MN_Undo"); }
  QAction *Redo() { return Child<QAction>(F, "MN_Redo"); }
  int MainTab() { return Child<QTabBar>(F, "Tab_Player")->currentIndex(); }
  int SpeechTab() { return Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->currentIndex(); }
  int PartTab() { return Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->currentIndex(); }
  int GridRow() { return Child<QTableWidget>(F, "Grd_Enemy_AniList")->currentRow(); }
  // Elsewhere: the right opponent's first speech and part A, or the player page.
  void GoElsewhere(int Tab) {
    Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(0);
    Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(0);
    Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->setCurrentIndex(0);
    Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(Tab);
  }
};

enum class TPlace { PlayerVoice, Balloon, PartField, Row };

} // namespace
Q_DECLARE_METATYPE(TPlace)

class TestUndoPlace : public QObject {
  Q_OBJECT
private slots:
  void UndoAndRedoShowTheirPlace_data();
  void UndoAndRedoShowTheirPlace();
  void CancelledCellEditKeepsTheRedoHistory_data();
  void CancelledCellEditKeepsTheRedoHistory();
};

void TestUndoPlace::UndoAndRedoShowTheirPlace_data() {
  QTest::addColumn<TPlace>("Place");
  QTest::addColumn<int>("Elsewhere");
  QTest::addColumn<QString>("Text");
  QTest::newRow("player voice") << TPlace::PlayerVoice << 1 << QStringLiteral("WAVの削除（プレーヤー 「ぬぽ」）");
  QTest::newRow("balloon") << TPlace::Balloon << 2 << QStringLiteral("セリフの変更（相手－左 「イェ～イ」）");
  QTest::newRow("part field") << TPlace::PartField << 1 << QStringLiteral("Ｘの変更（相手－左 パーツＢ）");
  QTest::newRow("row") << TPlace::Row << 1 << QStringLiteral("行の削除（相手－左 「イェ～イ」）");
}

void TestUndoPlace::UndoAndRedoShowTheirPlace() {
  QFETCH(TPlace, Place);
  QFETCH(int, Elsewhere);
  QFETCH(QString, Text);
  TPlaceRig R;
  TFormMain &F = R.F;
  // The edit, made on its own page.
  switch (Place) {
  case TPlace::PlayerVoice: {
    R.GoElsewhere(2);
    TModalScript Script;
    Script.Steps = {[&R](QDialog &D) {
      R.Msg.Answers = {TMsgAnswer::Yes};
      Click(D, "Btn_DeleteWave");
    }};
    Script.Run("Frm_WaveInfo");
    Child<QPushButton>(F, "Btn_Player_NupoInfoWave")->click();
    QVERIFY(F.Doc().PlayerWave[1].IsEmpty());
    break;
  }
  case TPlace::Balloon: {
    Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
    auto *Box = Child<QLineEdit>(F, "Txt_Fukidashi");
    Box->setFocus();
    QTest::keyClicks(Box, "a");
    break;
  }
  case TPlace::PartField:
    Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->setCurrentIndex(1);
    Child<TSpinEdit>(F, "Spn_Enemy_PartsLeft")->SetValue(44);
    QCOMPARE(F.Doc().EnemyData[0].PartsLeft[1], 44);
    break;
  case TPlace::Row:
    Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
    Child<QTableWidget>(F, "Grd_Enemy_AniList")->setCurrentCell(1, 0);
    Child<QPushButton>(F, "Btn_Enemy_DelAniList")->click();
    QCOMPARE(int(F.Doc().EnemyData[0].Speech[6].AniCount), 2);
    break;
  }
  QCOMPARE(R.Undo()->text(), QStringLiteral("元に戻す(&U) ") + Text);

  for (const bool IsUndo : {true, false}) {
    R.GoElsewhere(Elsewhere);
    (IsUndo ? R.Undo() : R.Redo())->trigger();
    switch (Place) {
    case TPlace::PlayerVoice:
      QCOMPARE(R.MainTab(), 2);
      QVERIFY(Child<QWidget>(F, "Pnl_PlayerBase")->isVisible());
      QCOMPARE(Child<QLabel>(F, "Pnl_Player_NupoTotalTime")->text(),
               IsUndo ? QStringLiteral("Total 501") : QStringLiteral("NoWave"));
      break;
    case TPlace::Balloon:
      QCOMPARE(R.MainTab(), 0);
      QCOMPARE(R.SpeechTab(), 6);
      QCOMPARE(Child<QLineEdit>(F, "Txt_Fukidashi")->text(), IsUndo ? QString() : QStringLiteral("a"));
      break;
    case TPlace::PartField:
      QCOMPARE(R.MainTab(), 0);
      QCOMPARE(R.PartTab(), 1);
      QCOMPARE(Child<TSpinEdit>(F, "Spn_Enemy_PartsLeft")->Value(), IsUndo ? 10 : 44);
      break;
    case TPlace::Row:
      QCOMPARE(R.MainTab(), 0);
      QCOMPARE(R.SpeechTab(), 6);
      QCOMPARE(R.GridRow(), 1);
      QCOMPARE(Child<QTableWidget>(F, "Grd_Enemy_AniList")->rowCount(), IsUndo ? 3 : 2);
      QCOMPARE(Child<QTableWidget>(F, "Grd_Enemy_AniList")->item(1, 0)->text(),
               IsUndo ? QStringLiteral("200") : QStringLiteral("400"));
      break;
    }
  }
  QCOMPARE(R.Undo()->text(), QStringLiteral("元に戻す(&U) ") + Text);
}

void TestUndoPlace::CancelledCellEditKeepsTheRedoHistory_data() {
  QTest::addColumn<bool>("WithCtrlZ");
  QTest::newRow("Esc") << false;
  QTest::newRow("Ctrl+Z in the cell") << true;
}

// Set part Y with its arrow, undo, then type into a time cell and take the
// typing back: redo still offers the Y step, and does it.
void TestUndoPlace::CancelledCellEditKeepsTheRedoHistory() {
  QFETCH(bool, WithCtrlZ);
  TPlaceRig R;
  TFormMain &F = R.F;
  F.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&F));
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  auto *Top = Child<TSpinEdit>(F, "Spn_Enemy_PartsTop");
  Top->setFocus();
  QTest::keyClick(Top, Qt::Key_Up);
  QCOMPARE(F.Doc().EnemyData[0].PartsTop[0], 1);
  R.Undo()->trigger();
  QCOMPARE(F.Doc().EnemyData[0].PartsTop[0], 0);
  const QString RedoText = R.Redo()->text();
  QVERIFY2(RedoText.startsWith(QStringLiteral("やり直し(&R) Ｙの変更")), qPrintable(RedoText));

  auto *Grid = Child<QTableWidget>(F, "Grd_Enemy_AniList");
  Grid->setFocus();
  Grid->setCurrentCell(1, 0);
  Grid->editItem(Grid->item(1, 0));
  auto *Editor = Grid->viewport()->findChild<QLineEdit *>();
  QVERIFY(Editor);
  Editor->setFocus();
  Editor->selectAll();
  QTest::keyClicks(Editor, "120");
  QCOMPARE(int(F.Doc().EnemyData[0].Speech[6].AniList[1].Time), 120);
  if (WithCtrlZ)
    QTest::keyClick(Editor, Qt::Key_Z, Qt::ControlModifier);
  else
    QTest::keyClick(Editor, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QCOMPARE(int(F.Doc().EnemyData[0].Speech[6].AniList[1].Time), 200);
  QCOMPARE(Grid->item(1, 0)->text(), QStringLiteral("200"));
  QVERIFY(R.Redo()->isEnabled());
  QCOMPARE(R.Redo()->text(), RedoText);
  R.Redo()->trigger();
  QCOMPARE(F.Doc().EnemyData[0].PartsTop[0], 1);
}

QTEST_MAIN(TestUndoPlace)
#include "test_undoplace.moc"
