/*
 * Runs small simulations tick by tick and checks the order in which systems step and signals
 * arrive, then how player data, connections, map changes and refused configurations turn out. A
 * test lists its systems in a lambda given to TestGame, and a system's place in that list, from 0,
 * is the index used to switch it on or off. Helper systems append numbers to a log in the frame's
 * globals. TickRun builds the first frame, ticks it and drains that log, so a test that cares
 * about one tick must drain earlier entries first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ecs/platform_systems.h"
#include "engine/ecs/simulation.h"
#include "engine/support/test_game.h"

namespace lattice::testing {
namespace {

// Appends its id on every tick step and on every Ping.
class Recorder : public SimSystem, public ISignalPing {
 public:
  explicit Recorder(int32_t recorderId) : id(recorderId) {}
  std::string_view Name() const override { return "Recorder"; }
  void Update(SimFrame& frame) override { G(frame).Append(id); }
  // Packs receiver and value into one number so that a signal can't be mistaken for a step: id 1
  // hearing 7 appends 107, while its step appends 1. This holds as long as ids stay below 100.
  void Ping(SimFrame& frame, int32_t value) override { G(frame).Append(id * 100 + value); }

 private:
  int32_t id;
};

// On tick `when`, disables the system at `victim`, then pings.
class Switcher : public SimSystem {
 public:
  Switcher(int32_t whenTick, int victimIndex) : when(whenTick), victim(victimIndex) {}
  std::string_view Name() const override { return "Switcher"; }
  void Update(SimFrame& frame) override {
    if (frame.Number() != when) return;
    // The bit is cleared before the ping is raised, so the victim already counts as disabled when
    // the receivers are chosen. Swapping these two lines would let it hear the 7.
    frame.SetSystemEnabled(victim, false);
    frame.Signal(&ISignalPing::Ping, 7);
  }

 private:
  // Compared with frame.Number(), which is 0 in the first tick after creation.
  int32_t when;
  int victim;
};

class Pinger : public SimSystem {
 public:
  std::string_view Name() const override { return "Pinger"; }
  void Update(SimFrame& frame) override { frame.Signal(&ISignalPing::Ping, 1); }
};

struct TickRun {
  std::unique_ptr<Simulation> sim;
  FrameBuffer frame;
  EventBuffer events;
  TickInput input;

  // Creation failures are thrown because gtest's ASSERT macros return from the function and can't
  // be used in a constructor.
  explicit TickRun(const TestGame& game, int players = 4) : sim(MakeSimulation(game, nullptr, players)) {
    frame = sim->NewFrame();
    const TickResult created = sim->CreateFirstFrame(frame, events);
    if (!created.Ok) throw std::runtime_error(created.Error);
  }
  TickResult Tick() { return sim->Tick(frame, input, true, events); }
  std::vector<int32_t> TakeLog() {
    TickScope scope;
    SimFrame f(frame.Data(), *sim, scope);
    TestGlobals& g = G(f);
    std::vector<int32_t> log(g.Log, g.Log + g.LogCount);
    // Setting the count back to 0 is what empties the log. It writes into the frame itself, so the
    // next call returns just what was appended in between.
    g.LogCount = 0;
    return log;
  }
  SimFrame View() {
    // A static scope outlives the call, so the returned frame doesn't refer to a destroyed local.
    // It is one object shared by the views of all TickRun instances.
    static TickScope scope;
    return SimFrame(frame.Data(), *sim, scope);
  }
};

TEST(Schedule, SignalsReachEnabledImplementersInSystemListOrder) {
  TestGame game([](SystemSchedule& s) {
    s.Add<Recorder>(1);
    s.Add<Pinger>();  // raises between its neighbours' steps
    s.Add<Recorder>(2);
    s.Add<Recorder>(3);
  });
  TickRun run(game);
  // Position 2 is Recorder 2, since the Pinger takes position 1.
  run.View().SetSystemEnabled(2, false);
  ASSERT_TRUE(run.Tick().Ok);
  // Recorder 1 steps, the ping reaches 1 and 3 (2 is off) in list order, then 3 steps.
  EXPECT_EQ(run.TakeLog(), (std::vector<int32_t>{1, 101, 301, 3}));
}

TEST(Schedule, ASystemSwitchedOffDuringATickStillRunsThatTickButGetsNoSignalFromThen) {
  TestGame game([](SystemSchedule& s) {
    s.Add<Switcher>(2, 2);  // on tick 2 switch off position 2, then ping
    s.Add<Recorder>(1);
    s.Add<Recorder>(5);  // position 2: the victim
  });
  TickRun run(game);
  ASSERT_TRUE(run.Tick().Ok);
  ASSERT_TRUE(run.Tick().Ok);
  // Drops the entries of ticks 0 and 1, in which the Switcher returned early.
  run.TakeLog();
  ASSERT_TRUE(run.Tick().Ok);  // tick 2
  EXPECT_EQ(run.TakeLog(), (std::vector<int32_t>{107, 1, 5})) << "victim steps in tick 2 but misses the ping";
  EXPECT_FALSE(run.View().IsSystemEnabled(2));
  // In tick 3 the disabled victim no longer steps and the Switcher returns early.
  ASSERT_TRUE(run.Tick().Ok);
  EXPECT_EQ(run.TakeLog(), (std::vector<int32_t>{1}));
}

TEST(Schedule, EveryEnabledBitIsSetAtCreationAndTypedLookupFindsSystems) {
  TestGame game([](SystemSchedule& s) {
    s.Add<PredictionCulling2DSystem>();
    s.Add<Recorder>(1);
    s.Add<PlayerConnectionSystem>();
  });
  TickRun run(game);
  SimFrame f = run.View();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(f.IsSystemEnabled(i));
  EXPECT_FALSE(f.IsSystemEnabled(3));
  EXPECT_EQ(f.SystemIndexOf<PlayerConnectionSystem>(), 2);
  f.SystemDisable<PlayerConnectionSystem>();
  EXPECT_FALSE(f.SystemIsEnabled<PlayerConnectionSystem>());
  // A type that is not in the schedule is found at -1, and enabling it throws rather than being
  // ignored.
  EXPECT_EQ(f.SystemIndexOf<Pinger>(), -1);
  EXPECT_THROW(f.SystemEnable<Pinger>(), SimulationError);
}

TEST(PlayerDataStep, TwoSlotsInOneTickAreSignalledLowerSlotFirstAndBadDataKeepsThePrevious) {
  TestGame game([](SystemSchedule& s) { s.Add<PlayerDataLogger>(); });
  TickRun run(game);
  std::vector<std::string> logged;
  run.sim->SetLogSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
  TestPlayer alice, bob;
  alice.Name = "alice";
  bob.Name = "bob";
  const auto aliceBytes = EncodeRecord(alice), bobBytes = EncodeRecord(bob);
  // Slot 3 is filled before slot 1, yet the signals come as 1001 then 1003: the order follows the
  // slot number.
  run.input.Slots[3].PlayerData = bobBytes;
  run.input.Slots[1].PlayerData = aliceBytes;
  ASSERT_TRUE(run.Tick().Ok);
  EXPECT_EQ(run.TakeLog(), (std::vector<int32_t>{1001, 1003}));
  EXPECT_EQ(run.View().GetPlayerData<TestPlayer>(PlayerSlot{1})->Name, "alice");
  EXPECT_EQ(run.View().GetPlayerData(PlayerSlot{0}), nullptr);

  // A payload that ends early: logged, no signal, the slot keeps alice.
  const std::vector<uint8_t> broken{0x00, 0xFF};
  // A fresh input drops slot 3's bytes, which would otherwise be handed in again.
  run.input = TickInput{};
  run.input.Slots[1].PlayerData = broken;
  ASSERT_TRUE(run.Tick().Ok);
  EXPECT_TRUE(run.TakeLog().empty());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("## RuntimePlayer Deserialization Threw Exception ##", 0), 0u) << logged[0];
  EXPECT_EQ(run.View().GetPlayerData<TestPlayer>(PlayerSlot{1})->Name, "alice");
}

TEST(PlatformSystems, PlayerConnectionTracksSlotsAndMapChangeReplacesMapEntities) {
  auto assets = std::make_shared<AssetDatabase>();
  auto mapA = std::make_unique<MapAsset>();
  mapA->Entities = {{ComponentData::Of(Counter{1})},
                    {ComponentData::Of(Counter{2}), ComponentData::Of(Tag{})}};
  auto mapB = std::make_unique<MapAsset>();
  mapB->Entities = {{ComponentData::Of(Counter{9})}};
  ASSERT_EQ(assets->Add("maps/a", std::move(mapA)), "");
  ASSERT_EQ(assets->Add("maps/b", std::move(mapB)), "");
  TestGame game([](SystemSchedule& s) {
    s.Add<MapEntityCreationSystem>();
    s.Add<PlayerConnectionSystem>();
  });
  auto sim = MakeSimulation(game, assets, 4, AssetRef::FromPath("maps/a"));
  FrameBuffer buffer = sim->NewFrame();
  EventBuffer events;
  ASSERT_TRUE(sim->CreateFirstFrame(buffer, events).Ok);
  TickScope scope;
  SimFrame f(buffer.Data(), *sim, scope);
  EXPECT_EQ(f.Count<Counter>(), 2);
  const EntityHandle own = f.Create();  // not a map entity: survives the change
  f.Add(own, Counter{100});

  f.SetMap(AssetRef::FromPath("maps/a"));  // the same map: nothing happens
  EXPECT_EQ(f.Count<Counter>(), 3);
  // Map a's two counters go and map b's single one comes, which with the own entity makes 2.
  f.SetMap(AssetRef::FromPath("maps/b"));
  EXPECT_EQ(f.Count<Counter>(), 2);
  EXPECT_EQ(f.Get<Counter>(own).Value, 100);

  TickInput input;
  input.Slots[2].Connected = true;
  ASSERT_TRUE(sim->Tick(buffer, input, true, events).Ok);
  // The connection state is a bit mask by slot: slot 2 sets bit 2, value 4. f still sees it
  // because it was built on the same buffer that the tick wrote to.
  EXPECT_EQ(f.Platform().PlayerLastConnectionState, 1u << 2);
  EXPECT_TRUE(f.IsPlayerConnected(PlayerSlot{2}));
}

class AddedLogger : public SystemSignalsOnly, public ISignalOnComponentAdded<Watched> {
 public:
  std::string_view Name() const override { return "AddedLogger"; }
  void OnAdded(SimFrame& frame, EntityHandle entity, Watched* component) override {
    // Raised once the prototype's other components are in place too.
    G(frame).Append(component->Value * 10 + (frame.Has<Counter>(entity) ? 1 : 0));
  }
};

TEST(PlatformSystems, ComponentAddedSignalFollowsThePrototypesOtherComponents) {
  TestGame game([](SystemSchedule& s) { s.Add<AddedLogger>(); });
  TickRun run(game);
  SimFrame f = run.View();
  // Watched comes before Counter in the list, yet the handler finds the Counter: 4 * 10 + 1 = 41.
  // The second entity has none and gives 50.
  f.Create({ComponentData::Of(Watched{4}), ComponentData::Of(Counter{})});
  f.Add(f.Create(), Watched{5});
  EXPECT_EQ(run.TakeLog(), (std::vector<int32_t>{41, 50}));
}

TEST(SimulationCreate, RefusesBrokenConfigurationWithItsReason) {
  TestGame game([](SystemSchedule&) {});
  std::string error;
  const std::vector<uint8_t> shortConfig{1, 2, 3};
  EXPECT_EQ(Simulation::Create(game, std::make_shared<AssetDatabase>(), shortConfig, {}, &error), nullptr);
  EXPECT_NE(error.find("RuntimeConfig does not decode"), std::string::npos) << error;
  EXPECT_EQ(Simulation::Create(game, std::make_shared<AssetDatabase>(), TestConfigBytes(),
                               SimulationSettings{21}, &error),
            nullptr);
  EXPECT_NE(error.find("player count 21"), std::string::npos) << error;
}

}  // namespace
}  // namespace lattice::testing
