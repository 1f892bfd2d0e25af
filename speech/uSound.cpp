#include "speech/uSound.h"

#include "model/uEndian.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Silence after the voice: the sink turns idle once the last byte is handed
// to the server, not when it has been heard, and stopping it then drops what
// the server still holds. The padding is what gets dropped instead.
constexpr int PaddingMs = 250;
// How long an idle sink may take to play out what it holds before it is stopped.
constexpr int DrainLimitMs = 1000;
constexpr int DrainPollMs = 5;

void ReportOnce(const std::string &Line) {
  static std::set<std::string> Told;
  if (Told.insert(Line).second)
    std::fprintf(stderr, "ncedit: %s\n", Line.c_str());
}

} // namespace

int64_t TWavePcm::DurationUSecs() const {
  const int Align = Channels * Bits / 8;
  if (!Valid || Align == 0 || Rate == 0)
    return 0;
  return int64_t(Size / Align) * 1000000 / Rate;
}

TWavePcm GetWavePcm(const TDataBlock &Wave) {
  TWavePcm P;
  if (Wave.Size < 44)
    return P;
  const uint8_t *H = Wave.Data;
  if (GetU16(H + 20) != 1)
    return P; // PCM only, as every imported voice is
  P.Channels = GetU16(H + 22);
  P.Rate = int(GetU32(H + 24));
  P.Bits = GetU16(H + 34);
  P.Data = H + 44;
  P.Size = std::min<uint32_t>(GetU32(H + 40), Wave.Size - 44);
  P.Valid = (P.Channels == 1 || P.Channels == 2) && (P.Bits == 8 || P.Bits == 16) && P.Rate > 0 &&
            P.Rate <= 384000;
  return P;
}

struct TQtSound::TPrivate {
  std::unique_ptr<QAudioSink> Sink;
  QByteArray Pcm;
  QBuffer Buffer;
  int64_t VoiceUSecs = 0;
  QTimer DrainTimer;
  QElapsedTimer IdleSince;
};

TQtSound::TQtSound(QObject *Parent) : QObject(Parent), FPrivate(std::make_unique<TPrivate>()) {
  FPrivate->DrainTimer.setInterval(DrainPollMs);
  FPrivate->DrainTimer.setTimerType(Qt::PreciseTimer);
  connect(&FPrivate->DrainTimer, &QTimer::timeout, this, &TQtSound::Drain);
}

TQtSound::~TQtSound() {
  // Quietly: no one listens for Finished any more.
  blockSignals(true);
  Stop();
}

void TQtSound::PlayAsync(const TDataBlock &Wave) {
  Stop();
  const TWavePcm Pcm = GetWavePcm(Wave);
  if (!Pcm.Valid) {
    ReportOnce("a voice that is not 8- or 16-bit PCM with one or two channels is not played");
    return;
  }
  const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
  if (Device.isNull()) {
    ReportOnce("no audio output device or sound server; voices are not heard");
    return;
  }
  QAudioFormat Format;
  Format.setSampleRate(Pcm.Rate);
  Format.setChannelCount(Pcm.Channels);
  Format.setSampleFormat(Pcm.Bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  if (!Device.isFormatSupported(Format)) {
    ReportOnce("the audio device cannot play this voice's format; it is not heard");
    return;
  }
  TPrivate &D = *FPrivate;
  const int Padding = int(int64_t(Pcm.Rate) * PaddingMs / 1000) * Pcm.Channels * (Pcm.Bits / 8);
  D.Pcm = QByteArray(reinterpret_cast<const char *>(Pcm.Data), Pcm.Size);
  D.Pcm.append(Padding, Pcm.Bits == 8 ? char(0x80) : char(0));
  D.Buffer.setData(D.Pcm);
  D.Buffer.open(QIODevice::ReadOnly);
  D.VoiceUSecs = Pcm.DurationUSecs();
  D.Sink = std::make_unique<QAudioSink>(Device, Format);
  connect(D.Sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State State) {
    if (State == QAudio::IdleState)
      Idle();
    else if (State == QAudio::StoppedState && FPrivate->Sink && FPrivate->Sink->error() != QAudio::NoError)
      Stop();
  });
  D.Sink->start(&D.Buffer);
  if (D.Sink->error() != QAudio::NoError || D.Sink->state() == QAudio::StoppedState) {
    ReportOnce("the audio output could not be opened; voices are not heard");
    Stop();
  }
}

void TQtSound::PlaySync(const TDataBlock &Wave) {
  PlayAsync(Wave);
  if (!IsPlaying())
    return;
  QEventLoop Loop;
  connect(this, &TQtSound::Finished, &Loop, &QEventLoop::quit);
  // Never wait for ever on a server that stopped answering.
  QTimer::singleShot(int(FPrivate->VoiceUSecs / 1000) + PaddingMs + DrainLimitMs + 2000, &Loop, [this] { Stop(); });
  Loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TQtSound::Idle() {
  if (!FPrivate->DrainTimer.isActive()) {
    FPrivate->IdleSince.start();
    FPrivate->DrainTimer.start();
  }
}

void TQtSound::Drain() {
  TPrivate &D = *FPrivate;
  if (!D.Sink) {
    D.DrainTimer.stop();
    return;
  }
  if (D.Sink->processedUSecs() >= D.VoiceUSecs + PaddingMs * 1000 / 2 || D.IdleSince.elapsed() > DrainLimitMs)
    Stop();
}

void TQtSound::Stop() {
  TPrivate &D = *FPrivate;
  D.DrainTimer.stop();
  if (!D.Sink)
    return;
  // Released before it is stopped: its last state change must not come back here.
  std::unique_ptr<QAudioSink> Sink = std::move(D.Sink);
  Sink->disconnect(this);
  Sink->stop();
  Sink.reset();
  D.Buffer.close();
  D.Pcm.clear();
  emit Finished();
}

bool TQtSound::IsPlaying() const { return FPrivate->Sink != nullptr; }

int64_t TQtSound::PlayedUSecs() const {
  if (!FPrivate->Sink)
    return -1;
  return std::min<int64_t>(FPrivate->Sink->processedUSecs(), FPrivate->VoiceUSecs);
}
