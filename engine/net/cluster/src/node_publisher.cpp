/*
 * Carries a node's state to the room directory from a background thread. Update merges what the
 * caller hands over into pending sets under mutex_; Run copies them, releases the lock for the
 * directory calls and then removes just what it wrote. After construction only Run touches
 * directory_, so those calls need no lock. A failed pass keeps its pending entries for the next
 * try.
 */
#include "engine/net/cluster/src/node_publisher.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace relay::cluster {

NodePublisher::NodePublisher(RedisAddress address, int timeoutMs, std::int64_t ttlMs, ClusterMetrics& metrics)
    : directory_(std::move(address), timeoutMs), ttlMs_(ttlMs), metrics_(metrics) {}

NodePublisher::~NodePublisher() {
  Stop(false);
}

void NodePublisher::Start(NodeRecord node) {
  // Set before the thread exists, so it needs no lock. Call Start once: assigning over a joinable
  // thread ends the process, and Stop leaves stop_ set.
  node_ = std::move(node);
  thread_ = std::thread([this] { Run(); });
}

void NodePublisher::Update(const NodeRecord& node, std::vector<RoomRecord> all,
                           std::vector<RoomRecord> changed,
                           std::vector<std::pair<std::string, std::string>> removed,
                           std::vector<std::pair<RoomRecord, std::string>> consumed) {
  {
    std::lock_guard lock(mutex_);
    node_ = node;
    all_ = std::move(all);
    // The latest state wins: a key sits in changed_ or removed_, not both, and five changes during
    // an outage leave one entry. A room in both lists of one call ends up removed.
    for (auto& room : changed) {
      const auto key = std::make_pair(room.Pool, room.Name);
      removed_.erase(key);
      changed_[key] = std::move(room);
    }
    for (auto& key : removed) {
      changed_.erase(key);
      removed_.insert(std::move(key));
    }
    for (auto& entry : consumed)
      consumed_.push_back(std::move(entry));
  }
  if (!changed.empty() || !removed.empty() || !consumed.empty()) wake_.notify_one();
}

void NodePublisher::Stop(bool withdraw) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    withdraw_ = withdraw;
  }
  wake_.notify_one();
  // Joined outside the lock, because Run must take mutex_ again before it can see stop_.
  thread_.join();
}

void NodePublisher::Run() {
  using Clock = std::chrono::steady_clock;
  // A ttlMs_ of 15000 gives 5000 ms between heartbeats; one of 150 gives 100, not 50.
  const auto heartbeatEvery = std::chrono::milliseconds(std::max<std::int64_t>(100, ttlMs_ / 3));
  auto nextHeartbeat = Clock::now();
  bool up = true;
  const auto failed = [&] {
    metrics_.DirectoryErrors.fetch_add(1, std::memory_order_relaxed);
    metrics_.DirectoryUp.store(0, std::memory_order_relaxed);
    if (up) spdlog::warn("room directory unavailable: {}; running matches go on", directory_.LastError());
    up = false;
  };
  std::unique_lock lock(mutex_);
  while (true) {
    // New entries do not end the wait during an outage: without `up`, those kept after a failure
    // would make the loop spin instead of pausing 250 ms.
    wake_.wait_until(lock, nextHeartbeat, [&] {
      return stop_ || ((!changed_.empty() || !removed_.empty() || !consumed_.empty()) && up);
    });
    if (stop_) break;
    NodeRecord node = node_;
    std::vector<RoomRecord> all = all_;
    std::vector<RoomRecord> changed;
    for (auto& [key, room] : changed_)
      changed.push_back(room);
    std::vector<std::pair<std::string, std::string>> removed(removed_.begin(), removed_.end());
    auto consumed = consumed_;
    const bool heartbeatDue = Clock::now() >= nextHeartbeat;
    lock.unlock();

    bool ok = directory_.Publish(changed, removed, consumed, ttlMs_);
    if (ok && heartbeatDue) {
      const auto lost = directory_.Heartbeat(node, all, ttlMs_);
      ok = lost.has_value();
      if (ok && !lost->empty()) {
        // The directory forgot these rooms (it restarted): publish them again.
        std::vector<RoomRecord> again;
        for (const RoomRecord& room : all)
          if (std::find(lost->begin(), lost->end(), room.Name) != lost->end()) again.push_back(room);
        ok = directory_.Publish(again, {}, {}, ttlMs_);
        if (ok) spdlog::info("room directory: published {} room(s) again", again.size());
      }
    }

    lock.lock();
    // After a failure the wait ends by time alone, so the retry finds its heartbeat due and learns
    // which rooms the directory lost.
    if (heartbeatDue || !ok)
      nextHeartbeat = Clock::now() + (ok ? heartbeatEvery : std::chrono::milliseconds(250));
    if (!ok) {
      failed();
      continue;
    }
    if (!up) spdlog::info("room directory available again");
    up = true;
    metrics_.DirectoryUp.store(1, std::memory_order_relaxed);
    // Drop what was written, unless it changed again meanwhile.
    for (const RoomRecord& room : changed) {
      const auto it = changed_.find({room.Pool, room.Name});
      // If Update stored a different record during the write, that one stays pending.
      if (it != changed_.end() && it->second == room) changed_.erase(it);
    }
    for (const auto& key : removed)
      removed_.erase(key);
    // Update only appends, so the entries written are still the first ones.
    consumed_.erase(consumed_.begin(), consumed_.begin() + static_cast<std::ptrdiff_t>(consumed.size()));
  }
  const bool withdraw = withdraw_;
  const NodeRecord node = node_;
  const std::vector<RoomRecord> all = all_;
  lock.unlock();
  if (withdraw && !directory_.Withdraw(node.Id, all))
    spdlog::warn("could not withdraw node '{}' from the room directory: {}", node.Id, directory_.LastError());
}

}  // namespace relay::cluster
