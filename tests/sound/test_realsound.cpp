// The editor's sound output heard through a private PulseAudio server with a
// null sink: every voice is recorded from the sink's monitor and must be there
// from its start to its end, including the tail.
#include "PulseServer.h"
#include "gui/GuiSupport.h"

#include "model/uFileInf.h"

#include "speech/uSound.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cmath>

namespace {

constexpr int Rate = 22050;
constexpr int WindowMs = 5;
constexpr int WindowSamples = Rate * WindowMs / 1000;

std::vector<uint8_t> Tone(int Ms, double Hz) {
  std::vector<uint8_t> S(size_t(Rate) * Ms / 1000);
  for (size_t I = 0; I < S.size(); ++I)
    S[I] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * Hz * double(I) / Rate)));
  return S;
}

// What the recording holds: where the sound starts and ends (in 5 ms windows
// whose peak stands clear of silence), quiet windows in between, and the
// zero crossings per second near either end.
struct THeard {
  int FirstMs = -1, LastMs = -1, GapWindows = 0;
  double StartHz = 0, EndHz = 0;
  int SpanMs() const { return FirstMs < 0 ? 0 : LastMs - FirstMs + WindowMs; }
};

THeard Listen(const QByteArray &Rec) {
  auto Loud = [&](int W) {
    int Peak = 0;
    for (int I = W * WindowSamples; I < (W + 1) * WindowSamples; ++I)
      Peak = std::max(Peak, std::abs(int(uint8_t(Rec[I])) - 128));
    return Peak > 30;
  };
  auto Crossings = [&](int From, int Count) {
    int N = 0;
    for (int I = From + 1; I < From + Count; ++I)
      N += (uint8_t(Rec[I - 1]) < 128) != (uint8_t(Rec[I]) < 128);
    return N / 2.0 / (double(Count) / Rate);
  };
  THeard H;
  const int Windows = int(Rec.size()) / WindowSamples;
  int First = -1, Last = -1;
  for (int W = 0; W < Windows; ++W)
    if (Loud(W)) {
      if (First < 0)
        First = W;
      Last = W;
    }
  if (First < 0)
    return H;
  for (int W = First; W <= Last; ++W)
    H.GapWindows += !Loud(W);
  H.FirstMs = First * WindowMs;
  H.LastMs = Last * WindowMs;
  const int Probe = Rate / 10; // 100 ms
  H.StartHz = Crossings(First * WindowSamples, Probe);
  H.EndHz = Crossings((Last + 1) * WindowSamples - Probe, Probe);
  return H;
}

QString Describe(const THeard &H) {
  return QStringLiteral("heard %1..%2 ms (span %3), %4 quiet windows, %5 Hz at the start, %6 Hz at the end")
      .arg(H.FirstMs)
      .arg(H.LastMs)
      .arg(H.SpanMs())
      .arg(H.GapWindows)
      .arg(H.StartHz, 0, 'f', 0)
      .arg(H.EndHz, 0, 'f', 0);
}

void Block(TDataBlock &B, const std::vector<uint8_t> &Samples) { FillBlock(B, MakeWav8(Rate, Samples)); }

} // namespace

// Run as a child with no sound server: every play must come back at once,
// silent, with nothing playing.
int PlayWithoutServer() {
  TDataBlock Voice;
  Block(Voice, Tone(300, 441));
  TQtSound Sound;
  Sound.PlayAsync(Voice);
  const bool Async = Sound.IsPlaying();
  Sound.PlaySync(Voice);
  Sound.PlayAsync(Voice);
  return Async || Sound.IsPlaying() || Sound.PlayedUSecs() != -1 ? 1 : 0;
}

class TestRealSound : public QObject {
  Q_OBJECT
  TPulseServer Server;
  bool Started = false;
  QString Why;
  QTemporaryDir Dir;
  QByteArray Record(const std::function<void(TQtSound &)> &Play);

private slots:
  void initTestCase();
  void WithoutServerSilentWithOneLine();
  void AsyncVoiceIsHeardWhole();
  void SyncVoiceIsHeardWholeBeforeItReturns();
  void SecondAsyncVoiceCutsOffTheFirst();
  void TestPlaybackInTheWindowIsHeardAndMetered();
};

#define REQUIRE_SERVER()                                                                                          \
  if (!Started)                                                                                                    \
  QSKIP(qPrintable(QStringLiteral("no PulseAudio server: ") + Why))

void TestRealSound::initTestCase() { Started = Server.Start(Why); }

void TestRealSound::WithoutServerSilentWithOneLine() {
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + Dir.filePath(QStringLiteral("none")));
  Child.setProcessEnvironment(Env);
  Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play-without-server")});
  QVERIFY(Child.waitForFinished(30000)); // a bound against a hang, not a speed check
  QCOMPARE(Child.exitCode(), 0);
  const QStringList Ours = QString::fromLocal8Bit(Child.readAllStandardError()).split(QLatin1Char('\n')).filter(QStringLiteral("ncedit:"));
  QCOMPARE(Ours.size(), 1);
  QVERIFY2(Ours[0].contains(QStringLiteral("no audio output")), qPrintable(Ours[0]));
}

