// The lint in the window: the count in the status bar after Open, after a
// save and a moment after each change, the list it opens (with its words
// when there is nothing), and a double-click that shows a finding without
// becoming an edit.
#include "GuiSupport.h"

#include "core/model/uFileInf.h"
#include "editor/app/fLintList.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QtTest>

namespace {

// Right speech 7 has a voice and two rows at 0 ms: row 1 is out of order.
void MakeOneFinding(TDocument &Doc) {
  MakeCompleteDocument(Doc);
  TSpeechData &S = Doc.EnemyData[1].Speech[7];
  S.AniCount = 2;
  S.AniList[0] = {0, {0, 0, 0, 0}};
  S.AniList[1] = {0, {0, 0, 0, 0}};
}

struct TLintRig : TWindowRig {
  TFormMain &F;
  explicit TLintRig(const std::function<void(TDocument &)> &Make) : F(*Form) {
    TDocument Doc;
    Make(Doc);
    TRecordingMessenger Quiet;
    if (!SaveDataFile(Doc, Path(QStringLiteral("l.NCD")), Quiet))
      qFatal("fixture");
    // Typing goes to the active window only.
    F.activateWindow();
    if (!QTest::qWaitForWindowActive(&F))
      qFatal("window not active");
    Dialogs.Answers = {Path(QStringLiteral("l.NCD"))};
    Child<QAction>(F, "Open1")->trigger();
  }
  QLabel *Count() { return Child<QLabel>(F, "Pnl_LintCount"); }
};

} // namespace

class TestLintList : public QObject {
  Q_OBJECT
private slots:
  void CountAfterOpen_data();
  void CountAfterOpen();
  void ListShowsAndDoubleClickSelects();
  void FixedAndSavedHidesTheCount();
  void CountFollowsEditsWithoutASave();
  void EmptyListSaysSo();
};

void TestLintList::CountAfterOpen_data() {
  QTest::addColumn<bool>("WithFinding");
  QTest::addColumn<QString>("Text");
  QTest::newRow("one finding") << true << QStringLiteral("問題 1 件");
  QTest::newRow("clean") << false << QString();
}

void TestLintList::CountAfterOpen() {
  QFETCH(bool, WithFinding);
  QFETCH(QString, Text);
  TLintRig R(WithFinding ? MakeOneFinding : MakeCompleteDocument);
  QCOMPARE(R.Count()->isVisible(), WithFinding);
  QCOMPARE(R.Count()->text(), Text);
  QCOMPARE(R.Count()->parentWidget(), R.F.statusBar());
  // The count takes no room from the rest of the window.
  TLintRig Clean(MakeCompleteDocument);
  QCOMPARE(R.F.size(), Clean.F.size());
  QCOMPARE(R.F.statusBar()->geometry(), Clean.F.statusBar()->geometry());
}

void TestLintList::ListShowsAndDoubleClickSelects() {
  TLintRig R(MakeOneFinding);
  QCOMPARE(Child<QTabBar>(R.F, "Tab_Player")->currentIndex(), 0);
  QTest::mouseClick(R.Count(), Qt::LeftButton);
  auto *List = Child<QListWidget>(R.F, "Lst_LintFindings");
  QVERIFY(QTest::qWaitForWindowExposed(List->window()));
  QCOMPARE(List->count(), 1);
  QCOMPARE(List->item(0)->text(), QStringLiteral("相手－右 「ぬぽ」 2 行目: 更新時間 0 が前の行の 0 より後になっていません。"));

  const QRect Cell = List->visualItemRect(List->item(0));
  // A real double-click starts with a press, which the view needs first.
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, Cell.center());
  QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, Cell.center());
  QCOMPARE(Child<QTabBar>(R.F, "Tab_Player")->currentIndex(), 1);
  QCOMPARE(Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect")->currentIndex(), 7);
  QCOMPARE(Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->currentRow(), 1);
  QVERIFY(!Child<QAction>(R.F, "MN_Undo")->isEnabled());
  QCOMPARE(R.F.Session().Stack().count(), 0);
  QVERIFY(!R.F.Session().IsModified());
}

