// GameSettings: the client's authored settings (the resource "settings/GameSettings"): the character
// catalogue in display order, the four maps of a player's first real match, and the RuntimeConfig
// template of a match. Read-only at run time.
//
// Maps are named by scene name; sprites by name ("characters/RedBlob/Idle/0"), resolved by the client's
// art (content/art, tools/art-gen).
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/asset_database.h"
#include "simulation/model/runtime_config.h"

namespace client {

class GameSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A sprite of the generated character art, by name.
struct SpriteRef {
  std::string Name;
  bool operator==(const SpriteRef&) const = default;
};

// One character of the catalogue.
struct PlayerAnimationSettings {
  std::string Id;           // identity everywhere: profile lists, trophy-road rewards, RuntimePlayer.SkinId
  std::string DisplayName;  // shown in menus; may be empty (the id is shown then)
  std::string BodyColor;    // "#RRGGBB", for the generated art
  std::vector<SpriteRef> Running, Idle, Fall, Jump;  // animation frames; menus show Idle[0]
  SpriteRef DeadBody, DeadLeftLeg, DeadRightLeg, DeadLeftArm, DeadRightArm;  // the death burst
};

class GameSettings {
 public:
  static constexpr std::string_view RESOURCE_NAME = "settings/GameSettings";

  // Loaded from the resource on first use (again after Reset()). Throws GameSettingsError when the
  // resource is missing or broken.
  static const GameSettings& Instance();
  static void Reset();
  // Replaces the settings (tests and tools).
  static void SetInstance(std::unique_ptr<GameSettings> settings);

  // Reads and checks settings text: at least one character, distinct ids, four first-run maps, a
  // template whose keys are RuntimeConfig fields. Throws GameSettingsError naming the problem.
  static std::unique_ptr<GameSettings> FromJson(std::string_view text);

  std::string firstRunMap1, firstRunMap2, firstRunMap3, firstRunMap4;  // scene names
  std::vector<client::PlayerAnimationSettings> PlayerAnimationSettings;
  game::RuntimeConfig Config;  // the template; copy it with GetRuntimeConfig()

  // The first Idle sprite of the character; throws std::out_of_range for an id not in the catalogue.
  const SpriteRef& GetIdleImage(std::string_view id) const;
  // The display name, or the id when the display name is empty; throws std::out_of_range likewise.
  std::string GetName(std::string_view id) const;
  // An independent copy of the template, made through its byte form.
  std::unique_ptr<game::RuntimeConfig> GetRuntimeConfig() const;
  std::array<std::string, 4> FirstRunMaps() const {
    return {firstRunMap1, firstRunMap2, firstRunMap3, firstRunMap4};
  }
  // The map assets of the four first-run maps; throws GameSettingsError naming a scene the database
  // has no map for.
  std::array<lattice::AssetRef, 4> FirstRunMapIds(const lattice::AssetDatabase& assets) const;

  const client::PlayerAnimationSettings* FindCharacter(std::string_view id) const;
};

// The map asset of a scene, or the null reference when the database has no map of that scene.
lattice::AssetRef FindMapByScene(const lattice::AssetDatabase& assets, std::string_view sceneName);

}  // namespace client
