#include "simulation/game.h"

#include <stdexcept>

#include "engine/ecs/platform_systems.h"
#include "engine/physics/frame/physics_frame.h"
#include "simulation/bots/ai_system.h"
#include "simulation/movement/apex_time_system.h"
#include "simulation/movement/better_jump_system.h"
#include "simulation/movement/broad_phase_query_kcc_system.h"
#include "simulation/movement/coyote_time_system.h"
#include "simulation/movement/custom_kcc_system.h"
#include "simulation/movement/dash_system.h"
#include "simulation/movement/double_jump_system.h"
#include "simulation/movement/interactive_management_system.h"
#include "simulation/movement/jump_input_buffer_system.h"
#include "simulation/movement/movement_system.h"
#include "simulation/movement/push_system.h"
#include "simulation/movement/wall_jump_system.h"
#include "simulation/rules/agent_system.h"
#include "simulation/rules/damaging_system.h"
#include "simulation/rules/destructible_platform_system.h"
#include "simulation/rules/finish_system.h"
#include "simulation/rules/game_start_system.h"
#include "simulation/rules/map_change_system.h"
#include "simulation/rules/moving_platform_system.h"
#include "simulation/rules/spawner_system.h"
#include "simulation/rules/spin_platform_system.h"
#include "simulation/rules/timeout_finish_system.h"
#include "simulation/rules/two_way_platform_system.h"

