/*
 * Checks how bots decide to run, jump, land, wait and turn. Some tests put a bot with a real state
 * machine into a small physics scene, tick it, and judge it by its position, its input and the
 * transition labels the scene collects. Others call a single action, decision or helper directly
 * with an AIContext filled by hand, so no tick is involved. The Bots fixture registers the race
 * root before each test; a test then adds its static boxes, calls Build, and adds characters and
 * solid entities afterwards.
 */
#include "simulation/bots/bot_behaviour.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "simulation/bots/bot_behaviours.h"

#include <gtest/gtest.h>

#include "engine/fixed/fixed_math.h"
#include "engine/hfsm/hfsm_manager.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;
using lattice::ComponentData;

// The value is 28836 raw. The character box in game_fixture.h has a half height of 29491 raw, so a
// box of that size starts 655 raw units lower than one that just touches a floor at y = 0.
const Fixed STANDING_Y = Fixed::FromRaw(29491 - 655);

// Holds one scene per test and the reference to the race root that AddBot starts its machines on.
// GoogleTest makes a new fixture object for each test, so no entity or label carries over.
struct Bots : ::testing::Test {
  ControllerScene scene;
  lattice::AssetRef race;

  void SetUp() override { race = scene.AddAsset("bots/race", std::move(*BuildRaceRoot())); }

  // An active bot running the race root from `at`.
  EntityHandle AddBot(int slot, FixedVec2 at) {
    // The character comes with an inactive Bot component but without a machine. Both have to be
    // set up before the next tick: the flag here, and the agent by Add and Init below.
    const EntityHandle e = scene.AddCharacter(slot, at);
    lattice::SimFrame frame = scene.View();
    Bot& bot = frame.Get<Bot>(e);
    bot.IsActive = true;
    // Positive x is to the right, so each bot from this helper starts out running right. The
    // layouts in the tests place their gaps and hazards on that side.
    bot.XDirection = lattice::FixedConst::One;
    lattice::HFSMAgent& agent = frame.Add(e, lattice::HFSMAgent{});
    // Init receives the reference that Add returned, so it sets up the agent stored in the frame
    // and not the temporary passed to Add.
    lattice::HFSM::Init(frame, e, agent, race);
    return e;
  }
};

TEST_F(Bots, ABotJumpsAGapAndLandsOnTheOtherSide) {
  // A box is given by its centre and half extents: x = -10 + 10 ends the ground at 0, and y = -1 +
  // 1 puts its top at 0.
  scene.AddBox(V("-10", "-1"), V("10", "1"));  // ground to x = 0
  scene.AddBox(V("13", "-1"), V("10", "1"));   // a 3-unit gap, then ground from x = 3
  scene.Build();
  const EntityHandle bot = AddBot(0, {Fixed::FromInt(-6), STANDING_Y});
  bool jumped = false;
  for (int i = 0; i < 240; ++i) {
    ASSERT_TRUE(scene.Tick()) << scene.error;
    // The button is sampled after each tick and the result is kept, because the input at the end
    // of the run says nothing about an earlier jump.
    jumped |= scene.View().Get<Bot>(bot).Input.Jump.IsDown();
  }
  EXPECT_TRUE(jumped);
  EXPECT_GT(scene.Position(bot).X, Fixed::FromInt(4)) << "crossed the gap";
  // Both tops are at y = 0, so a standing bot's centre is above 0 and one that dropped into the
  // gap is below it.
  EXPECT_GT(scene.Position(bot).Y, Fixed{}) << "and did not fall into it";
}

