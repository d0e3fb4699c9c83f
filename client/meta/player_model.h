// PlayerModel: everything the game remembers about the local player, stored as one compact JSON text
// under the preference key "PM". The process holds one live profile (Instance()); the screens and
// flows that change it save it themselves when their change is complete.
//
// A stored text that cannot be read as a profile is kept under "PM.unreadable" (numbered when taken)
// and a new profile starts, so nothing is lost and the game still starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/data/proto_data.h"
#include "framework/data/record_fields.h"

namespace client {

class PlayerModel {
 public:
  static constexpr const char* PREFERENCE_KEY = "PM";
  static constexpr const char* BACKUP_KEY = "PM.unreadable";
  // Stands in UnlockedMaps of every new profile: it names no map, but it is part of the matchmaking
  // version, so profiles without it do not meet profiles with it.
  static constexpr const char* NEW_PROFILE_MAP_MARKER = "adsf";

  bool TutorialDone = false;
  bool FirstMatchPlayed = false;
  int32_t Trophies = 0;  // not clamped: negative after losses
  int32_t MatchesPlayed = 0;
  std::optional<std::string> SelectedCharacter;
  std::vector<std::string> UnlockedCharacters;      // in order of unlocking
  std::vector<std::string> SeenUnlockedCharacters;  // shown on the character screen already
  std::vector<std::string> UnlockedMaps;            // scene names, in order of unlocking
  std::vector<int32_t> CollectedTrophyRoadMilestones;
  std::vector<int32_t> CollectableTrophyRoadMilestones;  // a set to its readers; may repeat values
  std::optional<std::string> PlayerName;                 // at most 28 characters

  static constexpr auto Fields() {
    using Foundry::Proto::Field;
    using P = PlayerModel;
    return std::tuple{Field("TutorialDone", &P::TutorialDone),
                      Field("FirstMatchPlayed", &P::FirstMatchPlayed),
                      Field("Trophies", &P::Trophies),
                      Field("MatchesPlayed", &P::MatchesPlayed),
                      Field("SelectedCharacter", &P::SelectedCharacter),
                      Field("UnlockedCharacters", &P::UnlockedCharacters),
                      Field("SeenUnlockedCharacters", &P::SeenUnlockedCharacters),
                      Field("UnlockedMaps", &P::UnlockedMaps),
                      Field("CollectedTrophyRoadMilestones", &P::CollectedTrophyRoadMilestones),
                      Field("CollectableTrophyRoadMilestones", &P::CollectableTrophyRoadMilestones),
                      Field("PlayerName", &P::PlayerName)};
  }

  // The live profile; loads it first when there is none.
  static PlayerModel& Instance();
  static void SetInstance(std::unique_ptr<PlayerModel> profile);
  static bool HasInstance();
  // Reads the stored profile, or creates a new one (first character unlocked and selected, the map
  // marker), and makes it the live one. Nothing is written to the store.
  static PlayerModel& Load();
  // Stores the live profile and flushes the store; does nothing without a live profile. False when the
  // store could not be written (the store keeps the change and logs why).
  static bool Save();
  // Forgets the live profile without touching the store.
  static void ClearInstance();

  // Forward to Save() and Load(): they act on the live profile, not on this object.
  bool SaveInstance() const { return Save(); }
  void LoadInstance() const { Load(); }

  // Appends every reached, uncollected milestone of the trophy road (stored order) to the collectable
  // list, without looking whether it is there already. Does not save.
  void SetCollectableMileStones();
  void SetCollectableMileStones(const Foundry::Proto::ProtoData& data);

  std::string ToJson() const;
};

}  // namespace client
