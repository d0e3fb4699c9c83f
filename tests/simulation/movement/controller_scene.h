// The smallest scenes that show the controller's behaviour: static colliders built in code, characters
// placed by hand, the map running, and a spy that hears the controller's signals.
#pragma once

#include <memory>
#include <vector>

#include "engine/fixed/fixed_parse.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "simulation/movement/advanced_2d_kcc.h"
#include "simulation/movement/modifier_configs.h"
#include "simulation/movement/movement_system.h"
#include "simulation/movement/simple_2d_kcc.h"
#include "simulation/rules/destructible_platform_system.h"
#include "simulation/rules/spin_platform_system.h"

namespace game::testing {

using lattice::EntityHandle;
using lattice::Fixed;
using lattice::FixedVec2;

inline Fixed F(const char* text) {
  return lattice::ParseFixed(text).Value;
}
inline FixedVec2 V(const char* x, const char* y) {
  return {F(x), F(y)};
}

// Hears the controller's signals; appended after the 32 systems.
class SignalSpy : public lattice::SystemSignalsOnly,
                  public ISignalKCCCallbacks,
                  public ISignalOnKCCTunnelingCorrection {
 public:
  std::string_view Name() const override { return "SignalSpy"; }
  void KCCCallbacks(lattice::SimFrame&, EntityHandle character, const lattice::Hit2D& hit,
                    bool isLinecast) override {
    contacts.push_back({character, hit, isLinecast});
  }
  void OnKCCTunnelingCorrection(lattice::SimFrame&, EntityHandle character) override {
    corrections.push_back(character);
  }

  struct Contact {
    EntityHandle Character;
    lattice::Hit2D Hit;
    bool IsLinecast;
  };
  std::vector<Contact> contacts;
  std::vector<EntityHandle> corrections;
};

class SpyGame : public PlatformerGame {
 public:
  void CreateSystems(lattice::SystemSchedule& schedule) const override {
    PlatformerGame::CreateSystems(schedule);
    schedule.Add<SignalSpy>();
    schedule.RegisterSignal<ISignalKCCCallbacks>();
    schedule.RegisterSignal<ISignalOnKCCTunnelingCorrection>();
  }
};

class ControllerScene {
 public:
  static constexpr const char* CONFIG = "configs/kcc/scene";
  static constexpr const char* BEHAVIOUR = "kcc/simple-2d";
  static constexpr const char* ADVANCED = "kcc/advanced-2d";
  static constexpr const char* MAP = "maps/scene";

  CustomKCCConfig Config;  // edit before Build()

  // The modifiers' tunings, registered by Build(); edit before it. Give<C>() hands a character the
  // modifier component C referencing its tuning here.
  struct ModifierTunings {
    BetterJumpConfig BetterJump;
    ApexTimeConfig ApexTime;
    JumpInputBufferConfig JumpInputBuffer;
    CoyoteTimeConfig CoyoteTime;
    DoubleJumpConfig DoubleJump;
    WallJumpConfig WallJump;
    DashConfig Dash;
    PushConfig Push;
  } Tunings;
  std::vector<lattice::StaticCollider2D> Statics;

  // Another asset for the scene's database (configs of platforms, modifiers...); call before Build().
  template <typename A>
  lattice::AssetRef AddAsset(const std::string& path, A asset) {
    extraAssets.emplace_back(path, std::make_unique<A>(std::move(asset)));
    return lattice::AssetRef::FromPath(path);
  }

  // A box of the given half extents centred at `centre`, optionally rotated.
  void AddBox(FixedVec2 centre, FixedVec2 halfExtents, Fixed rotation = {}) {
    lattice::StaticCollider2D collider;
    collider.Shape = lattice::Shape2D::Box(halfExtents);
    collider.Transform = {centre, rotation};
    Statics.push_back(collider);
  }
  // A convex polygon with world-space points.
  void AddPolygon(std::vector<FixedVec2> points) {
    lattice::StaticCollider2D collider;
    collider.Shape = lattice::Shape2D::Polygon(points);
    Statics.push_back(collider);
  }
  // The floor: its top at y = 0 from x = -50 to 50.
  void AddFloor() { AddBox(V("0", "-1"), V("50", "1")); }

