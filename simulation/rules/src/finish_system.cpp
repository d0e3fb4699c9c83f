/*
 * Decides, player by player, who qualifies and who is eliminated on the current map, and ends the
 * map once the outcome is settled. An undecided agent is counted when it reaches the finish line
 * in a race, or when it is no longer alive on an elimination map. Its place is then derived from
 * FinishedCount, so that counter has to be raised before the place is computed. After each such
 * decision TryFinishMap checks whether enough players are decided to place the rest and close the
 * map.
 */
#include "simulation/rules/finish_system.h"

#include <cstdio>

#include "simulation/rules/rule_support.h"

namespace game {
namespace {

using lattice::EntityHandle;
using lattice::SimFrame;

MapType CurrentMapType(const SimFrame& frame) {
  const LevelConfig* level = CurrentLevel(frame);
  return level != nullptr ? level->MapType : MapType::None;
}

// The rule methods are called without an instance, so the hook is read from the FinishSystem in
// the schedule; without that system or a hook, nothing is formatted.
void Diagnose(SimFrame& frame, const char* label, int32_t spawned, int32_t finished, int32_t qualifying,
              int32_t position) {
  const int index = frame.Sim().Schedule().IndexOf<FinishSystem>();
  if (index < 0) return;
  const auto& hook =
      static_cast<const FinishSystem&>(frame.Sim().Schedule().At(static_cast<size_t>(index))).Diagnostics;
  if (!hook) return;
  char text[160];
  std::snprintf(text, sizeof(text), "%s spawned:%d finished:%d qualifCount:%d position:%d", label, spawned,
                finished, qualifying, position);
  hook(text);
}

}  // namespace

void FinishSystem::UpdateEntity(SimFrame& frame, EntityHandle entity, PlayerLink* playerLink, Agent* agent,
                                lattice::Transform2D* transform2D) {
  Globals& globals = GlobalsOf(frame);
  // Skipping decided agents keeps FinishedCount to one step per agent and map, also for agents
  // that FinishPlayers decided earlier in the same tick.
  if (agent->IsFinished() || agent->IsEliminated() || globals.IsMapFinished) return;
  const LevelConfig* level = CurrentLevel(frame);
  if (level == nullptr) return;
  if (level->MapType == MapType::Elimination) {
    if (agent->IsAlive()) return;
    agent->SetIsFinished(true);
    globals.FinishedCount = static_cast<uint8_t>(globals.FinishedCount + 1);
    SendPlayerFinishEvent(frame, *agent, entity, *playerLink);
    TryFinishMap(frame);
  } else if (level->MapType == MapType::Race) {
    // An agent exactly on the line has finished, since only a smaller X is turned away.
    if (transform2D->Position.X < level->FinishLinePosition.X) return;
    globals.FinishedCount = static_cast<uint8_t>(globals.FinishedCount + 1);
    agent->SetIsFinished(true);
    transform2D->Position.X = transform2D->Position.X + Fixed::FromInt(3);
    SendPlayerFinishEvent(frame, *agent, entity, *playerLink);
    TryFinishMap(frame);
  }
}

bool FinishSystem::IsLastMap(SimFrame& frame) {
  const Globals& globals = GlobalsOf(frame);
  // With MapsToPlay at 3, two finished maps make the current one the last: 2 + 1 >= 3.
  return globals.MapsFinished >= 3 ||
         globals.MapsFinished + 1 >= frame.RuntimeConfig<RuntimeConfig>().MapsToPlay;
}

// Needs every agent finished or eliminated on the last map; a frame without agents does not count
// as decided.
bool FinishSystem::IsMatchDecided(SimFrame& frame) {
  if (!IsLastMap(frame) || GlobalsOf(frame).IsMapFinished) return false;
  auto filter = frame.MakeFilter<Agent>(false);
  EntityHandle entity;
  Agent* agent;
  int agents = 0;
  while (filter.Next(entity, agent)) {
    if (!agent->IsFinished() && !agent->IsEliminated()) return false;
    ++agents;
  }
  return agents > 0;
}

// Subtracts the losses of all rounds up to and including the current one. With 20 spawned and 5
// out per round, the results are 15, 10, 5 and then 1.
int32_t FinishSystem::GetQualifyingCount(SimFrame& frame) {
  const Globals& globals = GlobalsOf(frame);
  const auto& config = frame.RuntimeConfig<RuntimeConfig>();
  const int32_t spawned = globals.SpawnedCount;
  switch (globals.MapsFinished) {
    case 0:
      return spawned - config.PlayersOutRound1;
    case 1:
      return spawned - config.PlayersOutRound1 - config.PlayersOutRound2;
    case 2:
      return spawned - config.PlayersOutRound1 - config.PlayersOutRound2 - config.PlayersOutRound3;
    default:
      return 1;
  }
}

// The same sums one round behind, so the losses of the current map are not yet taken off: 20, 15,
// 10, 5 for the numbers above.
int32_t FinishSystem::GetPlayersInMatchCount(SimFrame& frame) {
  const Globals& globals = GlobalsOf(frame);
  const auto& config = frame.RuntimeConfig<RuntimeConfig>();
  const int32_t spawned = globals.SpawnedCount;
  switch (globals.MapsFinished) {
    case 0:
      return spawned;
    case 1:
      return spawned - config.PlayersOutRound1;
    case 2:
      return spawned - config.PlayersOutRound1 - config.PlayersOutRound2;
    case 3:
      return spawned - config.PlayersOutRound1 - config.PlayersOutRound2 - config.PlayersOutRound3;
    default:
      return 1;
  }
}

void FinishSystem::SendPlayerFinishEvent(SimFrame& frame, Agent& agent, EntityHandle entity,
                                         const PlayerLink& playerLink) {
  const int32_t qualifying = GetQualifyingCount(frame);
  const int32_t spawned = GlobalsOf(frame).SpawnedCount;
  const int32_t finished = GlobalsOf(frame).FinishedCount;
  const MapType type = CurrentMapType(frame);
  int32_t position;
  if (type == MapType::Race) {
    position = finished;
  } else if (type == MapType::Elimination) {
    // Places are given from the back: with 8 in the match, the first to drop out gets 8 - 1 + 1 =
    // 8, the next one 7.
    position = static_cast<uint8_t>(GetPlayersInMatchCount(frame) - finished + 1);
  } else {
    return;
  }
  const bool race = type == MapType::Race;
  const char* label;
  bool qualified = false;
  // With a single place left, first place also takes the elimination branch below, and its event
  // carries position 1.
  if (position == 1 && qualifying == 1) {
    label = race ? "Eliminated1" : "Eliminated3";
  } else if (position <= qualifying) {
    label = race ? "PlayerQualified1" : "PlayerQualified2";
    qualified = true;
  } else {
    label = race ? "Eliminated2" : "Eliminated4";
  }
  const auto reported = static_cast<uint8_t>(position);
  if (qualified) {
    frame.RaiseEvent(EventPlayerQualified{entity, playerLink.Id, reported});
  } else {
    agent.SetIsEliminated(true);
    frame.RaiseEvent(EventPlayerEliminated{entity, playerLink.Id, reported});
  }
  Diagnose(frame, label, spawned, finished, qualifying, position);
}

void FinishSystem::TryFinishMap(SimFrame& frame) {
  const int32_t finished = GlobalsOf(frame).FinishedCount;
  const int32_t qualifying = GetQualifyingCount(frame);
  const MapType type = CurrentMapType(frame);
  // With 8 players and 5 places, an elimination map is decided after 8 - 5 = 3 are out, a race
  // after 5 have finished.
  const bool decided =
      (type == MapType::Elimination && finished >= GetPlayersInMatchCount(frame) - qualifying) ||
      (type == MapType::Race && finished >= qualifying);
  if (!decided) return;
  FinishPlayers(frame);
  FinishMap(frame);
}

// Gathers the undecided agents before placing any of them, because race places depend on the order
// of the whole group. It does not call TryFinishMap, so the caller has to run FinishMap
// afterwards.
void FinishSystem::FinishPlayers(SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  const MapType type = CurrentMapType(frame);
  constexpr int CAPACITY = 64;
  Holder undecided[CAPACITY];
  int count = 0;
  auto filter = frame.MakeFilter<PlayerLink, Agent, lattice::Transform2D>(false);
  Holder holder;
  while (filter.Next(holder.entity, holder.playerLink, holder.agent, holder.transform2D)) {
    if (holder.agent->IsFinished() || holder.agent->IsEliminated()) continue;
    if (count == CAPACITY) SimFrame::Fail("more than 64 undecided characters");
    undecided[count++] = holder;
  }
  if (type == MapType::Race) {
    // Front-most first; a stable insertion sort keeps iteration order among equal X.
    for (int i = 1; i < count; ++i) {
      const Holder moving = undecided[i];
      int j = i;
      for (; j > 0 && undecided[j - 1].transform2D->Position.X < moving.transform2D->Position.X; --j) {
        undecided[j] = undecided[j - 1];
      }
      undecided[j] = moving;
    }
  }
  for (int i = 0; i < count; ++i) {
    Holder& h = undecided[i];
    // Counting goes on from the places already given: after 5 race finishers, the front-most of
    // the rest gets 6.
    globals.FinishedCount = static_cast<uint8_t>(globals.FinishedCount + 1);
    h.agent->SetIsFinished(true);
    SendPlayerFinishEvent(frame, *h.agent, h.entity, *h.playerLink);
  }
}

void FinishSystem::FinishMap(SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  globals.MatchTimeoutCounter = Fixed{};  // decided: the time-out has nothing left to do
  // On the last map IsMapFinished stays false, so MapChangeSystem does not move on and
  // IsMatchDecided can become true.
  if (globals.MapsFinished + 1 >= frame.RuntimeConfig<RuntimeConfig>().MapsToPlay) return;  // the last map
  globals.IsMapFinished = true;
  globals.MapFinishTimer = Fixed{};
  frame.RaiseEvent(EventRoundFinished{});
}

}  // namespace game
