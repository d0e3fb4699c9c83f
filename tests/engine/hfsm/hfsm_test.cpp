/*
 * Drives a small bot state machine with scripted answers and compares the log of questions asked
 * and actions run with the expected order. MoveIdleRoot builds the tree, Assets stores it under
 * ROOT, HFSM::Init puts an agent into its starting state and HFSM::Update takes at most one
 * transition before running actions. The agent's state lives in the frame, so a test can copy the
 * frame back and replay. The remaining tests cover composite decisions, the checks made by Finish
 * and the debugger's reports.
 */
#include <gtest/gtest.h>

#include "hfsm_fixture.h"

namespace lattice::testing {
namespace {

constexpr const char* ROOT = "bots/test-root";

// The target is looked up by name right away, so it must have been added before. A null decision
// leaves the transition without one.
void AddTransition(HFSMRoot& root, int32_t from, const char* decision, const char* to) {
  HFSMTransition transition;
  if (decision != nullptr) transition.Decision = std::make_unique<ScriptDecision>(decision);
  transition.Target = root.FindState(to);
  root.States[static_cast<size_t>(from)].Transitions.push_back(std::move(transition));
}

// MOVE (walk, run) and IDLE. MOVE is entered through WALK; its own transition is checked before its
// children's.
std::unique_ptr<HFSMRoot> MoveIdleRoot() {
  auto root = std::make_unique<HFSMRoot>();
  const int32_t move = root->AddState("MOVE");
  const int32_t walk = root->AddState("WALK", move);
  const int32_t run = root->AddState("RUN", move);
  const int32_t idle = root->AddState("IDLE");
  for (int32_t state : {move, walk, run, idle}) {
    // A copy is lowered, so the state keeps its name and the log can tell action "walk" from state
    // "WALK". The arithmetic holds for the letters A to Z.
    std::string name = root->States[static_cast<size_t>(state)].Name;
    for (char& c : name)
      c = static_cast<char>(c - 'A' + 'a');
    root->States[static_cast<size_t>(state)].Actions.push_back(std::make_unique<LogAction>(name));
  }
  // Order matters twice: a state's transitions are tried in the order added, and the expected
  // LastTransition values count through the whole tree, with stop 0, hurry 1, tired 2 and go 4.
  AddTransition(*root, move, "stop", "IDLE");
  AddTransition(*root, walk, "hurry", "RUN");
  AddTransition(*root, walk, "tired", "IDLE");
  AddTransition(*root, run, "slow", "WALK");
  AddTransition(*root, idle, "go", "MOVE");
  // Finish runs after the last edit of the tree. EXPECT is used because ASSERT needs a function
  // returning void.
  EXPECT_EQ(root->Finish(), "");
  return root;
}

std::shared_ptr<AssetDatabase> Assets() {
  auto assets = std::make_shared<AssetDatabase>();
  assets->Add(ROOT, MoveIdleRoot());
  return assets;
}

TEST(HFSM, UpdatesEvaluateOuterTransitionsFirstTakeOneAndRunTheNewStatesActions) {
  HFSMWorld world(Assets());
  SimFrame frame = world.View();
  const EntityHandle bot = frame.Create();
  frame.Add(bot, HFSMAgent{});
  HFSM::Init(frame, bot, AssetRef::FromPath(ROOT));
  EXPECT_EQ(HFSM::CurrentStateName(frame, frame.Get<HFSMAgent>(bot)), "WALK")
      << "entered through MOVE's first child";

  struct Step {
    std::map<std::string, bool> Answers;
    std::vector<std::string> Log;
    const char* State;
    int32_t LastTransition;
  };
  // In the second step both hurry and tired would fire; hurry is asked first and wins, so ?tired
  // is missing. In the third, MOVE's stop beats RUN's slow because the outer state is asked first.
  // Actions also run from the outer state inward.
  const Step steps[] = {
      {{}, {"?stop", "?hurry", "?tired", "move", "walk"}, "WALK", -1},
      {{{"hurry", true}, {"tired", true}}, {"?stop", "?hurry", "move", "run"}, "RUN", 1},
      {{{"stop", true}, {"slow", true}}, {"?stop", "idle"}, "IDLE", 0},
      {{{"go", true}}, {"?go", "move", "walk"}, "WALK", 4},
      {{{"tired", true}}, {"?stop", "?hurry", "?tired", "idle"}, "IDLE", 2},
  };
  std::vector<std::string> log;
  for (const Step& step : steps) {
    log.clear();
    // A new context per step drops the answers of the step before.
    ScriptContext context;
    context.Log = &log;
    context.Answers = step.Answers;
    HFSM::Update(frame, Fixed::FromRatio(1, 4), bot, context);
    const HFSMAgent& agent = frame.Get<HFSMAgent>(bot);
    EXPECT_EQ(log, step.Log) << step.State;
    EXPECT_EQ(HFSM::CurrentStateName(frame, agent), step.State);
    EXPECT_EQ(agent.LastTransition, step.LastTransition) << step.State;
  }
  // Two updates in IDLE without a change: the time in state counts both.
  std::vector<std::string> ignored;
  ScriptContext quiet;
  quiet.Log = &ignored;
  HFSM::Update(frame, Fixed::FromRatio(1, 4), bot, quiet);
  // The step that entered IDLE already added its 1/4, and the quiet update adds another.
  EXPECT_EQ(frame.Get<HFSMAgent>(bot).TimeInState, Fixed::FromRatio(1, 2));
  // The index comes from a second tree built the same way, which numbers its states alike.
  EXPECT_EQ(frame.Get<HFSMAgent>(bot).PreviousState, MoveIdleRoot()->FindState("WALK"));
}

TEST(HFSM, ReinitialisingRestartsFromTheInitialStateAndAnUnknownRootDoesNothing) {
  HFSMWorld world(Assets());
  SimFrame frame = world.View();
  const EntityHandle bot = frame.Create();
  frame.Add(bot, HFSMAgent{});
  HFSM::Init(frame, bot, AssetRef::FromPath(ROOT));
  std::vector<std::string> log;
  ScriptContext context;
  context.Log = &log;
  context.Answers = {{"stop", true}};
  HFSM::Update(frame, Fixed::FromInt(1), bot, context);
  ASSERT_EQ(HFSM::CurrentStateName(frame, frame.Get<HFSMAgent>(bot)), "IDLE");

  // Init on a running agent clears what the first run left: the time goes back to 0 and the
  // previous state to -1.
  HFSM::Init(frame, bot, AssetRef::FromPath(ROOT));
  const HFSMAgent& agent = frame.Get<HFSMAgent>(bot);
  EXPECT_EQ(HFSM::CurrentStateName(frame, agent), "WALK");
  EXPECT_EQ(agent.TimeInState, Fixed{});
  EXPECT_EQ(agent.PreviousState, -1);

  HFSM::Init(frame, bot, AssetRef::FromPath("bots/missing"));
  EXPECT_EQ(frame.Get<HFSMAgent>(bot).CurrentState, -1);
  log.clear();
  // The stop answer is still yes, but without a current state no decision is asked and no time is
  // added.
  HFSM::Update(frame, Fixed::FromInt(1), bot, context);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(frame.Get<HFSMAgent>(bot).TimeInState, Fixed{});

  const EntityHandle plain = frame.Create();
  EXPECT_THROW(HFSM::Init(frame, plain, AssetRef::FromPath(ROOT)), SimulationError);
}

TEST(HFSM, TheMachinesStateLivesInTheFrameSoACopiedFrameContinuesIdentically) {
  HFSMWorld world(Assets());
  SimFrame frame = world.View();
  const EntityHandle bot = frame.Create();
  frame.Add(bot, HFSMAgent{});
  HFSM::Init(frame, bot, AssetRef::FromPath(ROOT));
  // Copied before the update, so it holds the agent in WALK and stays unchanged while the world's
  // frame goes on.
  FrameBuffer saved = world.frame;
  std::vector<std::string> log;
  ScriptContext context;
  context.Log = &log;
  context.Answers = {{"hurry", true}};
  HFSM::Update(frame, Fixed::FromInt(1), bot, context);
  const uint64_t after = world.frame.Checksum();
  std::vector<std::string> first = log;

  world.frame.CopyFrom(saved);  // roll back
  EXPECT_EQ(HFSM::CurrentStateName(frame, frame.Get<HFSMAgent>(bot)), "WALK");
  log.clear();
  HFSM::Update(frame, Fixed::FromInt(1), bot, context);
  EXPECT_EQ(log, first);
  EXPECT_EQ(world.frame.Checksum(), after);
}

TEST(HFSM, CompositeDecisionsStopAtTheFirstPartThatSettlesThem) {
  HFSMWorld world(std::make_shared<AssetDatabase>());
  SimFrame frame = world.View();
  // The auto& parameter lets the lambda fill either composite, as both have Parts.
  auto parts = [](std::initializer_list<const char*> names, auto& composite) {
    for (const char* name : names)
      composite.Parts.push_back(std::make_unique<ScriptDecision>(name));
  };
  HFSMAllDecision all;
  parts({"a", "b", "c"}, all);
  HFSMAnyDecision any;
  parts({"a", "b", "c"}, any);
  HFSMNotDecision notB;
  notB.Part = std::make_unique<ScriptDecision>("b");

  std::vector<std::string> log;
  ScriptContext context;
  context.Log = &log;
  context.Answers = {{"a", true}, {"b", false}, {"c", true}};
  // Here b settles it with a no, so c isn't asked. An empty entity handle will do because
  // ScriptDecision ignores it.
  EXPECT_FALSE(all.Decide(frame, {}, context));
  EXPECT_EQ(log, (std::vector<std::string>{"?a", "?b"}));
  log.clear();
  EXPECT_TRUE(any.Decide(frame, {}, context));
  EXPECT_EQ(log, (std::vector<std::string>{"?a"}));
  EXPECT_TRUE(notB.Decide(frame, {}, context));
}

TEST(HFSMRoot, FinishNamesTheFirstProblemOfABrokenTree) {
  struct Case {
    const char* Expected;
    std::function<void(HFSMRoot&)> Build;
  };
  const Case cases[] = {
      {"the state machine has no states", [](HFSMRoot&) {}},
      {"two states are named 'A'",
       [](HFSMRoot& r) {
         r.AddState("A");
         r.AddState("A");
       }},
      {"a transition of 'A' leads to an unknown state",
       [](HFSMRoot& r) {
         r.AddState("A");
         HFSMTransition t;
         t.Target = 7;
         r.States[0].Transitions.push_back(std::move(t));
       }},
      {"state 'B' is nested in a loop or deeper than 8",
       [](HFSMRoot& r) {
         r.AddState("A");
         r.AddState("B");
         r.AddState("C");
         r.States[1].Parent = 2;
         r.States[2].Parent = 1;
         // The initial children agree with the parents, which leaves the loop as the one thing
         // wrong.
         r.States[1].InitialChild = 2;
         r.States[2].InitialChild = 1;
       }},
      {"the initial state of 'A' is not one of its children",
       [](HFSMRoot& r) {
         r.AddState("A");
         r.AddState("B");
         // B was added without a parent, so it can't be A's initial child.
         r.States[0].InitialChild = 1;
       }},
      {"the initial state must be a top-level state",
       [](HFSMRoot& r) {
         r.AddState("A");
         r.AddState("B", 0);
         r.InitialState = 1;
       }},
  };
  for (const Case& c : cases) {
    HFSMRoot root;
    c.Build(root);
    EXPECT_EQ(root.Finish(), c.Expected);
    EXPECT_FALSE(root.IsFinished());
  }
}

TEST(HFSMDebugger, ReportsStateChangesOfWatchedBotsOnlyAndOnlyWithAListener) {
  HFSMWorld world(Assets());
  SimFrame frame = world.View();
  const EntityHandle watched = frame.Create();
  const EntityHandle other = frame.Create();
  frame.Add(watched, HFSMAgent{});
  frame.Add(other, HFSMAgent{});
  HFSMDebugger debugger;
  std::vector<std::string> reports;
  HFSM::Init(frame, watched, AssetRef::FromPath(ROOT), &debugger);  // no listener yet: nothing happens
  debugger.Listener = [&](const HFSMStateChange& change) {
    reports.push_back(std::to_string(change.Entity.Index) + ":" + std::string(change.From) + ">" +
                      std::string(change.To) + " by " + std::string(change.Decision));
  };
  debugger.Register(watched);
  // Registering twice must not double the reports, and one Unregister below is enough to end them.
  debugger.Register(watched);
  HFSM::Init(frame, other, AssetRef::FromPath(ROOT), &debugger);
  std::vector<std::string> log;
  ScriptContext context;
  context.Log = &log;
  context.Answers = {{"hurry", true}};
  HFSM::Update(frame, Fixed::FromInt(1), watched, context, &debugger);
  HFSM::Update(frame, Fixed::FromInt(1), other, context, &debugger);
  // Starting over counts as a change and carries "initialise" in place of a decision's name.
  HFSM::Init(frame, watched, AssetRef::FromPath(ROOT), &debugger);
  const std::string id = std::to_string(watched.Index);
  EXPECT_EQ(reports, (std::vector<std::string>{id + ":WALK>RUN by hurry", id + ":RUN>WALK by initialise"}));
  debugger.Unregister(watched);
  // The hurry answer takes the bot from WALK to RUN again, but the count stays at 2.
  HFSM::Update(frame, Fixed::FromInt(1), watched, context, &debugger);
  EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace lattice::testing
