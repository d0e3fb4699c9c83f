/*
 * Builds a tree of states, checks it and answers lookups on it, and combines decisions with all,
 * any and not. AddState appends states and picks default entry states, then Finish has to accept
 * the whole tree before it counts as finished. Finish also numbers the transitions across all
 * states, and TransitionAt turns such a number back into a state and a transition.
 */
#include "engine/hfsm/hfsm.h"

namespace lattice {

bool HFSMAllDecision::Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const {
  // Parts run in order and stop at the first false, so later parts are not evaluated; with no
  // parts the answer is true.
  for (const auto& part : Parts) {
    if (!part->Decide(frame, entity, context)) return false;
  }
  return true;
}

bool HFSMAnyDecision::Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const {
  // With no parts the answer is false, the opposite of HFSMAllDecision.
  for (const auto& part : Parts) {
    if (part->Decide(frame, entity, context)) return true;
  }
  return false;
}

bool HFSMNotDecision::Decide(SimFrame& frame, EntityHandle entity, AIContext& context) const {
  // A missing part counts as false, so its negation holds.
  return Part == nullptr || !Part->Decide(frame, entity, context);
}

int32_t HFSMRoot::AddState(std::string name, int32_t parent) {
  const auto index = static_cast<int32_t>(States.size());
  HFSMState state;
  state.Name = std::move(name);
  state.Parent = parent;
  States.push_back(std::move(state));
  // The first child added becomes the parent's entry state, but only when the parent was added
  // earlier. Any other parent index is stored as given and left for Finish to judge.
  if (parent >= 0 && parent < index && States[static_cast<size_t>(parent)].InitialChild < 0) {
    States[static_cast<size_t>(parent)].InitialChild = index;
  }
  if (parent < 0 && InitialState < 0) InitialState = index;
  finished = false;
  return index;
}

int32_t HFSMRoot::FindState(std::string_view name) const {
  for (size_t i = 0; i < States.size(); ++i) {
    if (States[i].Name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Returns an empty string on success and otherwise the first problem found. The flag is cleared
// first, so a tree that fails stays unfinished.
std::string HFSMRoot::Finish() {
  finished = false;
  const auto count = static_cast<int32_t>(States.size());
  auto valid = [count](int32_t index) { return index >= 0 && index < count; };
  if (count == 0) return "the state machine has no states";
  if (!valid(InitialState)) return "the initial state is not one of the states";
  if (States[static_cast<size_t>(InitialState)].Parent >= 0)
    return "the initial state must be a top-level state";
  int32_t number = 0;
  for (int32_t i = 0; i < count; ++i) {
    HFSMState& state = States[static_cast<size_t>(i)];
    if (state.Name.empty()) return "state " + std::to_string(i) + " has no name";
    // Names must be unique because FindState returns the first match.
    for (int32_t j = 0; j < i; ++j) {
      if (States[static_cast<size_t>(j)].Name == state.Name)
        return "two states are named '" + state.Name + "'";
    }
    if (state.Parent >= 0) {
      if (!valid(state.Parent)) return "state '" + state.Name + "' has an unknown parent";
      // The depth includes the state itself, so a child of a top-level state has depth 2. The
      // limit also ends the walk when the ancestors form a loop that does not pass through this
      // state.
      int32_t depth = 1;
      for (int32_t up = state.Parent; up >= 0; up = States[static_cast<size_t>(up)].Parent) {
        if (up == i || ++depth > MAX_DEPTH) {
          return "state '" + state.Name + "' is nested in a loop or deeper than " + std::to_string(MAX_DEPTH);
        }
      }
    }
    if (state.InitialChild >= 0 &&
        (!valid(state.InitialChild) || States[static_cast<size_t>(state.InitialChild)].Parent != i)) {
      return "the initial state of '" + state.Name + "' is not one of its children";
    }
    for (int32_t j = 0; j < count; ++j) {
      if (States[static_cast<size_t>(j)].Parent == i && state.InitialChild < 0) {
        return "state '" + state.Name + "' has children but no initial child";
      }
    }
    for (const HFSMTransition& transition : state.Transitions) {
      if (!valid(transition.Target)) return "a transition of '" + state.Name + "' leads to an unknown state";
    }
    // States with 2, 0 and 3 transitions get the first numbers 0, 2 and 2, so changing any
    // transition list afterwards calls for another Finish.
    state.FirstTransitionIndex = number;
    number += static_cast<int32_t>(state.Transitions.size());
  }
  finished = true;
  return {};
}

// Follows initial children down, so 0 with child 1 with child 3 gives 3. A negative state comes
// back as it is, and the step limit ends the walk even on a looped tree.
int32_t HFSMRoot::LeafOf(int32_t state) const {
  for (int depth = 0; depth <= MAX_DEPTH && state >= 0; ++depth) {
    const int32_t child = States[static_cast<size_t>(state)].InitialChild;
    if (child < 0) return state;
    state = child;
  }
  return state;
}

const HFSMTransition* HFSMRoot::TransitionAt(int32_t number, int32_t* owner) const {
  for (size_t i = 0; i < States.size(); ++i) {
    const HFSMState& state = States[i];
    // With first numbers 0, 2 and 2, number 3 is past the two transitions of state 0, finds none
    // in state 1 and gives local index 1 in state 2.
    const int32_t local = number - state.FirstTransitionIndex;
    if (local >= 0 && local < static_cast<int32_t>(state.Transitions.size())) {
      if (owner != nullptr) *owner = static_cast<int32_t>(i);
      return &state.Transitions[static_cast<size_t>(local)];
    }
  }
  return nullptr;
}

}  // namespace lattice
