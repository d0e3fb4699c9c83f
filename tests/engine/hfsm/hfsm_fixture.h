// A frame with the bot framework's components, and scripted actions and decisions that log what ran.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ecs/simulation.h"
#include "engine/hfsm/blackboard.h"
#include "engine/hfsm/hfsm_manager.h"
#include "engine/support/test_game.h"

// Gives the type its component index at compile time. A specialisation has to be declared before
// code that would instantiate the general template for the type, and two components must not share
// an index, hence the + 1 below.
template <>
struct lattice::ComponentIndexOf<lattice::HFSMAgent> {
  static constexpr ComponentTypeIndex VALUE = FIRST_GAME_COMPONENT;
};
template <>
struct lattice::ComponentIndexOf<lattice::AIBlackboardComponent> {
  static constexpr ComponentTypeIndex VALUE = FIRST_GAME_COMPONENT + 1;
};

namespace lattice::testing {

struct ScriptContext : AIContext {
  // Not owned. The actions and decisions below write through it unchecked, so a test must set it
  // before the first update.
  std::vector<std::string>* Log = nullptr;
  std::map<std::string, bool> Answers;  // decision name -> whether it fires (absent: no)
};

class LogAction : public HFSMAction {
 public:
  explicit LogAction(std::string name) : label(std::move(name)) {}
  std::string_view Name() const override { return label; }
  void Update(SimFrame&, EntityHandle, AIContext& context) const override {
    // The cast isn't checked at run time: the context passed to HFSM::Update must really be a
    // ScriptContext.
    static_cast<ScriptContext&>(context).Log->push_back(label);
  }

 private:
  std::string label;
};

class ScriptDecision : public HFSMDecision {
 public:
  explicit ScriptDecision(std::string name) : label(std::move(name)) {}
  std::string_view Name() const override { return label; }
  bool Decide(SimFrame&, EntityHandle, AIContext& context) const override {
    auto& script = static_cast<ScriptContext&>(context);
    // The question is logged before the answer is known, so decisions that decline show up too.
    script.Log->push_back("?" + label);
    const auto found = script.Answers.find(label);
    return found != script.Answers.end() && found->second;
  }

 private:
  std::string label;
};

class HFSMGame : public SimulationGame {
 public:
  void RegisterComponents(ComponentRegistry& registry) const override {
    registry.Register<Transform2D>("Transform2D", 16);
    registry.Register<HFSMAgent>("HFSMAgent", 16);
    // The release function lets a removed blackboard give its list back to the frame heap.
    registry.Register<AIBlackboardComponent>("AIBlackboardComponent", 16, &Blackboard::Release);
  }
  FrameLayoutSettings LayoutSettings() const override {
    FrameLayoutSettings settings;
    settings.MaxEntities = 16;
    settings.HeapBytes = 2048;
    settings.UserGlobalsSize = sizeof(TestGlobals);
    return settings;
  }
  // With no systems scheduled, the machines advance through the tests' own calls to HFSM::Update.
  void CreateSystems(SystemSchedule&) const override {}
  void CreateCommands(CommandRegistry&) const override {}
  void ApplyInput(SimFrame&, PlayerSlot, std::span<const uint8_t>) const override {}
  std::unique_ptr<RuntimeConfigBase> CreateRuntimeConfig() const override {
    return std::make_unique<TestConfig>();
  }
  std::unique_ptr<RuntimePlayerBase> CreateRuntimePlayer() const override {
    return std::make_unique<TestPlayer>();
  }
};

// A simulation with the given assets and one frame to work on.
struct HFSMWorld {
  explicit HFSMWorld(std::shared_ptr<AssetDatabase> assets) {
    std::string error;
    sim = Simulation::Create(game, std::move(assets), TestConfigBytes(), SimulationSettings{1}, &error);
    if (!sim) throw std::runtime_error(error);
    frame = sim->NewFrame();
    EventBuffer events;
    if (!sim->CreateFirstFrame(frame, events).Ok) throw std::runtime_error("first frame");
  }
  // Views share the world's frame and scope, so they must not outlive the world.
  SimFrame View() { return SimFrame(frame.Data(), *sim, scope); }

  // Declared before sim, so the game is built before it and destroyed after it.
  HFSMGame game;
  std::unique_ptr<Simulation> sim;
  FrameBuffer frame;
  TickScope scope;
};

}  // namespace lattice::testing
