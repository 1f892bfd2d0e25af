// The speech page driven by object name: voice import, waveform, animation
// rows and the balloon text.
#include "GuiSupport.h"

#include "editor/controls/uImageView.h"
#include "editor/controls/uSpinEdit.h"
#include "core/images/uFonts.h"
#include "core/model/uFileInf.h"
#include "core/model/uSjis.h"
#include "core/speech/uSpeechTexts.h"
#include "core/speech/uWave.h"
#include "editor/speech/uWaveView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

namespace {

// Left speech 6 has a 22050 Hz voice of 1000 ms and the rows below; part A
// has 5 frames, part B 3.
void MakeSpeechDocument(TDocument &Doc) {
  MakeCompleteDocument(Doc);
  TEnemyData &E = Doc.EnemyData[0];
  E.PartsCount[0] = 5;
  E.PartsCount[1] = 3;
  for (int P = 0; P < 2; ++P) {
    E.PartsWidth[P] = 10;
    E.PartsHeight[P] = 10;
  }
  FillBlock(E.Speech[6].Wave, MakeWav8(22050, std::vector<uint8_t>(22050, 128)));
  TSpeechData &S = E.Speech[6];
  S.AniCount = 5;
  for (int I = 0; I < 5; ++I)
    S.AniList[I] = {uint16_t(100 * I), {int8_t(I + 1), int8_t(I % 3), 0, int8_t(-I)}};
}

struct TSpeechRig : TWindowRig {
  TSpeechRig() {
    auto Doc = std::make_unique<TDocument>();
    MakeSpeechDocument(*Doc);
    TRecordingMessenger Quiet;
    const QString File = Path("s.NCD");
    if (!SaveDataFile(*Doc, File, Quiet))
      qFatal("fixture");
    Dialogs.Answers = {File};
    Child<QAction>(*Form, "Open1")->trigger();
    Child<QTabBar>(*Form, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  }
  TSpeechData &Speech() { return TSessionTestAccess::Doc(Form->Session()).EnemyData[0].Speech[6]; }
  QTableWidget *Grid() { return Child<QTableWidget>(*Form, "Grd_Enemy_AniList"); }
  QString Cell(int Row, int Col) { return Grid()->item(Row, Col)->text(); }
  // Types into a cell's editor key by key, then ends the edit with End.
  void Type(int Row, int Col, const QString &Text, bool Clear = true, Qt::Key End = Qt::Key_Return) {
    Grid()->setCurrentCell(Row, Col);
    Grid()->editItem(Grid()->item(Row, Col));
    auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!Editor)
      Editor = Grid()->viewport()->findChild<QLineEdit *>();
    QVERIFY(Editor);
    if (Clear) {
      Editor->selectAll();
      QTest::keyClick(Editor, Qt::Key_Backspace);
    }
    QTest::keyClicks(Editor, Text);
    QTest::keyClick(Editor, End);
    QCoreApplication::processEvents(); // the edit ends through a queued call
  }
};

// Drags Files over Target's centre and drops them there, as the window gets
// it from a file manager. True when the window took the drop.
bool DropOn(TFormMain &F, QWidget *Target, const QStringList &Files) {
  QMimeData Data;
  QList<QUrl> Urls;
  for (const QString &File : Files)
    Urls << QUrl::fromLocalFile(File);
  Data.setUrls(Urls);
  const QPoint Pos = Target->mapTo(&F, Target->rect().center());
  QDragEnterEvent Enter(Pos, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&F, &Enter);
  QDragMoveEvent Move(Pos, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  Move.ignore();
  QCoreApplication::sendEvent(&F, &Move);
  QDropEvent Drop(Pos, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  Drop.ignore();
  QCoreApplication::sendEvent(&F, &Drop);
  QCoreApplication::processEvents(); // the drop's work runs from the event loop
  return Move.isAccepted() && Drop.isAccepted();
}

} // namespace

class TestSpeechPage : public QObject {
  Q_OBJECT
private slots:
  void ShowsVoiceRowsAndBalloon();
  void TimeCells_data();
  void TimeCells();
  void FrameCells_data();
  void FrameCells();
  void NotANumberIsReportedOnceWhenTheEditEnds();
  void InsertAndDelete();
  void AccessibleRowCountFollowsTheRows();
  void RowCommandRefusals();
  void RowSelectionShowsItsFrames();
  void BalloonTextLimitsAndForms();
  void BalloonBoxRefusesEditsBeyond38Bytes_data();
  void BalloonBoxRefusesEditsBeyond38Bytes();
  void EscPutsTheRowBack_data();
  void EscAfterASaveWhileEditing();
  void EveryDescriptionIsSeenWhole();
  void EscPutsTheRowBack();
  void WaveformClickAndEmptySpeech();
  void ImportVoiceThroughTheButton();
  void VoiceWithoutRowsShowsAnEmptyGrid();
  void PlayerVoiceImport();
  void DroppedFiles_data();
  void DroppedFiles();
};

void TestSpeechPage::ShowsVoiceRowsAndBalloon() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTotalTime")->text(), QStringLiteral("Total 1002")); // 22050 div 22
  QCOMPARE(F.WaveTotalTime(), 1002);
  QCOMPARE(F.SamplesPerMs(), 22);
  QVERIFY(Child<TWaveView>(F, "Img_Enemy_WaveForm")->isVisible());
  QCOMPARE(Child<TWaveView>(F, "Img_Enemy_WaveForm")->width(), 1002);
  QCOMPARE(Rig.Grid()->rowCount(), 5);
  QCOMPARE(Rig.Cell(4, 0), QStringLiteral("400"));
  QCOMPARE(Rig.Cell(4, 4), QStringLiteral("-4"));
  QVERIFY(Child<QLineEdit>(F, "Txt_Fukidashi")->isVisible());
  QVERIFY(!F.Session().IsModified());
}

void TestSpeechPage::TimeCells_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<int>("Stored");
  QTest::newRow("1234") << "1234" << 1240;
  QTest::newRow("1229") << "1229" << 1220;
  QTest::newRow("9") << "9" << 0;
  QTest::newRow("10") << "10" << 20;
  QTest::newRow("30") << "30" << 40;
  QTest::newRow("-15") << "-15" << 0;
  QTest::newRow("-30") << "-30" << 65516;
  QTest::newRow("70000") << "70000" << 4464;
  QTest::newRow("emptied") << "" << 0;
}

