// The character controller's tuning record and its exchangeable behaviour (an asset class: stateless,
// one shared instance per asset, found by AssetId or by asset path).
#pragma once

#include <optional>

#include "simulation/model/model.h"

namespace game {

namespace MovementAssetKinds {
enum : lattice::AssetKind {
  CustomKCCConfig = 200,
  Simple2DKCC,
  Advanced2DKCC,
  FIRST_FREE,
};
}  // namespace MovementAssetKinds

class CustomKCCConfig : public lattice::AssetOf<CustomKCCConfig, MovementAssetKinds::CustomKCCConfig> {
 public:
  Fixed JumpImpulse = Fixed::FromRaw(163840);                            // jump height, units (2.5)
  FixedVec2 ShapeExtents{Fixed::FromRaw(22938), Fixed::FromRaw(29491)};  // half width, half height
  FixedVec2 Offset;                                 // box centre from the entity position
  Fixed MaxSpeed = Fixed::FromInt(6);               // units/s
  FixedVec2 Gravity{Fixed{}, Fixed::FromInt(-30)};  // units/s^2; only Y is used
  Fixed SlopAngle = Fixed::FromInt(50);             // degrees
  Fixed Braking = Fixed::FromInt(40);               // units/s^2
  Fixed AirBraking = Fixed::FromInt(15);            // units/s^2
  Fixed AirAcceleration = Fixed::FromInt(30);       // units/s^2
  Fixed Acceleration = Fixed::FromInt(50);          // units/s^2
  Fixed MaxVerticalSpeed = Fixed::FromInt(20);      // units/s
  std::optional<Fixed> CCDVelocityThreshold;        // units/s; sweep fast motion when set
  bool DrawDebug = false;
};

// What the controller systems hand to the behaviour for one character.
struct KCCFilter {
  lattice::EntityHandle Entity;
  CustomKCC* KCC = nullptr;
  Agent* AgentData = nullptr;  // null in the broad-phase step
  lattice::Transform2D* Transform = nullptr;
  PlayerLink* Link = nullptr;  // null in the broad-phase step
  Bot* BotData = nullptr;
};

class CustomKCCBehaviour : public lattice::Asset {
 public:
  // Sets the horizontal velocity from the desired direction (X is -1, 0 or 1).
  virtual void Move(lattice::SimFrame& frame, lattice::EntityHandle entity, FixedVec2 direction,
                    CustomKCC& kcc) const;
  virtual void Jump(lattice::SimFrame& frame, CustomKCC& kcc) const;
  // Reads this tick's query results, resolves contacts, applies gravity and moves the character.
  virtual void UpdateKCC(lattice::SimFrame& frame, const KCCFilter& filter) const;
  // Registers this tick's physics queries; returns the main query's index (-1 for none).
  virtual int32_t AddBroadPhaseQuery(lattice::SimFrame& frame, const KCCFilter& filter,
                                     const CustomKCCConfig& config) const;

  // The squeeze guard, shared by the behaviours.
  void PreventTunnelling(lattice::SimFrame& frame, std::span<const lattice::Hit2D> hits,
                         const KCCFilter& filter) const;

  // Behaviours are looked up as this base type.
  static const CustomKCCBehaviour* Find(const lattice::AssetDatabase& assets, AssetRef ref);
  static const CustomKCCBehaviour* FindByPath(const lattice::AssetDatabase& assets, std::string_view path);
};

}  // namespace game
