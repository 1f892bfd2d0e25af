// The editor's sound output heard through a private PulseAudio server with a
// null sink: every voice is recorded from the sink's monitor and must be there
// from its start to its end, including the tail. The recording is judged by
// correlation with the voice, after waiting on events rather than fixed times.
#include "PulseServer.h"
#include "gui/GuiSupport.h"

#include "core/model/uFileInf.h"

#include "editor/speech/uSound.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int Rate = 22050;
constexpr int PieceMs = 20;
constexpr int PieceSamples = Rate * PieceMs / 1000;
constexpr int WindowSamples = Rate * 5 / 1000;

// A voice no stretch of which sounds like another: tones of random pitch
// (100 to 1500 Hz) and phase, so that a 20 ms piece of it is found in a
// recording at one place only. Loud from its first sample to its last.
std::vector<uint8_t> Voice(int Ms, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Hz(100, 1500), Phase(0, 2 * M_PI);
  std::vector<std::pair<double, double>> Tones(32);
  for (auto &[F, P] : Tones)
    F = Hz(Random), P = Phase(Random);
  std::vector<double> X(size_t(Rate) * Ms / 1000);
  double Peak = 0;
  for (size_t I = 0; I < X.size(); ++I) {
    for (const auto &[F, P] : Tones)
      X[I] += std::sin(2 * M_PI * F * double(I) / Rate + P);
    Peak = std::max(Peak, std::abs(X[I]));
  }
  std::vector<uint8_t> S(X.size());
  for (size_t I = 0; I < X.size(); ++I)
    S[I] = uint8_t(128 + std::lround(100 * X[I] / Peak));
  return S;
}

// How much of a voice a recording holds, found piece by piece in order by
// correlation. A busy machine may leave the server short of data, and the
// silence it then plays shifts the rest: that is allowed between pieces, so
// no late timer can fail a test, but every piece must be heard, the last one
// ending with the voice's last sample. The server starts a new stream at the
// next block of its sink, which can swallow up to 10 ms: the pieces start
// 20 ms into the voice.
constexpr size_t Lead = PieceSamples;

struct THeard {
  int Pieces = 0, Total = 0;
  qsizetype From = -1, To = -1; // where in the recording the voice was heard
  int InsertedMs = 0;           // silence between pieces
  bool Whole() const { return Pieces == Total; }
};

class TRecording {
public:
  explicit TRecording(const QByteArray &Samples) : X(size_t(Samples.size())), Energy(X.size() + 1) {
    for (size_t I = 0; I < X.size(); ++I) {
      X[I] = double(uint8_t(Samples[qsizetype(I)])) - 128;
      Energy[I + 1] = Energy[I] + X[I] * X[I];
    }
  }

  // Follows Voice from its start, searching from sample From on.
  THeard Follow(const std::vector<uint8_t> &Voice, qsizetype From = 0) const {
    std::vector<size_t> Starts;
    for (size_t S = Lead; S + PieceSamples <= Voice.size(); S += PieceSamples)
      Starts.push_back(S);
    if (!Starts.empty() && Starts.back() + PieceSamples < Voice.size())
      Starts.push_back(Voice.size() - PieceSamples);
    THeard H;
    H.Total = int(Starts.size());
    qsizetype Expected = From, Slack = qsizetype(X.size());
    for (size_t K = 0; K < Starts.size(); ++K) {
      if (K > 0)
        Expected += qsizetype(Starts[K] - Starts[K - 1]);
      const qsizetype At = Find(Voice, Starts[K], Expected, Slack);
      if (At < 0)
        break;
      if (K == 0)
        H.From = At - qsizetype(Lead);
      else
        H.InsertedMs += int(std::max<qsizetype>(At - Expected, 0) * 1000 / Rate);
      H.Pieces = int(K) + 1;
      H.To = At + PieceSamples;
      Expected = At;
      Slack = Rate; // a second of silence at most between pieces
    }
    return H;
  }

  // 5 ms windows with sound outside the pieces heard (and one piece after
  // each, where a voice cut off in the middle of a piece ends).
  int LoudElsewhere(std::initializer_list<THeard> Heard) const {
    int Count = 0;
    for (size_t W = 0; (W + 1) * WindowSamples <= X.size(); ++W) {
      const qsizetype A = qsizetype(W * WindowSamples), B = A + WindowSamples;
      bool Covered = false;
      for (const THeard &H : Heard)
        Covered |= H.Pieces > 0 && B > H.From - WindowSamples && A < H.To + PieceSamples;
      double Peak = 0;
      for (qsizetype I = A; I < B; ++I)
        Peak = std::max(Peak, std::abs(X[size_t(I)]));
      Count += !Covered && Peak > 30;
    }
    return Count;
  }

private:
  std::vector<double> X, Energy;