void TestSpeechPage::TimeCells() {
  QFETCH(QString, Typed);
  QFETCH(int, Stored);
  TSpeechRig Rig;
  Rig.Type(1, 0, Typed);
  QCOMPARE(int(Rig.Speech().AniList[1].Time), Stored);
  QCOMPARE(Rig.Cell(1, 0), QString::number(Stored));
  QVERIFY(Rig.Form->Session().IsModified());
  QVERIFY(Rig.Msg.Shown.empty());
}

void TestSpeechPage::FrameCells_data() {
  QTest::addColumn<int>("Col");
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<int>("Stored");
  QTest::newRow("7 of 5 frames") << 1 << "7" << 5;
  QTest::newRow("-1 keeps its sign") << 1 << "-1" << -1;
  QTest::newRow("200 wraps") << 1 << "200" << -56;
  QTest::newRow("256 wraps to 0") << 2 << "256" << 0;
  QTest::newRow("3 of 3") << 2 << "3" << 3;
  QTest::newRow("emptied") << 2 << "" << 0;
  QTest::newRow("part without frames") << 3 << "2" << 0;
}

void TestSpeechPage::FrameCells() {
  QFETCH(int, Col);
  QFETCH(QString, Typed);
  QFETCH(int, Stored);
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->setCurrentIndex(1); // part B is the shown part
  Rig.Type(2, Col, Typed);
  QCOMPARE(int(Rig.Speech().AniList[2].Frame[Col - 1]), Stored);
  QCOMPARE(Rig.Cell(2, Col), QString::number(Stored));
  const uint8_t DispNo = TSessionTestAccess::Doc(F.Session()).EnemyData[0].DispNo[Col - 1];
  if (Col - 1 == F.PartsNo())
    QCOMPARE(int(DispNo), std::clamp(Stored, 0, 3)); // the spin edit brings it into range
  else
    QCOMPARE(DispNo, uint8_t(Stored));
}

