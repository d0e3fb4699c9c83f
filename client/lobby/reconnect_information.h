// ReconnectInformation: what a client needs to find its running match again, stored as JSON under the
// preference key "Lattice.Demo.ReconnectInformation". Valid while its timeout is at or after the
// current local time; a missing or empty preference reads as an empty, invalid record.
#pragma once

#include <cstdint>
#include <string>

namespace client {

struct ReconnectInformation {
  static constexpr const char* PREFERENCE_KEY = "Lattice.Demo.ReconnectInformation";

  std::string Room;
  std::string Region;
  std::string AppVersion;
  std::string UserId;
  int64_t TimeoutInTicks = 0;  // local date-time, 100 ns units since year 1

  // The local date-time now, in ticks.
  static int64_t NowTicks();
  static constexpr int64_t TICKS_PER_SECOND = 10'000'000;

  bool IsValid(int64_t nowTicks = NowTicks()) const { return !Room.empty() && TimeoutInTicks >= nowTicks; }
  // "Room '{0}' Region '{1}' Timeout {2}' AppVersion '{3}' UserId '{4}'"
  std::string ToString() const;
  std::string ToJson() const;
  // An empty record for text that is empty or not a record.
  static ReconnectInformation FromJson(const std::string& text);

  // Through the current preference store; Reset stores the empty string.
  static ReconnectInformation Load();
  static void Store(const ReconnectInformation& information);
  static void Reset();
};

}  // namespace client
