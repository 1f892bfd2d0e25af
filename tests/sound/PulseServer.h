#pragma once
// A private PulseAudio server with one null sink, for hearing what the editor
// plays: its runtime directory is a temporary one, so it meets no other server.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TPulseServer {
public:
  // The first program the server needs that is not installed; empty when all are.
  static QString MissingTool();
  // Starts the server and points this process's clients at it. False, with
  // the reason in Why, when it cannot be started.
  bool Start(QString &Why);
  ~TPulseServer();

  static constexpr const char *Monitor = "nullsink.monitor";

private:
  QTemporaryDir FDir;
  bool FStarted = false;
};

// Records the null sink's monitor as 8-bit mono at Rate, until Stop.
class TSinkRecorder {
public:
  bool Start(int Rate, const QString &File, QString &Why);
  ~TSinkRecorder();
  // Waits until QuietMs of silence have been recorded after this call: what
  // the server still held has then reached the monitor. False after LimitMs.
  bool WaitForQuiet(int QuietMs, int LimitMs);
  // Ends the recording and returns its samples.
  QByteArray Stop();

private:
  QProcess FParec;
  QString FFile;
  int FRate = 0;
};
