// The mouth dialog of the rows grid: its controls, OK as one undo step with
// the rows the analysis makes, Cancel, the remembered mapping and a speech
// without a voice.
#include "GuiSupport.h"
#include "PlaybackFakes.h"

#include "editor/controls/uSpinEdit.h"
#include "core/model/uFileInf.h"
#include "editor/speech/fMouthRows.h"
#include "core/speech/uMouth.h"
#include "core/speech/uWave.h"
#include "support/VowelSynth.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

namespace {

constexpr int VoicedSpeech = 10, SilentSpeech = 0;
const char *const FrameSpins[MouthCount] = {"Spn_Closed", "Spn_A", "Spn_I", "Spn_U", "Spn_E", "Spn_O"};
const char *const FrameImages[MouthCount] = {"Img_Closed", "Img_A", "Img_I", "Img_U", "Img_E", "Img_O"};

// Left speech 10 speaks a synthetic voice and has two rows that also show
// part A; part A has 3 frames, part B 6, part C none.
void MakeMouthDocument(TDocument &Doc) {
  MakeCompleteDocument(Doc);
  TEnemyData &E = Doc.EnemyData[0];
  const TSynthVoice &V = SynthVoices()[0];
  const std::vector<float> Samples = SynthSamples(SynthScript(V, "-200 a240 i200 -160 o240 e200 -200"), V, 11025);
  FillBlock(E.Speech[VoicedSpeech].Wave, SynthWav(Samples, 11025, 8));
  E.Speech[VoicedSpeech].AniCount = 2;
  E.Speech[VoicedSpeech].AniList[0] = {0, {1, 0, 0, 0}};
  E.Speech[VoicedSpeech].AniList[1] = {400, {2, 0, 0, 0}};
  SetPartStrip(E, 0, 10, 12, 20, 16, 3);
  SetPartStrip(E, 1, 40, 12, 20, 16, 6);
  E.PartsCount[2] = 0;
  FreeBlock(E.PartsImage[2]);
}

struct TMouthRig : TWindowRig {
  TFakeSound Sound;
  TFormMain &F;
  TModalScript Script;
  TMouthRig() : F(*Form) {
    TDocument Doc;
    MakeMouthDocument(Doc);
    TRecordingMessenger Quiet;
    if (!SaveDataFile(Doc, Path(QStringLiteral("m.NCD")), Quiet))
      qFatal("fixture");
    F.SetSound(&Sound);
    Dialogs.Answers = {Path(QStringLiteral("m.NCD"))};
    Child<QAction>(F, "Open1")->trigger();
    Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(VoicedSpeech);
  }
  // Runs Steps on the dialog opened from the grid's menu item.
  void OpenDialog(std::vector<std::function<void(QDialog &)>> Steps) {
    Script.Steps = std::move(Steps);
    Script.Run("Frm_MouthRows");
    Child<QAction>(F, "MN_MouthFromVoice")->trigger();
  }
};

void SetMapping(QDialog &D, int Part, const std::array<int, MouthCount> &Frames, int MaxRows) {
  Child<QComboBox>(D, "Cmb_Part")->setCurrentIndex(Part);
  for (int M = 0; M < MouthCount; ++M)
    Child<TSpinEdit>(D, FrameSpins[M])->SetValue(Frames[M]);
  Child<TSpinEdit>(D, "Spn_MaxRows")->SetValue(MaxRows);
}

// The rows the core makes for the document's voice with this mapping.
TAniRows ExpectedRows(const TSpeechData &Old, const TMouthMapping &Map, int MaxRows) {
  TVoicePcm Pcm;
  if (!ReadVoicePcm(Old.Wave, Pcm))
    qFatal("voice");
  TSpeechData Made;
  Made.AniCount = Old.AniCount;
  Made.AniList = Old.AniList;
  MakeMouthRows(Made, SuggestMouth(Pcm, MaxRows).Segments, Map, MaxRows, GetWaveTotalTime(Old.Wave));
  return RowsOf(Made);
}

} // namespace

