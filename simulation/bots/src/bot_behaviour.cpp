/*
 * Turns what the controller's probes found into a bot's input and state changes. CheckForHit
 * reduces a probe's hits to yes or no, the Detect methods give that answer its meaning, and
 * actions and decisions build on them. Actions write jump and direction into Bot.Input, which
 * persists between ticks; decisions weigh probes, grounding and wait zones. The states also share
 * Bot fields: LAND latches two ledge flags that its exit clears, and WAIT relies on the zone and
 * entity stored on entry. BuildRoot wires all of it into one graph.
 */
#include "simulation/bots/bot_behaviour.h"

#include "engine/ecs/simulation.h"
#include "engine/fixed/fixed_math.h"
#include "engine/physics/frame/physics_frame.h"

namespace game {

using lattice::EntityHandle;
using lattice::Hit2D;
using lattice::SimFrame;

namespace {

constexpr int64_t FULL_TURN_RAW = 411774;

std::span<const Hit2D> Probe(SimFrame& frame, int32_t index) {
  return lattice::Physics2D::Hits(frame, index);
}

// Each action calls this on each update, held or not, so that a press made in JUMP or LAND does
// not linger in the stored Input once RUN or WAIT takes over.
void PressJump(SimFrame& frame, Bot& bot, bool held) {
  bot.Input.Jump.Update(frame.Number(), held);
}

void Steer(Bot& bot, Fixed x) {
  bot.Input.SetMovementDirection({x, Fixed{}});
}

void ClearWait(Bot& bot) {
  bot.CurrentBotWait = {};
  bot.BotWaitEntity = {};
}

}  // namespace

// --- Detection ---

bool AIDetectionHelper::CheckForHit(SimFrame& frame, const AIContext& context, std::span<const Hit2D> hits,
                                    bool detectDamaging, bool detectPlayers) {
  for (const Hit2D& hit : hits) {
    // The null test keeps static colliders from being taken for the bot itself, even if the
    // context's entity is null.
    if (hit.Entity == context.Entity && !hit.Entity.IsNull()) continue;
    if (hit.IsTrigger) continue;
    if (!detectPlayers && frame.Has<PlayerLink>(hit.Entity)) continue;
    // The first hit left decides: a hazard in front of the ground is no ground (nor an obstacle unless
    // asked for). Static colliders have no entity and always count.
    return detectDamaging || !frame.Has<Damaging>(hit.Entity);
  }
  // Nothing usable was hit. The ledge methods negate the result, so an empty probe reads as a
  // ledge, as does one whose first counted hit is a hazard.
  return false;
}

bool AIDetectionHelper::DetectLedge(SimFrame& frame, const AIContext& context) {
  return !CheckForHit(frame, context,
                      Probe(frame, context.KCC->QueryResult.ForwardGroundDetectionQueryIndex()), false, true);
}

bool AIDetectionHelper::DetectJumpLedge(SimFrame& frame, const AIContext& context) {
  return !CheckForHit(frame, context, Probe(frame, context.KCC->QueryResult.JumpLedgeDetectionQueryIndex()),
                      false, true);
}

bool AIDetectionHelper::DetectSafeLandingSpaceBelow(SimFrame& frame, const AIContext& context) {
  return CheckForHit(frame, context, Probe(frame, context.KCC->QueryResult.JumpGroundDetectionQueryIndex()),
                     false, true);
}

bool AIDetectionHelper::DetectForwardObstacle(SimFrame& frame, const AIContext& context, bool flag) {
  return CheckForHit(frame, context,
                     Probe(frame, context.KCC->QueryResult.ForwardObstacleDetectionQueryIndex()), flag, true);
}

void BotDiagnostic(SimFrame& frame, const AIContext& context, std::string_view label) {
  if (!frame.Sim().DiagnosticsEnabled()) return;
  frame.Sim().Log(lattice::LogLevel::Info, "bot " + std::to_string(context.Entity.Index) + " (" +
                                               std::string(context.Bot->NickName.View()) +
                                               "): " + std::string(label));
}

// --- Actions ---

void RunAction::Update(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  Bot& bot = *context.Bot;
  PressJump(frame, bot, false);
  // JUMP and LAND steer by the stored XDirection, so it is set on the bot and not just passed to
  // Steer.
  bot.XDirection = lattice::FixedConst::One;
  Steer(bot, bot.XDirection);
}

void EliminationRunAction::Update(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  Bot& bot = *context.Bot;
  PressJump(frame, bot, false);
  if (context.LevelConfig != nullptr) {
    const Fixed x = context.Transform->Position.X;
    // Both bounds are inclusive and the direction holds between them: with bounds -10 and 10, a
    // bot reaching 10 turns left and keeps going until it is at -10. Should both tests hold, the
    // second wins.
    if (x >= context.LevelConfig->EliminationRightBoundX) bot.XDirection = lattice::FixedConst::MinusOne;
    if (context.LevelConfig->EliminationLeftBoundX >= x) bot.XDirection = lattice::FixedConst::One;
  }
  Steer(bot, bot.XDirection);
}

void JumpAction::Update(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  Bot& bot = *context.Bot;
  PressJump(frame, bot, true);
  // With something ahead Steer is skipped, and the direction already stored in Input stays as it
  // was. Hazards count here, unlike in the obstacle test that leaves RUN.
  if (!AIDetectionHelper::DetectForwardObstacle(frame, context, true)) Steer(bot, bot.XDirection);
}

void WaitAction::Update(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  Bot& bot = *ContextOf(raw).Bot;
  PressJump(frame, bot, false);
  Steer(bot, Fixed{});
}

// Works from two probes and two latched flags. While nothing lies below, the bot moves on and
// WentOverActivated is set. When ground then appears below with a ledge still ahead, WentOverLedge
// latches and steering drops to zero; if the ground below is lost again, the bot steers back
// against XDirection until it is over ground once more.
void LandOnPlatformAction::Update(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  Bot& bot = *context.Bot;
  const bool jumpLedge = AIDetectionHelper::DetectJumpLedge(frame, context);
  const bool safeBelow = AIDetectionHelper::DetectSafeLandingSpaceBelow(frame, context);
  // Needs an earlier update with no ground below, so it marks ground reached across a gap. Once
  // set it holds until the landing decision clears it.
  if (!bot.WentOverLedge) bot.WentOverLedge = jumpLedge && (bot.WentOverActivated && safeBelow);
  // Before the latch, the bot halts only with ground below and a ledge ahead; with no ground
  // below, or with ground at both probes, it keeps moving.
  const bool move = !bot.WentOverLedge && (!safeBelow || !jumpLedge);
  // Read before Steer overwrites it, so that a label is logged only if the earlier input was zero
  // (MOVE) or non-zero (STOP MOVING).
  const Fixed previousX = bot.Input.MovementDirection().X;
  if (move) {
    PressJump(frame, bot, true);
    Steer(bot, bot.XDirection);
    if (previousX.Raw == 0) BotDiagnostic(frame, context, "LAND MOVE");
  } else {
    const bool back = bot.WentOverLedge && !safeBelow;
    Steer(bot, back ? -bot.XDirection : Fixed{});
    PressJump(frame, bot, true);
    if (previousX.Raw != 0) BotDiagnostic(frame, context, "LAND STOP MOVING ");
  }
  if (!bot.WentOverActivated && !safeBelow) {
    bot.WentOverLedge = false;
    bot.WentOverActivated = true;
  }
}

bool WaitAction::IsNotInWaitArea(const AIContext& context, const BotWaitConfig& asset) {
  const lattice::FixedVec2 at = context.Transform->Position;
  if (at.X < asset.WaitAreaLeftX || at.X > asset.WaitAreaRightX) return true;
  // Height matters only with WaitAreaUseVertical; without it the zone is a column of unlimited
  // height.
  return asset.WaitAreaUseVertical && (at.Y < asset.WaitAreaBottomY || at.Y > asset.WaitAreaTopY);
}

bool WaitAction::IsWaitActive(SimFrame& frame, const BotWaitConfig& asset,
                              const lattice::Transform2D& transform, EntityHandle entity) {
  const lattice::FixedVec2 at = transform.Position;
  // When set, the watched entity must be strictly under the trigger coordinates, otherwise
  // strictly over them: for a trigger Y of 5 with the flag set, 4 is active and 5 is not. An axis
  // not in use counts as met.
  const bool below = asset.TargetEntityPositionMoreThan;
  const bool h = !asset.TargetEntityUseHorizontal ||
                 (below ? at.X < asset.TargetEntityTriggerX : at.X > asset.TargetEntityTriggerX);
  const bool v = !asset.TargetEntityUseVertical ||
                 (below ? at.Y < asset.TargetEntityTriggerY : at.Y > asset.TargetEntityTriggerY);
  // The flag is tested first because IsRotationInTriggerRange calls Fail for an entity without
  // SpinPlatform.
  const bool r = !asset.TargetEntityUseRotation ||
                 IsRotationInTriggerRange(frame, transform.Rotation.Raw, asset, entity);
  return h && v && r;
}

bool WaitAction::IsRotationInTriggerRange(SimFrame& frame, int64_t rawRotation, const BotWaitConfig& asset,
                                          EntityHandle entity) {
  const SpinPlatform* spin = frame.TryGet<SpinPlatform>(entity);
  if (spin == nullptr)
    SimFrame::Fail("a bot wait zone with a rotation trigger watches an entity without SpinPlatform");
  const auto* config = frame.FindAsset<SpinPlatformConfig>(spin->Config);
  if (config == nullptr) SimFrame::Fail("SpinPlatform.Config names no SpinPlatformConfig asset");
  // Whole turns are dropped: 411874 leaves 100, and -411874 leaves -100, which is compared as it
  // stands.
  const int64_t r = rawRotation % FULL_TURN_RAW;  // keeps the sign of the rotation
  const int64_t s = asset.TargetEntityRotationTriggerStart.Raw;
  const int64_t e = asset.TargetEntityRotationTriggerEnd.Raw;
  // Equal ends mean an empty range; without this check the last line would accept every angle.
  if (s == e) return false;
  // With CounterClockWise set the range runs down from start to end, otherwise up, wrapping past
  // zero where needed and including both ends. Raw start 300 and end 100 accept 200 in the first
  // case, and 350 or 50 in the second.
  if (config->CounterClockWise) return s < e ? (r <= s || r >= e) : (e <= r && r <= s);
  return s < e ? (s <= r && r <= e) : (r >= s || r <= e);
}

// --- Decisions ---

bool RunJumpTransitionDecision::Decide(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  // A hazard on the floor ahead counts as a ledge, so the bot jumps it; the obstacle test below
  // leaves hazards out. One of the three reasons is enough, and their order decides only which
  // label is logged.
  if (AIDetectionHelper::DetectLedge(frame, context)) {
    BotDiagnostic(frame, context, "RUN => JUMP ledge");
    return true;
  }
  if (AIDetectionHelper::DetectForwardObstacle(frame, context, false)) {
    BotDiagnostic(frame, context, "RUN => JUMP obstacle");
    return true;
  }
  if (!context.KCC->IsGrounded) {
    BotDiagnostic(frame, context, "RUN => JUMP falling");
    return true;
  }
  return false;
}

bool JumpLandOnPlatformTransitionDecision::Decide(SimFrame& frame, EntityHandle,
                                                  lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  // The bot stays in JUMP while grounded, which keeps the button held until take-off, and while a
  // wall, character or hazard is ahead. Despite the label no vertical speed is tested: being
  // airborne is enough.
  if (AIDetectionHelper::DetectForwardObstacle(frame, context, true) || context.KCC->IsGrounded) return false;
  BotDiagnostic(frame, context, "JUMP => LAND falling");
  return true;
}

bool LandOnPlatformRunTransitionDecision::Decide(SimFrame& frame, EntityHandle,
                                                 lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  if (!context.KCC->IsGrounded) return false;
  // Cleared here, on the one way out of LAND in the built graph, so that the next jump starts
  // without the latches of this one.
  context.Bot->WentOverActivated = false;
  context.Bot->WentOverLedge = false;
  BotDiagnostic(frame, context, "LAND => RUN grounded");
  return true;
}

bool RunWaitTransitionDecision::Decide(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  if (context.Agent == nullptr || !context.Agent->IsAlive()) return false;
  auto watched = frame.MakeFilter<lattice::Transform2D, BotWait>();
  EntityHandle entity;
  lattice::Transform2D* transform;
  BotWait* wait;
  lattice::FrameHeap heap = frame.Heap();
  while (watched.Next(entity, transform, wait)) {
    // The first zone that contains the bot and has an active trigger wins; the rest are not looked
    // at.
    for (const AssetRef ref : heap.Elements(wait->configs)) {
      const auto* config = frame.FindAsset<BotWaitConfig>(ref);
      if (config == nullptr || WaitAction::IsNotInWaitArea(context, *config)) continue;
      if (WaitAction::IsWaitActive(frame, *config, *transform, entity)) {
        // WaitRunTransitionDecision tests exactly this zone and entity again, so both must be
        // stored before the state changes.
        context.Bot->CurrentBotWait = ref;
        context.Bot->BotWaitEntity = entity;
        BotDiagnostic(frame, context, "*->Wait");
        return true;
      }
    }
  }
  return false;
}

bool WaitRunTransitionDecision::Decide(SimFrame& frame, EntityHandle, lattice::AIContext& raw) const {
  AIContext& context = ContextOf(raw);
  Bot& bot = *context.Bot;
  const auto* config = frame.FindAsset<BotWaitConfig>(bot.CurrentBotWait);
  // Also ends the wait of a bot that is no longer alive, and guards the uses of config below.
  if (config == nullptr || context.Agent == nullptr || !context.Agent->IsAlive()) {
    ClearWait(bot);
    BotDiagnostic(frame, context, "Wait->Run1");
    return true;
  }
  // The watched entity may have gone since the wait began; a missing transform counts as an
  // inactive trigger and ends the wait.
  const lattice::Transform2D* transform = frame.TryGet<lattice::Transform2D>(bot.BotWaitEntity);
  const bool notInArea = WaitAction::IsNotInWaitArea(context, *config);
  const bool active =
      transform != nullptr && WaitAction::IsWaitActive(frame, *config, *transform, bot.BotWaitEntity);
  if (!notInArea && active) return false;
  // The message is put together before BotDiagnostic can check the switch, so this test spares the
  // string work while diagnostics are off.
  if (frame.Sim().DiagnosticsEnabled()) {
    BotDiagnostic(frame, context,
                  "Wait->Run3 isNotInWaitArea:" + std::string(notInArea ? "True" : "False") +
                      " isWaitActive:" + std::string(active ? "True" : "False") + " " +
                      std::to_string(config->TargetEntityTriggerY.Raw));
  }
  ClearWait(bot);
  return true;
}

// --- Roots ---

namespace {
// Both modes share one graph: RUN leads to JUMP or WAIT, JUMP to LAND, and LAND and WAIT back to
// RUN. Only the action of RUN differs, and the root takes ownership of it.
std::unique_ptr<lattice::HFSMRoot> BuildRoot(std::unique_ptr<lattice::HFSMAction> runAction) {
  auto root = std::make_unique<lattice::HFSMRoot>();
  // All states are added before the first transition, since a transition stores the index of its
  // target.
  const int32_t run = root->AddState("RUN");
  const int32_t jump = root->AddState("JUMP");
  const int32_t land = root->AddState("LAND");
  const int32_t wait = root->AddState("WAIT");
  root->InitialState = run;
  auto& states = root->States;
  states[static_cast<size_t>(run)].Actions.push_back(std::move(runAction));
  states[static_cast<size_t>(run)].Transitions.push_back(
      {std::make_unique<RunJumpTransitionDecision>(), jump});
  states[static_cast<size_t>(run)].Transitions.push_back(
      {std::make_unique<RunWaitTransitionDecision>(), wait});
  states[static_cast<size_t>(jump)].Actions.push_back(std::make_unique<JumpAction>());
  states[static_cast<size_t>(jump)].Transitions.push_back(
      {std::make_unique<JumpLandOnPlatformTransitionDecision>(), land});
  states[static_cast<size_t>(land)].Actions.push_back(std::make_unique<LandOnPlatformAction>());
  states[static_cast<size_t>(land)].Transitions.push_back(
      {std::make_unique<LandOnPlatformRunTransitionDecision>(), run});
  states[static_cast<size_t>(wait)].Actions.push_back(std::make_unique<WaitAction>());
  states[static_cast<size_t>(wait)].Transitions.push_back(
      {std::make_unique<WaitRunTransitionDecision>(), run});
  root->Finish();
  return root;
}
}  // namespace

std::unique_ptr<lattice::HFSMRoot> BuildRaceRoot() {
  return BuildRoot(std::make_unique<RunAction>());
}
std::unique_ptr<lattice::HFSMRoot> BuildEliminationRoot() {
  return BuildRoot(std::make_unique<EliminationRunAction>());
}

}  // namespace game