  void Build() {
    auto assets = std::make_shared<lattice::AssetDatabase>();
    auto statics = std::make_unique<lattice::StaticColliderSet>();
    const lattice::StaticBuildResult built = statics->Build(Statics);
    if (!built.Ok())
      throw std::runtime_error("invalid static collider " + std::to_string(built.InvalidIndex));
    assets->Add("maps/scene/statics", std::move(statics));
    assets->Add(CONFIG, std::make_unique<CustomKCCConfig>(Config));
    assets->Add(BEHAVIOUR, std::make_unique<Simple2DKCC>());
    assets->Add(ADVANCED, std::make_unique<Advanced2DKCC>());
    AddTuning<BetterJump>(*assets, Tunings.BetterJump);
    AddTuning<ApexTime>(*assets, Tunings.ApexTime);
    AddTuning<JumpInputBuffer>(*assets, Tunings.JumpInputBuffer);
    AddTuning<CoyoteTime>(*assets, Tunings.CoyoteTime);
    AddTuning<DoubleJump>(*assets, Tunings.DoubleJump);
    AddTuning<WallJump>(*assets, Tunings.WallJump);
    AddTuning<Dash>(*assets, Tunings.Dash);
    AddTuning<Push>(*assets, Tunings.Push);
    for (auto& [path, asset] : extraAssets)
      assets->Add(path, std::move(asset));
    extraAssets.clear();
    auto map = std::make_unique<lattice::MapAsset>();
    map->StaticColliders = lattice::AssetRef::FromPath("maps/scene/statics");
    assets->Add(MAP, std::move(map));
    // The platform's physics settings (gravity and iterations of the body step) come from this asset.
    assets->Add("settings/simulation", std::make_unique<lattice::SimulationConfigAsset>());
    RuntimeConfig config;
    config.Map = lattice::AssetRef::FromPath(MAP);
    config.SimulationConfig = lattice::AssetRef::FromPath("settings/simulation");
    std::string problem;
    sim = lattice::Simulation::Create(game, assets, RuntimeConfig::ToByteArray(config),
                                      lattice::SimulationSettings{20}, &problem);
    if (!sim) throw std::runtime_error(problem);
    frame = sim->NewFrame();
    if (!sim->CreateFirstFrame(frame, events).Ok) throw std::runtime_error("first frame");
    View().Globals<Globals>().InputEnabled = true;
  }

  EntityHandle AddCharacter(int slot, FixedVec2 position, const char* behaviour = BEHAVIOUR) {
    lattice::SimFrame f = View();
    CustomKCC kcc;
    kcc.Config = lattice::AssetRef::FromPath(CONFIG);
    kcc.Behavior = lattice::AssetRef::FromPath(behaviour);
    lattice::Collider2D collider;
    collider.Shape = lattice::Shape2D::Box(Config.ShapeExtents);
    collider.Offset = Config.Offset;
    Agent agent;
    agent.SetIsAlive(true);
    agent.PlayerRef = lattice::PlayerSlot{slot};
    const EntityHandle e = f.Create();
    f.Add(e, lattice::Transform2D{position, {}});
    f.Add(e, collider);
    f.Add(e, agent);
    f.Add(e, Bot{});
    f.Add(e, kcc);
    f.Add(e, PlayerLink{lattice::PlayerSlot{slot}});
    return e;
  }

  // Gives a character modifier component C (BetterJump, ApexTime, JumpInputBuffer, CoyoteTime,
  // DoubleJump, WallJump, Dash or Push) with its tuning from Tunings.
  template <typename C>
  C& Give(EntityHandle e) {
    C component{};
    component.Config = lattice::AssetRef::FromPath(TuningPath<C>());
    return View().Add(e, component);
  }

  // An entity with a box collider (kinematic) and the given components, created as a map entity would be.
  EntityHandle AddSolid(FixedVec2 centre, FixedVec2 halfExtents,
                        std::vector<lattice::ComponentData> components, bool trigger = false) {
    lattice::Collider2D collider;
    collider.Shape = lattice::Shape2D::Box(halfExtents);
    collider.IsTrigger = trigger;
    components.insert(components.begin(), lattice::ComponentData::Of(collider));
    components.insert(components.begin(), lattice::ComponentData::Of(lattice::Transform2D{centre, {}}));
    return View().Create(components);
  }

  // Sets a slot's input for the coming ticks.
  void Hold(int slot, WireInput input) { inputs[static_cast<size_t>(slot)] = input; }
  // Attaches a command to the slot's next tick only.
  void Send(int slot, std::unique_ptr<lattice::SimCommand> command) {
    commands[static_cast<size_t>(slot)] = std::move(command);
  }

