/*
 * Keeps component kinds in a table addressed directly by index, next to a list of indices in
 * registration order. RegisterKind returns an empty string on success or the problem as text, and
 * its checks come before the first write, so a refused kind leaves the registry unchanged.
 */
#include "engine/ecs/component.h"

namespace lattice {

ComponentRegistry::ComponentRegistry() : kinds(MAX_COMPONENT_TYPES) {}

std::string ComponentRegistry::RegisterKind(ComponentTypeIndex index, std::string name, uint32_t size,
                                            uint32_t alignment, uint32_t capacity,
                                            ComponentRemovedCallback onRemoved, bool signalOnAdded) {
  if (index >= MAX_COMPONENT_TYPES)
    return "component '" + name + "' has index " + std::to_string(index) + " past the limit";
  if (kinds[index].Registered) {
    return "component '" + name + "' has index " + std::to_string(index) + ", already taken by '" +
           kinds[index].Name + "'";
  }
  if (capacity == 0) return "component '" + name + "' needs a capacity above zero";
  ComponentKindInfo& kind = kinds[index];
  kind.Name = std::move(name);
  kind.Index = index;
  kind.Size = size;
  kind.Alignment = alignment;
  kind.Capacity = capacity;
  kind.OnRemoved = onRemoved;
  kind.SignalOnAdded = signalOnAdded;
  kind.Registered = true;
  // FrameLayout places the pools in this order, so reordering registrations moves their offsets in
  // the frame.
  order.push_back(index);
  return {};
}

int ComponentRegistry::IndexOfName(const std::string& name) const {
  for (ComponentTypeIndex index : order) {
    if (kinds[index].Name == name) return index;
  }
  return -1;
}

}  // namespace lattice