void TestSpeechPage::NotANumberIsReportedOnceWhenTheEditEnds() {
  TSpeechRig Rig;
  // "-" alone is not a number while typing "-3": no message in the middle.
  Rig.Type(0, 1, QStringLiteral("-3"));
  QVERIFY(Rig.Msg.Shown.empty());
  QCOMPARE(int(Rig.Speech().AniList[0].Frame[0]), -3);
  Rig.Type(0, 0, QStringLiteral("12a"));
  QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
  QCOMPARE(Rig.Msg.Shown[0].Kind, TMsgKind::Error);
  QVERIFY(Rig.Msg.Shown[0].Text.contains(QStringLiteral("12a")));
  // The model keeps the value the text last held as a number: "12" gave 20.
  QCOMPARE(int(Rig.Speech().AniList[0].Time), 20);
  QCOMPARE(Rig.Cell(0, 0), QStringLiteral("20"));
}

void TestSpeechPage::InsertAndDelete() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  TSpeechData &S = Rig.Speech();
  // Insert with row 3 of 5 selected.
  Rig.Grid()->setCurrentCell(2, 0);
  Child<QPushButton>(F, "Btn_Enemy_AddAniList")->click();
  QCOMPARE(int(S.AniCount), 6);
  QCOMPARE(int(S.AniList[2].Time), 0);
  QCOMPARE(int(S.AniList[2].Frame[0]), 3); // the selected row's frames
  QCOMPARE(int(S.AniList[3].Time), 200);   // old row 3 moved down
  QCOMPARE(int(S.AniList[5].Time), 400);
  QCOMPARE(Rig.Grid()->currentRow(), 2);
  QCOMPARE(Rig.Grid()->rowCount(), 6);
  QVERIFY(F.Session().IsModified());

  // Delete row 2: the old row 3 becomes row 2 and is selected.
  Rig.Grid()->setCurrentCell(1, 0);
  Child<QAction>(F, "Delete1")->trigger();
  QCOMPARE(int(S.AniCount), 5);
  QCOMPARE(int(S.AniList[1].Time), 0);
  QCOMPARE(Rig.Grid()->currentRow(), 1);
  QCOMPARE(Rig.Cell(1, 0), QStringLiteral("0"));
  QVERIFY(Rig.Msg.Shown.empty());
}

// What a screen reader reads of the rows grid: its table has the rows drawn,
// also after the pop-up menu's commands in another speech.
void TestSpeechPage::AccessibleRowCountFollowsTheRows() {
  // Active as under a screen reader: the grid then reports its model changes.
  struct TActive {
    TActive() { QAccessible::setActive(true); }
    ~TActive() { QAccessible::setActive(false); }
  } Active;
  TSpeechRig R;
  TSpeechData &Full = TSessionTestAccess::Doc(R.Form->Session()).EnemyData[0].Speech[7];
  Full.AniCount = 99;
  for (int I = 0; I < 99; ++I)
    Full.AniList[I] = {uint16_t(20 * I), {1, 0, 0, 0}};
  QAccessibleInterface *Grid = QAccessible::queryAccessibleInterface(R.Grid());
  QVERIFY(Grid && Grid->tableInterface());
  QAccessibleTableInterface *Table = Grid->tableInterface();
  QCOMPARE(Table->rowCount(), 5);
  R.Grid()->setCurrentCell(1, 0);
  Child<QAction>(*R.Form, "N19")->trigger();
  QCOMPARE(R.Grid()->rowCount(), 6);
  QCOMPARE(Table->rowCount(), 6);
  Child<QAction>(*R.Form, "Delete1")->trigger();
  QCOMPARE(Table->rowCount(), 5);
  Child<QTabBar>(*R.Form, "Tab_Enemy_SpeechSelect")->setCurrentIndex(7);
  QCOMPARE(Table->rowCount(), 99);
  QTest::mouseClick(Child<QPushButton>(*R.Form, "Btn_Enemy_AddAniList"), Qt::LeftButton);
  QCOMPARE(R.Grid()->rowCount(), 100);
  QCOMPARE(Table->rowCount(), 100);
  // The new row's cells are there to be read, as drawn.
  for (int Row : {0, 1, 2, 99}) {
    QAccessibleInterface *Cell = Table->cellAt(Row, 0);
    QVERIFY(Cell);
    QCOMPARE(Cell->text(QAccessible::Name), R.Cell(Row, 0));
  }
}

