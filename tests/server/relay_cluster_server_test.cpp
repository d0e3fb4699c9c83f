// relay-server in its cluster roles: the flags and the key setting, and a master with a game node as
// separate processes over a real redis-server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "tests/engine/net/cluster_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// Longer than the 32 characters the server asks for, and distinctive, so that finding it in a log
// means the key was written there.
const std::string KEY = "a-ticket-key-of-the-test-cluster-0123456789";

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process id keeps simultaneous test runs apart, and the name keeps the node's log and the
// master's apart.
std::string LogPath(const std::string& name) {
  return ::testing::TempDir() + "relay-cluster-" + std::to_string(::getpid()) + "-" + name + ".log";
}

// Each case must end by itself with a nonzero exit code and leave a log that says what is wrong
// with the setting.
TEST(RelayServerRoles, ClusterFlagsAndTheKeySettingAreChecked) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Environment;
    std::string LogHas;
  };
  const std::vector<Case> cases = {
      {"master without a directory", {"--role", "master"}, {}, "needs --directory"},
      {"a directory for one process",
       {"--directory", "redis://127.0.0.1:6379"},
       {},
       "--role master or --role game"},
      {"not a redis url", {"--role", "game", "--directory", "http://x:1"}, {}, "redis://HOST:PORT"},
      {"no key", {"--role", "master", "--directory", "redis://127.0.0.1:1"}, {}, "no ticket key"},
      {"a short key",
       {"--role", "master", "--directory", "redis://127.0.0.1:1"},
       {"RELAY_TICKET_KEY=tooshort"},
       "at least 32"},
      {"a missing key file",
       {"--role", "game", "--directory", "redis://127.0.0.1:1"},
       {"RELAY_TICKET_KEY_FILE=/nonexistent/key"},
       "cannot read the ticket key file"},
      {"an unknown role", {"--role", "relay"}, {}, "--role"},
  };
  for (const Case& c : cases) {
    const std::string log = LogPath("flags");
    ChildProcess server(RELAY_SERVER_PATH, c.Args, log, c.Environment);
    EXPECT_NE(server.Wait(5s), 0) << c.Name;
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find(c.LogHas), std::string::npos) << c.Name << ": " << text;
    // Checked in every case, though just the short key puts this text in the environment: the
    // refusal has to name the rule without quoting the key.
    EXPECT_EQ(text.find("tooshort"), std::string::npos) << "a key shows in the log";
  }
}

// Also serves as the wait for a starting process: it retries every 20 ms, 100 times, and returns
// an empty string when nothing answered with 200.
std::string Metrics(std::uint16_t port) {
  httplib::Client http("127.0.0.1", port);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto result = http.Get("/metrics"); result && result->status == 200) return result->body;
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// The two processes know each other only through the directory in redis. The player talks to the
// master, and the room has to appear on the node, so both sides' metrics are compared after a
// single creation.
TEST(RelayServerRoles, AMasterPlacesARoomOnAGameNodeProcess) {
  RedisProcess redis;
  if (!redis.Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
  ASSERT_TRUE(redis.Start());
  const std::string directory = "redis://127.0.0.1:" + std::to_string(redis.Port());
  const std::string keyFile = redis.Directory() + "/ticket.key";
  // The temporary stream closes at the end of the statement, so the file is complete before either
  // process starts. The line break after the key must not become part of it.
  std::ofstream(keyFile) << KEY << "\n";
  const std::vector<std::string> environment = {"RELAY_TICKET_KEY_FILE=" + keyFile};
  // The relay ports are UDP and the metrics ports TCP, so each is asked for with its own socket
  // type.
  const std::uint16_t masterPort = FreePort(SOCK_DGRAM), gamePort = FreePort(SOCK_DGRAM);
  const std::uint16_t masterMetrics = FreePort(SOCK_STREAM), gameMetrics = FreePort(SOCK_STREAM);
  ChildProcess game(RELAY_SERVER_PATH,
                    {"--role", "game", "--directory", directory, "--port", std::to_string(gamePort),
                     "--node-id", "only-node", "--metrics-port", std::to_string(gameMetrics)},
                    LogPath("game"), environment);
  ChildProcess master(RELAY_SERVER_PATH,
                      {"--role", "master", "--directory", directory, "--port", std::to_string(masterPort),
                       "--metrics-port", std::to_string(masterMetrics)},
                      LogPath("master"), environment);
  // Both processes must answer before the player connects, since they start independently of each
  // other.
  ASSERT_FALSE(Metrics(gameMetrics).empty());
  ASSERT_FALSE(Metrics(masterMetrics).empty());

  TestClient player;
  ConnectToMaster(player, Settings(masterPort, "v1", "player"));
  ASSERT_TRUE(player.Net.CreateRoom("over-there", Options(4)));
  ASSERT_TRUE(PumpUntil({&player}, [&] { return player.Net.InRoom(); }));
  EXPECT_EQ(player.Log.CreatedRooms, 1);
  // Leaves time for the gauges to catch up with the new room.
  std::this_thread::sleep_for(200ms);
  const std::string masterText = Metrics(masterMetrics);
  EXPECT_NE(masterText.find("relay_role{role=\"master\"} 1"), std::string::npos) << masterText;
  EXPECT_NE(masterText.find("relay_placements_total 1"), std::string::npos);
  EXPECT_NE(masterText.find("relay_directory_up 1"), std::string::npos);
  const std::string gameText = Metrics(gameMetrics);
  EXPECT_NE(gameText.find("relay_rooms 1"), std::string::npos) << gameText;
  EXPECT_NE(gameText.find("relay_tickets_admitted_total 1"), std::string::npos);
  for (const std::string& log : {LogPath("game"), LogPath("master")})
    EXPECT_EQ(ReadFile(log).find(KEY), std::string::npos) << "the key shows in " << log;

  // SIGTERM: the node drains (its idle room closes), withdraws from the directory and exits 0.
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(5s), 0);
  // Asks redis directly, after the node has exited, so the empty set does not depend on what the
  // master believes.
  cluster::RedisConnection probe(redis.Address());
  const auto nodes = probe.Command({"SMEMBERS", "lt:nodes"});
  ASSERT_TRUE(nodes);
  EXPECT_TRUE(nodes->Elements.empty());
  master.Signal(SIGTERM);
  EXPECT_EQ(master.Wait(5s), 0);
}

}  // namespace
}  // namespace relay::test