QByteArray TestRealSound::Record(const std::function<void(TQtSound &)> &Play) {
  TSinkRecorder Recorder;
  QString Why;
  if (!Recorder.Start(Rate, Dir.filePath(QStringLiteral("rec.raw")), Why))
    qFatal("%s", qPrintable(Why));
  {
    TQtSound Sound;
    Play(Sound);
    QElapsedTimer Wait;
    Wait.start();
    while (Sound.IsPlaying() && Wait.elapsed() < 10000)
      QTest::qWait(10);
    if (Sound.IsPlaying())
      QTest::qFail("the sound never ended", __FILE__, __LINE__);
  }
  QTest::qWait(300); // what the sink still holds reaches the monitor
  return Recorder.Stop();
}

void TestRealSound::AsyncVoiceIsHeardWhole() {
  REQUIRE_SERVER();
  TDataBlock Voice;
  Block(Voice, Tone(600, 441));
  bool Returned = false;
  const THeard H = Listen(Record([&](TQtSound &S) {
    S.PlayAsync(Voice);
    Returned = S.IsPlaying(); // returns at once, still playing
  }));
  QVERIFY(Returned);
  QVERIFY2(H.SpanMs() >= 600 - 2 * WindowMs && H.SpanMs() <= 600 + 2 * WindowMs, qPrintable(Describe(H)));
  QVERIFY2(H.GapWindows == 0, qPrintable(Describe(H)));
}

void TestRealSound::SyncVoiceIsHeardWholeBeforeItReturns() {
  REQUIRE_SERVER();
  TDataBlock Voice;
  Block(Voice, Tone(500, 441));
  qint64 Waited = 0;
  bool PlayingAfter = true;
  const THeard H = Listen(Record([&](TQtSound &S) {
    QElapsedTimer T;
    T.start();
    S.PlaySync(Voice);
    Waited = T.elapsed();
    PlayingAfter = S.IsPlaying();
  }));
  QVERIFY(!PlayingAfter);
  QVERIFY2(Waited >= 500, qPrintable(QString::number(Waited))); // it waited for the voice
  QVERIFY2(H.SpanMs() >= 500 - 2 * WindowMs && H.SpanMs() <= 500 + 2 * WindowMs, qPrintable(Describe(H)));
  QVERIFY2(H.GapWindows == 0, qPrintable(Describe(H)));
}

void TestRealSound::SecondAsyncVoiceCutsOffTheFirst() {
  REQUIRE_SERVER();
  TDataBlock First, Second;
  Block(First, Tone(1500, 441));
  Block(Second, Tone(400, 1378));
  const THeard H = Listen(Record([&](TQtSound &S) {
    S.PlayAsync(First);
    QTest::qWait(300);
    S.PlayAsync(Second);
  }));
  // About 300 ms of the first, then the whole second: far less than the first alone.
  QVERIFY2(H.SpanMs() >= 650 && H.SpanMs() < 1000, qPrintable(Describe(H)));
  QVERIFY2(std::abs(H.StartHz - 441) < 60 && std::abs(H.EndHz - 1378) < 100, qPrintable(Describe(H)));
}

void TestRealSound::TestPlaybackInTheWindowIsHeardAndMetered() {
  REQUIRE_SERVER();
  TWindowRig Rig;
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  TSpeechData &S = Doc->EnemyData[0].Speech[6];
  Block(S.Wave, Tone(600, 441));
  S.AniCount = 3;
  S.AniList[0] = {0, {1, 0, 0, 0}};
  S.AniList[1] = {200, {2, 0, 0, 0}};
  S.AniList[2] = {400, {3, 0, 0, 0}};
  TRecordingMessenger Quiet;
  QVERIFY(SaveDataFile(*Doc, Rig.Path("p.NCD"), Quiet));
  Rig.Dialogs.Answers = {Rig.Path("p.NCD")};
  TFormMain &F = *Rig.Form;
  F.Open1->trigger();
  F.Tab_Enemy_SpeechSelect->setCurrentIndex(6);
  const THeard H = Listen(Record([&](TQtSound &) {
    F.Btn_Enemy_TestPlay->click();
    QVERIFY(!F.isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(F.isEnabled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!F.Sound().IsPlaying(), 5000);
  }));
  QVERIFY2(H.SpanMs() >= 600 - 2 * WindowMs && H.SpanMs() <= 600 + 2 * WindowMs, qPrintable(Describe(H)));
  // Both later rows were drawn while the voice played and were measured.
  QCOMPARE(F.SyncOffsets.size(), size_t(2));
  QVERIFY2(F.statusBar()->currentMessage().contains(QStringLiteral("中央値")),
           qPrintable(F.statusBar()->currentMessage()));
  QVERIFY(Rig.Msg.Shown.empty());
}

int main(int argc, char **argv) {
  if (argc == 2 && QByteArray(argv[1]) == "--play-without-server") {
    QCoreApplication App(argc, argv);
    return PlayWithoutServer();
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  TestRealSound T;
  return QTest::qExec(&T, argc, argv);
}

#include "test_realsound.moc"