void TestSpeechPage::RowCommandRefusals() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  TSpeechData &S = Rig.Speech();
  Rig.Grid()->setCurrentCell(4, 0);
  Child<QPushButton>(F, "Btn_Enemy_DelAniList")->click();
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("最終パーツは削除出来ません。")});
  QCOMPARE(int(S.AniCount), 5);

  while (S.AniCount < 100)
    Child<QAction>(F, "N19")->trigger();
  Child<QPushButton>(F, "Btn_Enemy_AddAniList")->click();
  QCOMPARE(Rig.Msg.Texts().last(), QStringLiteral("最大登録数の１００を越えました。"));
  QCOMPARE(int(S.AniCount), 100);

  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(0); // no voice, no rows: the grid is hidden
  QVERIFY(Child<QTableWidget>(F, "Grd_Enemy_AniList")->isHidden());
  Child<QPushButton>(F, "Btn_Enemy_AddAniList")->click();
  Child<QPushButton>(F, "Btn_Enemy_DelAniList")->click();
  QCOMPARE(Rig.Msg.Texts().mid(2), (QStringList{QStringLiteral("ＷＡＶＥを指定して下さい。"),
                                                QStringLiteral("ＷＡＶＥを指定して下さい。")}));
  QCOMPARE(int(TSessionTestAccess::Doc(F.Session()).EnemyData[0].Speech[0].AniCount), 0);
}

void TestSpeechPage::RowSelectionShowsItsFrames() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  Rig.Grid()->setCurrentCell(3, 2);
  const TEnemyData &E = TSessionTestAccess::Doc(F.Session()).EnemyData[0];
  QCOMPARE(int(E.DispNo[0]), 4);
  QCOMPARE(int(E.DispNo[1]), 0);
  QCOMPARE(int(E.DispNo[3]), 256 - 3); // a negative frame reaches DispNo as a byte
  QCOMPARE(Child<TSpinEdit>(F, "Spn_Enemy_DispPartsNo")->Value(), 4); // part A is the shown part
  QVERIFY(!F.Session().IsModified());
}

void TestSpeechPage::BalloonTextLimitsAndForms() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  TFukidashi &B = Rig.Speech().Fukidashi;
  Child<QLineEdit>(F, "Txt_Fukidashi")->setText(QString(38, QLatin1Char('a')));
  QCOMPARE(int(B.Len), 38);
  Child<QLineEdit>(F, "Txt_Fukidashi")->setText(QString(20, QChar(0x3042))); // 40 bytes of あ
  QCOMPARE(int(B.Len), 38);
  QCOMPARE(Child<QLineEdit>(F, "Txt_Fukidashi")->text(), QString(19, QChar(0x3042)));
  Child<QLineEdit>(F, "Txt_Fukidashi")
      ->setText(QStringLiteral("a") + QString(19, QChar(0x3042))); // 39 bytes: never half a character
  QCOMPARE(int(B.Len), 37);
  // A wave dash typed by an input method is stored as the game's tilde.
  Child<QLineEdit>(F, "Txt_Fukidashi")->setText(QString(QChar(0x301C)));
  QCOMPARE(FukidashiBytes(B), QByteArray("\x81\x60"));
  QCOMPARE(Child<QLineEdit>(F, "Txt_Fukidashi")->text(), QString(QChar(0x301C)));
  QVERIFY(Rig.Msg.Shown.empty());
  // A character the code page cannot hold is refused, not replaced.
  Child<QLineEdit>(F, "Txt_Fukidashi")->setText(QStringLiteral("ok") + QChar(0x00E9));
  QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
  QCOMPARE(FukidashiBytes(B), QByteArray("\x81\x60"));
  QCOMPARE(FukidashiToString(B), QString(QChar(0xFF5E)));
}

