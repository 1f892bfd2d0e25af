#include "PulseServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

int Run(const QString &Program, const QStringList &Args, QString *Output = nullptr) {
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(Program, Args);
  if (!P.waitForFinished(10000)) {
    P.kill();
    P.waitForFinished();
    return -1;
  }
  if (Output)
    *Output = QString::fromLocal8Bit(P.readAll()).trimmed();
  return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

} // namespace

QString TPulseServer::MissingTool() {
  for (const char *Tool : {"pulseaudio", "pactl", "parec"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(Tool)).isEmpty())
      return QString::fromLatin1(Tool);
  return {};
}

bool TPulseServer::Start(QString &Why) {
  if (const QString Tool = MissingTool(); !Tool.isEmpty()) {
    Why = Tool + QStringLiteral(" is not installed");
    return false;
  }
  if (!FDir.isValid()) {
    Why = QStringLiteral("no temporary directory for the server");
    return false;
  }
  qputenv("XDG_RUNTIME_DIR", FDir.path().toLocal8Bit());
  qputenv("PULSE_SERVER", ("unix:" + FDir.filePath(QStringLiteral("pulse/native"))).toLocal8Bit());
  qunsetenv("PULSE_SINK");
  QString Output;
  const int Code = Run(QStringLiteral("pulseaudio"),
                       {"-D", "-n", "--exit-idle-time=-1", "--system=false", "--disallow-exit",
                        "--load=module-native-protocol-unix auth-anonymous=1",
                        "--load=module-null-sink sink_name=nullsink", "--load=module-always-sink"},
                       &Output);
  if (Code != 0) {
    Why = QStringLiteral("pulseaudio did not start (exit %1): %2").arg(Code).arg(Output);
    return false;
  }
  FStarted = true;
  QElapsedTimer Wait;
  Wait.start();
  while (Run(QStringLiteral("pactl"), {"info"}) != 0) {
    if (Wait.elapsed() > 10000) {
      Why = QStringLiteral("pulseaudio started but does not answer");
      return false;
    }
    QThread::msleep(50);
  }
  if (Run(QStringLiteral("pactl"), {"set-default-sink", "nullsink"}, &Output) != 0) {
    Why = QStringLiteral("the null sink is missing: %1").arg(Output);
    return false;
  }
  return true;
}

TPulseServer::~TPulseServer() {
  if (!FStarted)
    return;
  Run(QStringLiteral("pulseaudio"), {"--kill"});
  QElapsedTimer Wait;
  Wait.start();
  while (Run(QStringLiteral("pulseaudio"), {"--check"}) == 0 && Wait.elapsed() < 5000)
    QThread::msleep(20);
  // The server leaves folders without write permission behind.
  Run(QStringLiteral("chmod"), {"-R", "u+w", FDir.path()});
}

bool TSinkRecorder::Start(int Rate, const QString &File, QString &Why) {
  FFile = File;
  FRate = Rate;
  FParec.setStandardOutputFile(File);
  FParec.start(QStringLiteral("parec"), {"-d", TPulseServer::Monitor, "--format=u8", "--rate=" + QString::number(Rate),
                                         "--channels=1", "--raw", "--latency-msec=10"});
  if (!FParec.waitForStarted(5000)) {
    Why = QStringLiteral("parec did not start");
    return false;
  }
  // Until the stream runs, nothing played would be recorded.
  QElapsedTimer Wait;
  Wait.start();
  while (QFile(File).size() == 0 && Wait.elapsed() < 5000)
    QThread::msleep(10);
  if (QFile(File).size() == 0) {
    Why = QStringLiteral("parec records nothing");
    return false;
  }
  return true;
}

bool TSinkRecorder::WaitForQuiet(int QuietMs, int LimitMs) {
  const qint64 Quiet = qint64(FRate) * QuietMs / 1000;
  QFile F(FFile);
  if (!F.open(QIODevice::ReadOnly))
    return false;
  const qint64 From = F.size();
  QElapsedTimer Wait;
  Wait.start();
  while (Wait.elapsed() < LimitMs) {
    const qint64 Size = F.size();
    if (Size >= From + Quiet) {
      F.seek(Size - Quiet);
      const QByteArray Tail = F.read(Quiet);
      if (std::all_of(Tail.begin(), Tail.end(), [](char C) { return std::abs(int(uint8_t(C)) - 128) <= 4; }))
        return true;
    }
    QThread::msleep(10);
  }
  return false;
}

TSinkRecorder::~TSinkRecorder() {
  if (FParec.state() != QProcess::NotRunning)
    Stop();
}

QByteArray TSinkRecorder::Stop() {
  FParec.terminate();
  if (!FParec.waitForFinished(5000)) {
    FParec.kill();
    FParec.waitForFinished();
  }
  QFile F(FFile);
  F.open(QIODevice::ReadOnly);
  return F.readAll();
}