  // The first place from Expected on (a little before it, for rounding in
  // the server's resampler) where the piece at Start is heard.
  qsizetype Find(const std::vector<uint8_t> &Voice, size_t Start, qsizetype Expected, qsizetype Slack) const {
    double PieceEnergy = 0;
    for (int I = 0; I < PieceSamples; ++I)
      PieceEnergy += std::pow(double(Voice[Start + I]) - 128, 2);
    auto Correlation = [&](qsizetype At) {
      const double E = Energy[size_t(At) + PieceSamples] - Energy[size_t(At)];
      if (E < PieceEnergy / 4 || E > PieceEnergy * 4)
        return 0.0;
      double Sum = 0;
      for (int I = 0; I < PieceSamples; ++I)
        Sum += (double(Voice[Start + I]) - 128) * X[size_t(At) + I];
      return Sum / std::sqrt(E * PieceEnergy);
    };
    const qsizetype Last = std::min<qsizetype>(Expected + Slack, qsizetype(X.size()) - PieceSamples);
    for (qsizetype At = std::max<qsizetype>(Expected - 3, 0); At <= Last; ++At) {
      if (Correlation(At) < 0.9)
        continue;
      qsizetype Best = At;
      for (qsizetype Near = At + 1; Near <= std::min(At + 5, Last); ++Near)
        if (Correlation(Near) > Correlation(Best))
          Best = Near;
      return Best;
    }
    return -1;
  }
};

QString Describe(const THeard &H) {
  return QStringLiteral("heard %1 of %2 pieces of %3 ms, at %4..%5 ms of the recording, with %6 ms of silence inserted")
      .arg(H.Pieces)
      .arg(H.Total)
      .arg(PieceMs)
      .arg(H.From * 1000 / Rate)
      .arg(H.To * 1000 / Rate)
      .arg(H.InsertedMs);
}

void Block(TDataBlock &B, const std::vector<uint8_t> &Samples) { FillBlock(B, MakeWav8(Rate, Samples)); }

} // namespace

// Run as a child with no sound server: every play must come back at once,
// silent, with nothing playing.
int PlayWithoutServer() {
  TDataBlock Sound300;
  Block(Sound300, Voice(300, 1));
  TQtSound Sound;
  Sound.PlayAsync(Sound300);
  const bool Async = Sound.IsPlaying();
  Sound.PlaySync(Sound300);
  Sound.PlayAsync(Sound300);
  return Async || Sound.IsPlaying() || Sound.PlayedUSecs() != -1 ? 1 : 0;
}

class TestRealSound : public QObject {
  Q_OBJECT
  TPulseServer Server;
  bool Started = false;
  QString Why;
  QTemporaryDir Dir;
  QByteArray Record(const std::function<void(TQtSound &)> &Play);

public:
  QString Missing; // a tool the server needs that is not installed

private slots:
  void initTestCase();
  void WithoutServerSilentWithOneLine();
  void AsyncVoiceIsHeardWhole();
  void SyncVoiceIsHeardWholeBeforeItReturns();
  void SecondAsyncVoiceCutsOffTheFirst();
  void TestPlaybackInTheWindowIsHeardAndMetered();
};

// Without the server's programs these tests cannot run; a server that is
// installed but does not start is a failure.
#define REQUIRE_SERVER()                                                                                               \
  do {                                                                                                                 \
    if (!Missing.isEmpty())                                                                                            \
      QSKIP(qPrintable(Missing + QStringLiteral(" is not installed")));                                                \
    if (!Started)                                                                                                      \
      QFAIL(qPrintable(QStringLiteral("the private PulseAudio server did not start: ") + Why));                        \
  } while (false)

void TestRealSound::initTestCase() {
  Missing = TPulseServer::MissingTool();
  if (Missing.isEmpty())
    Started = Server.Start(Why);
}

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

// Records what Play sends to the sink, until the sound has ended and what
// the server still held has come through. The bounds only stop a hang.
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
    while (Sound.IsPlaying() && Wait.elapsed() < 30000)
      QTest::qWait(10);
    if (Sound.IsPlaying())
      QTest::qFail("the sound never ended", __FILE__, __LINE__);
  }
  if (!Recorder.WaitForQuiet(300, 30000))
    QTest::qFail("the sink's monitor never went quiet", __FILE__, __LINE__);
  return Recorder.Stop();
}

