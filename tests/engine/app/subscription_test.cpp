/*
 * Checks that listeners and coroutines end with the object that holds them: a Subscription for a
 * Signal's listener, a TaskScope for spawned coroutines. Inner blocks end one lifetime early, and
 * the test then emits or pumps again to see that nothing more is called. Two tests change the set
 * of listeners while an Emit is running.
 */
#include "engine/app/subscription.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/app/scheduler.h"
#include "engine/app/task_scope.h"

namespace lattice::app {
namespace {

TEST(Subscription, DestroyingItStopsTheCalls) {
  Signal<int> signal;
  std::vector<int> seen;
  {
    Subscription sub = signal.Subscribe([&](int v) { seen.push_back(v); });
    signal.Emit(1);
  }
  signal.Emit(2);
  EXPECT_EQ(seen, (std::vector<int>{1}));
  EXPECT_EQ(signal.ListenerCount(), 0u);
}

TEST(Subscription, OutlivingItsSignalIsHarmless) {
  Subscription sub;
  {
    Signal<> signal;
    sub = signal.Subscribe([] {});
  }
  sub.Reset();  // the signal is gone: nothing to do, nothing dangles (asan)
  EXPECT_FALSE(sub.Active());
}

TEST(Subscription, ListenersMayUnsubscribeThemselvesAndOthersDuringAnEmit) {
  Signal<> signal;
  int first = 0, second = 0;
  // Both are declared before either listener exists, because the first listener resets them by
  // reference, b included.
  Subscription a, b;
  a = signal.Subscribe([&] {
    ++first;
    a.Reset();
    b.Reset();  // removed before its turn in this very emit: not called
  });
  b = signal.Subscribe([&] { ++second; });
  signal.Emit();
  signal.Emit();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(Subscription, AListenerAddedDuringAnEmitHearsFromTheNextOne) {
  Signal<> signal;
  int late = 0;
  Subscription added;
  Subscription adder = signal.Subscribe([&] {
    // The check keeps it to one added listener; without it each emit would subscribe anew.
    if (!added.Active()) added = signal.Subscribe([&] { ++late; });
  });
  signal.Emit();
  EXPECT_EQ(late, 0);
  signal.Emit();
  EXPECT_EQ(late, 1);
}

TEST(TaskScope, DestroyingTheScopeEndsItsCoroutinesAndTheirWaits) {
  double now = 0;
  Scheduler scheduler([&] { return now; });
  auto resumed = std::make_shared<int>(0);
  {
    TaskScope scope;
    // The lambda is a temporary that is gone after this statement, so captures would dangle once
    // the coroutine resumes. Parameters are kept in the coroutine frame instead.
    scope.Spawn([](Scheduler& s, std::shared_ptr<int> count) -> Task<void> {
      co_await s.Delay(1.0);
      ++*count;
    }(scheduler, resumed));
    scope.Spawn([](Scheduler& s, std::shared_ptr<int> count) -> Task<void> {
      for (;;) {
        co_await s.NextFrame();
        ++*count;
      }
    }(scheduler, resumed));
    // The clock still stands at 0, so the delay holds and the single count comes from the
    // NextFrame loop.
    scheduler.Pump();
    EXPECT_EQ(*resumed, 1);
    EXPECT_EQ(scope.Running(), 2u);
  }
  now = 5;
  scheduler.Pump();  // both waits were withdrawn with their coroutines (asan would see a resumed corpse)
  EXPECT_EQ(*resumed, 1);
  EXPECT_EQ(resumed.use_count(), 1);  // the coroutine frames and what they held are gone
}

TEST(TaskScope, FinishedTasksAreReapedAndTheirErrorsDoNotEscape) {
  double now = 0;
  Scheduler scheduler([&] { return now; });
  TaskScope scope;
  scope.Spawn([]() -> Task<void> { co_return; }());
  scope.Spawn([]() -> Task<void> {
    throw std::runtime_error("flow failed");
    // Not reached, but it makes the lambda a coroutine; without it the call itself would throw
    // before Spawn got a task.
    co_return;
  }());
  // Both tasks end without waiting, so no Pump is needed before they stop counting as running.
  EXPECT_EQ(scope.Running(), 0u);
}

}  // namespace
}  // namespace lattice::app
