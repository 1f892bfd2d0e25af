#pragma once
// The one-shot timer that steps a test playback: one pending event at a time,
// its expiry run on the GUI thread. The platform part (arming and killing an
// event) sits behind TTimerPlatform so tests can fire events by hand.
#include <cstdint>
#include <functional>

// Called on expiry with the argument 0; an empty function counts as none.
using TTimerCallback = std::function<void(int)>;

class TTimerPlatform {
public:
  virtual ~TTimerPlatform() = default;
  // Arms a one-shot event that calls Proc after DelayMs on the GUI thread.
  // Returns its id, or 0 when the event could not be armed.
  virtual uint32_t SetEvent(int32_t DelayMs, std::function<void()> Proc) = 0;
  // Cancels a pending event; an event that has fired already is ignored.
  virtual void KillEvent(uint32_t Id) = 0;
};

// Single-shot precise QTimers on the thread that calls SetEvent (the GUI
// thread): the coarse default may fire up to 5 % early.
class TQtTimerPlatform : public TTimerPlatform {
public:
  TQtTimerPlatform();
  ~TQtTimerPlatform() override;
  uint32_t SetEvent(int32_t DelayMs, std::function<void()> Proc) override;
  void KillEvent(uint32_t Id) override;

private:
  struct TPrivate;
  TPrivate *FPrivate;
};

// Unit-wide state, as the rest of the editor reads it.
extern int32_t TimerDelay;
extern bool TimerRunning;
extern uint32_t TimerId;
extern TTimerCallback TimerCallback;

// Replaces the platform (nullptr = the QTimer one); for tests. Call while no
// event is pending.
void TimerSetPlatform(TTimerPlatform *Platform);

void TimerInit();
void TimerDone();
bool TimerIsRunning();
void TimerSetDelay(int32_t Delay);
void TimerSetCallback(TTimerCallback Callback);
void TimerStart();
void TimerStop();
// The expiry: clears TimerRunning first, so a callback that re-arms does not
// cancel the event that has just fired.
void TimerProc();