void TestRealSound::AsyncVoiceIsHeardWhole() {
  REQUIRE_SERVER();
  const std::vector<uint8_t> Samples = Voice(600, 2);
  TDataBlock Block600;
  Block(Block600, Samples);
  bool Returned = false;
  const TRecording Rec(Record([&](TQtSound &S) {
    S.PlayAsync(Block600);
    Returned = S.IsPlaying(); // returns at once, still playing
  }));
  QVERIFY(Returned);
  const THeard H = Rec.Follow(Samples);
  QVERIFY2(H.Whole(), qPrintable(Describe(H)));
  QCOMPARE(Rec.LoudElsewhere({H}), 0);
}

void TestRealSound::SyncVoiceIsHeardWholeBeforeItReturns() {
  REQUIRE_SERVER();
  const std::vector<uint8_t> Samples = Voice(500, 3);
  TDataBlock Block500;
  Block(Block500, Samples);
  qint64 Waited = 0;
  bool PlayingAfter = true;
  const TRecording Rec(Record([&](TQtSound &S) {
    QElapsedTimer T;
    T.start();
    S.PlaySync(Block500);
    Waited = T.elapsed();
    PlayingAfter = S.IsPlaying();
  }));
  QVERIFY(!PlayingAfter);
  QVERIFY2(Waited >= 500, qPrintable(QString::number(Waited))); // it waited for the voice
  const THeard H = Rec.Follow(Samples);
  QVERIFY2(H.Whole(), qPrintable(Describe(H)));
  QCOMPARE(Rec.LoudElsewhere({H}), 0);
}

void TestRealSound::SecondAsyncVoiceCutsOffTheFirst() {
  REQUIRE_SERVER();
  const std::vector<uint8_t> FirstSamples = Voice(1500, 4), SecondSamples = Voice(400, 5);
  TDataBlock First, Second;
  Block(First, FirstSamples);
  Block(Second, SecondSamples);
  const TRecording Rec(Record([&](TQtSound &S) {
    S.PlayAsync(First);
    QTRY_VERIFY_WITH_TIMEOUT(S.PlayedUSecs() >= 300000, 30000);
    S.PlayAsync(Second);
  }));
  // The first from its start, cut off; then the whole second, and nothing more.
  const THeard H1 = Rec.Follow(FirstSamples);
  QVERIFY2(H1.Pieces > 0 && !H1.Whole(), qPrintable(Describe(H1)));
  const THeard H2 = Rec.Follow(SecondSamples, H1.To);
  QVERIFY2(H2.Whole(), qPrintable(Describe(H2)));
  QCOMPARE(Rec.LoudElsewhere({H1, H2}), 0);
}

void TestRealSound::TestPlaybackInTheWindowIsHeardAndMetered() {
  REQUIRE_SERVER();
  TWindowRig Rig;
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  TSpeechData &S = Doc->EnemyData[0].Speech[6];
  const std::vector<uint8_t> Samples = Voice(600, 6);
  Block(S.Wave, Samples);
  S.AniCount = 3;
  S.AniList[0] = {0, {1, 0, 0, 0}};
  S.AniList[1] = {200, {2, 0, 0, 0}};
  S.AniList[2] = {400, {3, 0, 0, 0}};
  TRecordingMessenger Quiet;
  QVERIFY(SaveDataFile(*Doc, Rig.Path("p.NCD"), Quiet));
  Rig.Dialogs.Answers = {Rig.Path("p.NCD")};
  TFormMain &F = *Rig.Form;
  Child<QAction>(F, "Open1")->trigger();
  Child<QTabBar>(F, "Tab_Enemy_SpeechSelect")->setCurrentIndex(6);
  const TRecording Rec(Record([&](TQtSound &) {
    Child<QPushButton>(F, "Btn_Enemy_TestPlay")->click();
    QVERIFY(!F.isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(F.isEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!F.SoundOutput().IsPlaying(), 30000);
  }));
  const THeard H = Rec.Follow(Samples);
  QVERIFY2(H.Whole(), qPrintable(Describe(H)));
  QCOMPARE(Rec.LoudElsewhere({H}), 0);
  // Both later rows were drawn while the voice played and were measured.
  QCOMPARE(F.SyncOffsets().size(), size_t(2));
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
  if (QTest::qExec(&T, argc, argv) != 0)
    return 1;
  // Skipped, which the CI run counts as a failure.
  if (!T.Missing.isEmpty()) {
    std::printf("SKIP: %s is not installed\n", qPrintable(T.Missing));
    return 77;
  }
  return 0;
}

#include "test_realsound.moc"
