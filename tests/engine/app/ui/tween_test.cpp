/*
 * Drives a TweenManager on a hand-stepped clock and checks tween values, sequences, kills,
 * callbacks and coroutine waits at known times. Tweens made through FloatTween are linear, so an
 * expected value is simply the elapsed share of the way. Setting up a tween changes nothing by
 * itself: values move when Frames advances the clock and then updates the manager. Tests that
 * count callbacks or log lines also check that nothing runs twice or after a kill.
 */
#include "engine/app/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/task.h"
#include "engine/app/ui/canvas.h"
#include "engine/app/ui/tweens.h"

namespace lattice::app {
namespace {

// With a tenth of a second per frame, a frame count reads directly as tenths: Frames(3) is 0.3 s
// at time scale 1.
constexpr double FRAME = 0.1;

// Steps the manager frame by frame on a clock with a time scale.
struct TweenFixture {
  TweenManager tweens;
  FrameClock clock;
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The clock has to advance first, since Update takes its time step from it.
      clock.Advance(FRAME);
      tweens.Update(clock);
    }
  }
};

Tween FloatTween(TweenManager& tweens, float& value, float to, double seconds) {
  // Getter and setter hold a reference to the float, so it must outlive the tween. Reading through
  // a getter lets the tween pick up its start value when it starts, not when it is created.
  return tweens.To([&value] { return value; }, [&value](float v) { value = v; }, to, seconds)
      .SetEase(Ease::Linear);
}

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  // The loop relies on BounceInOut being the last enumerator; a curve added after it would not be
  // covered here.
  for (int e = 0; e <= static_cast<int>(Ease::BounceInOut); ++e) {
    const auto ease = static_cast<Ease>(e);
    EXPECT_FLOAT_EQ(ApplyEase(ease, 0), 0) << e;
    EXPECT_FLOAT_EQ(ApplyEase(ease, 1), 1) << e;
  }
  EXPECT_FLOAT_EQ(ApplyEase(Ease::Linear, 0.25f), 0.25f);
  EXPECT_GT(ApplyEase(Ease::QuintOut, 0.5f), 0.9f) << "ease-out moves most of the way early";
  EXPECT_GT(ApplyEase(Ease::BackOut, 0.7f), 1) << "back-out overshoots";
}

TEST(TweenTest, ScaledTimeStopsAtTimeScaleZeroAndUnscaledRunsOn) {
  TweenFixture f;
  float scaled = 0, unscaled = 0;
  FloatTween(f.tweens, scaled, 10, 1);
  FloatTween(f.tweens, unscaled, 10, 1).SetUnscaled();
  f.clock.SetTimeScale(0);
  // Half a second passes in real time: the unscaled tween is at 5 of 10, while the scaled one has
  // seen no time at all.
  f.Frames(5);
  EXPECT_FLOAT_EQ(scaled, 0);
  EXPECT_NEAR(unscaled, 5, 1e-4);
  f.clock.SetTimeScale(0.5);
  // Two frames at half speed give the scaled tween 0.1 s, so 1 of 10. The unscaled one now has 0.7
  // s, so 7.
  f.Frames(2);
  EXPECT_NEAR(scaled, 1, 1e-4);
  EXPECT_NEAR(unscaled, 7, 1e-4);
}

TEST(TweenTest, StartsFromTheValueAtItsStartAndCompletesOnce) {
  TweenFixture f;
  float value = 4;
  int completed = 0;
  Tween tween = FloatTween(f.tweens, value, 8, 0.4).SetDelay(0.2).OnComplete([&] { ++completed; });
  value = 6;  // changed before the tween starts: it starts from here
  f.Frames(2);
  EXPECT_FLOAT_EQ(value, 6) << "still in its delay";
  // The delay of 0.2 s is over and 0.2 s of the 0.4 s have run, halfway from 6 to 8. Had the start
  // been read at creation, the value would be 6 here, halfway from 4.
  f.Frames(2);
  EXPECT_NEAR(value, 7, 1e-4);
  EXPECT_FALSE(tween.IsDone());
  // These frames run well past the end at 0.6 s, so a second completion or an overshoot would
  // show.
  f.Frames(5);
  EXPECT_FLOAT_EQ(value, 8);
  EXPECT_TRUE(tween.IsDone());
  EXPECT_FALSE(tween.WasKilled());
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(f.tweens.ActiveCount(), 0);
}

