#pragma once
// A sound output that records what would be heard, and a timer platform that
// fires its events only when the test says so, with a clock of its own.
#include "editor/speech/uSound.h"
#include "core/speech/uTimer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <vector>

class TFakeSound : public TSound {
public:
  struct TPlay {
    bool Async;
    std::vector<uint8_t> Bytes;
    int FromMs = 0;
    int LengthMs = -1;
  };
  std::vector<TPlay> Plays;
  int Stops = 0;
  bool Playing = false;
  int64_t Played = 0; // what PlayedUSecs reports while playing

  using TSound::PlayAsync;
  void PlayAsync(const TDataBlock &Wave, int FromMs, int LengthMs) override {
    Plays.push_back({true, BlockBytes(Wave), FromMs, LengthMs});
    Playing = true;
  }
  void PlaySync(const TDataBlock &Wave) override { Plays.push_back({false, BlockBytes(Wave)}); }
  void Stop() override {
    ++Stops;
    Playing = false;
  }
  bool IsPlaying() const override { return Playing; }
  int64_t PlayedUSecs() const override { return Playing ? Played : -1; }
};

class TScriptedTimer : public TTimerPlatform {
public:
  struct TEvent {
    uint32_t Id;
    int32_t Delay;
    std::function<void()> Proc;
  };
  std::vector<TEvent> Pending;
  std::vector<int32_t> Armed; // every delay asked for, refused ones too
  std::vector<uint32_t> Killed;
  bool Refuse = false;
  int64_t Now = 0; // ms: moves only when an event fires
  uint32_t LastId = 0;

  TScriptedTimer() { TimerSetPlatform(this); }
  ~TScriptedTimer() override { TimerSetPlatform(nullptr); }

  uint32_t SetEvent(int32_t Delay, std::function<void()> Proc) override {
    Armed.push_back(Delay);
    if (Refuse)
      return 0;
    Pending.push_back({++LastId, Delay, std::move(Proc)});
    return LastId;
  }
  void KillEvent(uint32_t Id) override {
    Killed.push_back(Id);
    std::erase_if(Pending, [Id](const TEvent &E) { return E.Id == Id; });
  }
  // Fires the one pending event after its delay has passed on this clock.
  bool Fire() {
    if (Pending.empty())
      return false;
    TEvent E = Pending.front();
    Pending.erase(Pending.begin());
    Now += E.Delay;
    E.Proc();
    return true;
  }
};