TEST_F(Bots, AHazardInAPitIsNoGroundAndIsJumpedOver) {
  scene.AddBox(V("-10", "-1"), V("10", "1"));   // ground to x = 0
  scene.AddBox(V("11.5", "-1"), V("10", "1"));  // and again from x = 1.5
  scene.Build();
  // Spikes filling the pit between, a little below the ground: the probes see them and nothing else.
  scene.AddSolid(V("0.75", "-0.5"), V("0.75", "0.2"), {ComponentData::Of(Damaging{})});
  // The spikes span x from 0 to 1.5, the whole pit, and their top is at -0.5 + 0.2 = -0.3. The bot
  // starts four units before the edge, so it is already running when it gets there.
  const EntityHandle bot = AddBot(0, {Fixed::FromInt(-4), STANDING_Y});
  bool touched = false;
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(scene.Tick()) << scene.error;
    const Fixed x = scene.Position(bot).X;
    // The range is the pit, 0 to 1.5, widened by 0.35 on both sides for the width of the bot.
    // Inside it the bot's centre has to stay at 0.55 or higher, which a bot walking at floor
    // height would not.
    touched |= x > F("-0.35") && x < F("1.85") && scene.Position(bot).Y < F("0.55");
  }
  EXPECT_GT(scene.Position(bot).X, Fixed::FromInt(3)) << "ran on past the hazard";
  EXPECT_FALSE(touched) << "never walked on it";
}

TEST_F(Bots, TheFirstHitThatIsNeitherTheBotNorATriggerDecides) {
  scene.AddFloor();
  scene.Build();
  const EntityHandle bot = AddBot(0, {Fixed{}, STANDING_Y});
  const EntityHandle other = scene.AddCharacter(1, V("10", "0.5"));
  const EntityHandle spikes = scene.AddSolid(V("20", "0.1"), V("1", "0.1"), {ComponentData::Of(Damaging{})});
  const EntityHandle crate = scene.AddSolid(V("30", "0.5"), V("0.5", "0.5"), {});
  lattice::SimFrame frame = scene.View();
  AIContext context;
  context.Entity = bot;
  // These hits are made by hand and carry only the fields that the helper tells them apart by. The
  // trigger and the box share the crate as their entity, so only IsTrigger can explain a different
  // result for them.
  lattice::Hit2D own, trigger, character, hazard, ground, box;
  own.Entity = bot;
  trigger.Entity = crate;
  trigger.IsTrigger = 1;
  character.Entity = other;
  hazard.Entity = spikes;
  ground.StaticColliderIndex = 0;
  box.Entity = crate;
  // The hits are taken in order. The bot's own collider and triggers are skipped, and so is a
  // character unless detectPlayers is set. The first hit left decides: a hazard gives
  // detectDamaging, anything else gives true, and an empty rest gives false. For {character,
  // hazard} with true and false, the character is skipped and the hazard gives true.
  const struct {
    const char* what;
    std::vector<lattice::Hit2D> hits;
    bool detectDamaging, detectPlayers, expected;
  } cases[] = {
      {"nothing", {}, false, true, false},
      {"the ground", {ground}, false, true, true},
      {"an entity's collider", {box}, false, true, true},
      {"the bot itself and a trigger are passed over", {own, trigger, ground}, false, true, true},
      {"only the bot itself and a trigger", {own, trigger}, true, true, false},
      {"a hazard on the ground is no ground", {hazard, ground}, false, true, false},
      {"a hazard counts when asked for", {hazard, ground}, true, true, true},
      {"ground before a hazard", {ground, hazard}, false, true, true},
      {"a character counts", {character}, false, true, true},
      {"a character is passed over unless asked for", {character, hazard}, true, false, true},
      {"a character, then a hazard", {character, hazard}, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AIDetectionHelper::CheckForHit(frame, context, c.hits, c.detectDamaging, c.detectPlayers),
              c.expected)
        << c.what;
  }
}

TEST_F(Bots, ARunningBotJumpsSpikesLyingOnTheFloor) {
  scene.AddFloor();
  scene.Build();
  std::vector<std::string> labels;
  // The scene adds to this vector during later ticks, so it must stay alive for as long as the
  // scene is ticked.
  scene.EnableDiagnostics(labels);
  scene.AddSolid(V("4", "0.15"), V("0.75", "0.15"), {ComponentData::Of(Damaging{})});
  const EntityHandle bot = AddBot(0, {Fixed{}, STANDING_Y});
  bool touched = false;
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(scene.Tick()) << scene.error;
    const FixedVec2 at = scene.Position(bot);
    // The spikes cover x from 3.25 to 4.75, widened here by 0.45 on both sides. Their top is at
    // 0.15 + 0.15 = 0.3, so a centre lower than 0.75 is less than 0.45 above them, too low for a
    // bot that clears them.
    touched |= at.X > F("2.8") && at.X < F("5.2") && at.Y < F("0.75");
  }
  // The expected reason is a ledge and not an obstacle: a hazard does not count as ground, so
  // spikes on a solid floor look like a hole to the bot.
  EXPECT_NE(
      std::find_if(labels.begin(), labels.end(),
                   [](const std::string& l) { return l.find("RUN => JUMP ledge") != std::string::npos; }),
      labels.end())
      << ::testing::PrintToString(labels);
  EXPECT_GT(scene.Position(bot).X, Fixed::FromInt(6)) << "ran on past the spikes";
  EXPECT_FALSE(touched) << "never stood on them";
}

