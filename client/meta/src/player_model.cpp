/*
 * Holds the one live player profile and moves it between memory and the preference store as JSON.
 * Instance loads it on first use, Load takes the stored text or starts a new profile, and Save
 * writes the live one back. SetInstance, Load and ClearInstance destroy the previous object, so
 * references taken from Instance must not be kept across them.
 */
#include "client/meta/player_model.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "client/meta/game_settings.h"
#include "engine/app/preference_store.h"
#include "framework/data/json_serialization.h"

namespace client {

namespace {

std::unique_ptr<PlayerModel>& Live() {
  static std::unique_ptr<PlayerModel> live;
  return live;
}

std::unique_ptr<PlayerModel> NewProfile() {
  auto profile = std::make_unique<PlayerModel>();
  profile->UnlockedCharacters.push_back(GameSettings::Instance().PlayerAnimationSettings.at(0).Id);
  // Taken from the unlocked list, so a new profile starts with a character it owns.
  profile->SelectedCharacter = profile->UnlockedCharacters.front();
  profile->UnlockedMaps.push_back(PlayerModel::NEW_PROFILE_MAP_MARKER);
  return profile;
}

// Keeps an unreadable profile text under the first free backup key.
std::string KeepUnreadable(lattice::PreferenceStore& store, const std::string& text) {
  std::string key = PlayerModel::BACKUP_KEY;
  // Numbering starts at 2: with the plain key and ".2" taken, the text goes under ".3", and
  // earlier backups are not overwritten.
  for (int n = 2; store.HasKey(key); ++n)
    key = std::string(PlayerModel::BACKUP_KEY) + "." + std::to_string(n);
  store.SetString(key, text);
  return key;
}

}  // namespace

PlayerModel& PlayerModel::Instance() {
  if (!Live()) Load();
  return *Live();
}

void PlayerModel::SetInstance(std::unique_ptr<PlayerModel> profile) {
  Live() = std::move(profile);
}

bool PlayerModel::HasInstance() {
  return static_cast<bool>(Live());
}

PlayerModel& PlayerModel::Load() {
  lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  if (store.HasKey(PREFERENCE_KEY)) {
    const std::string text = store.GetString(PREFERENCE_KEY);
    std::string problem;
    try {
      // An empty result and a JsonError both lead to the backup path below; other exceptions pass
      // through to the caller.
      if (auto profile = Foundry::Proto::JsonSerialization::DeserializeObject<PlayerModel>(text)) {
        Live() = std::make_unique<PlayerModel>(std::move(*profile));
        return *Live();
      }
      problem = "it is null";
    } catch (const Foundry::Proto::JsonError& error) {
      problem = error.what();
    }
    // The backup has to come first, because the next Save overwrites PREFERENCE_KEY with the new
    // profile.
    const std::string backup = KeepUnreadable(store, text);
    spdlog::error("The stored profile could not be read ({}); kept it under \"{}\" and started a new profile",
                  problem, backup);
  }
  Live() = NewProfile();
  return *Live();
}

bool PlayerModel::Save() {
  // Without a live profile there is nothing to write, which counts as success and does not trigger
  // a load.
  if (!Live()) return true;
  lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  store.SetString(PREFERENCE_KEY, Live()->ToJson());
  return store.Save();
}

void PlayerModel::ClearInstance() {
  Live().reset();
}

void PlayerModel::SetCollectableMileStones() {
  const Foundry::Proto::ProtoData* data = Foundry::Proto::ProtoData::Instance();
  if (data == nullptr) {
    spdlog::warn("No game data: collectable milestones not updated");
    return;
  }
  SetCollectableMileStones(*data);
}

void PlayerModel::SetCollectableMileStones(const Foundry::Proto::ProtoData& data) {
  for (const auto& entry : data.TrophyRoadDatas) {
    const bool collected =
        std::find(CollectedTrophyRoadMilestones.begin(), CollectedTrophyRoadMilestones.end(),
                  entry.Milestone) != CollectedTrophyRoadMilestones.end();
    // With 250 trophies, steps at 100, 200 and 300, and 100 already collected, only 200 is
    // appended. Reaching a milestone exactly is enough.
    if (entry.Milestone <= Trophies && !collected) CollectableTrophyRoadMilestones.push_back(entry.Milestone);
  }
}

std::string PlayerModel::ToJson() const {
  return Foundry::Proto::JsonSerialization::SerializeObject(*this);
}

}  // namespace client
