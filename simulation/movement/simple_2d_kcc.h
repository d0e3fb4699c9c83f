// Simple2DKCC: the controller behaviour of the match characters. Each tick it overlaps the character's
// box with the scene, pushes the character out of what it penetrates, summarises the contacts into a
// ground angle and normal, decides whether it is grounded, applies gravity, sweeps fast motion, moves
// the character and lets a character standing on another ride along. It keeps no state of its own.
#pragma once

#include "simulation/movement/custom_kcc.h"

namespace game {

class Simple2DKCC : public CustomKCCBehaviour {
 public:
  static constexpr lattice::AssetKind KIND = MovementAssetKinds::Simple2DKCC;
  lattice::AssetKind Kind() const override { return KIND; }

  static constexpr int32_t MAIN_QUERY_HITS = 32;
  static constexpr int32_t LOOKAHEAD_QUERY_HITS = 16;
  static constexpr size_t MAX_SORTED_CONTACTS = 64;

  void Move(lattice::SimFrame& frame, lattice::EntityHandle entity, FixedVec2 direction,
            CustomKCC& kcc) const override;
  void Jump(lattice::SimFrame& frame, CustomKCC& kcc) const override;
  void UpdateKCC(lattice::SimFrame& frame, const KCCFilter& filter) const override;
  int32_t AddBroadPhaseQuery(lattice::SimFrame& frame, const KCCFilter& filter,
                             const CustomKCCConfig& config) const override;

 private:
  void StopMovementOnWall(const lattice::Hit2D& hit1, const lattice::Hit2D& hit2,
                          const KCCFilter& filter) const;
};

}  // namespace game
