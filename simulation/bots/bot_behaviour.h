// The bots' actions, decisions and probes. Actions write the bot's input every tick while their state
// is active; decisions test the surroundings through the four probes the simple controller registers
// for active bots (read after the physics step of the same tick) and the wait zones of the level.
// Decisions hand a label naming their transition to the diagnostics hook (off unless a developer
// switches it on).
#pragma once

#include <span>
#include <string_view>

#include "engine/physics/hit.h"
#include "simulation/bots/ai_context.h"

namespace game {

struct AIDetectionHelper {
  static bool CheckForHit(lattice::SimFrame& frame, const AIContext& context,
                          std::span<const lattice::Hit2D> hits, bool detectDamaging, bool detectPlayers);
  // No ground (characters count, hazards do not) within 2 units below a point half a unit ahead.
  static bool DetectLedge(lattice::SimFrame& frame, const AIContext& context);
  // The same 2 units ahead and 50 deep.
  static bool DetectJumpLedge(lattice::SimFrame& frame, const AIContext& context);
  // Non-hazard ground within 50 units straight below.
  static bool DetectSafeLandingSpaceBelow(lattice::SimFrame& frame, const AIContext& context);
  // Something at body height ahead: characters always, hazards when `flag`.
  static bool DetectForwardObstacle(lattice::SimFrame& frame, const AIContext& context, bool flag);
};

// The diagnostics hook: labels reach the simulation's log only while diagnostics are switched on.
void BotDiagnostic(lattice::SimFrame& frame, const AIContext& context, std::string_view label);

class RunAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "RunAction"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class EliminationRunAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "EliminationRunAction"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class JumpAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "JumpAction"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class LandOnPlatformAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "LandOnPlatformAction"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class WaitAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "WaitAction"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;

  // The bot is outside the zone's area (bounds inclusive).
  static bool IsNotInWaitArea(const AIContext& context, const BotWaitConfig& asset);
  // The watched entity is where the bot must wait for it.
  static bool IsWaitActive(lattice::SimFrame& frame, const BotWaitConfig& asset,
                           const lattice::Transform2D& transform, lattice::EntityHandle entity);
  static bool IsRotationInTriggerRange(lattice::SimFrame& frame, int64_t rawRotation,
                                       const BotWaitConfig& asset, lattice::EntityHandle entity);
};

class RunJumpTransitionDecision : public lattice::HFSMDecision {
 public:
  std::string_view Name() const override { return "RunJumpTransitionDecision"; }
  bool Decide(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class JumpLandOnPlatformTransitionDecision : public lattice::HFSMDecision {
 public:
  std::string_view Name() const override { return "JumpLandOnPlatformTransitionDecision"; }
  bool Decide(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class LandOnPlatformRunTransitionDecision : public lattice::HFSMDecision {
 public:
  std::string_view Name() const override { return "LandOnPlatformRunTransitionDecision"; }
  bool Decide(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class RunWaitTransitionDecision : public lattice::HFSMDecision {
 public:
  std::string_view Name() const override { return "RunWaitTransitionDecision"; }
  bool Decide(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

class WaitRunTransitionDecision : public lattice::HFSMDecision {
 public:
  std::string_view Name() const override { return "WaitRunTransitionDecision"; }
  bool Decide(lattice::SimFrame& frame, lattice::EntityHandle entity,
              lattice::AIContext& context) const override;
};

// The bots' two state-machine roots, built in code (the content's roots name the same actions and
// decisions): RUN, JUMP, LAND and WAIT; the elimination root runs EliminationRunAction.
std::unique_ptr<lattice::HFSMRoot> BuildRaceRoot();
std::unique_ptr<lattice::HFSMRoot> BuildEliminationRoot();

}  // namespace game
