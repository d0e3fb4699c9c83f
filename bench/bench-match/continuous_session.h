// Continuous 20-minute sessions of a match, local and through the embedded relay (see the .cpp).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench-match/warm_match.h"

namespace bench {

// Registers ContinuousSession/<map> and ContinuousNetworkedSession/<map> (the warm match of the map is
// built when they run).
void RegisterContinuousSessions(const std::string& map);

}  // namespace bench
