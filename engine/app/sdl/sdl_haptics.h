// Vibration through SDL's haptic API: the first haptic device (a phone's vibrator, a game pad's rumble),
// looked for again on each request until one appears. Without one, requests are recorded and dropped.
#pragma once

#include <memory>

#include "engine/app/haptics.h"

namespace lattice::app {

std::unique_ptr<Haptics> OpenSdlHaptics();

}  // namespace lattice::app
