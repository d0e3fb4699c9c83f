// Hierarchical state machines for bots.
//
// A root (an asset, shared and read-only) holds a tree of states. Every state has actions, run each
// tick while the state is active, and transitions, each guarded by a decision and leading to another
// state. A state with children is entered through its initial child, so the active configuration is
// always one leaf and its ancestors. What changes per bot (the active leaf, the time in it, the last
// transition) lives in the bot's HFSMAgent component inside the frame, so rollback restores it.
//
// One update: the transitions of the active states are evaluated from the outermost state down to the
// leaf, each state's in its list order; the first decision that fires moves the bot to the target's
// initial leaf. Then the actions of the (new) active states run, outermost first. At most one
// transition is taken per update.
//
// Actions and decisions are stateless objects owned by their root. They receive the game's context
// record, which derives from AIContext; the framework never looks into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/asset.h"
#include "engine/ecs/entity.h"
#include "engine/fixed/fixed.h"

namespace lattice {

class SimFrame;

// Base of the record a game hands to its actions and decisions (for example the bot's components).
struct AIContext {};

class HFSMAction {
 public:
  virtual ~HFSMAction() = default;
  virtual std::string_view Name() const = 0;
  virtual void Update(SimFrame& frame, EntityHandle entity, AIContext& context) const = 0;
};

class HFSMDecision {
 public:
  virtual ~HFSMDecision() = default;
  virtual std::string_view Name() const = 0;
  // Whether the transition fires. A decision may change the bot's state (side effects are the game's).
  virtual bool Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const = 0;
};

// Fires when every part fires; stops at the first that does not.
class HFSMAllDecision : public HFSMDecision {
 public:
  std::vector<std::unique_ptr<HFSMDecision>> Parts;
  std::string_view Name() const override { return "All"; }
  bool Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const override;
};

// Fires when some part fires; stops at the first that does.
class HFSMAnyDecision : public HFSMDecision {
 public:
  std::vector<std::unique_ptr<HFSMDecision>> Parts;
  std::string_view Name() const override { return "Any"; }
  bool Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const override;
};

class HFSMNotDecision : public HFSMDecision {
 public:
  std::unique_ptr<HFSMDecision> Part;
  std::string_view Name() const override { return "Not"; }
  bool Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const override;
};

struct HFSMTransition {
  std::unique_ptr<HFSMDecision> Decision;  // null: fires on every evaluation
  int32_t Target = -1;                     // state index in the root
};

struct HFSMState {
  std::string Name;
  int32_t Parent = -1;        // -1 for a top-level state
  int32_t InitialChild = -1;  // -1 for a leaf
  std::vector<std::unique_ptr<HFSMAction>> Actions;
  std::vector<HFSMTransition> Transitions;
  int32_t FirstTransitionIndex = 0;  // root-wide number of Transitions[0] (set by Finish)
};

class HFSMRoot : public AssetOf<HFSMRoot, 16> {
 public:
  static constexpr int32_t MAX_DEPTH = 8;

  std::vector<HFSMState> States;
  int32_t InitialState = -1;

  // Appends a state under `parent` (-1 for top level); the first child of a state becomes its initial
  // child unless one is set. Returns the state's index.
  int32_t AddState(std::string name, int32_t parent = -1);
  int32_t FindState(std::string_view name) const;

  // Checks the tree (parents, initial children, targets, depth) and numbers the transitions. Returns
  // the first problem, empty when the root is usable. Call once after building.
  std::string Finish();

  // The leaf a bot ends up in when it enters `state`.
  int32_t LeafOf(int32_t state) const;
  // The state that owns a root-wide transition number, and the transition; null when out of range.
  const HFSMTransition* TransitionAt(int32_t number, int32_t* owner = nullptr) const;
  bool IsFinished() const { return finished; }

 private:
  bool finished = false;
};

}  // namespace lattice
