#include "core/speech/uTimer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

int32_t TimerDelay = 10;
bool TimerRunning = false;
uint32_t TimerId = 0;
TTimerCallback TimerCallback;

struct TQtTimerPlatform::TPrivate {
  uint32_t LastId = 0;
  std::map<uint32_t, std::unique_ptr<QTimer>> Pending;
};

TQtTimerPlatform::TQtTimerPlatform() : FPrivate(new TPrivate) {}

TQtTimerPlatform::~TQtTimerPlatform() { delete FPrivate; }

uint32_t TQtTimerPlatform::SetEvent(int32_t DelayMs, std::function<void()> Proc) {
  if (!QCoreApplication::instance())
    return 0; // no event loop would ever deliver it
  uint32_t Id = ++FPrivate->LastId;
  if (Id == 0)
    Id = ++FPrivate->LastId;
  auto Timer = std::make_unique<QTimer>();
  Timer->setSingleShot(true);
  Timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(Timer.get(), &QTimer::timeout, Timer.get(), [this, Id, Proc = std::move(Proc)] {
    auto It = FPrivate->Pending.find(Id);
    if (It == FPrivate->Pending.end())
      return;
    // The timer is deleted later: this lambda still runs inside it.
    It->second.release()->deleteLater();
    FPrivate->Pending.erase(It);
    Proc();
  });
  Timer->start(std::max<int32_t>(DelayMs, 0));
  if (!Timer->isActive())
    return 0;
  FPrivate->Pending.emplace(Id, std::move(Timer));
  return Id;
}

void TQtTimerPlatform::KillEvent(uint32_t Id) { FPrivate->Pending.erase(Id); }

namespace {

TTimerPlatform &Platform(TTimerPlatform *Replace = nullptr, bool Set = false) {
  static TQtTimerPlatform Qt;
  static TTimerPlatform *Current = &Qt;
  if (Set)
    Current = Replace ? Replace : &Qt;
  return *Current;
}

} // namespace

void TimerSetPlatform(TTimerPlatform *Replace) { Platform(Replace, true); }

// No timer resolution is requested for the program's lifetime: precise
// timers need none.
void TimerInit() {
  TimerDelay = 10;
  TimerRunning = false;
  TimerCallback = nullptr;
}

void TimerDone() {
  if (TimerRunning)
    TimerStop();
}

bool TimerIsRunning() { return TimerRunning; }

void TimerSetDelay(int32_t Delay) {
  if (TimerRunning) {
    TimerStop();
    TimerDelay = Delay;
    TimerStart();
  } else {
    TimerDelay = Delay;
  }
}

void TimerSetCallback(TTimerCallback Callback) {
  if (TimerRunning) {
    TimerStop();
    TimerCallback = std::move(Callback);
    TimerStart();
  } else {
    TimerCallback = std::move(Callback);
  }
}

void TimerStart() {
  if (TimerRunning)
    TimerStop();
  if (!TimerCallback)
    return;
  TimerId = Platform().SetEvent(TimerDelay, [] { TimerProc(); });
  TimerRunning = TimerId != 0;
}

void TimerStop() {
  if (TimerRunning) {
    Platform().KillEvent(TimerId);
    TimerRunning = false;
  }
}

void TimerProc() {
  TimerRunning = false;
  // A copy: the callback may replace TimerCallback while it runs.
  const TTimerCallback Callback = TimerCallback;
  if (Callback)
    Callback(0);
}
