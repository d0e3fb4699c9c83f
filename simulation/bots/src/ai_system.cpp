/*
 * Fills the free places of a match with bots and drives each one's state machine. FillWithBots
 * calls CreateBot until the spawn count reaches the player count; CreateBot builds the entity and
 * hands it to Botify, which ends in ResetForMap, where the machine starts on the current level's
 * root. UpdateEntity then packs the bot's components into a context for the actions and decisions,
 * which leave their result in Bot.Input.
 */
#include "simulation/bots/ai_system.h"

#include "simulation/bots/ai_context.h"
#include "simulation/bots/bot_name_generator.h"
#include "simulation/rules/rule_support.h"
#include "simulation/rules/spawner_system.h"

namespace game {

void AISystem::FillWithBots(lattice::SimFrame& frame) {
  if (frame.RuntimeConfig<RuntimeConfig>().BotPrototype.IsNull()) {
    frame.Sim().Log(lattice::LogLevel::Warning,
                    "RuntimeConfig.BotPrototype is not set: the match has no bots");
    return;
  }
  Globals& globals = GlobalsOf(frame);
  // The loop never changes the count itself: SpawnedCount has to rise during CreateBot, or the
  // loop would not end. With 3 spawned, the next bot takes PlayerSlot 4.
  while (globals.SpawnedCount < frame.PlayerCount())
    CreateBot(frame, PlayerSlot{globals.SpawnedCount + 1});
}

lattice::EntityHandle AISystem::CreateBot(lattice::SimFrame& frame, PlayerSlot player) {
  const AssetRef ref = frame.RuntimeConfig<RuntimeConfig>().BotPrototype;
  const auto* prototype = frame.FindAsset<lattice::EntityPrototype>(ref);
  if (prototype == nullptr) {
    lattice::SimFrame::Fail("RuntimeConfig.BotPrototype (" + std::to_string(ref.Id) +
                            ") names no entity prototype of the content");
  }
  const lattice::EntityHandle entity = frame.Create(prototype->Components);
  frame.Get<PlayerLink>(entity).Id = player;
  SpawnerSystem::SpawnPlayer(frame, player, entity);
  Botify(frame, entity);
  return entity;
}

void AISystem::Botify(lattice::SimFrame& frame, lattice::EntityHandle entity) {
  lattice::HFSMAgent agent;
  agent.CurrentState = 0;
  agent.PreviousState = 0;
  agent.LastTransition = 0;
  frame.Add(entity, agent);  // all fields zero until ResetForMap initialises it
  Bot& bot = frame.Get<Bot>(entity);
  bot.IsActive = true;
  // The name is drawn before ResetForMap may draw a direction. Both come from the match's
  // generator, so swapping them would change the results.
  bot.NickName.Assign(BotNameGenerator::GetRandomName(frame));
  ResetForMap(entity, frame);
  SystemOf<AISystem>(frame).Debugger.Register(entity);
}

void AISystem::ResetForMap(lattice::EntityHandle entity, lattice::SimFrame& frame) {
  const LevelConfig* level = CurrentLevel(frame);
  lattice::HFSM::Init(frame, entity, level != nullptr ? level->BotHfsmRoot : AssetRef{},
                      &SystemOf<AISystem>(frame).Debugger);
  if (level != nullptr && level->MapType == MapType::Elimination) {
    // Odd draws start to the right, even ones to the left: 37 gives +1, 42 gives -1. Other map
    // types take no draw.
    const int32_t draw = frame.Rng().Next(0, 100);
    frame.Get<Bot>(entity).XDirection = (draw % 2 == 1) ? Fixed::FromInt(1) : Fixed::FromInt(-1);
  }
}

void AISystem::OnAdded(lattice::SimFrame& frame, lattice::EntityHandle /*entity*/, BotWait* wait) {
  if (!wait->configs.IsNull()) return;  // a copy of a wait entity that has its list already
  const AssetRef zones[] = {wait->Zone1, wait->Zone2, wait->Zone3, wait->Zone4};
  uint16_t count = 0;
  // Counting first sizes the list exactly: with only Zone1 and Zone3 set, two places are allocated
  // and filled in that order.
  for (const AssetRef zone : zones)
    count = static_cast<uint16_t>(count + (zone.IsNull() ? 0 : 1));
  if (count == 0) return;
  lattice::FrameHeap heap = frame.Heap();
  wait->configs = heap.AllocateList<AssetRef>(count);
  if (wait->configs.IsNull()) lattice::SimFrame::Fail("the frame heap has no room for a bot wait zone list");
  for (const AssetRef zone : zones) {
    if (!zone.IsNull()) heap.Append(wait->configs, zone);
  }
}

void AISystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, Bot* bot,
                            CustomKCC* customKCC, lattice::Transform2D* transform2D, Agent* agent) {
  // Nothing runs for an eliminated or inactive bot, so this method leaves its state and Input as
  // they were.
  if (agent->IsEliminated() || !bot->IsActive) return;
  // The context holds raw pointers to components, so it is rebuilt on each call and must not be
  // kept.
  AIContext context;
  context.Entity = entity;
  context.Bot = bot;
  context.KCC = customKCC;
  context.Transform = transform2D;
  context.LevelConfig = CurrentLevel(frame);
  context.Agent = agent;
  lattice::HFSM::Update(frame, frame.DeltaTime(), entity, context, &Debugger);
}

}  // namespace game