TEST(TweenTest, LoopsRestartOrYoyo) {
  struct Case {
    LoopMode Mode;
    int Loops;
    int Frames;
    float Expected;
    bool Done;
  };
  const Case cases[] = {
      {LoopMode::Restart, 3, 13, 3, false},  // 1.3 s: 0.3 into the second loop
      {LoopMode::Restart, 2, 30, 10, true},
      {LoopMode::Yoyo, 2, 13, 7, false},                      // back 0.3 of the way on the second loop
      {LoopMode::Yoyo, 2, 30, 0, true},                       // a yoyo of two ends where it began
      {LoopMode::Yoyo, Tween::INFINITE_LOOPS, 53, 7, false},  // the sixth loop runs backwards
  };
  // In the last case 5.3 s means five full loops and 0.3 of the sixth. Loops with an odd index run
  // backwards, so the value is 10 - 3 = 7.
  for (const Case& c : cases) {
    TweenFixture f;
    float value = 0;
    Tween tween = FloatTween(f.tweens, value, 10, 1).SetLoops(c.Loops, c.Mode);
    f.Frames(c.Frames);
    EXPECT_NEAR(value, c.Expected, 1e-3) << static_cast<int>(c.Mode) << " " << c.Loops << " " << c.Frames;
    EXPECT_EQ(tween.IsDone(), c.Done);
  }
}

TEST(TweenTest, ColourAndVectorProperties) {
  TweenFixture f;
  Color color{0, 0, 0, 255};
  Vec2 position{0, 0};
  f.tweens.To([&] { return color; }, [&](Color c) { color = c; }, Color{200, 100, 50, 0}, 1)
      .SetEase(Ease::Linear);
  f.tweens.To([&] { return position; }, [&](Vec2 p) { position = p; }, Vec2{100, -50}, 1)
      .SetEase(Ease::Linear);
  f.Frames(5);
  // Alpha goes from 255 to 0, so halfway is 127.5, which rounds to 128 and is not cut to 127.
  EXPECT_EQ(color, (Color{100, 50, 25, 128}));
  EXPECT_NEAR(position.X, 50, 1e-3);
  EXPECT_NEAR(position.Y, -25, 1e-3);
}

TEST(SequenceTest, AppendJoinIntervalAndCallbacksRunInOrder) {
  TweenFixture f;
  float a = 0, b = 0, c = 0;
  std::vector<std::string> log;
  Sequence sequence = f.tweens.CreateSequence();
  // Timeline: a runs from 0 to 0.5 and b joins it from 0 to 0.3, the first callback fires at 0.5,
  // the interval lasts until 0.7, and c runs from 0.7 to 1.0. A tween handed to a sequence no
  // longer runs on its own, which is why c is still 0 at 0.6.
  sequence.Append(FloatTween(f.tweens, a, 1, 0.5))
      .Join(FloatTween(f.tweens, b, 1, 0.3))
      .AppendCallback([&] { log.push_back("after a"); })
      .AppendInterval(0.2)
      .Append(FloatTween(f.tweens, c, 1, 0.3))
      .AppendCallback([&] { log.push_back("end"); });
  sequence.OnComplete([&] { log.push_back("complete"); });
  EXPECT_NEAR(sequence.Duration(), 1.0, 1e-9);

  f.Frames(3);  // 0.3
  EXPECT_NEAR(a, 0.6, 1e-4);
  EXPECT_FLOAT_EQ(b, 1) << "joined: ran beside a";
  EXPECT_FLOAT_EQ(c, 0);
  f.Frames(3);  // 0.6
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"after a"}));
  EXPECT_FLOAT_EQ(c, 0) << "in the interval";
  f.Frames(2);  // 0.8
  // c has run 0.1 s of its 0.3 s.
  EXPECT_NEAR(c, 1.0 / 3, 1e-3);
  f.Frames(3);
  EXPECT_FLOAT_EQ(c, 1);
  // Both the last callback and the completion fall at 1.0; the callback inside the sequence comes
  // first.
  EXPECT_EQ(log, (std::vector<std::string>{"after a", "end", "complete"}));
  EXPECT_TRUE(sequence.IsDone());
}

