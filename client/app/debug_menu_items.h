// The game's entries in the debug menu: the profile resets and the tutorial skip (then a reload, so
// every screen shows the new profile), "Reload" and the profiler overlay. Registered once into the
// registry given (the menu is built from it when start-up makes it).
#pragma once

#include "framework/services/debug/debug_menu.h"

namespace client {

void RegisterGameDebugMenuItems(Foundry::Proto::DebugMenuRegistry& registry);

}  // namespace client