void TestLintList::FixedAndSavedHidesTheCount() {
  TLintRig R(MakeOneFinding);
  Child<QTabBar>(R.F, "Tab_Player")->setCurrentIndex(1);
  Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(7);
  TAniRows Rows = RowsOf(R.F.Doc().EnemyData[1].Speech[7]);
  Rows.List[1].Time = 50;
  R.F.Session().SetRows(1, 7, Rows, QStringLiteral("fix"));
  QCOMPARE(Child<QTableWidget>(R.F, "Grd_Enemy_AniList")->item(1, 0)->text(), QStringLiteral("50"));
  // A save counts at once, without waiting for the edit's recount.
  QVERIFY(R.Count()->isVisible());

  R.Dialogs.Answers = {R.Path(QStringLiteral("fixed.NCD"))};
  Child<QAction>(R.F, "SaveAs1")->trigger();
  QVERIFY(QFile::exists(R.Path(QStringLiteral("fixed.NCD"))));
  QVERIFY(!R.Count()->isVisible());
  QCOMPARE(Child<QListWidget>(R.F, "Lst_LintFindings")->count(), 0);
}

void TestLintList::CountFollowsEditsWithoutASave() {
  TLintRig R(MakeCompleteDocument);
  QVERIFY(!R.Count()->isVisible());
  auto *List = Child<QListWidget>(R.F, "Lst_LintFindings");
  // Right speech 7 has a voice of 90 ms and no parts: a row that shows frame
  // 1 of part C shows a frame the part does not have.
  auto BadRows = [](int N) {
    TAniRows Rows;
    Rows.Count = N;
    for (int I = 0; I < N; ++I)
      Rows.List[size_t(I)] = {uint16_t(20 * I), {0, 0, 1, 0}};
    return Rows;
  };
  R.F.Session().SetRows(1, 7, BadRows(1), QStringLiteral("frame"));
  QVERIFY(!R.Count()->isVisible()); // gathered, not at each signal
  QTRY_COMPARE(R.Count()->text(), QStringLiteral("問題 1 件"));
  QVERIFY(R.Count()->isVisible());
  QCOMPARE(List->count(), 1);
  QVERIFY2(List->item(0)->text().startsWith(QStringLiteral("相手－右 「ぬぽ」 1 行目 パーツＣ: ")),
           qPrintable(List->item(0)->text()));
  QVERIFY(R.F.Session().IsModified());

  // Undo takes the finding away again, as a fix would.
  Child<QAction>(R.F, "MN_Undo")->trigger();
  QTRY_VERIFY(!R.Count()->isVisible());
  QCOMPARE(List->count(), 0);
  // A burst of edits is counted as it stands at the end.
  for (int N = 1; N <= 4; ++N)
    R.F.Session().SetRows(1, 7, BadRows(N), QStringLiteral("frame"));
  QTRY_COMPARE(R.Count()->text(), QStringLiteral("問題 4 件"));
  QCOMPARE(List->count(), 4);
}

void TestLintList::EmptyListSaysSo() {
  TLintRig R(MakeCompleteDocument);
  TLintList &List = *Child<TLintList>(R.F, "Frm_LintList");
  List.show();
  QVERIFY(QTest::qWaitForWindowExposed(&List));
  QVERIFY(Child<QLabel>(List, "Lbl_LintNone")->isVisible());
  QCOMPARE(Child<QLabel>(List, "Lbl_LintNone")->text(), QStringLiteral("問題はありません。"));
  QVERIFY(!Child<QListWidget>(List, "Lst_LintFindings")->isVisible());
  // With a finding the list is there instead.
  TLintRig Found(MakeOneFinding);
  TLintList &Other = *Child<TLintList>(Found.F, "Frm_LintList");
  Other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Other));
  QVERIFY(!Child<QLabel>(Other, "Lbl_LintNone")->isVisible());
  QVERIFY(Child<QListWidget>(Other, "Lst_LintFindings")->isVisible());
}

QTEST_MAIN(TestLintList)
#include "test_lintlist.moc"
