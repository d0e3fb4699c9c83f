/*
 * Saves one record of room, region, app version, user and timeout as JSON text under a single
 * preference key, and supplies a tick clock in local time. Store writes through ToJson and Load
 * reads back through FromJson. Reset writes empty text, which FromJson turns into a default
 * record, so Load gives the same result after a reset as for unusable text.
 */
#include "client/lobby/reconnect_information.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/app/preference_store.h"

namespace client {

namespace {
// Ticks from year 1 to the Unix epoch.
constexpr int64_t EPOCH_TICKS = 621'355'968'000'000'000;
}  // namespace

int64_t ReconnectInformation::NowTicks() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // Microseconds times 10 give ticks of 100 ns, and tm_gmtoff is the zone's offset in seconds, so
  // at UTC+2 this adds 7200 * TICKS_PER_SECOND. The result is local wall time; compare it only
  // with ticks made the same way.
  return EPOCH_TICKS + sinceEpoch * 10 + static_cast<int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND;
}

std::string ReconnectInformation::ToString() const {
  return "Room '" + Room + "' Region '" + Region + "' Timeout " + std::to_string(TimeoutInTicks) +
         "' AppVersion '" + AppVersion + "' UserId '" + UserId + "'";
}

std::string ReconnectInformation::ToJson() const {
  const nlohmann::json object{{"Room", Room},
                              {"Region", Region},
                              {"AppVersion", AppVersion},
                              {"UserId", UserId},
                              {"TimeoutInTicks", TimeoutInTicks}};
  return object.dump();
}

ReconnectInformation ReconnectInformation::FromJson(const std::string& text) {
  ReconnectInformation information;
  if (text.empty()) return information;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so takes the same warning path as an array or a bare number.
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (!object.is_object()) {
    spdlog::warn("reconnect information is not a record; ignored");
    return information;
  }
  // Fields are read independently: a missing key or a value of the wrong type leaves that field at
  // its default and the others still load.
  auto read = [&](const char* key, auto& field) {
    const auto found = object.find(key);
    if (found == object.end()) return;
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::string>) {
      if (found->is_string()) field = found->template get<std::string>();
    } else {
      if (found->is_number_integer()) field = found->template get<int64_t>();
    }
  };
  read("Room", information.Room);
  read("Region", information.Region);
  read("AppVersion", information.AppVersion);
  read("UserId", information.UserId);
  read("TimeoutInTicks", information.TimeoutInTicks);
  return information;
}

ReconnectInformation ReconnectInformation::Load() {
  return FromJson(lattice::PreferenceStore::Current().GetString(PREFERENCE_KEY));
}

void ReconnectInformation::Store(const ReconnectInformation& information) {
  lattice::PreferenceStore::Current().SetString(PREFERENCE_KEY, information.ToJson());
}

void ReconnectInformation::Reset() {
  lattice::PreferenceStore::Current().SetString(PREFERENCE_KEY, "");
}

}  // namespace client
