/*
 * Queues the physics queries of one character through its behaviour asset, which keeps the batch
 * indices in the character's QueryResult so that UpdateKCC can read the hits later.
 */
#include "simulation/movement/broad_phase_query_kcc_system.h"

#include "simulation/movement/custom_kcc.h"

namespace game {

void BroadPhaseQueryKCCSystem::UpdateEntity(lattice::SimFrame& frame, lattice::EntityHandle entity,
                                            CustomKCC* kcc, lattice::Transform2D* transform, Bot* bot) {
  const auto* config = frame.FindAsset<CustomKCCConfig>(kcc->Config);
  const CustomKCCBehaviour* behaviour = CustomKCCBehaviour::Find(frame.Assets(), kcc->Behavior);
  if (config == nullptr || behaviour == nullptr) {
    lattice::SimFrame::Fail("character (" + std::to_string(entity.Index) + ", " +
                            std::to_string(entity.Version) +
                            ") needs a controller config and behaviour asset");
  }
  // Agent and Link are not filled in here, so an AddBroadPhaseQuery override must not use them.
  KCCFilter filter;
  filter.Entity = entity;
  filter.KCC = kcc;
  filter.Transform = transform;
  filter.BotData = bot;
  behaviour->AddBroadPhaseQuery(frame, filter, *config);
}

}  // namespace game
