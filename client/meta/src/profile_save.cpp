/*
 * Saves the live profile and, on failure, logs it and tells one process-wide reporter, if set, so
 * callers only name what was being saved.
 */
#include "client/meta/profile_save.h"

#include <spdlog/spdlog.h>

#include "client/meta/player_model.h"

namespace client {

namespace {

std::function<void(const std::string&, const std::string&)>& Reporter() {
  static std::function<void(const std::string&, const std::string&)> report;
  return report;
}

}  // namespace

bool SaveProfile(std::string_view what) {
  if (PlayerModel::Save()) return true;
  spdlog::error("profile: {} could not be saved; it is kept and written again with the next save", what);
  if (Reporter())
    Reporter()("Not saved", "Your progress (" + std::string(what) +
                                ") could not be saved. It is kept and saved again with your next change.");
  return false;
}

void SetSaveFailureReporter(
    std::function<void(const std::string& title, const std::string& message)> report) {
  // Replaces the earlier reporter; an empty function turns the message off and leaves just the log
  // entry.
  Reporter() = std::move(report);
}

}  // namespace client
