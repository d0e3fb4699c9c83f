// Real matches of the content, brought to a warm frame: the map has been running for up to a few
// seconds after the countdown, so the 20 bots are spread over it and every system has work. The
// benchmarks tick from that frame and return to it after a lap of ticks, so what they measure stays in
// the same part of the map however long they run. The lap ends before the map does: an elimination
// round of 20 bots can be over within a second of the countdown (five characters out), and then the
// lap is that whole round.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ecs/simulation.h"
#include "simulation/game.h"

namespace bench {

inline constexpr int32_t RUNNING_TICKS = 300;  // most ticks of running map before the warm frame (5 s)
inline constexpr int32_t LAP_TICKS = 240;      // most ticks measured from the warm frame before going back

struct WarmMatch {
  std::string Map;                                       // scene name
  game::PlatformerGame Game;                             // outlives the simulations made from it
  std::shared_ptr<const lattice::AssetDatabase> Assets;  // the content's
  std::vector<uint8_t> Config;  // the match's RuntimeConfig bytes, as lattice-match builds them
  int Players = 0;              // slots of the session
  std::unique_ptr<lattice::Simulation> Sim;
  lattice::TickInput Input;    // every tick's input in a match of bots: none, every slot connected
  lattice::FrameBuffer Warm;   // the verified frame the laps start from
  int32_t RunningFrom = 0;     // number of the first frame with the map running
  int32_t LapTicks = 0;        // ticks of a lap: LAP_TICKS, or fewer when the map ends sooner
  int Characters = 0;          // characters alive on the warm frame
  int CharactersAtLapEnd = 0;  // characters alive on the frame that ends a lap

  // Another simulation of the same match (a session runner owns its own).
  std::unique_ptr<lattice::Simulation> NewSimulation() const;
};

// The warm match of a map (scene name), built on first use and kept; null and the problem when the
// content does not load or the match does not reach a warm frame.
const WarmMatch* FindWarmMatch(const std::string& map, std::string* error);

// The scene names of the content's race and elimination maps (the tutorial is not a 20-bot map);
// empty and the problem when the content does not load.
std::vector<std::string> MatchMaps(std::string* error);

// Characters alive on a frame of the match.
int AliveCharacters(const WarmMatch& match, lattice::FrameBuffer& frame);

}  // namespace bench
