/*
 * Drives coroutine flows through a Scheduler by hand, one Pump per frame, and checks when a
 * suspended flow resumes, how results and exceptions reach the awaiting side, and what becomes of
 * a wait whose coroutine is destroyed. Time for the delay tests comes from a ManualClock that is
 * set before a Pump, so they don't depend on real time. The flows are lambdas that capture locals
 * by reference, so the lambda and those locals must be alive whenever its coroutine resumes.
 */
#include "engine/app/scheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/app/log_capture.h"

namespace lattice {
namespace {

struct ManualClock {
  double now = 0;
  // The returned function captures this, so the ManualClock must stay at its address and outlive
  // the scheduler that calls it.
  Scheduler::Clock Source() {
    return [this] { return now; };
  }
};

TEST(Scheduler, NextFrameResumesInTheFollowingPumpOnly) {
  Scheduler scheduler;
  std::vector<uint64_t> frames;
  auto flow = [&]() -> Task<void> {
    frames.push_back(scheduler.FrameCount());
    co_await scheduler.NextFrame();
    frames.push_back(scheduler.FrameCount());
    co_await scheduler.NextFrame();
    frames.push_back(scheduler.FrameCount());
  };
  scheduler.Spawn(flow());
  // Spawn has already run the flow up to its first wait, so frame 0 is recorded before any Pump.
  EXPECT_EQ(frames, (std::vector<uint64_t>{0}));
  scheduler.Pump();
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1}));  // the wait begun in frame 1 is not resumed in frame 1
  scheduler.Pump();
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(scheduler.RunningTasks(), 0u);
}

TEST(Scheduler, DelayWaitsForTheClockAndConditionsAreCheckedEveryFrame) {
  ManualClock clock;
  Scheduler scheduler(clock.Source());
  bool delayed = false, released = false, gate = false;
  auto sleeper = [&]() -> Task<void> {
    co_await scheduler.Delay(1.5);
    delayed = true;
  };
  auto waiter = [&]() -> Task<void> {
    co_await scheduler.WaitUntil([&] { return gate; });
    released = true;
  };
  scheduler.Spawn(sleeper());
  scheduler.Spawn(waiter());
  // The delay began at 0 and is due at 1.5: at 1.49 it still holds, and at exactly 1.5 it ends.
  clock.now = 1.49;
  scheduler.Pump();
  EXPECT_FALSE(delayed);
  clock.now = 1.5;
  scheduler.Pump();
  EXPECT_TRUE(delayed);
  EXPECT_FALSE(released);
  gate = true;
  scheduler.Pump();
  EXPECT_TRUE(released);
}

Task<int> Twice(Scheduler& scheduler, int value) {
  co_await scheduler.NextFrame();
  co_return value * 2;
}

Task<int> Failing(Scheduler& scheduler) {
  co_await scheduler.NextFrame();
  throw std::runtime_error("no answer");
}

TEST(Scheduler, AwaitedTasksPassResultsAndErrorsToTheirAwaiter) {
  Scheduler scheduler;
  auto flow = [&]() -> Task<std::string> {
    int doubled = co_await Twice(scheduler, 21);
    try {
      co_await Failing(scheduler);
    } catch (const std::runtime_error& error) {
      co_return std::to_string(doubled) + " " + error.what();
    }
    co_return "not reached";
  };
  EXPECT_EQ(scheduler.RunUntilDone(flow()), "42 no answer");
  // Nothing catches the error here, so it leaves through RunUntilDone.
  EXPECT_THROW(scheduler.RunUntilDone(Failing(scheduler)), std::runtime_error);
}

TEST(Scheduler, DestroyedTasksWithdrawTheirWaitsAndEscapedErrorsAreLogged) {
  ManualClock clock;
  LogCapture log;
  bool resumed = false;
  {
    Scheduler scheduler(clock.Source());
    auto sleeper = [&]() -> Task<void> {
      co_await scheduler.Delay(10);
      resumed = true;
    };
    Task<void> abandoned = sleeper();
    // Started without Spawn, so this variable owns the coroutine, and assigning an empty Task over
    // it destroys the frame in the middle of its wait.
    abandoned.Start();
    abandoned = Task<void>();  // destroyed while waiting
    // 20 is past the due time of 10, so a wait left behind would resume in the next Pump.
    clock.now = 20;
    scheduler.Pump();  // must not resume the destroyed frame
    EXPECT_FALSE(resumed);

    auto thrower = [&]() -> Task<void> {
      co_await scheduler.NextFrame();
      throw std::runtime_error("lost flow");
    };
    scheduler.Spawn(thrower());
    scheduler.Pump();
    EXPECT_EQ(scheduler.RunningTasks(), 0u);
    EXPECT_TRUE(log.Contains("error", "lost flow"));

    scheduler.Spawn(sleeper());  // still waiting when the scheduler goes
  }
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace lattice
