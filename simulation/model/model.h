// Everything the game's systems share: components, globals, input, commands, events, signals, records.
#pragma once

#include "engine/ecs/sim_frame.h"
#include "engine/ecs/simulation.h"
#include "simulation/model/commands.h"
#include "simulation/model/components.h"
#include "simulation/model/configs.h"
#include "simulation/model/enums.h"
#include "simulation/model/events.h"
#include "simulation/model/globals.h"
#include "simulation/model/input.h"
#include "simulation/model/runtime_config.h"
#include "simulation/model/signals.h"