TEST_F(Bots, ACharacterAheadMakesARunningBotJumpAndSoDoesFalling) {
  scene.AddFloor();
  scene.Build();
  std::vector<std::string> labels;
  scene.EnableDiagnostics(labels);
  const EntityHandle bot = AddBot(0, {Fixed{}, STANDING_Y});
  scene.AddCharacter(1, {F("0.75"), STANDING_Y});  // standing right in front of the bot
  ASSERT_TRUE(scene.Tick(2)) << scene.error;
  EXPECT_NE(
      std::find_if(labels.begin(), labels.end(),
                   [](const std::string& l) { return l.find("RUN => JUMP obstacle") != std::string::npos; }),
      labels.end());
  // Without this, labels from the first two ticks would still be in the list, and the search below
  // could match one of them.
  labels.clear();
  const EntityHandle faller = AddBot(2, V("20", "1.45"));  // a unit above the floor: ground ahead, not on it
  (void)faller;
  ASSERT_TRUE(scene.Tick()) << scene.error;
  EXPECT_NE(
      std::find_if(labels.begin(), labels.end(),
                   [](const std::string& l) { return l.find("RUN => JUMP falling") != std::string::npos; }),
      labels.end());
  (void)bot;
}

TEST_F(Bots, ALandingBotStopsOverANarrowPlatformWithOpenSpaceBeyond) {
  scene.AddBox(V("-10", "-1"), V("10", "1"));     // a ledge ending at x = 0
  // The top is at -5.25 + 0.25 = -5, five units below the ledge, and the platform is only two
  // units wide.
  scene.AddBox(V("4", "-5.25"), V("1", "0.25"));  // below and ahead: a platform from x = 3 to 5, then nothing
  scene.Build();
  std::vector<std::string> labels;
  scene.EnableDiagnostics(labels);
  const EntityHandle bot = AddBot(0, {Fixed::FromInt(-3), STANDING_Y});
  bool stoodOnPlatform = false;
  // Starts far above the scene, so the first tick's height replaces it.
  Fixed lowest = Fixed::FromInt(100);
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(scene.Tick()) << scene.error;
    const FixedVec2 at = scene.Position(bot);
    lowest = std::min(lowest, at.Y);
    // All conditions must hold in the same tick. Being grounded rules out a bot that only flies
    // past, and y < -4 rules out standing on the upper ledge, whose top is at 0.
    stoodOnPlatform |= scene.View().Get<CustomKCC>(bot).IsGrounded && at.X > Fixed::FromInt(3) &&
                       at.X < Fixed::FromInt(5) && at.Y < Fixed::FromInt(-4);
  }
  // A bot that kept pushing forward would fly past the platform's far end (it jumps off at full speed).
  EXPECT_TRUE(stoodOnPlatform);
  // A bot standing on the platform has its centre above the top at -5, so a lower value means it
  // went past the edge.
  EXPECT_GT(lowest, Fixed::FromInt(-5)) << "never fell past the platform";
  // This compares the whole label, unlike the substring searches in the other tests, so the empty
  // parentheses and the trailing space have to match as well.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "bot 0 (): LAND STOP MOVING "), labels.end());
}