TEST(SequenceTest, ALoopingSequenceReplaysItsPartsFromTheirStart) {
  TweenFixture f;
  float x = 0;
  int ticks = 0;
  Sequence sequence = f.tweens.CreateSequence();
  // One loop lasts 1 s: x goes out to 10 in the first half and back to 0 in the second. At 0.3 it
  // is at 6, and at 0.8 it has come back 6 of the 10 to 4.
  sequence.Append(FloatTween(f.tweens, x, 10, 0.5))
      .Append(FloatTween(f.tweens, x, 0, 0.5))
      .AppendCallback([&] { ++ticks; });
  sequence.SetLoops(3);
  f.Frames(3);
  EXPECT_NEAR(x, 6, 1e-3);
  f.Frames(5);  // 0.8: coming back
  EXPECT_NEAR(x, 4, 1e-3);
  f.Frames(5);  // 1.3: second loop, going out again
  EXPECT_NEAR(x, 6, 1e-3);
  f.Frames(20);
  EXPECT_NEAR(x, 0, 1e-3);
  // The callback runs once in each of the three loops, even though the last frames go past the end
  // at 3 s.
  EXPECT_EQ(ticks, 3);
}

TEST(TweenTest, KillByTargetAndCompleteOnKill) {
  TweenFixture f;
  auto life = std::make_shared<int>(0);
  float a = 0, b = 0, c = 0;
  int completions = 0;
  int target = 0, other = 0;
  FloatTween(f.tweens, a, 10, 1).LinkTo(life, &target).OnComplete([&] { ++completions; });
  Sequence sequence = f.tweens.CreateSequence();
  // The sequence itself has no target; it is found through the tween inside it and killed as a
  // whole.
  sequence.Append(FloatTween(f.tweens, b, 10, 1).LinkTo(life, &target));
  Tween untouched = FloatTween(f.tweens, c, 10, 1).LinkTo(life, &other);
  f.Frames(2);
  EXPECT_EQ(f.tweens.KillTarget(&target), 2) << "the tween and the sequence that holds one";
  f.Frames(2);
  // a and b keep the value they had at the kill, 0.2 s into the way to 10, and a kill does not
  // count as completion. c belongs to another target and runs on.
  EXPECT_NEAR(a, 2, 1e-3);
  EXPECT_NEAR(b, 2, 1e-3);
  EXPECT_NEAR(c, 4, 1e-3);
  EXPECT_EQ(completions, 0);
  // Complete jumps to the end value at once, without waiting for an Update.
  untouched.Complete();
  EXPECT_FLOAT_EQ(c, 10);
  EXPECT_TRUE(untouched.IsDone());
  EXPECT_FALSE(untouched.WasKilled());
}

TEST(TweenTest, ATweenDiesWithItsNodeWithoutCallingAnything) {
  TweenFixture f;
  ui::Canvas canvas;
  ui::Node& panel = canvas.Emplace<ui::Node>("Panel");
  bool completed = false;
  bool called = false;
  Tween fade = ui::TweenOpacity(f.tweens, panel, 0, 1).OnComplete([&] { completed = true; });
  Sequence sequence = f.tweens.CreateSequence();
  sequence.Append(ui::TweenScale(f.tweens, panel, {2, 2}, 1)).AppendCallback([&] { called = true; });
  f.Frames(3);
  EXPECT_LT(panel.Opacity(), 1);
  panel.Destroy();
  // Two more seconds go well beyond the planned end of both, so a completion or callback still
  // pending would have fired by now.
  f.Frames(20);  // under asan, touching the dead node would be caught here
  EXPECT_TRUE(fade.IsDone());
  EXPECT_TRUE(fade.WasKilled());
  EXPECT_TRUE(sequence.WasKilled());
  EXPECT_FALSE(completed);
  EXPECT_FALSE(called);
  EXPECT_EQ(f.tweens.ActiveCount(), 0);
}

