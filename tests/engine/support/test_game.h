// A tiny game for the platform's tests: a few components, a log in the globals, one input bit per slot,
// and a system list each test builds for itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ecs/simulation.h"

namespace lattice::testing {

struct Counter {
  // Component indices run upwards from FIRST_GAME_COMPONENT and must differ per type; Counter,
  // Tag, Listed and Watched take offsets 0 to 3.
  static constexpr ComponentTypeIndex TYPE_INDEX = FIRST_GAME_COMPONENT;
  int32_t Value = 0;
};
// Has no data: only its presence on an entity means anything.
struct Tag {
  static constexpr ComponentTypeIndex TYPE_INDEX = FIRST_GAME_COMPONENT + 1;
};
// Items refers to memory in the frame heap, which is why its registration in TestGame passes a
// callback that frees the list.
struct Listed {
  static constexpr ComponentTypeIndex TYPE_INDEX = FIRST_GAME_COMPONENT + 2;
  FrameList<int32_t> Items;
};
// The component whose added signal TestGame registers in CreateSystems.
struct Watched {
  static constexpr ComponentTypeIndex TYPE_INDEX = FIRST_GAME_COMPONENT + 3;
  int32_t Value = 0;
};

// The game's own part of the frame state. LayoutSettings reserves sizeof(TestGlobals) for it, so a
// new field needs no other size change.
struct TestGlobals {
  int32_t Log[64] = {};
  int32_t LogCount = 0;
  int32_t Held[MAX_PLAYER_SLOTS] = {};
  int32_t Padding = 0;

  void Append(int32_t value) {
    // Entries past the 64th are dropped silently and LogCount stays at 64, so a test that reads
    // the log must expect no more than that.
    if (LogCount < 64) Log[LogCount++] = value;
  }
};

// Returns a reference into the frame, so writes through it change the simulated state directly.
inline TestGlobals& G(SimFrame& frame) {
  return frame.Globals<TestGlobals>();
}

struct ISignalPing {
  static constexpr int SIGNAL_ID = FIRST_GAME_SIGNAL;
  virtual ~ISignalPing() = default;
  virtual void Ping(SimFrame& frame, int32_t value) = 0;
};

struct TestEvent {
  static constexpr EventId EVENT_ID = 1;
  // Not synced, so it may be raised on a predicted tick and withdrawn later; TestSyncedEvent waits
  // for the verified tick.
  static constexpr bool SYNCED = false;
  int32_t Slot = 0;
  int32_t Tick = 0;
};
struct TestSyncedEvent {
  static constexpr EventId EVENT_ID = 2;
  static constexpr bool SYNCED = true;
  int32_t Tick = 0;
};

class TestConfig : public RuntimeConfigBase {
 public:
  int32_t Extra = 0;
  void SerializeUserData(BitStream& stream) override { stream.Serialize(Extra); }
};

class TestPlayer : public RuntimePlayerBase {
 public:
  // Optional, so that a player without a name stays distinct from one whose name is empty.
  std::optional<std::string> Name;
  void Serialize(BitStream& stream) override { stream.Serialize(Name); }
};

class TestCommand : public SimCommand {
 public:
  int32_t Value = 0;
  void Serialize(BitStream& stream) override { stream.Serialize(Value); }
};

// Appends (slot + 1) * 1000 + value for every OnPlayerDataSet.
class PlayerDataLogger : public SystemSignalsOnly, public ISignalOnPlayerDataSet {
 public:
  std::string_view Name() const override { return "PlayerDataLogger"; }
  // Slot 2 logs 1002; the offset keeps these entries apart from plain slot numbers in the same
  // log.
  void OnPlayerDataSet(SimFrame& frame, PlayerSlot player) override { G(frame).Append(1000 + player.Index); }
};

class TestGame : public SimulationGame {
 public:
  using Builder = std::function<void(SystemSchedule&)>;
  // Keeps the builder instead of running it, because CreateSystems calls it for each schedule it
  // is given. One game can therefore serve several simulations.
  explicit TestGame(Builder buildSystems) : build(std::move(buildSystems)) {}

  void RegisterComponents(ComponentRegistry& registry) const override {
    registry.Register<Transform2D>("Transform2D", 64);
    registry.Register<Counter>("Counter", 8);
    registry.Register<Tag>("Tag", 8);
    // The callback gets an untyped component, so the cast must name the type registered on this
    // line.
    registry.Register<Listed>("Listed", 8, [](SimFrame& frame, EntityHandle, void* component) {
      frame.Heap().FreeList(static_cast<Listed*>(component)->Items);
    });
    registry.Register<Watched>("Watched", 8, nullptr, true);
  }
  FrameLayoutSettings LayoutSettings() const override {
    FrameLayoutSettings settings;
    settings.MaxEntities = 64;
    settings.HeapBytes = 1024;
    settings.UserGlobalsSize = sizeof(TestGlobals);
    return settings;
  }
  // The test's systems come first, in the order its builder adds them. Both signals are registered
  // in any case, so a builder need not do it.
  void CreateSystems(SystemSchedule& schedule) const override {
    build(schedule);
    schedule.RegisterSignal<ISignalPing>();
    schedule.RegisterComponentAddedSignal<Watched>();
  }
  void CreateCommands(CommandRegistry& registry) const override { registry.Add<TestCommand>("TestCommand"); }
  void ApplyInput(SimFrame& frame, PlayerSlot slot, std::span<const uint8_t> wire) const override {
    // Only the lowest bit of the first byte counts: 3 is held, 2 is not, and empty input is
    // released. Assigning on each call also clears a slot that let go.
    G(frame).Held[slot.Index] = !wire.empty() && (wire[0] & 1) != 0;
  }
  std::unique_ptr<RuntimeConfigBase> CreateRuntimeConfig() const override {
    return std::make_unique<TestConfig>();
  }
  std::unique_ptr<RuntimePlayerBase> CreateRuntimePlayer() const override {
    return std::make_unique<TestPlayer>();
  }

 private:
  Builder build;
};

inline std::vector<uint8_t> TestConfigBytes(int32_t seed = 1, AssetRef map = {}) {
  TestConfig config;
  config.Seed = seed;
  config.Map = map;
  return EncodeRecord(config);
}

// Throws when creation fails, so callers can use the result without a null check. The seed is
// fixed at 1, so two simulations made with equal arguments start alike.
inline std::unique_ptr<Simulation> MakeSimulation(const TestGame& game,
                                                  std::shared_ptr<AssetDatabase> assets = nullptr,
                                                  int players = 4, AssetRef map = {}) {
  // Without a database given, the simulation gets an empty one of its own.
  if (!assets) assets = std::make_shared<AssetDatabase>();
  std::string error;
  auto sim = Simulation::Create(game, assets, TestConfigBytes(1, map), SimulationSettings{players}, &error);
  if (!sim) throw std::runtime_error(error);
  return sim;
}

}  // namespace lattice::testing