TEST_F(Bots, RotationWindowsFollowTheSpinDirection) {
  SpinPlatformConfig cw, ccw;
  cw.Speed = ccw.Speed = lattice::FixedConst::One;
  ccw.CounterClockWise = true;
  const auto cwRef = scene.AddAsset("spin/cw", cw);
  const auto ccwRef = scene.AddAsset("spin/ccw", ccw);
  scene.Build();
  const EntityHandle clockwise =
      scene.AddSolid(V("0", "5"), V("1", "0.2"), {ComponentData::Of(SpinPlatform{cwRef})});
  const EntityHandle counter =
      scene.AddSolid(V("5", "5"), V("1", "0.2"), {ComponentData::Of(SpinPlatform{ccwRef})});
  // The start is larger than the end. For the clockwise platform the window is therefore what lies
  // outside, from 5 up and from 1 down, while for the counter-clockwise one it is the stretch
  // between 1 and 5. Both ends belong to both windows: 3 is active only counter-clockwise, 5.5
  // only clockwise, and 5 and 1 for both.
  BotWaitConfig window;
  window.TargetEntityRotationTriggerStart = Fixed::FromInt(5);
  window.TargetEntityRotationTriggerEnd = Fixed::FromInt(1);
  lattice::SimFrame frame = scene.View();
  const struct {
    const char* rotation;
    bool clockwiseActive, counterActive;
  } cases[] = {{"5.5", true, false}, {"0.5", true, false}, {"5", true, true}, {"1", true, true},
               {"3", false, true},   {"-0.5", true, false}};  // the remainder keeps its sign
  for (const auto& c : cases) {
    // The function takes the raw fixed-point number, so the text is parsed first and its Raw value
    // is passed on.
    const int64_t raw = F(c.rotation).Raw;
    EXPECT_EQ(WaitAction::IsRotationInTriggerRange(frame, raw, window, clockwise), c.clockwiseActive)
        << c.rotation;
    EXPECT_EQ(WaitAction::IsRotationInTriggerRange(frame, raw, window, counter), c.counterActive)
        << c.rotation;
  }
  // With start and end both at 5 the window holds nothing, not even 5 itself, although the ends
  // count in the cases above.
  window.TargetEntityRotationTriggerEnd = window.TargetEntityRotationTriggerStart;
  EXPECT_FALSE(WaitAction::IsRotationInTriggerRange(frame, F("5").Raw, window, clockwise))
      << "an empty window";
}

TEST_F(Bots, EliminationBotsTurnAtTheBoundsAndTheLeftBoundWinsWhenBothHold) {
  scene.Build();
  const EntityHandle bot = AddBot(0, V("10", "0"));
  LevelConfig level;
  level.EliminationLeftBoundX = Fixed::FromInt(-10);
  level.EliminationRightBoundX = Fixed::FromInt(10);
  lattice::SimFrame frame = scene.View();
  // The context points at the components in the frame and at the local level. Update therefore
  // changes the real bot, and a bound changed between two calls is seen without filling the
  // context again.
  AIContext context;
  context.Entity = bot;
  context.Bot = &frame.Get<Bot>(bot);
  context.Transform = &frame.Get<lattice::Transform2D>(bot);
  context.KCC = &frame.Get<CustomKCC>(bot);
  context.Agent = &frame.Get<Agent>(bot);
  context.LevelConfig = &level;
  EliminationRunAction run;
  // The bot stands at x = 10, exactly on the right bound, so reaching the bound is enough to turn.
  // The new direction has to show up in the movement input of the same update.
  run.Update(frame, bot, context);
  EXPECT_EQ(context.Bot->XDirection, lattice::FixedConst::MinusOne) << "at the right bound: turn left";
  EXPECT_EQ(context.Bot->Input.MovementDirection(), V("-1", "0"));
  // At x = 10 the bot is now left of the left bound 12 and still on the right bound 10. The result
  // of 1 shows that the left bound is the one that decides.
  level.EliminationLeftBoundX = Fixed::FromInt(12);  // both tests hold
  run.Update(frame, bot, context);
  EXPECT_EQ(context.Bot->XDirection, lattice::FixedConst::One);
}

