// The voice information dialog, the player page and the parts image dialog,
// driven by object name with scripted answers.
#include "GuiSupport.h"
#include "PlaybackFakes.h"

#include "editor/help/uHelp.h"
#include "editor/controls/uImageView.h"
#include "editor/controls/uSpinEdit.h"
#include "editor/images/fPartsInfo.h"
#include "core/images/uEnemyView.h"
#include "core/images/uFonts.h"
#include "core/model/uFileInf.h"
#include "editor/speech/fWavInfo.h"
#include "core/speech/uWave.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <tuple>

namespace {

QString Text(QDialog &D, const char *Label) { return D.findChild<QLabel *>(QString::fromLatin1(Label))->text(); }

// Left speech 6: a 22050 Hz voice of 1002 ms with two rows; part A a strip of
// Count frames of Width x Height; player voices 0 to 2 (11025 Hz) and no miss voice.
void MakeDialogDocument(TDocument &Doc, int Count = 3, int Width = 20, int Height = 16) {
  MakeCompleteDocument(Doc);
  TEnemyData &E = Doc.EnemyData[0];
  FillBlock(E.Speech[6].Wave, MakeWav8(22050, std::vector<uint8_t>(22050, 128)));
  E.Speech[6].AniCount = 2;
  E.Speech[6].AniList[0] = {0, {1, 0, 0, 0}};
  E.Speech[6].AniList[1] = {200, {2, 0, 0, 0}};
  E.PartsCount[0] = uint8_t(Count);
  E.PartsLeft[0] = 10;
  E.PartsTop[0] = 12;
  E.PartsWidth[0] = Width;
  E.PartsHeight[0] = Height;
  FillBlock(E.PartsImage[0], MakeIndexedBmp(Count * Width, Height, 128, [Width](int X, int) { return 11 + X / Width; }));
  for (int I = 0; I < 3; ++I)
    FillBlock(Doc.PlayerWave[I], MakeWav8(11025, std::vector<uint8_t>(5512 * (I + 1), 128)));
  FreeBlock(Doc.PlayerWave[3]);
}

struct TDialogRig : TWindowRig {
  TFakeSound Sound;
  explicit TDialogRig(int Count = 3, int Width = 20, int Height = 16) {
    auto Doc = std::make_unique<TDocument>();
    MakeDialogDocument(*Doc, Count, Width, Height);
    TRecordingMessenger Quiet;
    const QString File = Path("d.NCD");
    if (!SaveDataFile(*Doc, File, Quiet))
      qFatal("fixture");
    Form->SetSound(&Sound);
    Dialogs.Answers = {File};
    Child<QAction>(*Form, "Open1")->trigger();
    Child<QTabBar>(*Form, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  }
  TDocument &Doc() { return TSessionTestAccess::Doc(Form->Session()); }
  TSpeechData &Speech() { return Doc().EnemyData[0].Speech[6]; }
};

} // namespace

class TestDialogs : public QObject {
  Q_OBJECT
private slots:
  void WaveInfoShowsAndExportsTheVoice();
  void WaveInfoDeleteNoKeepsYesDeletes();
  void WaveInfoOnEmptyVoiceOpensNothing();
  void PlayerPageLengthsInfoAndPlay();
  void PartsInfoShowsCentresAndExports();
  void PartsInfoWideAndTallStrips();
  void PartsInfoDeleteNoKeepsYesClearsThePart();
  void DialogsHaveTheirHelpPages();
};

void TestDialogs::WaveInfoShowsAndExportsTheVoice() {
  TDialogRig Rig;
  TModalScript Script;
  QString Shown[3];
  Script.Steps = {[&](QDialog &D) {
                    QCOMPARE(D.windowTitle(), QStringLiteral("WAVの情報"));
                    Shown[0] = Text(D, "Lbl_TotalTime");
                    Shown[1] = Text(D, "Lbl_SamplingRate");
                    Shown[2] = Text(D, "Lbl_Bit");
                  },
                  [&](QDialog &D) {
                    Rig.Dialogs.Answers = {QString(), Rig.Path("voice.WAV")}; // cancel, then a name
                    Click(D, "Btn_Export");
                    Click(D, "Btn_Export");
                    QVERIFY(D.isVisible()); // the dialog stays open after an export
                    Click(D, "Btn_Close");
                  }};
  Script.Run("Frm_WaveInfo");
  Child<QPushButton>(*Rig.Form, "Btn_Enemy_InfoWave")->click();
  QCOMPARE(Script.Shown, 1);
  QCOMPARE(Shown[0], QStringLiteral("1002"));
  QCOMPARE(Shown[1], QStringLiteral("22050"));
  QCOMPARE(Shown[2], QStringLiteral("8"));
  QCOMPARE(ReadFileBytes(Rig.Path("voice.WAV")), BlockBytes(Rig.Speech().Wave));
  QCOMPARE(Rig.Dialogs.Seen.back().Filter, QStringLiteral("音声データ(*.WAV)"));
  QCOMPARE(Rig.Dialogs.Seen.back().DefaultExt, QStringLiteral("WAV"));
  QVERIFY(!Rig.Form->Session().IsModified());
  // An export that cannot be written is reported; the voice stays.
  Script.Steps = {[&](QDialog &D) {
    Rig.Dialogs.Answers = {Rig.Path("no/such/folder/v.WAV")};
    Click(D, "Btn_Export");
  }};
  Script.Run("Frm_WaveInfo");
  Child<QPushButton>(*Rig.Form, "Btn_Enemy_InfoWave")->click();
  QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
  QCOMPARE(Rig.Msg.Shown[0].Kind, TMsgKind::Error);
  QVERIFY(Rig.Msg.Shown[0].Text.contains(QStringLiteral("v.WAV")));
  QVERIFY(Rig.Speech().Wave.Size > 0);

  // Never over the open document, by whatever name: it would be lost on disk.
  const auto Before = ReadFileBytes(Rig.Path("d.NCD"));
  for (const QString &Over : {Rig.Path("d.NCD"), Rig.Path("../") + QFileInfo(Rig.Path("d.NCD")).dir().dirName() + "/d.NCD",
                              Rig.Path("d.nce")}) {
    Rig.Msg.Shown.clear();
    Script.Steps = {[&](QDialog &D) {
      Rig.Dialogs.Answers = {Over};
      Click(D, "Btn_Export");
    }};
    Script.Run("Frm_WaveInfo");
    Child<QPushButton>(*Rig.Form, "Btn_Enemy_InfoWave")->click();
    QCOMPARE(Rig.Msg.Shown.size(), size_t(1));
    QVERIFY(Rig.Msg.Shown[0].Text.contains(QStringLiteral("開いている文書")));
  }
  QCOMPARE(ReadFileBytes(Rig.Path("d.NCD")), Before);
  QVERIFY(!QFileInfo::exists(Rig.Path("d.nce")));
}

void TestDialogs::WaveInfoDeleteNoKeepsYesDeletes() {
  TDialogRig Rig;
  TFormMain &F = *Rig.Form;
  const std::vector<uint8_t> Before = BlockBytes(Rig.Speech().Wave);
  TModalScript Script;
  bool OpenAfterNo = false;
  Script.Steps = {[&](QDialog &D) {
    Rig.Msg.Answers = {TMsgAnswer::No, TMsgAnswer::Yes};
    Click(D, "Btn_DeleteWave");
    OpenAfterNo = D.isVisible();
    QCOMPARE(BlockBytes(Rig.Speech().Wave), Before);
    Click(D, "Btn_DeleteWave");
  }};
  Script.Run("Frm_WaveInfo");
  Child<QPushButton>(F, "Btn_Enemy_InfoWave")->click();
  QVERIFY(OpenAfterNo);
  QCOMPARE(Rig.Msg.Texts(), (QStringList{QStringLiteral("本当に削除してよろしいですか？"),
                                         QStringLiteral("本当に削除してよろしいですか？")}));
  QCOMPARE(Rig.Msg.Shown[0].Buttons, TMsgButtons::YesNo);
  QCOMPARE(Rig.Speech().Wave.Size, 0u);
  QCOMPARE(Rig.Speech().AniCount, 0);
  QVERIFY(Child<QTableWidget>(F, "Grd_Enemy_AniList")->isHidden());
  QCOMPARE(Child<QLabel>(F, "Pnl_Enemy_WaveTotalTime")->text(), QStringLiteral("NoWave"));
  QVERIFY(F.Session().IsModified());
  // A new voice brings back exactly one row, at its length rounded up to 20 ms.
  WriteFileBytes(Rig.Path("new.wav"), MakeWav8(22050, std::vector<uint8_t>(11025, 128)));
  Rig.Dialogs.Answers = {Rig.Path("new.wav")};
  Child<QPushButton>(F, "Btn_Enemy_FileLoadWave")->click();
  QCOMPARE(Rig.Speech().AniCount, 1);
  QCOMPARE(int(Rig.Speech().AniList[0].Time), 520); // 11025 div 22 = 501 ms
  QCOMPARE(Rig.Speech().AniList[0].Frame[0], int8_t(1)); // the old first row's frames
}

void TestDialogs::WaveInfoOnEmptyVoiceOpensNothing() {
  TDialogRig Rig;
  Child<QTabBar>(*Rig.Form, "Tab_Enemy_SpeechSelect")->setCurrentIndex(0);
  QCOMPARE(Rig.Doc().EnemyData[0].Speech[0].Wave.Size, 0u);
  TModalScript Script;
  Script.Run("Frm_WaveInfo");
  Child<QPushButton>(*Rig.Form, "Btn_Enemy_InfoWave")->click();
  Child<QTabBar>(*Rig.Form, "Tab_Player")->setCurrentIndex(2);
  Child<QPushButton>(*Rig.Form, "Btn_Player_MissInfoWave")->click();
  QTest::qWait(20);
  QCOMPARE(Script.Shown, 0);
}

void TestDialogs::PlayerPageLengthsInfoAndPlay() {
  TDialogRig Rig;
  TFormMain &F = *Rig.Form;
  Child<QTabBar>(F, "Tab_Player")->setCurrentIndex(2);
  QVERIFY(Child<QFrame>(F, "Pnl_PlayerBase")->isVisible());
  const char *Panels[4] = {"Pnl_Player_YeahTotalTime", "Pnl_Player_NupoTotalTime", "Pnl_Player_ChamuTotalTime",
                           "Pnl_Player_MissTotalTime"};
  const char *Want[4] = {"Total 501", "Total 1002", "Total 1503", "NoWave"}; // 5512 * n div 11
  for (int I = 0; I < 4; ++I)
    QCOMPARE(F.findChild<QLabel *>(Panels[I])->text(), QString::fromLatin1(Want[I]));

  // Play waits for the voice; an empty voice plays nothing.
  F.findChild<QPushButton *>("Btn_Player_ChamuTest")->click();
  F.findChild<QPushButton *>("Btn_Player_MissTest")->click();
  QCOMPARE(Rig.Sound.Plays.size(), size_t(1));
  QVERIFY(!Rig.Sound.Plays[0].Async);
  QCOMPARE(Rig.Sound.Plays[0].Bytes, BlockBytes(Rig.Doc().PlayerWave[2]));

  // Information on the "nupo" row, then deletion.
  TModalScript Script;
  QString Length;
  Script.Steps = {[&](QDialog &D) {
    Length = Text(D, "Lbl_TotalTime");
    Rig.Msg.Answers = {TMsgAnswer::Yes};
    Click(D, "Btn_DeleteWave");
  }};
  Script.Run("Frm_WaveInfo");
  F.findChild<QPushButton *>("Btn_Player_NupoInfoWave")->click();
  QCOMPARE(Length, QStringLiteral("1002"));
  QCOMPARE(Rig.Doc().PlayerWave[1].Size, 0u);
  QCOMPARE(Child<QLabel>(F, "Pnl_Player_NupoTotalTime")->text(), QStringLiteral("NoWave"));
  QCOMPARE(Child<QLabel>(F, "Pnl_Player_YeahTotalTime")->text(), QStringLiteral("Total 501"));
  QVERIFY(F.Session().IsModified());
}

void TestDialogs::PartsInfoShowsCentresAndExports() {
  TDialogRig Rig;
  TFormMain &F = *Rig.Form;
  TModalScript Script;
  QSize ViewSize;
  int Top = -1;
  Script.Steps = {[&](QDialog &D) {
    QCOMPARE(D.windowTitle(), QStringLiteral("パーツイメージ情報"));
    auto *View = D.findChild<TImageView *>("Img_View");
    auto *Box = D.findChild<QScrollArea *>("ScrollBox1");
    ViewSize = View->size();
    Top = View->y();
    QCOMPARE(View->Picture.pixel(25, 5), TableColour(12));
    QCOMPARE(Top, (Box->viewport()->height() - 16) / 2);
    Rig.Dialogs.Answers = {Rig.Path("dialogA.bmp")};
    Click(D, "Btn_Export");
    QVERIFY(D.isVisible());
    QTest::keyClick(&D, Qt::Key_Escape);
  }};
  Script.Run("Frm_PartsImageInfo");
  Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage")->click();
  QCOMPARE(Script.Shown, 1);
  QCOMPARE(ViewSize, QSize(60, 16));
  QVERIFY(Top > 0);
  // The dialog and the menu write the same bytes: the block as stored.
  Rig.Dialogs.Answers = {Rig.Path("menuA.bmp")};
  Child<QAction>(F, ExportPartsName[0])->trigger();
  QCOMPARE(ReadFileBytes(Rig.Path("dialogA.bmp")), BlockBytes(Rig.Doc().EnemyData[0].PartsImage[0]));
  QCOMPARE(ReadFileBytes(Rig.Path("menuA.bmp")), ReadFileBytes(Rig.Path("dialogA.bmp")));
  // Both use the one picture dialog, which remembers the last name.
  QCOMPARE(Rig.Dialogs.Seen.back().FileName, Rig.Path("dialogA.bmp"));
  QCOMPARE(Rig.Doc().EnemyData[0].PartsCount[0], 3);
  QVERIFY(!F.Session().IsModified());
  // A part without a strip opens nothing.
  Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->setCurrentIndex(3);
  FreeBlock(Rig.Doc().EnemyData[0].PartsImage[3]);
  Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage")->click();
  QTest::qWait(20);
  QCOMPARE(Script.Shown, 1);
}

void TestDialogs::PartsInfoWideAndTallStrips() {
  // 40 frames of 60 pixels: a horizontal scroll bar; then a strip taller than
  // the box starts at its top.
  TDialogRig Rig(40, 60, 30);
  TFormMain &F = *Rig.Form;
  TModalScript Script;
  bool Scrolls = false;
  int Top = -1;
  Script.Steps = {[&](QDialog &D) {
    Scrolls = D.findChild<QScrollArea *>("ScrollBox1")->horizontalScrollBar()->isVisible();
    Top = D.findChild<TImageView *>("Img_View")->y();
  }};
  Script.Run("Frm_PartsImageInfo");
  Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage")->click();
  QVERIFY(Scrolls);
  QVERIFY(Top > 0);

  TEnemyData &E = Rig.Doc().EnemyData[0];
  FillBlock(E.PartsImage[1], MakeIndexedBmp(50, 300, 128, [](int, int) { return 5; }));
  TSessionTestAccess::EmitPictures(F.Session(), 0);
  Child<QTabBar>(F, "Tab_Enemy_PartsSelect")->setCurrentIndex(1);
  Script.Run("Frm_PartsImageInfo");
  Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage")->click();
  QCOMPARE(Top, 0);
}

void TestDialogs::PartsInfoDeleteNoKeepsYesClearsThePart() {
  TDialogRig Rig;
  TFormMain &F = *Rig.Form;
  TEnemyData &E = Rig.Doc().EnemyData[0];
  TModalScript Script;
  bool OpenAfterNo = false;
  Script.Steps = {[&](QDialog &D) {
    Rig.Msg.Answers = {TMsgAnswer::No};
    Click(D, "Btn_Delete");
    OpenAfterNo = D.isVisible();
    QCOMPARE(E.PartsCount[0], 3);
    Rig.Msg.Answers = {TMsgAnswer::Yes};
    Click(D, "Btn_Delete");
  }};
  Child<TSpinEdit>(F, "Spn_Enemy_DispPartsNo")->SetValue(2);
  const QRgb Shown = Child<TImageView>(F, "Img_Enemy_View")->Picture.pixel(15, 15);
  QCOMPARE(Shown, TableColour(12)); // frame 2 of part A on the view
  Script.Run("Frm_PartsImageInfo");
  Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage")->click();
  QVERIFY(OpenAfterNo);
  QCOMPARE(E.PartsImage[0].Size, 0u);
  for (int V : {int(E.DispNo[0]), int(E.PartsCount[0]), int(E.PartsLeft[0]), int(E.PartsTop[0]),
                int(E.PartsWidth[0]), int(E.PartsHeight[0])})
    QCOMPARE(V, 0);
  QVERIFY(F.Shown().Pictures().Parts[0][0].isNull());
  QCOMPARE(Child<TSpinEdit>(F, "Spn_Enemy_PartsCount")->Value(), 0);
  QCOMPARE(Child<TSpinEdit>(F, "Spn_Enemy_DispPartsNo")->Value(), 0);
  QCOMPARE(Child<TSpinEdit>(F, "Spn_Enemy_PartsWidth")->Value(), 0);
  QVERIFY(Child<TImageView>(F, "Img_Enemy_View")->Picture.pixel(15, 15) != Shown);
  QVERIFY(F.Session().IsModified());
  emit Child<QMenu>(F, "MN_Export")->aboutToShow();
  QVERIFY(!Child<QAction>(F, ExportPartsName[0])->isEnabled());
  QVERIFY(Child<QAction>(F, ExportPartsName[1])->isEnabled() == (E.PartsImage[1].Size > 0));
  // The rows keep their frame numbers for the deleted part.
  QCOMPARE(Rig.Speech().AniList[1].Frame[0], int8_t(2));
}

void TestDialogs::DialogsHaveTheirHelpPages() {
  TDialogRig Rig;
  TFormMain &F = *Rig.Form;
  const std::tuple<const char *, QPushButton *, const char *> Dialogs[] = {
      {"Frm_WaveInfo", Child<QPushButton>(F, "Btn_Enemy_InfoWave"), "qrc:/help/12.html"},
      {"Frm_PartsImageInfo", Child<QPushButton>(F, "Btn_Enemy_InfoPartsImage"), "qrc:/help/19.html"},
  };
  for (const auto &[Name, Button, Page] : Dialogs) {
    TModalScript Script;
    QString Shown;
    Script.Steps = {[&](QDialog &D) {
      D.activateWindow();
      // The shortcut goes by the widgets' active window, which can trail the
      // window system's when the help window of the last round was active.
      QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&D));
      QTest::keyClick(&D, Qt::Key_F1);
      auto *Help = F.findChild<THelpWindow *>(QStringLiteral("HelpWindow"));
      QVERIFY(Help && Help->isVisible());
      Shown = Help->Browser()->source().toString();
      Help->hide();
    }};
    Script.Run(Name);
    Button->click();
    QCOMPARE(Script.Shown, 1);
    QCOMPARE(Shown, QString::fromLatin1(Page));
  }
}

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  InstallEditorFont();
  TestDialogs T;
  return QTest::qExec(&T, argc, argv);
}

#include "test_dialogs.moc"
