// lattice-match --connect: one networked client of a match, headless. It connects to a relay server,
// joins (or creates) a room, starts the session once the room holds the expected players, steers its
// own slot with the scripted run-and-jump, and reports the match's events as the local runner does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lattice-match/match_runner.h"

namespace match {

struct ConnectOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 0;
  std::string Room;     // empty: join a random room or create one
  bool Create = false;  // create the room (named Room, or named by the server)
  int Players = 1;      // people the session waits for in the room
  int64_t MaxTicks = DEFAULT_MAX_TICKS;
  int TimeoutSeconds = 60;  // to connect, meet the others and start
};

struct ConnectedOutcome {
  Outcome Match;
  std::vector<std::pair<int32_t, uint64_t>> MapChecksums;  // (map index, verified checksum at its end)
};

// Parses HOST:PORT; false with the reason when it does not read.
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port, std::string* error);

ConnectedOutcome RunConnected(const content::LoadedContent& content, const game::RuntimeConfig& config,
                              const ConnectOptions& options,
                              const std::function<void(const MatchEvent&)>& onEvent);

}  // namespace match