TEST(TweenTest, NodeHelpersAnimateTheirProperty) {
  TweenFixture f;
  ui::Canvas canvas;
  ui::Node& panel = canvas.Emplace<ui::Node>("Panel");
  ui::TweenAnchoredPosition(f.tweens, panel, {100, 0}, 1).SetEase(Ease::Linear);
  ui::TweenLocalOffset(f.tweens, panel, {0, 50}, 1).SetEase(Ease::Linear);
  f.Frames(5);
  EXPECT_NEAR(panel.AnchoredPosition().X, 50, 1e-3);
  EXPECT_NEAR(panel.LocalOffset().Y, 25, 1e-3);
  EXPECT_TRUE(canvas.LayoutDirty()) << "a moving node is laid out again";
  // Killing by the node's address finds both, so the helpers link their tweens to the node they
  // animate.
  EXPECT_EQ(f.tweens.KillTarget(&panel), 2);
}

// The log is a reference kept across the suspension, so it must outlive the task. The awaited
// value is true after completion and false after a kill.
Task<void> AwaitTween(Tween tween, std::vector<std::string>& log) {
  log.push_back("waiting");
  const bool completed = co_await tween.Completion();
  log.push_back(completed ? "completed" : "killed");
}

TEST(TweenTest, ACoroutineAwaitsCompletionOrKill) {
  TweenFixture f;
  float a = 0, b = 0;
  std::vector<std::string> log;
  Task<void> first = AwaitTween(FloatTween(f.tweens, a, 1, 0.3), log);
  Tween killable = FloatTween(f.tweens, b, 1, 5);
  Task<void> second = AwaitTween(killable, log);
  first.Start();
  second.Start();
  f.Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "waiting"}));
  f.Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "waiting", "completed"}));
  EXPECT_TRUE(first.Done());
  killable.Kill();
  EXPECT_FALSE(second.Done()) << "resumed in the next Update, not inside Kill";
  f.Frames(1);
  EXPECT_TRUE(second.Done());
  EXPECT_EQ(log.back(), "killed");
}

TEST(TweenTest, ADestroyedCoroutineStopsWaiting) {
  TweenFixture f;
  float a = 0;
  std::vector<std::string> log;
  {
    // The tween itself is not killed and still finishes at 0.2 s. The manager must have forgotten
    // the waiter by then, or it would resume a destroyed coroutine.
    Task<void> task = AwaitTween(FloatTween(f.tweens, a, 1, 0.2), log);
    task.Start();
  }  // the screen that ran it is gone
  f.Frames(5);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting"}));
}

TEST(TweenTest, CallbacksMayStartAndKillTweens) {
  TweenFixture f;
  float a = 0, b = 0;
  Tween chained;
  // The callback runs inside Update, so it adds a tween while the manager is busy with its own.
  // The new one gets its first 0.1 s of 0.2 in the third frame and stands at 0.5.
  FloatTween(f.tweens, a, 1, 0.2).OnComplete([&] { chained = FloatTween(f.tweens, b, 1, 0.2); });
  f.Frames(2);
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_TRUE(chained.Valid());
  EXPECT_FLOAT_EQ(b, 0) << "created during Update: starts in the next";
  f.Frames(1);
  EXPECT_NEAR(b, 0.5, 1e-3);
  f.tweens.KillAll();
  f.Frames(2);
  EXPECT_NEAR(b, 0.5, 1e-3);
}

}  // namespace
}  // namespace lattice::app