void TestSpeechPage::BalloonBoxRefusesEditsBeyond38Bytes_data() {
  QTest::addColumn<QString>("Route");
  QTest::addColumn<QString>("Start");
  QTest::addColumn<int>("Caret");
  QTest::addColumn<QString>("Input");
  QTest::addColumn<bool>("Taken");
  QTest::addColumn<QByteArray>("Stored");
  const QString A19(19, QChar(0x3042)), A18(18, QChar(0x3042)), I(QChar(0x3044));
  const QString Ascii37(37, QLatin1Char('a'));
  const QByteArray SjisA19 = QByteArray("\x82\xa0").repeated(19); // あ
  QTest::newRow("typed at the start of a full box") << "typed" << A19 << 0 << I << false << SjisA19;
  QTest::newRow("typed in the middle of a full box") << "typed" << A19 << 7 << QStringLiteral("b") << false << SjisA19;
  QTest::newRow("typed into the last two bytes")
      << "typed" << A18 << 0 << I << true << "\x82\xa2" + QByteArray("\x82\xa0").repeated(18);
  QTest::newRow("pasted one byte too many")
      << "pasted" << Ascii37 << 10 << QStringLiteral("bc") << false << QByteArray(37, 'a');
  QTest::newRow("pasted 40 bytes into an empty box")
      << "pasted" << QString() << 0 << QString(40, QLatin1Char('b')) << false << QByteArray();
  QTest::newRow("pasted to exactly 38 bytes")
      << "pasted" << Ascii37 << 37 << QStringLiteral("b") << true << QByteArray(37, 'a') + 'b';
  QTest::newRow("input method into a full box") << "ime" << A19 << 5 << I << false << SjisA19;
  QTest::newRow("input method, wave dash into 36 bytes")
      << "ime" << QString(36, QLatin1Char('a')) << 36 << QString(QChar(0x301C)) << true
      << QByteArray(36, 'a') + "\x81\x60";
}

void TestSpeechPage::BalloonBoxRefusesEditsBeyond38Bytes() {
  QFETCH(QString, Route);
  QFETCH(QString, Start);
  QFETCH(int, Caret);
  QFETCH(QString, Input);
  QFETCH(bool, Taken);
  QFETCH(QByteArray, Stored);
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  QLineEdit *Box = Child<QLineEdit>(F, "Txt_Fukidashi");
  Box->setText(Start);
  F.Session().MarkSaved();
  const QByteArray StoredBefore = FukidashiBytes(Rig.Speech().Fukidashi);
  Box->setFocus();
  Box->setCursorPosition(Caret);
  if (Route == QLatin1String("typed")) {
    for (QChar C : Input) {
      QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
      QCoreApplication::sendEvent(Box, &Press);
    }
  } else if (Route == QLatin1String("pasted")) {
    QGuiApplication::clipboard()->setText(Input);
    QCOMPARE(QGuiApplication::clipboard()->text(), Input);
    Box->paste();
  } else {
    QInputMethodEvent Commit(QString(), {});
    Commit.setCommitString(Input);
    QCoreApplication::sendEvent(Box, &Commit);
  }
  const QString Expected = Taken ? Start.left(Caret) + Input + Start.mid(Caret) : Start;
  QCOMPARE(Box->text(), Expected);
  QCOMPARE(Box->cursorPosition(), Taken ? Caret + int(Input.size()) : Caret);
  QCOMPARE(F.Session().IsModified(), Taken);
  QCOMPARE(FukidashiBytes(Rig.Speech().Fukidashi), Stored);
  if (!Taken)
    QCOMPARE(FukidashiBytes(Rig.Speech().Fukidashi), StoredBefore);
  QVERIFY(Rig.Msg.Shown.empty());
}

void TestSpeechPage::EscPutsTheRowBack_data() {
  QTest::addColumn<int>("Row");
  QTest::addColumn<int>("Col");
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<bool>("Clear");
  QTest::newRow("4 over a frame of 1") << 0 << 1 << "4" << true;
  QTest::newRow("time typed over") << 2 << 0 << "1234" << true;
  QTest::newRow("a frame typed over without clearing") << 3 << 1 << "-3" << false;
  QTest::newRow("not a number") << 1 << 2 << "x" << true;
  QTest::newRow("emptied") << 4 << 4 << "" << true;
}

