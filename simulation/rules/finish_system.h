// FinishSystem: decides each character's result on the current map. A race map qualifies the first to
// cross the finish line; an elimination map eliminates the first to die. Once enough characters are
// decided the rest are decided at once and the map is marked finished (unless it is the last one).
#pragma once

#include <functional>
#include <string_view>

#include "simulation/model/model.h"

namespace game {

class FinishSystem : public lattice::SystemFilter<PlayerLink, Agent, lattice::Transform2D> {
 public:
  // The working record of FinishPlayers.
  struct Holder {
    lattice::EntityHandle entity;
    Agent* agent = nullptr;
    PlayerLink* playerLink = nullptr;
    lattice::Transform2D* transform2D = nullptr;
  };

  std::string_view Name() const override { return "FinishSystem"; }
  void UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity, PlayerLink* playerLink,
                    Agent* agent, lattice::Transform2D* transform2D) override;

  // Decides and reports one character's result from FinishedCount (already counting it).
  static void SendPlayerFinishEvent(lattice::SimFrame& frame, Agent& agent, lattice::EntityHandle entity,
                                    const PlayerLink& playerLink);
  // Decides everybody else and ends the map once enough characters are decided.
  static void TryFinishMap(lattice::SimFrame& frame);
  // Decides every character that is neither finished nor eliminated.
  static void FinishPlayers(lattice::SimFrame& frame);
  // Marks the map finished (with EventRoundFinished) unless it is the last map of the match, and
  // disarms the map's time-out.
  static void FinishMap(lattice::SimFrame& frame);
  // The current map is the match's last: its position 1 is the match's winner.
  static bool IsLastMap(lattice::SimFrame& frame);
  // The last map is decided: every character has its result (the match has no more to play).
  static bool IsMatchDecided(lattice::SimFrame& frame);
  static int32_t GetQualifyingCount(lattice::SimFrame& frame);
  static int32_t GetPlayersInMatchCount(lattice::SimFrame& frame);

  // The finish-diagnostics hook: each decision's label ("PlayerQualified1 spawned:20 ..."). Unset in
  // the shipped configuration, so nothing is formatted.
  std::function<void(std::string_view)> Diagnostics;
};

}  // namespace game