namespace game {
namespace {

void ReleaseBotWaitList(lattice::SimFrame& frame, lattice::EntityHandle /*entity*/, void* component) {
  frame.Heap().FreeList(static_cast<BotWait*>(component)->configs);
}

void Require(const std::string& error) {
  if (!error.empty()) throw std::logic_error("component registration: " + error);
}

}  // namespace

void PlatformerGame::RegisterComponents(lattice::ComponentRegistry& r) const {
  // Platform kinds first, then the game's and the bot add-on's in alphabetical order of their names.
  Require(r.Register<lattice::Transform2D>("Transform2D", MAX_ENTITIES));
  Require(r.Register<lattice::Collider2D>("Collider2D", COLLIDER_CAPACITY));
  Require(r.Register<lattice::PhysicsBody2D>("PhysicsBody2D", BODY_CAPACITY));
  Require(r.Register<lattice::AIBlackboardComponent>("AIBlackboardComponent", CHARACTER_CAPACITY));
  Require(r.Register<Agent>("Agent", CHARACTER_CAPACITY));
  Require(r.Register<ApexTime>("ApexTime", CHARACTER_CAPACITY));
  Require(r.Register<BetterJump>("BetterJump", CHARACTER_CAPACITY));
  Require(r.Register<Bot>("Bot", CHARACTER_CAPACITY));
  Require(r.Register<BotWait>("BotWait", RARE_MAP_CAPACITY, &ReleaseBotWaitList, true));
  Require(r.Register<CoyoteTime>("CoyoteTime", CHARACTER_CAPACITY));
  Require(r.Register<CustomKCC>("CustomKCC", CHARACTER_CAPACITY));
  Require(r.Register<Damaging>("Damaging", PLATFORM_CAPACITY));
  Require(r.Register<Dash>("Dash", CHARACTER_CAPACITY));
  Require(r.Register<DestructiblePlatform>("DestructiblePlatform", PLATFORM_CAPACITY));
  Require(r.Register<DoubleJump>("DoubleJump", CHARACTER_CAPACITY));
  Require(r.Register<DropPlatform>("DropPlatform", CHARACTER_CAPACITY));
  Require(r.Register<lattice::HFSMAgent>("HFSMAgent", CHARACTER_CAPACITY));
  Require(r.Register<JumpInputBuffer>("JumpInputBuffer", CHARACTER_CAPACITY));
  Require(r.Register<MovingPlatform>("MovingPlatform", PLATFORM_CAPACITY, nullptr, true));
  Require(r.Register<PlayerLink>("PlayerLink", CHARACTER_CAPACITY));
  Require(r.Register<Push>("Push", CHARACTER_CAPACITY));
  Require(r.Register<SpinPlatform>("SpinPlatform", RARE_MAP_CAPACITY));
  Require(r.Register<TwoWayPlatform>("TwoWayPlatform", PLATFORM_CAPACITY));
  Require(r.Register<WallJump>("WallJump", CHARACTER_CAPACITY));
}

lattice::FrameLayoutSettings PlatformerGame::LayoutSettings() const {
  lattice::FrameLayoutSettings settings;
  settings.MaxEntities = MAX_ENTITIES;
  settings.HeapBytes = 8192;
  settings.UserGlobalsSize = sizeof(Globals);
  settings.UserGlobalsAlignment = alignof(Globals);
  return settings;
}

// The tick order. Each line: what the system reads and writes.
void PlatformerGame::CreateSystems(lattice::SystemSchedule& s) const {
  s.Add<lattice::PredictionCulling2DSystem>();  // 0  transforms -> culled flags (predicted ticks)
  s.Add<lattice::PredictionCulling3DSystem>();  // 1  no 3D content
  s.Add<BroadPhaseQueryKCCSystem>();            // 2  controllers -> registered physics queries
  s.Add<lattice::Physics2DSystem>();            // 3  bodies, queries -> moved bodies, query results
  s.Add<lattice::PhysicsStep3DSystem>();        // 4  no 3D content
  s.Add<lattice::DebugCommandSystem>();         // 5  platform debug commands -> entities
  s.Add<lattice::NavigationSystem>();           // 6  not used by the game
  s.Add<lattice::MapEntityCreationSystem>();    // 7  map asset -> map entities (start, map change)
  s.Add<lattice::PlayerConnectionSystem>();     // 8  slot connections -> PlayerLastConnectionState
  s.Add<AISystem>();                            // 9  bots -> Bot.Input
  s.Add<CustomKCCSystem>();                     // 10 query results -> contacts, position, KCCCallbacks
  s.Add<TwoWayPlatformSystem>();                // 11 drop input -> one-way platform state
  s.Add<InteractiveManagementSystem>();         // 12 commands -> controller, positions, system bits
  s.Add<BetterJumpSystem>();                    // 13 velocity (gravity multipliers)
  s.Add<ApexTimeSystem>();                      // 14 MaxSpeed near the apex
  s.Add<JumpInputBufferSystem>();               // 15 buffered jump presses -> jumps
  s.Add<MovementSystem>();                      // 16 input -> velocity, jumps, character events
  s.Add<CoyoteTimeSystem>();                    // 17 late jumps after leaving ground
  s.Add<DoubleJumpSystem>();                    // 18 air jumps
  s.Add<WallJumpSystem>();                      // 19 wall slide and jumps
  s.Add<DashSystem>();                          // 20 dashes
  s.Add<SpinPlatformSystem>();                  // 21 rotation of spinning platforms
  s.Add<DestructiblePlatformSystem>();          // 22 dropping platforms
  s.Add<MovingPlatformSystem>();                // 23 moving platforms
  s.Add<SpawnerSystem>();                       // 24 player data -> spawned characters (signal)
  s.Add<PushSystem>();                          // 25 contacts -> impulses on bodies (signal)
  s.Add<AgentSystem>();                         // 26 life cycle, developer commands
  s.Add<DamagingSystem>();                      // 27 hazard contacts -> kills (signal)
  s.Add<FinishSystem>();                        // 28 positions -> qualification, elimination
  s.Add<GameStartSystem>();                     // 29 start delay, countdown, bots
  s.Add<MapChangeSystem>();                     // 30 map end -> next map or match end
  s.Add<TimeoutFinishSystem>();                 // 31 map time-out

  s.RegisterSignal<ISignalKCCCallbacks>();
  s.RegisterSignal<ISignalOnKCCTunnelingCorrection>();
  s.RegisterSignal<ISignalOnBotsWanted>();
  s.RegisterSignal<ISignalOnBotMapStarted>();
  s.RegisterComponentAddedSignal<MovingPlatform>();
  s.RegisterComponentAddedSignal<BotWait>();
}

void PlatformerGame::CreateCommands(lattice::CommandRegistry& registry) const {
  DeterministicCommandSetup::CreateCommands(registry);
}

void PlatformerGame::ApplyInput(lattice::SimFrame& frame, lattice::PlayerSlot slot,
                                std::span<const uint8_t> wireInput) const {
  ApplyWireInput(GlobalsOf(frame).Inputs[slot.Index], DecodeWireInput(wireInput), frame.Number());
}

std::unique_ptr<lattice::RuntimeConfigBase> PlatformerGame::CreateRuntimeConfig() const {
  return std::make_unique<RuntimeConfig>();
}

std::unique_ptr<lattice::RuntimePlayerBase> PlatformerGame::CreateRuntimePlayer() const {
  return std::make_unique<RuntimePlayer>();
}

}  // namespace game
