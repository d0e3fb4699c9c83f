/*
 * Appends systems to the schedule, taking each position before the push so numbering starts at 0.
 */
#include "engine/ecs/system.h"

namespace lattice {

SimSystem& SystemSchedule::Add(std::unique_ptr<SimSystem> system) {
  system->schedulePosition = static_cast<int>(systems.size());
  systems.push_back(std::move(system));
  return *systems.back();
}

}  // namespace lattice
