// Systems: stateless steps of the tick, run in the fixed order of the schedule.
//  - a filtered system visits every entity that has all of its filter's components (SystemFilter);
//  - a plain system runs once per tick (SimSystem::Update);
//  - a signals-only system has no tick step and acts only through the signals it implements.
// Any system may have a one-time initialisation step that runs when the first frame is built.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ecs/component.h"
#include "engine/ecs/signals.h"

namespace lattice {

class SimFrame;

class SimSystem {
 public:
  virtual ~SimSystem() = default;
  virtual std::string_view Name() const = 0;
  virtual void OnInit(SimFrame& /*frame*/) {}
  virtual void Update(SimFrame& /*frame*/) {}
  virtual bool HasTickStep() const { return true; }
  // Position in the system list; the enabled bit of Globals.Systems with this number.
  int Index() const { return schedulePosition; }

 private:
  friend class SystemSchedule;
  int schedulePosition = -1;
};

class SystemSignalsOnly : public SimSystem {
 public:
  bool HasTickStep() const final { return false; }
};

// Visits, in ascending entity index, every entity that carries all of Ts and is not culled, with
// writable access to each listed component.
template <ComponentType... Ts>
class SystemFilter : public SimSystem {
 public:
  void Update(SimFrame& frame) final;
  virtual void UpdateEntity(SimFrame& frame, EntityHandle entity, Ts*... components) = 0;
};

class SystemSchedule {
 public:
  // Appends a system at the next position.
  SimSystem& Add(std::unique_ptr<SimSystem> system);

  template <typename S, typename... Args>
  S& Add(Args&&... args) {
    return static_cast<S&>(Add(std::make_unique<S>(std::forward<Args>(args)...)));
  }

  // Lists the implementers of a signal interface, in system order. Call after every system is added.
  template <typename I>
  void RegisterSignal() {
    static_assert(I::SIGNAL_ID >= 0 && I::SIGNAL_ID < MAX_SIGNALS);
    auto& list = implementers[static_cast<size_t>(I::SIGNAL_ID)];
    list.clear();
    for (const auto& system : systems) {
      if (auto* target = dynamic_cast<I*>(system.get())) {
        list.push_back(SignalImplementer{system->Index(), static_cast<void*>(target)});
      }
    }
  }
  template <ComponentType T>
  void RegisterComponentAddedSignal() {
    using I = ISignalOnComponentAdded<T>;
    RegisterSignal<I>();
    addedThunks[ComponentIndexOf<T>::VALUE] = [](void* target, SimFrame& frame, EntityHandle entity,
                                                 void* component) {
      static_cast<I*>(target)->OnAdded(frame, entity, static_cast<T*>(component));
    };
  }

  size_t Count() const { return systems.size(); }
  SimSystem& At(size_t position) const { return *systems[position]; }
  std::span<const SignalImplementer> Implementers(int signalId) const {
    return implementers[static_cast<size_t>(signalId)];
  }
  ComponentAddedThunk AddedThunk(ComponentTypeIndex index) const { return addedThunks[index]; }

  // Position of the first system of type S (or derived from it), -1 when there is none.
  template <typename S>
  int IndexOf() const {
    for (const auto& system : systems) {
      if (dynamic_cast<const S*>(system.get()) != nullptr) return system->Index();
    }
    return -1;
  }

 private:
  std::vector<std::unique_ptr<SimSystem>> systems;
  std::vector<SignalImplementer> implementers[MAX_SIGNALS];
  ComponentAddedThunk addedThunks[MAX_COMPONENT_TYPES] = {};
};

}  // namespace lattice