class TMouthRowsTest : public QObject {
  Q_OBJECT
private slots:
  void MenuItemFollowsTheRowItems();
  void ControlsFollowThePart();
  void OkReplacesRowsAsOneUndoStep_data();
  void OkReplacesRowsAsOneUndoStep();
  void CancelChangesNothing();
  void SpeechWithoutVoiceIsRefused();
};

void TMouthRowsTest::MenuItemFollowsTheRowItems() {
  TMouthRig R;
  const QList<QAction *> Items = Child<QMenu>(R.F, "PopupMenu_AniList")->actions();
  QCOMPARE(Items.size(), 4);
  QCOMPARE(Items[0]->text(), QStringLiteral("追加"));
  QCOMPARE(Items[1]->text(), QStringLiteral("削除"));
  QVERIFY(Items[2]->isSeparator());
  QCOMPARE(Items[3]->text(), QStringLiteral("音声から口の動きを作成..."));
  QCOMPARE(Items[3]->objectName(), QStringLiteral("MN_MouthFromVoice"));
}

void TMouthRowsTest::ControlsFollowThePart() {
  TMouthRig R;
  R.OpenDialog({[](QDialog &D) {
    auto *Part = Child<QComboBox>(D, "Cmb_Part");
    QCOMPARE(Part->count(), 4);
    QCOMPARE(Part->currentIndex(), 0); // nothing remembered yet
    auto *Rows = Child<TSpinEdit>(D, "Spn_MaxRows");
    QCOMPARE(Rows->Value(), 100);
    QCOMPARE(Rows->MinValue(), 1);
    QCOMPARE(Rows->MaxValue(), 100);
    Child<QWidget>(D, "Img_Preview");
    Child<QPushButton>(D, "Btn_OK");
    Child<QPushButton>(D, "Btn_Cancel");
    // Part -> frames it has; a value above them is brought down.
    const struct {
      int Part, Count;
      bool Ok;
    } Cases[] = {{1, 6, true}, {0, 3, true}, {2, 0, false}, {1, 6, true}};
    for (const auto &C : Cases) {
      Part->setCurrentIndex(C.Part);
      QCOMPARE(Child<QPushButton>(D, "Btn_OK")->isEnabled(), C.Ok);
      for (int M = 0; M < MouthCount; ++M) {
        auto *Spin = Child<TSpinEdit>(D, FrameSpins[M]);
        QCOMPARE(Spin->MaxValue(), C.Count);
        QCOMPARE(Spin->isEnabled(), C.Ok);
        if (!C.Ok)
          continue; // equal limits would be no limits: the spin edit is off
        Spin->SetValue(9);
        QCOMPARE(Spin->Value(), C.Count);
      }
    }
    // The picture beside a spin edit is that frame of the part's strip.
    auto *Spin = Child<TSpinEdit>(D, "Spn_I");
    auto *Image = Child<QLabel>(D, "Img_I");
    for (int N = 1; N <= 6; ++N) {
      Spin->SetValue(N);
      const QImage Shown = Image->pixmap().toImage();
      QVERIFY(!Shown.isNull());
      QCOMPARE(Shown.pixel(Shown.width() / 2, Shown.height() / 2), TableColour(10 * 2 + N));
    }
    Spin->SetValue(0);
    QVERIFY(Image->pixmap().isNull());
  }});
  QCOMPARE(R.Script.Shown, 1);
}

void TMouthRowsTest::OkReplacesRowsAsOneUndoStep_data() {
  QTest::addColumn<int>("Part");
  QTest::addColumn<int>("MaxRows");
  QTest::newRow("part B, all rows") << 1 << 100;
  QTest::newRow("part A, 3 rows") << 0 << 3;
  QTest::newRow("part B, 1 row") << 1 << 1;
}

