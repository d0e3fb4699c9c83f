/*
 * Hooks a sink into spdlog's default logger and keeps the newest lines in memory for later
 * queries. Logging threads append under the sink's mutex, and the queries work on a copy taken
 * under the same mutex, so they hold no lock while searching.
 */
#include "engine/app/log_capture.h"

#include <algorithm>
#include <deque>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace lattice {

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  explicit Sink(size_t limit) : maxLines(limit) {}

  // The base sink calls this with mutex_ already held, so locking it here would deadlock. With
  // maxLines at 2, a third line pushes out the first.
  void sink_it_(const spdlog::details::log_msg& message) override {
    const auto level = spdlog::level::to_string_view(message.level);
    lines.push_back({std::string(level.data(), level.size()),
                     std::string(message.payload.data(), message.payload.size())});
    while (lines.size() > maxLines)
      lines.pop_front();
  }
  void flush_() override {}

  std::vector<LogLine> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {lines.begin(), lines.end()};
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.clear();
  }

  size_t maxLines;
  std::deque<LogLine> lines;
};

LogCapture::LogCapture(size_t maxLines) : sink(std::make_shared<Sink>(maxLines)) {
  spdlog::default_logger()->sinks().push_back(sink);
}

// The logger shares ownership of the sink, so without this removal it would go on collecting
// lines.
LogCapture::~LogCapture() {
  auto& sinks = spdlog::default_logger()->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

std::vector<LogLine> LogCapture::Lines() const {
  return sink->Snapshot();
}

// An empty level matches every level, unlike in Count, where the level has to be equal.
bool LogCapture::Contains(std::string_view level, std::string_view text) const {
  for (const LogLine& line : Lines()) {
    if ((level.empty() || line.Level == level) && line.Message.find(text) != std::string::npos) return true;
  }
  return false;
}

size_t LogCapture::Count(std::string_view level) const {
  size_t count = 0;
  for (const LogLine& line : Lines()) {
    if (line.Level == level) ++count;
  }
  return count;
}

void LogCapture::Clear() {
  sink->Clear();
}

}  // namespace lattice
