// SimSignals: synchronous notifications between systems. A signal is an interface with one method whose
// first parameter is the frame, and a number:
//   struct ISignalOnMapChanged { static constexpr int SIGNAL_ID = 1; virtual void OnMapChanged(SimFrame&,
//   AssetRef) = 0; };
// A system implements it by inheriting the interface; the schedule lists the implementers in system-list
// order when the interface is registered, and a raise calls every one whose enabled bit is set at that
// moment. Numbers below FIRST_GAME_SIGNAL are the platform's; component-added signals use
// COMPONENT_ADDED_SIGNAL_BASE + the component's kind index.
#pragma once

#include "engine/ecs/asset.h"
#include "engine/ecs/component.h"
#include "engine/ecs/entity.h"
#include "engine/ecs/types.h"

namespace lattice {

class SimFrame;

inline constexpr int FIRST_GAME_SIGNAL = 16;
inline constexpr int COMPONENT_ADDED_SIGNAL_BASE = 64;
inline constexpr int MAX_SIGNALS = COMPONENT_ADDED_SIGNAL_BASE + MAX_COMPONENT_TYPES;

struct ISignalOnPlayerDataSet {
  static constexpr int SIGNAL_ID = 0;
  virtual ~ISignalOnPlayerDataSet() = default;
  virtual void OnPlayerDataSet(SimFrame& frame, PlayerSlot player) = 0;
};

struct ISignalOnMapChanged {
  static constexpr int SIGNAL_ID = 1;
  virtual ~ISignalOnMapChanged() = default;
  virtual void OnMapChanged(SimFrame& frame, AssetRef previousMap) = 0;
};

struct ISignalOnPlayerConnected {
  static constexpr int SIGNAL_ID = 2;
  virtual ~ISignalOnPlayerConnected() = default;
  virtual void OnPlayerConnected(SimFrame& frame, PlayerSlot player) = 0;
};

struct ISignalOnPlayerDisconnected {
  static constexpr int SIGNAL_ID = 3;
  virtual ~ISignalOnPlayerDisconnected() = default;
  virtual void OnPlayerDisconnected(SimFrame& frame, PlayerSlot player) = 0;
};

template <typename T>
struct ISignalOnComponentAdded {
  static constexpr int SIGNAL_ID = COMPONENT_ADDED_SIGNAL_BASE + ComponentIndexOf<T>::VALUE;
  virtual ~ISignalOnComponentAdded() = default;
  virtual void OnAdded(SimFrame& frame, EntityHandle entity, T* component) = 0;
};

// Type-erased call of a component-added signal for one implementer.
using ComponentAddedThunk = void (*)(void* implementer, SimFrame& frame, EntityHandle entity,
                                     void* component);

struct SignalImplementer {
  int SystemIndex = 0;
  void* Target = nullptr;  // the system, cast to the signal's interface
};

}  // namespace lattice