  // Runs ticks; returns false and keeps the error when a tick stops.
  bool Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      std::array<std::array<uint8_t, 2>, 20> wire;
      lattice::TickInput input;
      for (int slot = 0; slot < 20; ++slot) {
        wire[static_cast<size_t>(slot)] = EncodeWireInput(inputs[static_cast<size_t>(slot)]);
        input.Slots[slot].Input = wire[static_cast<size_t>(slot)];
        input.Slots[slot].Connected = true;
        input.Slots[slot].Command = commands[static_cast<size_t>(slot)].get();
      }
      const lattice::TickResult result = sim->Tick(frame, input, true, events);
      for (auto& command : commands)
        command.reset();
      if (!result.Ok) {
        error = result.Error;
        return false;
      }
    }
    return true;
  }

  lattice::SimFrame View() { return lattice::SimFrame(frame.Data(), *sim, scope); }
  uint64_t Checksum() const { return frame.Checksum(); }
  // A copy of the frame, and going back to one (the inputs held and commands sent are not part of it).
  lattice::FrameBuffer SaveFrame() const { return frame; }
  void RestoreFrame(const lattice::FrameBuffer& saved) { frame.CopyFrom(saved); }
  CustomKCC& Kcc(EntityHandle e) { return View().Get<CustomKCC>(e); }
  FixedVec2& Position(EntityHandle e) { return View().Get<lattice::Transform2D>(e).Position; }
  // Collects the simulation's diagnostics (bot decision labels) into `lines`.
  void EnableDiagnostics(std::vector<std::string>& lines) {
    sim->SetLogSink([&lines](lattice::LogLevel, std::string_view text) { lines.emplace_back(text); });
    sim->SetDiagnostics(true);
  }

  // The session's system of type S.
  template <typename S>
  lattice::SimSystem& System() {
    for (size_t i = 0; i < sim->Schedule().Count(); ++i) {
      if (dynamic_cast<S*>(&sim->Schedule().At(i)) != nullptr) return sim->Schedule().At(i);
    }
    throw std::runtime_error("no such system");
  }
  SignalSpy& Spy() { return static_cast<SignalSpy&>(sim->Schedule().At(sim->Schedule().Count() - 1)); }

  // The events of the last tick of one kind.
  template <typename T>
  std::vector<T> Events() const {
    std::vector<T> found;
    for (const auto& raised : events.Events()) {
      if (raised.Id == T::EVENT_ID) found.push_back(lattice::EventBuffer::As<T>(events, raised));
    }
    return found;
  }

  // The kinds of the last tick's events, in the order raised.
  std::vector<lattice::EventId> EventOrder() const {
    std::vector<lattice::EventId> ids;
    for (const auto& raised : events.Events())
      ids.push_back(raised.Id);
    return ids;
  }

  std::string error;

 private:
  template <typename C>
  static constexpr const char* TuningPath() {
    if constexpr (std::is_same_v<C, BetterJump>) return "configs/modifiers/better-jump";
    if constexpr (std::is_same_v<C, ApexTime>) return "configs/modifiers/apex-time";
    if constexpr (std::is_same_v<C, JumpInputBuffer>) return "configs/modifiers/jump-input-buffer";
    if constexpr (std::is_same_v<C, CoyoteTime>) return "configs/modifiers/coyote-time";
    if constexpr (std::is_same_v<C, DoubleJump>) return "configs/modifiers/double-jump";
    if constexpr (std::is_same_v<C, WallJump>) return "configs/modifiers/wall-jump";
    if constexpr (std::is_same_v<C, Dash>) return "configs/modifiers/dash";
    if constexpr (std::is_same_v<C, Push>) return "configs/modifiers/push";
  }
  template <typename Component, typename Record>
  static void AddTuning(lattice::AssetDatabase& assets, const Record& tuning) {
    assets.Add(TuningPath<Component>(), std::make_unique<Record>(tuning));
  }

  SpyGame game;
  std::unique_ptr<lattice::Simulation> sim;
  lattice::FrameBuffer frame;
  lattice::EventBuffer events;
  lattice::TickScope scope;
  std::array<WireInput, 20> inputs{};
  std::array<std::unique_ptr<lattice::SimCommand>, 20> commands;
  std::vector<std::pair<std::string, std::unique_ptr<lattice::Asset>>> extraAssets;
};

inline constexpr WireInput RIGHT{135, false, false, false};
inline constexpr WireInput LEFT{46, false, false, false};
inline constexpr WireInput IDLE{0, false, false, false};
inline constexpr WireInput DOWN{90, false, false, false};
inline constexpr WireInput UP{1, false, false, false};
inline constexpr WireInput UP_RIGHT{158, false, false, false};
inline WireInput WithJump(WireInput input) {
  input.Jump = true;
  return input;
}
inline WireInput WithDash(WireInput input) {
  input.Dash = true;
  return input;
}
inline WireInput WithPush(WireInput input) {
  input.Push = true;
  return input;
}

}  // namespace game::testing
