/*
 * Carries an agent from a kill request through lying dead and a respawn countdown to its return at
 * a checkpoint. Kill only raises a flag; Update acts on it at the agent's next update and moves at
 * most one phase per call. Both waiting phases share the agent's Timer, so each transition must
 * set it before the next phase counts it down. The checkpoint is chosen at the moment of return,
 * from wherever the transform then is.
 */
#include "simulation/rules/agent_life_cycle.h"

#include "engine/fixed/int128.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/movement/custom_kcc.h"
#include "simulation/rules/rule_support.h"

namespace game {
namespace {

// Exact squared distance in raw units (no rounding, so only true ties are ties).
lattice::Int128 SquaredDistance(FixedVec2 a, FixedVec2 b) {
  // Widening before the subtraction keeps the difference itself from overflowing the raw type.
  const lattice::Int128 dx = static_cast<lattice::Int128>(a.X.Raw) - b.X.Raw;
  const lattice::Int128 dy = static_cast<lattice::Int128>(a.Y.Raw) - b.Y.Raw;
  return dx * dx + dy * dy;
}

// Whether a box at `position` overlaps anything but triggers and the character itself.
bool IsBlocked(lattice::SimFrame& frame, lattice::EntityHandle self, const lattice::Shape2D& box,
               FixedVec2 position) {
  lattice::Hit2D hits[64];
  const lattice::CollisionWorld2D& world = lattice::Physics2D::World(frame);
  const lattice::QueryCount found = world.Overlap(box, lattice::Transform2D{position, {}},
                                                  lattice::ALL_LAYERS, lattice::QueryOptions::HIT_ALL, hits);
  // A truncated result may have dropped the one hit that matters, so it counts as blocked.
  if (found.Truncated()) return true;
  for (int32_t i = 0; i < found.Count; ++i) {
    const lattice::Hit2D& hit = hits[i];
    if (hit.IsTrigger != 0) continue;
    if (!hit.IsStatic() && hit.Entity == self) continue;
    return true;
  }
  return false;
}

}  // namespace

void AgentLifeCycle::Initialize(Agent& agent) {
  agent.SetIsAlive(true);
  agent.SetIsFinished(false);
}

bool AgentLifeCycle::Kill(Agent& agent) {
  // Update clears IsAlive, so a hazard touched while dead or respawning cannot restart the
  // countdown.
  if (!agent.IsAlive() || agent.IsBeingKilled()) return false;
  agent.SetIsBeingKilled(true);
  return true;
}

int32_t AgentLifeCycle::ClosestIndex(const LevelConfig& level, FixedVec2 position) {
  int32_t best = -1;
  lattice::Int128 bestDistance = 0;
  for (size_t i = 0; i < level.SpawnPoints.size(); ++i) {
    const FixedVec2 point = level.SpawnPoints[i].Position;
    // Behind is judged on X alone; height matters only through the distance. For a character at X
    // 10 and checkpoints at X 4, 9 and 11 on its own height, 11 is skipped and index 1 wins.
    if (point.X > position.X) continue;
    const lattice::Int128 distance = SquaredDistance(point, position);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

const SpawnPointData& AgentLifeCycle::GetClosest(const LevelConfig& level, FixedVec2 position) {
  if (level.SpawnPoints.empty()) {
    lattice::SimFrame::Fail("map layout '" + level.Path + "' has no SpawnPoints: characters cannot respawn");
  }
  const int32_t index = ClosestIndex(level, position);
  return level.SpawnPoints[static_cast<size_t>(index < 0 ? 0 : index)];
}

FixedVec2 AgentLifeCycle::RespawnPosition(lattice::SimFrame& frame, const AgentContext& context,
                                          const CustomKCCConfig& config) {
  const LevelConfig* level = CurrentLevel(frame);
  FixedVec2 checkpoint =
      level != nullptr ? GetClosest(*level, context.Transform->Position).Position : FixedVec2{};
  // The lift is about 0.1 units per spawn number, so number 5 starts roughly half a unit above the
  // checkpoint.
  checkpoint.Y = checkpoint.Y + STACKING_PER_SPAWN * int64_t{context.Agent->SpawnNumber};
  const lattice::Shape2D box = lattice::Shape2D::Box(config.ShapeExtents);
  FixedVec2 position = checkpoint;
  // Step 0 tests the lifted checkpoint itself, so the search covers offsets of 0 to 32 units.
  for (int step = 0; step <= MAX_FREE_SPOT_STEPS; ++step) {
    if (!IsBlocked(frame, context.Entity, box, position)) return position;
    position.Y = position.Y + FREE_SPOT_STEP;
  }
  return checkpoint;
}

void AgentLifeCycle::Update(lattice::SimFrame& frame, const AgentContext& context) {
  Agent& agent = *context.Agent;
  if (agent.IsEliminated()) return;
  agent.PlayerInputDirection =
      InputHelper::GetInput(frame, *context.PlayerLink, context.Entity)->MovementDirection();

  // Returning here means the dead time first counts down on the following tick.
  if (agent.IsBeingKilled()) {
    agent.SetIsAlive(false);
    agent.SetIsBeingKilled(false);
    agent.Timer = DEAD_TIME;
    return;
  }
  if (!agent.IsAlive() && !agent.IsRespawning()) {
    const LevelConfig* level = CurrentLevel(frame);
    if (level != nullptr && level->MapType == MapType::Elimination) return;  // the dead stay dead
    agent.Timer = agent.Timer - frame.DeltaTime();
    if (agent.Timer.Raw > 0) return;
    agent.Timer = RESPAWN_TIME;
    agent.SetIsRespawning(true);
    return;
  }
  if (!agent.IsRespawning()) return;
  agent.Timer = agent.Timer - frame.DeltaTime();
  if (agent.Timer.Raw > 0) return;

  // A character without controller settings respawns with the controller's default box.
  const CustomKCCConfig defaults;
  const auto* found = frame.FindAsset<CustomKCCConfig>(context.KCC->Config);
  const CustomKCCConfig& config = found != nullptr ? *found : defaults;
  context.KCC->Velocity = FixedVec2{Fixed{}, -config.MaxVerticalSpeed};
  // The old position selects the checkpoint, so it must still be in the transform when
  // RespawnPosition runs.
  context.Transform->Position = RespawnPosition(frame, context, config);
  context.KCC->IsGrounded = false;
  agent.SetIsAlive(true);
  agent.SetIsRespawning(false);
}

}  // namespace game