void TestSpeechPage::EscPutsTheRowBack() {
  QFETCH(int, Row);
  QFETCH(int, Col);
  QFETCH(QString, Typed);
  QFETCH(bool, Clear);
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  const TAniFrame Before = Rig.Speech().AniList[Row];
  const QString Shown = Rig.Cell(Row, Col);
  Rig.Type(Row, Col, Typed, Clear, Qt::Key_Escape);
  QVERIFY(!Child<TSpeechPage>(F, "SpeechPage")->IsEditingCell());
  QCOMPARE(Rig.Cell(Row, Col), Shown);
  QCOMPARE(Rig.Speech().AniList[Row].Time, Before.Time);
  for (int P = 0; P < 4; ++P)
    QCOMPARE(Rig.Speech().AniList[Row].Frame[P], Before.Frame[P]);
  QVERIFY(Rig.Msg.Shown.empty());

  // What the grid shows is what the file gets.
  F.Session().MarkUnrecordedChange();
  Child<QAction>(F, "Save1")->trigger();
  QVERIFY(!F.Session().IsModified());
  TDocument Saved;
  TRecordingMessenger Quiet;
  QVERIFY(LoadDataFile(Saved, F.DocumentFile(), Quiet));
  const TAniFrame &R = Saved.EnemyData[0].Speech[6].AniList[Row];
  QCOMPARE(Col == 0 ? QString::number(R.Time) : QString::number(R.Frame[Col - 1]), Shown);

  // The next edit of the same cell still goes through.
  Rig.Type(Row, Col, QStringLiteral("0"));
  QCOMPARE(Rig.Cell(Row, Col), QStringLiteral("0"));
  QCOMPARE(Col == 0 ? int(Rig.Speech().AniList[Row].Time) : int(Rig.Speech().AniList[Row].Frame[Col - 1]), 0);
}

void TestSpeechPage::EscAfterASaveWhileEditing() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  Rig.Grid()->setCurrentCell(0, 1);
  Rig.Grid()->editItem(Rig.Grid()->item(0, 1));
  auto *Editor = Rig.Grid()->viewport()->findChild<QLineEdit *>();
  QVERIFY(Editor);
  QTest::keyClicks(Editor, QStringLiteral("4"));
  Child<QAction>(F, "Save1")->trigger(); // Ctrl+S while the editor is open saves the typed 4
  QVERIFY(!F.Session().IsModified());
  QTest::keyClick(Editor, Qt::Key_Escape);
  QCoreApplication::processEvents();
  // The grid and the document say 1 again, which the file does not: a change.
  QCOMPARE(Rig.Cell(0, 1), QStringLiteral("1"));
  QCOMPARE(int(Rig.Speech().AniList[0].Frame[0]), 1);
  QVERIFY(F.Session().IsModified());
}

void TestSpeechPage::EveryDescriptionIsSeenWhole() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  QLabel *Panel = Child<QLabel>(F, "Pnl_SeanMsg");
  const int Normal = QFontInfo(F.font()).pixelSize();
  const int Room = Panel->contentsRect().width() - 2 * Panel->margin();
  for (int K = 0; K < SpeechCount; ++K) {
    Child<QAction>(F, SpeechMenuName[K])->trigger();
    const QString Text = QString::fromUtf8(SpeechDescription[K]);
    QCOMPARE(Panel->text(), Text);
    const int Width = Panel->fontMetrics().horizontalAdvance(Text);
    QVERIFY2(Width <= Room, qPrintable(QStringLiteral("speech %1: %2 px in %3").arg(K).arg(Width).arg(Room)));
    // Shrunk only as far as needed: one pixel larger would not fit.
    const int Pixels = QFontInfo(Panel->font()).pixelSize();
    QVERIFY(Pixels <= Normal);
    if (Pixels < Normal) {
      QFont Larger = Panel->font();
      Larger.setPixelSize(Pixels + 1);
      QVERIFY(QFontMetrics(Larger).horizontalAdvance(Text) > Room - 2);
    }
  }
  Child<QAction>(F, SpeechMenuName[7])->trigger(); // short: the window's own size again
  QCOMPARE(QFontInfo(Panel->font()).pixelSize(), Normal);
}

void TestSpeechPage::WaveformClickAndEmptySpeech() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  QTest::mouseClick(Child<TWaveView>(F, "Img_Enemy_WaveForm"), Qt::LeftButton, {}, QPoint(0, 50));
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTimePos")->text(), QStringLiteral("1"));
  QTest::mouseClick(Child<TWaveView>(F, "Img_Enemy_WaveForm"), Qt::RightButton, {}, QPoint(999, 10));
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTimePos")->text(), QStringLiteral("1000"));
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(1);
  QVERIFY(Child<TWaveView>(F, "Img_Enemy_WaveForm")->isHidden());
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTotalTime")->text(), QStringLiteral("NoWave"));
  QVERIFY(Child<QLabel>(F, "Pnl_Enemy_WaveTimePos")->text().isEmpty());
}

