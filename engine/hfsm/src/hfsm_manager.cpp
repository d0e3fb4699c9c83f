/*
 * Runs agents through a finished HFSMRoot and reports their state changes to an optional debugger.
 * Init puts an agent on the leaf below the initial state; each Update then takes at most one
 * transition and runs the actions of the active states. An agent stores only the leaf, and its
 * ancestors are rebuilt from the parent links when needed. The agent holds all progress, while the
 * root is only read.
 */
#include "engine/hfsm/hfsm_manager.h"

namespace lattice {
namespace {

// The view points into the root's own string, so it must not outlive the asset; an index out of
// range gives an empty view.
std::string_view NameOf(const HFSMRoot& root, int32_t state) {
  return state >= 0 && state < static_cast<int32_t>(root.States.size())
             ? std::string_view(root.States[static_cast<size_t>(state)].Name)
             : std::string_view();
}

// The active states from the outermost down to the leaf; returns how many.
int ActiveChain(const HFSMRoot& root, int32_t leaf, int32_t (&chain)[HFSMRoot::MAX_DEPTH]) {
  int count = 0;
  // The walk goes upwards and is then reversed: leaf 5 under 2 under 0 is collected as 5, 2, 0 and
  // returned as 0, 2, 5. The bound on count keeps the writes inside the array.
  for (int32_t state = leaf; state >= 0 && count < HFSMRoot::MAX_DEPTH;
       state = root.States[static_cast<size_t>(state)].Parent) {
    chain[count++] = state;
  }
  for (int i = 0; i < count / 2; ++i)
    std::swap(chain[i], chain[count - 1 - i]);
  return count;
}

// Gives null unless the asset exists, is finished and contains the agent's current state, so
// callers can index States with it directly.
const HFSMRoot* RootOf(const SimFrame& frame, const HFSMAgent& agent) {
  const HFSMRoot* root = frame.FindAsset<HFSMRoot>(agent.Root);
  if (root == nullptr || !root->IsFinished()) return nullptr;
  if (agent.CurrentState < 0 || agent.CurrentState >= static_cast<int32_t>(root->States.size()))
    return nullptr;
  return root;
}

}  // namespace

void HFSMDebugger::Register(EntityHandle entity) {
  // A duplicate or an entity beyond CAPACITY is ignored without notice.
  if (IsWatching(entity) || count >= CAPACITY) return;
  watched[static_cast<size_t>(count++)] = entity;
}

void HFSMDebugger::Unregister(EntityHandle entity) {
  for (int i = 0; i < count; ++i) {
    if (watched[static_cast<size_t>(i)] == entity) {
      // The last entry fills the gap, so the watch order is not kept.
      watched[static_cast<size_t>(i)] = watched[static_cast<size_t>(--count)];
      return;
    }
  }
}

bool HFSMDebugger::IsWatching(EntityHandle entity) const {
  for (int i = 0; i < count; ++i) {
    if (watched[static_cast<size_t>(i)] == entity) return true;
  }
  return false;
}

void HFSMDebugger::Report(const HFSMStateChange& change) const {
  if (Listener && (WatchAll || IsWatching(change.Entity))) Listener(change);
}

void HFSM::Init(SimFrame& frame, EntityHandle entity, HFSMAgent& agent, AssetRef root,
                HFSMDebugger* debugger) {
  const HFSMRoot* asset = frame.FindAsset<HFSMRoot>(root);
  // The old state and root are read before they are overwritten, because the report names the
  // state being left.
  const int32_t previous = agent.CurrentState;
  const HFSMRoot* previousRoot = frame.FindAsset<HFSMRoot>(agent.Root);
  agent.Root = root;
  // Without a finished asset the state becomes -1, which makes RootOf return null and Update do
  // nothing.
  agent.CurrentState = asset != nullptr && asset->IsFinished() ? asset->LeafOf(asset->InitialState) : -1;
  agent.PreviousState = -1;
  agent.TimeInState = Fixed{};
  agent.LastTransition = -1;
  agent.LastChangeTick = frame.Number();
  if (debugger != nullptr) {
    debugger->Report({entity, frame.Number(), frame.IsVerified(),
                      previousRoot != nullptr ? NameOf(*previousRoot, previous) : std::string_view(),
                      asset != nullptr ? NameOf(*asset, agent.CurrentState) : std::string_view(),
                      "initialise"});
  }
}

void HFSM::Update(SimFrame& frame, Fixed deltaTime, EntityHandle entity, HFSMAgent& agent, AIContext& context,
                  HFSMDebugger* debugger) {
  const HFSMRoot* root = RootOf(frame, agent);
  if (root == nullptr) return;

  int32_t chain[HFSMRoot::MAX_DEPTH];
  int depth = ActiveChain(*root, agent.CurrentState, chain);
  bool changed = false;
  // Outer states are asked first, so a parent's transition wins over one of its children's, and
  // within a state the earlier transition wins.
  for (int level = 0; level < depth && !changed; ++level) {
    const HFSMState& state = root->States[static_cast<size_t>(chain[level])];
    for (size_t t = 0; t < state.Transitions.size(); ++t) {
      const HFSMTransition& transition = state.Transitions[t];
      // A transition without a decision is taken at once, so those listed after it in the same
      // state are never reached.
      if (transition.Decision != nullptr && !transition.Decision->Decide(frame, entity, context)) continue;
      const int32_t from = agent.CurrentState;
      agent.PreviousState = from;
      // The target may be a state with children; descending to its leaf keeps CurrentState a leaf.
      agent.CurrentState = root->LeafOf(transition.Target);
      agent.TimeInState = Fixed{};
      // This is the numbering of Finish, so TransitionAt can find the transition again.
      agent.LastTransition = state.FirstTransitionIndex + static_cast<int32_t>(t);
      agent.LastChangeTick = frame.Number();
      if (debugger != nullptr) {
        debugger->Report(
            {entity, frame.Number(), frame.IsVerified(), NameOf(*root, from),
             NameOf(*root, agent.CurrentState),
             transition.Decision != nullptr ? transition.Decision->Name() : std::string_view("always")});
      }
      changed = true;
      break;
    }
  }
  // The chain is rebuilt so that the new state's actions already run in this update, parents
  // before children.
  if (changed) depth = ActiveChain(*root, agent.CurrentState, chain);
  for (int level = 0; level < depth; ++level) {
    for (const auto& action : root->States[static_cast<size_t>(chain[level])].Actions) {
      action->Update(frame, entity, context);
    }
  }
  // Added after a possible reset, so the update that changes state ends with deltaTime here and
  // not zero.
  agent.TimeInState = agent.TimeInState + deltaTime;
}

std::string_view HFSM::CurrentStateName(const SimFrame& frame, const HFSMAgent& agent) {
  const HFSMRoot* root = RootOf(frame, agent);
  return root != nullptr ? NameOf(*root, agent.CurrentState) : std::string_view();
}

}  // namespace lattice
