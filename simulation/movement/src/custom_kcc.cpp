/*
 * Supplies the base of the controller behaviours: hooks that do nothing unless overridden, a
 * squeeze guard shared by them, and lookups that turn an asset id or path into a behaviour.
 */
#include "simulation/movement/custom_kcc.h"

#include "engine/fixed/fixed_math.h"

namespace game {

using lattice::EntityHandle;
using lattice::Hit2D;
using lattice::SimFrame;
namespace FPMath = lattice::FPMath;

void CustomKCCBehaviour::Move(SimFrame&, EntityHandle, FixedVec2, CustomKCC&) const {}
void CustomKCCBehaviour::Jump(SimFrame&, CustomKCC&) const {}
void CustomKCCBehaviour::UpdateKCC(SimFrame&, const KCCFilter&) const {}
int32_t CustomKCCBehaviour::AddBroadPhaseQuery(SimFrame&, const KCCFilter&, const CustomKCCConfig&) const {
  return -1;
}

// Works on the first two hits that are not characters, so the caller should pass the nearest
// contacts first.
void CustomKCCBehaviour::PreventTunnelling(SimFrame& frame, std::span<const Hit2D> hits,
                                           const KCCFilter& filter) const {
  CustomKCC& kcc = *filter.KCC;
  FixedVec2 normals[2];
  int found = 0;
  for (const Hit2D& hit : hits) {
    if (frame.Has<PlayerLink>(hit.Entity)) continue;  // characters, the own collider included
    normals[found++] = hit.Normal;
    if (found == 2) break;
  }
  if (found < 2) {
    kcc.LastPosition = {};
    return;
  }
  // Normals point at the character. Normals (1, 0) and (-0.6, 0.8) give -0.6, so the surfaces face
  // each other; a velocity of (0, -5) against their bisector gives about -4.5, so the character is
  // being driven into the gap.
  const Fixed facing = FixedVec2::Dot(normals[0], normals[1]);
  const Fixed into = FixedVec2::Dot(kcc.Velocity, FPMath::Normalize(normals[0] + normals[1]));
  if (facing.Raw < 0 && into.Raw < 0) {
    kcc.Velocity = {};
    kcc.InputSpeed = {};
    // Zero stands for no saved position. The first squeezed tick saves one, later ones return to
    // it, and fewer than two contacts clear it.
    if (kcc.LastPosition != FixedVec2{}) {
      filter.Transform->Position = kcc.LastPosition;
    } else {
      kcc.LastPosition = filter.Transform->Position;
    }
  }
}

namespace {
// The kind check guards the static_casts below; a new behaviour kind must be listed here or both
// lookups return null for it.
bool IsBehaviourKind(lattice::AssetKind kind) {
  return kind == MovementAssetKinds::Simple2DKCC || kind == MovementAssetKinds::Advanced2DKCC;
}
}  // namespace

const CustomKCCBehaviour* CustomKCCBehaviour::Find(const lattice::AssetDatabase& assets, AssetRef ref) {
  const lattice::Asset* asset = assets.Find(ref.Id);
  return asset != nullptr && IsBehaviourKind(asset->Kind()) ? static_cast<const CustomKCCBehaviour*>(asset)
                                                            : nullptr;
}

const CustomKCCBehaviour* CustomKCCBehaviour::FindByPath(const lattice::AssetDatabase& assets,
                                                         std::string_view path) {
  const lattice::Asset* asset = assets.FindByPath(path);
  return asset != nullptr && IsBehaviourKind(asset->Kind()) ? static_cast<const CustomKCCBehaviour*>(asset)
                                                            : nullptr;
}

}  // namespace game
