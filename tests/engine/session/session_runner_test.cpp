/*
 * Drives SessionRunner through small test games and checks what reaches subscribers and what state
 * results. The fixture tests feed it the way a client would: SetLocalInput and Confirm queue
 * inputs, Update runs ticks up to a target, and the subscriptions made in SetUp tally each
 * delivery in counts. The other tests call Step with one finished record per tick and compare
 * checksums, either between runners or against a recomputation of the same frame. Held builds the
 * records in both styles. A record for tick N produces frame N + 1, which is the number checksums
 * and VerifiedTick use.
 */
#include "engine/session/session_runner.h"

#include <gtest/gtest.h>

#include "engine/support/test_game.h"

namespace lattice::testing {
namespace {

// Raises TestEvent for every slot whose input bit is held, a synced event every tick, and folds the
// held bits into the globals so that the state depends on the input.
class InputEcho : public SimSystem {
 public:
  std::string_view Name() const override { return "InputEcho"; }
  void Update(SimFrame& frame) override {
    TestGlobals& g = G(frame);
    for (int slot = 0; slot < frame.PlayerCount(); ++slot) {
      if (g.Held[slot]) {
        // The event carries slot and tick, so presses by two slots on one tick are different
        // events, as are presses by one slot on two ticks.
        frame.RaiseEvent(TestEvent{slot, frame.Number()});
        g.Append(slot);
      }
    }
    frame.RaiseEvent(TestSyncedEvent{frame.Number()});
    // The draw comes from the frame's own generator, so state changes even when no one presses,
    // and a resumed or repeated tick matches only if the generator was restored too.
    g.Padding += frame.Rng().Next(0, 100);
  }
};

// Deliberately wrong: keeps state outside the frame, so a recomputation differs.
class LeakyCounter : public SimSystem {
 public:
  std::string_view Name() const override { return "LeakyCounter"; }
  void Update(SimFrame& frame) override {
    // Calls one to five leave the frame alone. The sixth adds 6 and the seventh adds 7, so running
    // one tick twice from the same frame gives two different sums.
    if (++calls > 5) G(frame).Padding += calls;
  }

 private:
  int32_t calls = 0;
};

// Builds the input of all slots for one tick, with the listed slots pressed. A slot may be listed
// twice without effect: {tick % 3, 2} on tick 2 names slot 2 two times. Slots must be valid
// indices into record.Slots, as nothing checks them here.
TickInputRecord Held(int32_t tick, std::initializer_list<int> heldSlots) {
  TickInputRecord record;
  record.Tick = tick;
  // Gives unlisted slots an explicit released byte, so a record describes each slot rather than
  // leaving some empty.
  for (auto& slot : record.Slots)
    slot.Input = {0};
  for (int slot : heldSlots)
    record.Slots[static_cast<size_t>(slot)].Input = {1};
  return record;
}

// Delivery tallies. The raised and synced counts include deliveries from both predicted and
// verified ticks; raisedVerified and syncedPredicted count the part named by the tick's kind, and
// syncedPredicted is expected to stay 0.
struct Counts {
  int raised = 0, raisedVerified = 0, withdrawn = 0, confirmed = 0, synced = 0, syncedPredicted = 0;
};

struct RunnerFixture : ::testing::Test {
  // Must stay above runner: members are initialised in declaration order, and runner's simulation
  // is made from this game.
  TestGame game{[](SystemSchedule& s) { s.Add<InputEcho>(); }};
  SessionRunner runner{MakeSimulation(game)};
  Counts counts;

