// The one-shot timer's state rules, on a platform that fires by hand, and the
// QTimer platform on a real event loop.
#include "core/speech/uTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

class THandTimer : public TTimerPlatform {
public:
  std::map<uint32_t, std::function<void()>> Pending;
  std::vector<int32_t> Armed;
  std::vector<uint32_t> Killed;
  bool Refuse = false;
  uint32_t LastId = 0;
  uint32_t SetEvent(int32_t Delay, std::function<void()> Proc) override {
    Armed.push_back(Delay);
    if (Refuse)
      return 0;
    Pending[++LastId] = std::move(Proc);
    return LastId;
  }
  void KillEvent(uint32_t Id) override {
    Killed.push_back(Id);
    Pending.erase(Id);
  }
  void Fire(uint32_t Id) {
    auto Proc = Pending.at(Id);
    Pending.erase(Id);
    Proc();
  }
};

struct Timer : ::testing::Test {
  THandTimer Hand;
  void SetUp() override {
    TimerSetPlatform(&Hand);
    TimerInit();
  }
  void TearDown() override {
    TimerDone();
    TimerSetCallback(nullptr);
    TimerSetPlatform(nullptr);
  }
};

} // namespace

TEST_F(Timer, InitStateAndStartWithoutCallbackArmsNothing) {
  EXPECT_EQ(TimerDelay, 10);
  EXPECT_FALSE(TimerIsRunning());
  TimerStart();
  EXPECT_TRUE(Hand.Armed.empty());
  EXPECT_FALSE(TimerIsRunning());
}

TEST_F(Timer, ExpiryClearsRunningBeforeACallbackThatReArms) {
  std::vector<bool> RunningInCallback;
  int Calls = 0;
  TimerSetCallback([&](int Arg) {
    EXPECT_EQ(Arg, 0);
    RunningInCallback.push_back(TimerIsRunning());
    if (++Calls < 3) {
      TimerSetDelay(20 * Calls);
      TimerStart();
    }
  });
  TimerSetDelay(200);
  TimerStart();
  ASSERT_TRUE(TimerIsRunning());
  for (int I = 0; I < 3; ++I)
    Hand.Fire(TimerId);
  EXPECT_EQ(RunningInCallback, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Hand.Armed, (std::vector<int32_t>{200, 20, 40}));
  // Re-arming from the callback never cancels the event that has just fired.
  EXPECT_TRUE(Hand.Killed.empty());
  EXPECT_FALSE(TimerIsRunning());
}

TEST_F(Timer, ChangesWhileRunningReArmAndStopKillsThePendingEvent) {
  int Calls = 0;
  TimerSetCallback([&](int) { ++Calls; });
  TimerSetDelay(300);
  TimerStart();
  const uint32_t First = TimerId;
  TimerSetDelay(100); // running: stop, store, start again
  EXPECT_EQ(Hand.Killed, std::vector<uint32_t>{First});
  EXPECT_EQ(Hand.Armed, (std::vector<int32_t>{300, 100}));
  TimerSetCallback([&](int) { Calls += 10; });
  EXPECT_EQ(Hand.Armed.size(), size_t(3));
  TimerStop();
  EXPECT_FALSE(TimerIsRunning());
  EXPECT_TRUE(Hand.Pending.empty());
  TimerStop(); // a second stop has nothing to kill
  EXPECT_EQ(Hand.Killed.size(), size_t(3));
  EXPECT_EQ(Calls, 0);
}

TEST_F(Timer, RefusedArmLeavesTheTimerIdle) {
  Hand.Refuse = true;
  TimerSetCallback([](int) {});
  TimerStart();
  EXPECT_EQ(Hand.Armed.size(), size_t(1));
  EXPECT_FALSE(TimerIsRunning());
}

TEST(TimerQt, FiresOnTheEventLoopAndAKilledEventNever) {
  int Argc = 1;
  char Name[] = "core_tests";
  char *Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);
  TQtTimerPlatform Platform;
  std::vector<int> Order;
  const uint32_t Killed = Platform.SetEvent(1, [&] { Order.push_back(1); });
  ASSERT_NE(Platform.SetEvent(30, [&] { Order.push_back(30); }), 0u);
  ASSERT_NE(Platform.SetEvent(5, [&] { Order.push_back(5); }), 0u);
  ASSERT_NE(Killed, 0u);
  Platform.KillEvent(Killed);
  QEventLoop Loop;
  QTimer::singleShot(5000, &Loop, &QEventLoop::quit); // a bound, not a speed check
  Platform.SetEvent(60, [&] { Loop.quit(); });
  Loop.exec();
  EXPECT_EQ(Order, (std::vector<int>{5, 30}));
}
