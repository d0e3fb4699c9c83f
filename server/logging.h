// Log set-up for the relay server: one line per event on standard error, as text or JSON.
#pragma once

#include <string>

namespace relay::server {

// `format` is "text" or "json".
void ConfigureLogging(const std::string& format);

}  // namespace relay::server