  // Subscribes before Start, so no tick can run unobserved. A failed ASSERT here keeps the test
  // body from running on a session that did not start.
  void SetUp() override {
    auto& events = runner.Events();
    // With no delivery kind given, the handler hears an event when it is first raised;
    // info.Verified tells whether that happened on a verified tick or a predicted one.
    events.Subscribe<TestEvent>([this](const TestEvent&, const EventInfo& info) {
      ++counts.raised;
      counts.raisedVerified += info.Verified ? 1 : 0;
    });
    events.Subscribe<TestEvent>([this](const TestEvent&, const EventInfo&) { ++counts.withdrawn; },
                                EventDelivery::Withdrawn);
    events.Subscribe<TestEvent>([this](const TestEvent&, const EventInfo&) { ++counts.confirmed; },
                                EventDelivery::Confirmed);
    events.Subscribe<TestSyncedEvent>([this](const TestSyncedEvent&, const EventInfo& info) {
      ++counts.synced;
      counts.syncedPredicted += info.Verified ? 0 : 1;
    });
    ASSERT_TRUE(runner.Start().Ok);
  }
};

TEST_F(RunnerFixture, PredictedEventWithdrawnWhenTheConfirmedInputDiffers) {
  runner.SetLocalInput(0, 2, {1});  // the local player pressed on tick 2
  // The argument is the tick to reach, not a number of ticks to add: from 0 this runs ticks 0 to 3
  // and ends on frame 4.
  ASSERT_TRUE(runner.Update(4).Ok);
  EXPECT_EQ(runner.PredictedTick(), 4);
  EXPECT_EQ(runner.VerifiedTick(), 0);
  // One event from four ticks also shows that the local press on tick 2 is not carried over into
  // tick 3.
  EXPECT_EQ(counts.raised, 1);
  EXPECT_EQ(counts.synced, 0) << "synced events are not raised on predicted ticks";

  // The server says slot 0 did not press after all: the rollback no longer raises it.
  for (int32_t tick = 0; tick < 4; ++tick)
    runner.Confirm(Held(tick, {}));
  // The target is still 4, but four confirmed records now wait, so the same call verifies ticks 0
  // to 3 and leaves nothing to predict.
  ASSERT_TRUE(runner.Update(4).Ok);
  EXPECT_EQ(runner.VerifiedTick(), 4);
  EXPECT_EQ(counts.withdrawn, 1);
  EXPECT_EQ(counts.raised, 1);
  // One synced event for each of the four verified ticks.
  EXPECT_EQ(counts.synced, 4);
  EXPECT_EQ(counts.syncedPredicted, 0);
}

TEST_F(RunnerFixture, PredictedEventThatIsConfirmedIsDeliveredExactlyOnce) {
  runner.SetLocalInput(1, 1, {1});
  ASSERT_TRUE(runner.Update(3).Ok);
  ASSERT_TRUE(runner.Update(3).Ok);  // predicting again changes nothing
  EXPECT_EQ(counts.raised, 1);
  runner.Confirm(Held(0, {}));
  // Agrees with the local press on tick 1, so the verified run raises the event that was already
  // delivered.
  runner.Confirm(Held(1, {1}));
  ASSERT_TRUE(runner.Update(2).Ok);  // verifies 0 and 1; nothing left to predict
  // The verified run adds to confirmed, not to raised; a second raise here would make a game play
  // its effect twice.
  EXPECT_EQ(counts.raised, 1);
  EXPECT_EQ(counts.confirmed, 1);
  EXPECT_EQ(counts.withdrawn, 0);
}

TEST_F(RunnerFixture, EventsOfAnUnpredictedPressArriveAtVerification) {
  // Predicts ticks 0 and 1 with nobody pressing, which the next record contradicts for slot 3.
  ASSERT_TRUE(runner.Update(2).Ok);
  runner.Confirm(Held(0, {3}));
  // Target 1 is reached by verifying tick 0 alone. Nothing is predicted after it, so the count
  // below comes from the verified tick only.
  ASSERT_TRUE(runner.Update(1).Ok);
  EXPECT_EQ(counts.raised, 1);
  EXPECT_EQ(counts.raisedVerified, 1);
  // The re-prediction of tick 1 repeats slot 3's last confirmed input, so it presses again, early.
  ASSERT_TRUE(runner.Update(2).Ok);
  EXPECT_EQ(counts.raised, 2);
  EXPECT_EQ(counts.raisedVerified, 1);
}

TEST_F(RunnerFixture, PredictionIsBoundedAheadOfTheVerifiedTick) {
  // No record is confirmed, so the verified tick stays 0 and prediction stops eight ticks past it,
  // whatever the target.
  ASSERT_TRUE(runner.Update(100).Ok);
  EXPECT_EQ(runner.PredictedTick(), 8);
}

TEST(SessionRunner, SameInputsGiveTheSameChecksumsAndSnapshotsResumeIdentically) {
  TestGame game([](SystemSchedule& s) { s.Add<InputEcho>(); });
  SessionRunner a(MakeSimulation(game)), b(MakeSimulation(game));
  ASSERT_TRUE(a.Start().Ok);
  ASSERT_TRUE(b.Start().Ok);
  std::vector<std::byte> snapshot;
  for (int32_t tick = 0; tick < 30; ++tick) {
    // Slot 2 presses on each tick and slots 0 and 1 on every third. That logs five entries per
    // three ticks, 50 in all, so the 64-entry log never fills and keeps depending on the input.
    ASSERT_TRUE(a.Step(Held(tick, {tick % 3, 2})).Ok);
    ASSERT_TRUE(b.Step(Held(tick, {tick % 3, 2})).Ok);
    ASSERT_EQ(a.VerifiedChecksum(tick + 1), b.VerifiedChecksum(tick + 1)) << tick;
    // After tick 14 the verified frame is 15, which is where the resumed session has to continue.
    if (tick == 14) snapshot = a.SaveSnapshot();
  }
  // Guards the comparisons above: a checksum that ignored the state would pass them all.
  ASSERT_NE(a.VerifiedChecksum(30), a.VerifiedChecksum(29));

  SessionRunner resumed(MakeSimulation(game));
  ASSERT_TRUE(resumed.RestoreSnapshot(snapshot));
  EXPECT_EQ(resumed.VerifiedTick(), 15);
  for (int32_t tick = 15; tick < 30; ++tick)
    ASSERT_TRUE(resumed.Step(Held(tick, {tick % 3, 2})).Ok);
  EXPECT_EQ(resumed.VerifiedChecksum(30), a.VerifiedChecksum(30));

  std::string error;
  // Ten bytes cut from a good snapshot must be refused through the return value and the message.
  EXPECT_FALSE(resumed.RestoreSnapshot(std::span<const std::byte>(snapshot).first(10), &error));
  EXPECT_NE(error.find("does not fit"), std::string::npos);
}

TEST(SessionRunner, ChecksumsAreKeptForIntervalFramesAndComputedOnDemandForFramesInTheRing) {
  TestGame game([](SystemSchedule& s) { s.Add<InputEcho>(); });
  SessionSettings settings;
  settings.ChecksumInterval = 10;
  SessionRunner runner(MakeSimulation(game), settings);
  SessionRunner reference(MakeSimulation(game), SessionSettings{16, 8, 2});  // every frame checksummed
  ASSERT_TRUE(runner.Start().Ok);
  ASSERT_TRUE(reference.Start().Ok);
  for (int32_t tick = 0; tick < 100; ++tick) {
    // One press per tick fills the log after tick 63; from then on the frames still differ through
    // the random sum in Padding.
    ASSERT_TRUE(runner.Step(Held(tick, {tick % 3})).Ok);
    ASSERT_TRUE(reference.Step(Held(tick, {tick % 3})).Ok);
    // A frame asked for while it is in the ring (as an event handler would) is kept.
    if (tick == 49) {
      // Frame 50 is not an interval frame, since (50 - 1) % 10 is 9. Asking now, while it is the
      // newest verified frame, is what makes its checksum available after the loop.
      ASSERT_EQ(runner.VerifiedChecksum(50), runner.VerifiedFrame().Checksum());
    }
  }
  for (int32_t frame = 1; frame <= 100; ++frame) {
    // Counting starts at frame 1, so the interval frames are 1, 11, 21 and so on up to 91.
    const bool interval = (frame - 1) % 10 == 0;
    const bool inRing = runner.SavedFrame(frame) != nullptr;
    const std::optional<uint64_t> checksum = runner.VerifiedChecksum(frame);
    ASSERT_EQ(checksum.has_value(), interval || inRing || frame == 50) << frame;
    if (checksum) {
      // A checksum computed on demand has to equal the one the reference runner holds for that
      // frame.
      EXPECT_EQ(checksum, reference.VerifiedChecksum(frame)) << frame;
    }
  }
}

TEST(SessionRunner, SyncTestPassesADeterministicGameAndCatchesStateKeptOutsideTheFrame) {
  TestGame good([](SystemSchedule& s) { s.Add<InputEcho>(); });
  SessionRunner fine(MakeSimulation(good), SessionSettings{16, 8, 4});
  ASSERT_TRUE(fine.Start().Ok);
  for (int32_t tick = 0; tick < 20; ++tick)
    ASSERT_TRUE(fine.Step(Held(tick, {tick % 2})).Ok) << fine.Failure();

  TestGame bad([](SystemSchedule& s) {
    s.Add<InputEcho>();
    s.Add<LeakyCounter>();
  });
  SessionRunner caught(MakeSimulation(bad), SessionSettings{16, 8, 4});
  ASSERT_TRUE(caught.Start().Ok);
  TickResult result;
  int32_t tick = 0;
  // Stops at the first failure. The loop is entered only because a default TickResult is Ok, and
  // tick is incremented even after the failing step, so the last check below sends the next tick
  // in order.
  for (; tick < 20 && result.Ok; ++tick)
    result = caught.Step(Held(tick, {}));
  ASSERT_FALSE(result.Ok);
  ASSERT_TRUE(caught.SyncFailure().has_value());
  // The sixth call diverges first: frame 1 recomputed from frame 0 after the first tick.
  EXPECT_EQ(caught.SyncFailure()->Frame, 1);
  EXPECT_NE(caught.SyncFailure()->Expected, caught.SyncFailure()->Recomputed);
  EXPECT_NE(result.Error.find("sync test: frame 1 differs"), std::string::npos) << result.Error;
  EXPECT_FALSE(caught.Step(Held(tick, {})).Ok) << "a failed session stays failed";
}

TEST(SessionRunner, ATickThatBreaksAPreconditionStopsTheSessionWithItsMessage) {
  class NeedsCounter : public SimSystem {
   public:
    std::string_view Name() const override { return "NeedsCounter"; }
    // The new entity has no components, so Get breaks its precondition on the first tick. The test
    // expects that as a failed TickResult and a stopped session, not as an exception.
    void Update(SimFrame& frame) override { frame.Get<Counter>(frame.Create()); }
  };
  TestGame game([](SystemSchedule& s) { s.Add<NeedsCounter>(); });
  SessionRunner runner(MakeSimulation(game));
  ASSERT_TRUE(runner.Start().Ok);
  const TickResult result = runner.Step(Held(0, {}));
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("has no component 'Counter'"), std::string::npos) << result.Error;
  EXPECT_FALSE(runner.IsRunning());
}

}  // namespace
}  // namespace lattice::testing
