// A session of the real game on a small map, for the simulation's tests.
#pragma once

#include <memory>

#include "engine/ecs/asset_database.h"
#include "engine/ecs/map_asset.h"
#include "engine/physics/frame/physics_frame.h"
#include "engine/session/session_runner.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "simulation/movement/simple_2d_kcc.h"

namespace game::testing {

// These paths are the keys that tie the assets together. TestAssets adds each asset under one of
// them, and components and the config refer to it through AssetRef::FromPath with the same string,
// so both sides have to use the constant.
inline constexpr const char* TEST_MAP = "maps/test-map";
inline constexpr const char* TEST_CHARACTER = "prototypes/test-character";
inline constexpr const char* TEST_KCC_CONFIG = "configs/kcc/test-character";
inline constexpr const char* TEST_KCC_BEHAVIOUR = "kcc/simple-2d";
inline constexpr const char* TEST_STATICS = "maps/test-map/statics";

// A character prototype with the components every character carries.
inline std::vector<lattice::ComponentData> CharacterComponents(int slot, lattice::FixedVec2 position) {
  using lattice::ComponentData;
  // A default Agent is not alive, so its movement is disabled. Code that needs moving characters
  // has to set the flag after creation, as AddCharacters does.
  Agent agent;
  agent.PlayerRef = lattice::PlayerSlot{slot};
  CustomKCC kcc;
  kcc.Config = lattice::AssetRef::FromPath(TEST_KCC_CONFIG);
  kcc.Behavior = lattice::AssetRef::FromPath(TEST_KCC_BEHAVIOUR);
  lattice::Collider2D collider;
  collider.Shape = lattice::Shape2D::Box({lattice::Fixed::FromRaw(22938), lattice::Fixed::FromRaw(29491)});
  // The slot is stored twice, in the Agent and in the PlayerLink, and both must name the same
  // player. The Bot is present but inactive, so the character follows the input of its slot.
  return {ComponentData::Of(lattice::Transform2D{position, {}}),
          ComponentData::Of(collider),
          ComponentData::Of(agent),
          ComponentData::Of(Bot{}),
          ComponentData::Of(kcc),
          ComponentData::Of(PlayerLink{lattice::PlayerSlot{slot}})};
}

inline std::shared_ptr<lattice::AssetDatabase> TestAssets() {
  auto assets = std::make_shared<lattice::AssetDatabase>();
  auto statics = std::make_unique<lattice::StaticColliderSet>();
  lattice::StaticCollider2D floor;
  // The floor reaches from x = 150 - 400 = -250 to 550, and its top is at -1 + 1 = 0. It lies
  // under all map entities, x = 0 to 299, and under the characters from AddCharacters, x = 0 to
  // 38.
  floor.Shape = lattice::Shape2D::Box({lattice::Fixed::FromInt(400), lattice::Fixed::FromInt(1)});
  floor.Transform.Position = {lattice::Fixed::FromInt(150), lattice::Fixed::FromInt(-1)};
  // Build comes before the set is moved into the database, since the local pointer is empty after
  // that.
  statics->Build({floor});
  assets->Add(TEST_STATICS, std::move(statics));
  assets->Add(TEST_KCC_CONFIG, std::make_unique<CustomKCCConfig>());
  assets->Add(TEST_KCC_BEHAVIOUR, std::make_unique<Simple2DKCC>());
  auto moving = std::make_unique<PlatformConfig>();
  // Only x differs between the two positions: they are four units apart and both have y = 0.
  moving->position1 = {lattice::Fixed::FromInt(-2), {}};
  moving->position2 = {lattice::Fixed::FromInt(2), {}};
  moving->Velocity = lattice::Fixed::FromInt(2);
  assets->Add("configs/test/moving", std::move(moving));
  auto dropping = std::make_unique<DestructiblePlatformConfig>();
  dropping->DestructionTime = dropping->DropTime = dropping->DropDistance = dropping->RespawnTime =
      lattice::FixedConst::One;
  assets->Add("configs/test/dropping", std::move(dropping));
  auto spinning = std::make_unique<SpinPlatformConfig>();
  spinning->Speed = lattice::FixedConst::One;
  assets->Add("configs/test/spinning", std::move(spinning));
  auto map = std::make_unique<lattice::MapAsset>();
  map->SceneName = "TestMap";
  map->StaticColliders = lattice::AssetRef::FromPath(TEST_STATICS);
  // 300 map entities: 100 moving and 100 dropping platforms, 50 spinning ones, 50 hazards.
  for (int i = 0; i < 300; ++i) {
    const lattice::FixedVec2 position{lattice::Fixed::FromInt(i), lattice::Fixed::FromInt(2)};
    // Each map entity gets exactly one transform and one further component. game_test.cpp counts
    // 300 transforms and 100 moving platforms after the start, so a change to these ranges has to
    // be made there too.
    std::vector<lattice::ComponentData> components{
        lattice::ComponentData::Of(lattice::Transform2D{position, {}})};
    if (i < 100) {
      MovingPlatform platform;
      platform.Config = lattice::AssetRef::FromPath("configs/test/moving");
      components.push_back(lattice::ComponentData::Of(platform));
    } else if (i < 200) {
      DestructiblePlatform platform;
      platform.Config = lattice::AssetRef::FromPath("configs/test/dropping");
      components.push_back(lattice::ComponentData::Of(platform));
    } else if (i < 250) {
      components.push_back(
          lattice::ComponentData::Of(SpinPlatform{lattice::AssetRef::FromPath("configs/test/spinning")}));
    } else {
      components.push_back(lattice::ComponentData::Of(Damaging{}));
    }
    map->Entities.push_back(std::move(components));
  }
  assets->Add(TEST_MAP, std::move(map));
  auto prototype = std::make_unique<lattice::EntityPrototype>();
  // The slot 0 and the zero position are only the prototype's own values.
  prototype->Components = CharacterComponents(0, {});
  assets->Add(TEST_CHARACTER, std::move(prototype));
  return assets;
}

// Returns the config as bytes, the form in which Simulation::Create takes it. Only the seed varies
// between callers, so two sessions with equal seeds start from equal configs.
inline std::vector<uint8_t> TestConfig(int32_t seed) {
  RuntimeConfig config;
  config.Seed = seed;
  config.Map = lattice::AssetRef::FromPath(TEST_MAP);
  config.MapsToPlay = 1;
  return RuntimeConfig::ToByteArray(config);
}

inline std::unique_ptr<lattice::Simulation> MakeGameSimulation(const PlatformerGame& game, int32_t seed = 1) {
  std::string error;
  auto sim = lattice::Simulation::Create(game, TestAssets(), TestConfig(seed),
                                         lattice::SimulationSettings{20}, &error);
  // Create reports a failure by a null result and a text. Throwing here makes a broken setup fail
  // with that text instead of a null pointer being used later in the test.
  if (!sim) throw std::runtime_error(error);
  return sim;
}

// Adds 20 live characters standing on the floor straight into a frame, and starts the map running.
inline void AddCharacters(lattice::SimFrame& frame) {
  // The characters stand two units apart, from x = 0 to 38. Their centre at 29000 raw is 491 lower
  // than the box's half height of 29491, so each box reaches slightly into the floor.
  for (int slot = 0; slot < 20; ++slot) {
    const lattice::EntityHandle character = frame.Create(
        CharacterComponents(slot, {lattice::Fixed::FromInt(slot * 2), lattice::Fixed::FromRaw(29000)}));
    frame.Get<Agent>(character).SetIsAlive(true);
  }
  // The flag is false in a newly started session, so it is set here, where no rule of the game has
  // started the map.
  GlobalsOf(frame).InputEnabled = true;
}

}  // namespace game::testing