void TMouthRowsTest::OkReplacesRowsAsOneUndoStep() {
  QFETCH(int, Part);
  QFETCH(int, MaxRows);
  TMouthRig R;
  const TAniRows Old = RowsOf(R.F.Speech());
  const int Steps = R.F.Session().Stack().count();
  const std::array<int, MouthCount> Frames = {1, 2, 3, 2, 3, 1};
  TMouthMapping Map;
  Map.Part = Part;
  const int Count = R.F.Enemy().PartsCount[Part];
  for (int M = 0; M < MouthCount; ++M)
    Map.Frame[M] = int8_t(std::min(Frames[M], Count));
  const TAniRows Expected = ExpectedRows(R.F.Speech(), Map, MaxRows);
  R.OpenDialog({[&](QDialog &D) {
    SetMapping(D, Part, Frames, MaxRows);
    Click(D, "Btn_OK");
  }});
  QCOMPARE(R.Script.Shown, 1);
  const TAniRows Made = RowsOf(R.F.Speech());
  QVERIFY(Made == Expected);
  QVERIFY(!(Made == Old));
  QVERIFY(Made.Count <= MaxRows);
  QCOMPARE(R.F.Session().Stack().count(), Steps + 1);
  Child<QAction>(R.F, "MN_Undo")->trigger();
  QVERIFY(RowsOf(R.F.Speech()) == Old);

  // The mapping is remembered for this opponent only.
  R.OpenDialog({[&](QDialog &D) {
    QCOMPARE(Child<QComboBox>(D, "Cmb_Part")->currentIndex(), Part);
    for (int M = 0; M < MouthCount; ++M)
      QCOMPARE(Child<TSpinEdit>(D, FrameSpins[M])->Value(), int(Map.Frame[M]));
    QCOMPARE(Child<TSpinEdit>(D, "Spn_MaxRows")->Value(), MaxRows);
    Click(D, "Btn_Cancel");
  }});
  QCOMPARE(R.Script.Shown, 2);
  TMouthMapping Right;
  int RightRows = 0;
  ReadMouthSettings(*R.Settings, 1, Right, RightRows);
  QCOMPARE(RightRows, 100);
  QCOMPARE(Right.Part, 0);
}

void TMouthRowsTest::CancelChangesNothing() {
  TMouthRig R;
  const TAniRows Old = RowsOf(R.F.Speech());
  const int Steps = R.F.Session().Stack().count();
  const QStringList Keys = R.Settings->allKeys();
  R.OpenDialog({[](QDialog &D) {
    SetMapping(D, 1, {6, 5, 4, 3, 2, 1}, 7);
    Click(D, "Btn_Cancel");
  }});
  QCOMPARE(R.Script.Shown, 1);
  QVERIFY(RowsOf(R.F.Speech()) == Old);
  QCOMPARE(R.F.Session().Stack().count(), Steps);
  QVERIFY(!R.F.Session().IsModified());
  QCOMPARE(R.Settings->allKeys(), Keys);
}

void TMouthRowsTest::SpeechWithoutVoiceIsRefused() {
  TMouthRig R;
  auto *Menu = Child<QMenu>(R.F, "PopupMenu_AniList");
  auto *Item = Child<QAction>(R.F, "MN_MouthFromVoice");
  emit Menu->aboutToShow();
  QVERIFY(Item->isEnabled());
  Child<QTabBar>(R.F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(SilentSpeech);
  emit Menu->aboutToShow();
  QVERIFY(!Item->isEnabled());
  const int Steps = R.F.Session().Stack().count();
  R.OpenDialog({});
  QCOMPARE(R.Script.Shown, 0);
  QVERIFY(R.Msg.Texts().isEmpty());
  // Reached some other way, the command says why.
  emit Item->triggered();
  QCOMPARE(R.Script.Shown, 0);
  QCOMPARE(R.Msg.Texts(), QStringList{QStringLiteral("ＷＡＶＥを指定して下さい。")});
  QCOMPARE(R.F.Session().Stack().count(), Steps);
}

QTEST_MAIN(TMouthRowsTest)
#include "test_mouthrows.moc"
