// The platform's systems of the tick schedule. The game places them in its system list.
#pragma once

#include "engine/ecs/sim_frame.h"

namespace lattice {

// Marks entities outside the prediction area as culled on predicted ticks; verified ticks cull nothing.
class PredictionCulling2DSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "PredictionCulling2D"; }
  void Update(SimFrame& frame) override;
};

// The 3D counterpart; there is no 3D content, so nothing is ever culled by it.
class PredictionCulling3DSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "PredictionCulling3D"; }
};

// The 2D physics step: moves physics bodies and answers the tick's registered broad-phase queries.
// The physics layer provides the working step by deriving from this system.
class PhysicsStep2DSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "PhysicsStep2D"; }
};

class PhysicsStep3DSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "PhysicsStep3D"; }
};

// Executes the platform's DebugCommand of each slot: destroy an entity, or place it.
class DebugCommandSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "DebugCommandExecutor"; }
  void Update(SimFrame& frame) override;
};

// Navigation is not used by the game; the step exists to keep the list's positions.
class NavigationSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "Navigation"; }
};

// Creates the current map's entities when the simulation starts, and on a map change destroys the
// previous map's entities and creates the new map's.
class MapEntityCreationSystem : public SystemSignalsOnly, public ISignalOnMapChanged {
 public:
  std::string_view Name() const override { return "MapEntityCreation"; }
  void OnInit(SimFrame& frame) override;
  void OnMapChanged(SimFrame& frame, AssetRef previousMap) override;

  static void CreateMapEntities(SimFrame& frame, AssetRef map);
  static void DestroyMapEntities(SimFrame& frame);
};

// Keeps Globals.PlayerLastConnectionState and raises the connection signals when a slot's state changes.
class PlayerConnectionSystem : public SimSystem {
 public:
  std::string_view Name() const override { return "PlayerConnection"; }
  void Update(SimFrame& frame) override;
};

}  // namespace lattice
