/*
 * Per-tick and signal-driven steps that maintain engine-wide state in the frame: cull flags, debug
 * edits, map entities and connection bits. Map entities are flagged when created, so a map change
 * can find those still alive and replace them. Connection changes are found by comparing the
 * tick's input with bits stored in the frame.
 */
#include "engine/ecs/platform_systems.h"

#include "engine/fixed/fixed_math.h"

namespace lattice {

void PredictionCulling2DSystem::Update(SimFrame& frame) {
  const CullingArea& area = frame.Scope().Culling;
  if (!(frame.IsPredicted() && area.Enabled)) {
    // Cull flags persist in the frame, so they must be cleared here or entities would stay culled
    // from an earlier tick.
    frame.ClearCulled();
    return;
  }
  const Fixed radiusSquared = area.Radius * area.Radius;
  for (int index = 0; index < frame.MaxEntities(); ++index) {
    const EntityHandle entity = frame.EntityAt(index);
    if (entity.IsNull()) continue;
    bool culled = false;
    if (const Transform2D* transform = frame.TryGet<Transform2D>(entity)) {
      // Comparing squares avoids a square root, and an entity exactly on the edge stays: with
      // radius 10, offset (6, 8) gives 100, which is not above 100.
      culled = (transform->Position - area.Center).SqrMagnitude() > radiusSquared;
    }
    frame.SetCulled(entity, culled);
  }
}

void DebugCommandSystem::Update(SimFrame& frame) {
  for (int slot = 0; slot < frame.PlayerCount(); ++slot) {
    const auto* command = frame.GetPlayerCommand<DebugCommand>(PlayerSlot{slot});
    if (command == nullptr) continue;
    switch (command->Op) {
      case DebugCommand::DESTROY_ENTITY:
        frame.Destroy(command->Entity);
        break;
      case DebugCommand::SET_POSITION:
        if (auto* transform = frame.TryGet<Transform2D>(command->Entity))
          transform->Position = command->Position;
        break;
      default:
        break;
    }
  }
}

void MapEntityCreationSystem::OnInit(SimFrame& frame) {
  CreateMapEntities(frame, frame.Map());
}

void MapEntityCreationSystem::OnMapChanged(SimFrame& frame, AssetRef /*previousMap*/) {
  // Destroying comes first because the new entities get the same flag and would be removed too.
  DestroyMapEntities(frame);
  CreateMapEntities(frame, frame.Map());
}

void MapEntityCreationSystem::CreateMapEntities(SimFrame& frame, AssetRef map) {
  const MapAsset* asset = frame.FindAsset<MapAsset>(map);
  if (asset == nullptr) return;
  for (const auto& components : asset->Entities) {
    const EntityHandle entity = frame.Create(components);
    frame.SetMapEntity(entity, true);
  }
}

void MapEntityCreationSystem::DestroyMapEntities(SimFrame& frame) {
  for (int index = 0; index < frame.MaxEntities(); ++index) {
    const EntityHandle entity = frame.EntityAt(index);
    if (!entity.IsNull() && frame.IsMapEntity(entity)) frame.Destroy(entity);
  }
}

void PlayerConnectionSystem::Update(SimFrame& frame) {
  const TickInput* input = frame.Scope().Input;
  if (input == nullptr) return;
  for (int slot = 0; slot < frame.PlayerCount(); ++slot) {
    const uint32_t bit = 1u << slot;
    const bool connected = input->Slots[slot].Connected;
    const bool was = (frame.Platform().PlayerLastConnectionState & bit) != 0;
    if (connected == was) continue;
    // The bit is written before the signal, so a handler that calls IsPlayerConnected sees the new
    // state.
    uint32_t& state = frame.Platform().PlayerLastConnectionState;
    state = connected ? (state | bit) : (state & ~bit);
    if (connected) {
      frame.Signal(&ISignalOnPlayerConnected::OnPlayerConnected, PlayerSlot{slot});
    } else {
      frame.Signal(&ISignalOnPlayerDisconnected::OnPlayerDisconnected, PlayerSlot{slot});
    }
  }
}

}  // namespace lattice
