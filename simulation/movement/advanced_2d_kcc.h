// Advanced2DKCC: the second controller behaviour. It runs a small state machine on CustomKCC.State
// (MOVING, JUMPING, GRABONEDGE) and probes the scene with rays: it walks along slopes (10 degrees into
// the surface), stops before slopes too steep to walk, detects platform edges, grabs ledges while
// falling and lands on one-way platforms. Its rays see layers 0 to 7 only. Stateless: everything lives
// in CustomKCC and its QueryData, so a switch from or to the simple controller keeps State.
//
// In GRABONEDGE the push-out skips the character's own collider, as MOVING and JUMPING do: the own box
// always overlaps the enlarged query box deeply and would shove a hanging character sideways.
#pragma once

#include "engine/physics/debug_draw.h"
#include "simulation/movement/custom_kcc.h"

namespace game {

class Advanced2DKCC : public CustomKCCBehaviour {
 public:
  static constexpr lattice::AssetKind KIND = MovementAssetKinds::Advanced2DKCC;
  lattice::AssetKind Kind() const override { return KIND; }

  static constexpr uint32_t Options = 32783;   // every collider kind (15) and detailed contacts (32768)
  static constexpr uint32_t RAY_LAYERS = 255;  // layers 0..7
  static constexpr int32_t MAIN_QUERY_HITS = 32;
  static constexpr size_t MAX_SORTED_CONTACTS = 64;

  void Move(lattice::SimFrame& frame, lattice::EntityHandle entity, FixedVec2 direction,
            CustomKCC& kcc) const override;
  void Jump(lattice::SimFrame& frame, CustomKCC& kcc) const override;
  void UpdateKCC(lattice::SimFrame& frame, const KCCFilter& filter) const override;
  int32_t AddBroadPhaseQuery(lattice::SimFrame& frame, const KCCFilter& filter,
                             const CustomKCCConfig& config) const override;

 private:
  void PushOutMesh(lattice::SimFrame& frame, const KCCFilter& filter, const lattice::Hit2D& hit) const;
  // A line from start to start + direction * distance (direction not normalised), first hit only;
  // drawn in `colour` when a config with DrawDebug is given.
  bool TryRaycast(lattice::SimFrame& frame, FixedVec2 start, FixedVec2 direction, Fixed distance,
                  lattice::Hit2D& hit, const CustomKCCConfig* config, lattice::DebugColor colour) const;
  void CheckTwoWayPlatform(lattice::SimFrame& frame, const KCCFilter& filter,
                           const lattice::Hit2D& lineHit) const;
  void DetectEdges(const KCCFilter& filter, FixedVec2 point) const;
  void DetectLedges(lattice::SimFrame& frame, const KCCFilter& filter, const CustomKCCConfig& config) const;
  void DetectSlopes(const KCCFilter& filter, const CustomKCCConfig& config,
                    const lattice::Hit2D& forwardLineHit) const;

  void UpdateMoving(lattice::SimFrame& frame, const KCCFilter& filter, const CustomKCCConfig& config,
                    std::span<const lattice::Hit2D> contacts) const;
  void UpdateJumping(lattice::SimFrame& frame, const KCCFilter& filter, const CustomKCCConfig& config,
                     std::span<const lattice::Hit2D> contacts) const;
  void UpdateGrabbing(lattice::SimFrame& frame, const KCCFilter& filter,
                      std::span<const lattice::Hit2D> contacts) const;
};

}  // namespace game
