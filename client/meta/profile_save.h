// The durable save every menu change goes through: it writes the live profile and flushes the store,
// and a failed write is logged and shown to the player (the app points the reporter at its error
// pop-up), never silently lost: the change stays in the live profile and the store keeps it for the
// next flush.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace client {

// `what` names the change in the log and the message, for example "the collected reward".
bool SaveProfile(std::string_view what);

// Called with a title and a message when a save fails; none by default (tests, tools).
void SetSaveFailureReporter(std::function<void(const std::string& title, const std::string& message)> report);

}  // namespace client