void TestSpeechPage::ImportVoiceThroughTheButton() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  // Speech 3 has no rows: the import gives it one, at the length rounded up to 20 ms.
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(3);
  const QString Wav = Rig.Path("v.wav");
  WriteFileBytes(Wav, MakeWav8(11025, std::vector<uint8_t>(11 * 1001, 140)));
  Rig.Dialogs.Answers = {Wav};
  Child<QPushButton>(F, "Btn_Enemy_FileLoadWave")->click();
  QCOMPARE(Rig.Dialogs.Seen.back().Filter, QStringLiteral("音声ﾃﾞｰﾀ (*.wav)"));
  const TSpeechData &S = TSessionTestAccess::Doc(F.Session()).EnemyData[0].Speech[3];
  QCOMPARE(int(S.AniCount), 1);
  QCOMPARE(int(S.AniList[0].Time), 1020);
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTotalTime")->text(), QStringLiteral("Total 1001"));
  QCOMPARE(Rig.Grid()->rowCount(), 1);
  QVERIFY(F.Session().IsModified());

  // The right opponent's yeah at another rate than the left one's is refused.
  Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(1);
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  const auto Before = BlockBytes(TSessionTestAccess::Doc(F.Session()).EnemyData[1].Speech[6].Wave);
  Rig.Dialogs.Answers = {Wav};
  Child<QPushButton>(F, "Btn_Enemy_FileLoadWave")->click();
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("他の「イエ～イ」と同じ 22kHzのサンプリングレートではありませんので読み込めません。")});
  QCOMPARE(BlockBytes(TSessionTestAccess::Doc(F.Session()).EnemyData[1].Speech[6].Wave), Before);

  // A cancelled dialog does nothing.
  Rig.Dialogs.Answers = {QString()};
  Child<QPushButton>(F, "Btn_Enemy_FileLoadWave")->click();
  QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
}

void TestSpeechPage::VoiceWithoutRowsShowsAnEmptyGrid() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  TSessionTestAccess::Doc(F.Session()).EnemyData[0].Speech[7].AniCount = 0; // as a file could hold it
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(7);
  QVERIFY(Child<QTableWidget>(F, "Grd_Enemy_AniList")->isVisible());
  QCOMPARE(Rig.Grid()->rowCount(), 0);
  Child<QPushButton>(F, "Btn_Enemy_AddAniList")->click();
  QCOMPARE(int(TSessionTestAccess::Doc(F.Session()).EnemyData[0].Speech[7].AniCount), 1);
  QCOMPARE(Rig.Grid()->rowCount(), 1);
  QCOMPARE(Rig.Cell(0, 0), QStringLiteral("0"));
  Child<QPushButton>(F, "Btn_Enemy_DelAniList")->click();
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("最終パーツは削除出来ません。")});
}

void TestSpeechPage::PlayerVoiceImport() {
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(2);
  const QString Wav = Rig.Path("p.wav");
  WriteFileBytes(Wav, MakeWav8(11025, std::vector<uint8_t>(11 * 300, 128)));
  Rig.Dialogs.Answers = {Wav, Wav};
  F.findChild<QPushButton *>("Btn_Player_MissLoadWave")->click(); // no rate rule for the miss voice
  QCOMPARE(F.findChild<QLabel *>("Pnl_Player_MissTotalTime")->text(), QStringLiteral("Total 300"));
  QVERIFY(F.Session().IsModified());
  F.findChild<QPushButton *>("Btn_Player_YeahLoadWave")->click(); // must match the opponents' 22050 Hz
  QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("他の「イエ～イ」と同じ 22kHzのサンプリングレートではありませんので読み込めません。")});
  QCOMPARE(GetWaveRate(TSessionTestAccess::Doc(F.Session()).PlayerWave[0]), 22050u);
}

