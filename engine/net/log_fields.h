// Structured fields of the relay's log lines: the room, the peer (connection id) and the return code a
// line is about. A line logged through LogWith carries them; a log format that shows fields (the
// server's JSON lines) reads them with CurrentLogFields while the line is formatted, on the same thread.
#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace relay {

struct LogFields {
  std::string_view Room;             // empty: none
  std::int64_t Peer = -1;            // -1: none
  std::optional<std::int32_t> Code;  // a return code
};

// The fields of the line being logged on this thread; none outside LogWith.
const LogFields& CurrentLogFields();

namespace detail {
void SetLogFields(const LogFields* fields);
}

template <typename... Args>
void LogWith(const LogFields& fields, spdlog::level::level_enum level,
             spdlog::format_string_t<Args...> format, Args&&... args) {
  detail::SetLogFields(&fields);
  spdlog::log(level, format, std::forward<Args>(args)...);
  detail::SetLogFields(nullptr);
}

}  // namespace relay
