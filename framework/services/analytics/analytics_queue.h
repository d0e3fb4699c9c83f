// AnalyticsQueue: the events not yet accepted by the collector, kept in an SQLite file so that a crash
// or a closed app loses none. Each push is its own transaction. Past the bound the oldest events are
// dropped and counted (the count is kept in the file too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Foundry::Proto {

class AnalyticsQueue {
 public:
  static constexpr const char* FILE_NAME = "analytics.sqlite3";

  struct Entry {
    int64_t Row = 0;
    std::string Body;  // one event as JSON
  };

  // Null, with the reason in `error`, when the file cannot be opened or is not a queue.
  static std::unique_ptr<AnalyticsQueue> Open(const std::filesystem::path& file, size_t maxEvents,
                                              std::string* error = nullptr);
  ~AnalyticsQueue();
  AnalyticsQueue(const AnalyticsQueue&) = delete;
  AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

  // Appends an event; returns how many old events were dropped to stay within the bound. False in
  // `stored` when the write failed (the event is lost; the caller logs it).
  size_t Push(const std::string& body, bool* stored = nullptr);
  // The oldest `count` events, oldest first.
  std::vector<Entry> Oldest(size_t count) const;
  // Removes events up to and including `row` (the ones a batch delivered).
  bool RemoveThrough(int64_t row);
  size_t Count() const;
  uint64_t Dropped() const;

 private:
  struct Database;
  AnalyticsQueue() = default;
  std::unique_ptr<Database> database;
  size_t maxEvents = 0;
};

}  // namespace Foundry::Proto