void TestSpeechPage::DroppedFiles_data() {
  QTest::addColumn<QString>("Page"); // "speech", "view" (left half), "miss", "yeah" (player rows)
  QTest::addColumn<QStringList>("Files");
  QTest::addColumn<QString>("Result"); // what changed: "speech 3", "miss", "opened", "refused", "message"
  QTest::newRow("WAV on the speech page") << "speech" << QStringList{"v.wav"} << "speech 3";
  QTest::newRow("WAV in upper case on the speech page") << "speech" << QStringList{"V2.WAV"} << "speech 3";
  QTest::newRow("WAV on the opponent view") << "view" << QStringList{"v.wav"} << "refused";
  QTest::newRow("WAV on the miss row") << "miss" << QStringList{"v.wav"} << "miss";
  QTest::newRow("WAV at the wrong rate on the yeah row") << "yeah" << QStringList{"v.wav"} << "message";
  QTest::newRow("data file on the view") << "view" << QStringList{"other.NCD"} << "opened";
  QTest::newRow("data file on a player row") << "miss" << QStringList{"other.NCD"} << "opened";
  QTest::newRow("text file") << "speech" << QStringList{"notes.txt"} << "refused";
  QTest::newRow("two WAV files") << "speech" << QStringList{"v.wav", "V2.WAV"} << "refused";
  QTest::newRow("a missing WAV file") << "speech" << QStringList{"gone.wav"} << "refused";
}

void TestSpeechPage::DroppedFiles() {
  QFETCH(QString, Page);
  QFETCH(QStringList, Files);
  QFETCH(QString, Result);
  TSpeechRig Rig;
  TFormMain &F = *Rig.Form;
  for (const char *Name : {"v.wav", "V2.WAV"})
    WriteFileBytes(Rig.Path(Name), MakeWav8(11025, std::vector<uint8_t>(11 * 300, 128)));
  WriteFileBytes(Rig.Path("notes.txt"), {'h', 'i'});
  {
    auto Other = std::make_unique<TDocument>();
    MakeCompleteDocument(*Other);
    Other->EnemyData[0].PartsLeft[0] = 77;
    TRecordingMessenger Quiet;
    QVERIFY(SaveDataFile(*Other, Rig.Path("other.NCD"), Quiet));
  }
  for (QString &File : Files)
    File = Rig.Path(File);
  Child<QAction>(F, SpeechMenuName[3])->trigger(); // no voice yet
  QWidget *Target = nullptr;
  if (Page == QLatin1String("speech"))
    Target = Child<QLabel>(F, "Pnl_SeanMsg");
  else if (Page == QLatin1String("view"))
    Target = Child<TImageView>(F, "Img_Enemy_View");
  else {
    Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(2);
    Target = F.findChild<QPushButton *>(Page == QLatin1String("miss") ? "Btn_Player_MissLoadWave"
                                                                      : "Btn_Player_YeahLoadWave");
  }
  const auto Yeah = BlockBytes(TSessionTestAccess::Doc(F.Session()).PlayerWave[0]);
  const bool Taken = DropOn(F, Target, Files);
  QCOMPARE(Taken, Result != QLatin1String("refused"));
  const TDocument &D = TSessionTestAccess::Doc(F.Session());
  QCOMPARE(D.EnemyData[0].Speech[3].Wave.Size != 0, Result == QLatin1String("speech 3"));
  QCOMPARE(D.PlayerWave[3].Size != 0, Result == QLatin1String("miss"));
  QCOMPARE(D.EnemyData[0].PartsLeft[0] == 77, Result == QLatin1String("opened"));
  QCOMPARE(F.Session().IsModified(), Result == QLatin1String("speech 3") || Result == QLatin1String("miss"));
  QCOMPARE(BlockBytes(D.PlayerWave[0]), Yeah);
  if (Result == QLatin1String("speech 3")) {
    QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTotalTime")->text(), QStringLiteral("Total 300"));
    QCOMPARE(Rig.Grid()->rowCount(), 1); // as the button's import: a first row
  }
  if (Result == QLatin1String("message"))
    QCOMPARE(Rig.Msg.Texts(), QStringList{QStringLiteral("他の「イエ～イ」と同じ 22kHzのサンプリングレートではありませんので読み込めません。")});
  else
    QVERIFY(Rig.Msg.Shown.empty());
  QVERIFY(Rig.Dialogs.Seen.size() == 1); // only the rig's own Open: no dialog on a drop
}

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  InstallEditorFont();
  TestSpeechPage T;
  return QTest::qExec(&T, argc, argv);
}

#include "test_speechpage.moc"