TEST_F(Bots, ADeadBotLeavesItsWaitAndWaitZonesHoldBotsInsideThem) {
  scene.Build();
  const EntityHandle bot = AddBot(0, V("2", "0"));
  lattice::SimFrame frame = scene.View();
  BotWaitConfig zone;
  zone.WaitAreaLeftX = Fixed::FromInt(0);
  zone.WaitAreaRightX = Fixed::FromInt(4);
  zone.TargetEntityUseHorizontal = true;
  zone.TargetEntityTriggerX = Fixed::FromInt(5);  // active while the watched entity is right of 5
  AIContext context;
  context.Entity = bot;
  context.Bot = &frame.Get<Bot>(bot);
  context.Transform = &frame.Get<lattice::Transform2D>(bot);
  context.Agent = &frame.Get<Agent>(bot);
  EXPECT_FALSE(WaitAction::IsNotInWaitArea(context, zone));
  // The area runs from 0 to 4. The earlier x = 2 is inside, and 4.01 is just far enough out to
  // count as having left it.
  context.Transform->Position.X = F("4.01");
  EXPECT_TRUE(WaitAction::IsNotInWaitArea(context, zone));
  const lattice::Transform2D watched{V("6", "0"), {}};
  EXPECT_TRUE(WaitAction::IsWaitActive(frame, zone, watched, {}));
  // The flag turns the comparison round: the watched entity is still at 6, right of 5, but the
  // wait is no longer active.
  zone.TargetEntityPositionMoreThan = true;
  EXPECT_FALSE(WaitAction::IsWaitActive(frame, zone, watched, {}));

  // Any non-null values do here; they only make it visible that the decision clears both fields.
  context.Bot->CurrentBotWait = lattice::AssetRef{12345};
  context.Bot->BotWaitEntity = bot;
  context.Agent->SetIsAlive(false);
  WaitRunTransitionDecision leave;
  // Decide does more than answer: on the way out it also resets the bot's wait, which the two
  // checks after it rely on.
  EXPECT_TRUE(leave.Decide(frame, bot, context));
  EXPECT_TRUE(context.Bot->CurrentBotWait.IsNull());
  EXPECT_TRUE(context.Bot->BotWaitEntity.IsNull());
}

TEST_F(Bots, AnAuthoredWaitEntityGetsItsZoneListInTheFrameHeapAndGivesItBack) {
  BotWaitConfig zone;
  const auto first = scene.AddAsset("waits/first", zone);
  const auto second = scene.AddAsset("waits/second", zone);
  scene.Build();
  lattice::SimFrame frame = scene.View();
  const size_t before = frame.Heap().UnitsInUse();
  BotWait authored;
  authored.Zone1 = first;
  // Zone2 stays null. The list built for the component leaves out the hole, so it has two entries,
  // in zone order.
  authored.Zone3 = second;
  const EntityHandle obstacle =
      frame.Create({ComponentData::Of(lattice::Transform2D{}), ComponentData::Of(authored)});
  // The list is read from the component in the frame, since it is made when the entity is created;
  // the local authored value only supplies the zone fields.
  const auto zones = frame.Heap().Elements(frame.Get<BotWait>(obstacle).configs);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0], first);
  EXPECT_EQ(zones[1], second);
  frame.Destroy(obstacle);
  EXPECT_EQ(frame.Heap().UnitsInUse(), before) << "the list is released with the component";
}

TEST(BotBehaviourTypes, EveryActionAndDecisionOfTheRootsIsListedByName) {
  std::set<std::string_view> names;
  for (const auto& type : BotBehaviourTypes())
    names.insert(type.Name);
  for (const char* name :
       {"RunAction", "EliminationRunAction", "JumpAction", "LandOnPlatformAction", "WaitAction",
        "RunJumpTransitionDecision", "JumpLandOnPlatformTransitionDecision",
        "LandOnPlatformRunTransitionDecision", "RunWaitTransitionDecision", "WaitRunTransitionDecision"}) {
    // A set holds a name at most once, so this proves that the name is listed, not how often.
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  const auto root = BuildEliminationRoot();
  EXPECT_TRUE(root->IsFinished());
  // InitialState is an index into States, so this checks both the index and the state it leads to.
  EXPECT_EQ(root->States[static_cast<size_t>(root->InitialState)].Name, "RUN");
}

}  // namespace
}  // namespace game::testing
