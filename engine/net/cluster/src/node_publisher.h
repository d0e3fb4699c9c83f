// A game node's link to the room directory, on its own thread so that the relay loop never waits for
// Redis: the loop hands over what changed, the thread writes it, refreshes the node's expiry and,
// after an outage, publishes everything again.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/net/cluster/cluster_metrics.h"
#include "engine/net/cluster/directory.h"

namespace relay::cluster {

class NodePublisher {
 public:
  NodePublisher(RedisAddress address, int timeoutMs, std::int64_t ttlMs, ClusterMetrics& metrics);
  ~NodePublisher();

  void Start(NodeRecord node);
  // The node's current load and rooms; `changed` and `removed` are the differences since the last
  // call, `consumed` the reservations admitted since (room, ticket id).
  void Update(const NodeRecord& node, std::vector<RoomRecord> all, std::vector<RoomRecord> changed,
              std::vector<std::pair<std::string, std::string>> removed,
              std::vector<std::pair<RoomRecord, std::string>> consumed);
  // Ends the thread; `withdraw` removes the node and its rooms from the directory first.
  void Stop(bool withdraw);

 private:
  void Run();

  RoomDirectory directory_;
  std::int64_t ttlMs_;
  ClusterMetrics& metrics_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool withdraw_ = false;
  NodeRecord node_;
  std::vector<RoomRecord> all_;
  std::map<std::pair<std::string, std::string>, RoomRecord> changed_;
  std::set<std::pair<std::string, std::string>> removed_;
  std::vector<std::pair<RoomRecord, std::string>> consumed_;
  std::thread thread_;
};

}  // namespace relay::cluster
