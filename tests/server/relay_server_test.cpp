// The relay-server executable: its command line, the /metrics endpoint and the SIGTERM drain.
#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/net/client.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the server
// inherits the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// A port the kernel just handed out; free again when returned, so nothing else of ours races for it.
std::uint16_t FreePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  // Zero-initialised, so the port is 0 and bind lets the kernel choose one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // getsockname gives the port in network byte order.
  return ntohs(address.sin_port);
}

// Owns one server process: the constructor starts it with its output going to a log file, Wait
// collects its exit code, and the destructor kills and reaps it if that has not happened, so a
// failed assertion leaves no server running.
struct Process {
  pid_t Pid = -1;
  std::string LogPath;

  explicit Process(std::vector<std::string> args) {
    // The clock value gives each process of a test run its own log, and the process id keeps
    // separate runs apart.
    LogPath = ::testing::TempDir() + "relay-server-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".log";
    args.insert(args.begin(), RELAY_SERVER_PATH);
    // Holds pointers into args, so it is filled after the insert above, which may move the
    // strings. args must outlive the spawn call.
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order they were added: stdout becomes the log first, then
    // stderr becomes a copy of it. The other way round, stderr would keep the test's own stdout.
    posix_spawn_file_actions_addopen(&actions, 1, LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn(&Pid, RELAY_SERVER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    // Once the process has been reaped its id may belong to another one, so it must not be
    // signalled again.
    if (Pid > 0 && !Exited) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  // Waits for the exit; returns the exit code, or -1 when it does not exit in time.
  int Wait(std::chrono::milliseconds timeout = 5000ms) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      // With WNOHANG the call returns 0 while the child still runs and its id once it has ended.
      if (::waitpid(Pid, &status, WNOHANG) == Pid) {
        Exited = true;
        // A death by signal is reported as a shell does, for example 128 + 15 = 143 for SIGTERM,
        // so it cannot pass for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    // The child is not touched on a timeout, so a short Wait can test that it is still alive and a
    // later one can collect it.
    return -1;
  }
  std::string Log() const {
    // Opened anew on each call, so it returns what the server has written up to now.
    std::ifstream in(LogPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exited = false;
};

// A refused value must give a nonzero exit code and a message that names the flag or the fault.
TEST(RelayServerCli, HelpVersionAndBadFlags) {
  struct Case {
    std::vector<std::string> Args;
    bool Succeeds;
    std::vector<std::string> OutputHas;
  };
  const Case cases[] = {
      {{"--help"},
       true,
       {"--port", "--bind", "--regions", "--app-id", "--max-rooms", "--metrics-port", "--log-format"}},
      {{"--version"}, true, {"relay-server 0."}},
      {{"--log-format", "xml"}, false, {"--log-format"}},
      {{"--max-rooms", "0"}, false, {"--max-rooms"}},
      {{"--port", "notaport"}, false, {"--port"}},
      {{"--regions", "this-region-name-is-too-long", "--port", "0"}, false, {"invalid region"}},
  };
  for (const Case& c : cases) {
    Process p(c.Args);
    const int code = p.Wait();
    EXPECT_EQ(code == 0, c.Succeeds) << c.Args[0] << " exited " << code;
    for (const std::string& part : c.OutputHas)
      EXPECT_NE(p.Log().find(part), std::string::npos) << part;
  }
}

struct Running {
  std::uint16_t Port = FreePort(SOCK_DGRAM);
  std::uint16_t MetricsPort = FreePort(SOCK_STREAM);
  // Members are initialised in the order they are declared, so both ports are known by the time
  // the argument list for the server is built. Keep it below them.
  Process Server;
  explicit Running(std::vector<std::string> extra = {})
      : Server([&] {
          std::vector<std::string> args{"--port", std::to_string(Port), "--metrics-port",
                                        std::to_string(MetricsPort)};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
        }()) {}
  // Tests also call this just to wait until the server is up: it tries for about two seconds or
  // more and returns an empty string if no answer came.
  std::string Metrics() {
    httplib::Client http("127.0.0.1", MetricsPort);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (auto result = http.Get("/metrics"); result && result->status == 200) return result->body;
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
  // The health endpoint's status and body (0 when it does not answer).
  std::pair<int, std::string> Health() {
    // A single attempt without a retry, so Metrics should have answered before.
    httplib::Client http("127.0.0.1", MetricsPort);
    if (auto result = http.Get("/health")) return {result->status, result->body};
    return {0, {}};
  }
};

// Calls Service every 2 ms, since a client makes progress through these calls, until the condition
// holds or the time is up.
bool Pump(relay::Client& client, const std::function<bool()>& done,
          std::chrono::milliseconds timeout = 3000ms) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    client.Service();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // Looks once more, as the condition may have come true during the last sleep.
  return done();
}

relay::ClientSettings SettingsFor(std::uint16_t port) {
  relay::ClientSettings settings;
  settings.Port = port;
  settings.AppId = "lattice";
  settings.AppVersion = "v1";
  return settings;
}

// Connects, creates a room with the input relay and runs a session in it alone.
void StartMatchAlone(relay::Client& player, std::uint16_t port, const std::string& room) {
  // A failed ASSERT returns from this helper alone, so callers check HasFatalFailure and stop
  // there themselves.
  ASSERT_TRUE(player.Connect(SettingsFor(port)));
  ASSERT_TRUE(Pump(player, [&] { return player.State() == relay::ClientState::ConnectedToMaster; }));
  relay::RoomOptions options;
  // The session started below runs through this plugin, so the room has to be created with it.
  options.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  ASSERT_TRUE(player.CreateRoom(room, options));
  ASSERT_TRUE(Pump(player, [&] { return player.InRoom(); }));
  ASSERT_TRUE(player.Relay().StartSession(relay::SessionParams{}));
  ASSERT_TRUE(Pump(player, [&] { return player.Relay().Running(); }));
}

TEST(RelayServer, MetricsAreServedInThePrometheusFormat) {
  Running running({"--log-format", "json"});
  const std::string first = running.Metrics();
  ASSERT_FALSE(first.empty());
  for (const char* name : {"relay_build_info{version=\"0.", "relay_uptime_seconds ", "relay_draining 0",
                           "relay_rooms", "relay_players", "relay_ticks_confirmed_total",
                           "relay_late_inputs_total", "relay_desyncs_total", "relay_bytes_in_total",
                           "relay_bytes_out_total", "relay_tick_confirm_latency_seconds_bucket{le=\"+Inf\"}"})
    EXPECT_NE(first.find(name), std::string::npos) << name;

  relay::Client client;
  ASSERT_TRUE(client.Connect(SettingsFor(running.Port)));
  ASSERT_TRUE(Pump(client, [&] { return client.State() == relay::ClientState::ConnectedToMaster; }));
  relay::RoomOptions options;
  ASSERT_TRUE(client.CreateRoom("metered", options));
  ASSERT_TRUE(Pump(client, [&] { return client.InRoom(); }));
  std::this_thread::sleep_for(200ms);  // the gauges follow within a housekeeping pass
  const std::string later = running.Metrics();
  EXPECT_NE(later.find("relay_rooms 1"), std::string::npos) << later;
  EXPECT_NE(later.find("relay_players 1"), std::string::npos);
  // A refused join: logged with the room, the peer and the return code as fields of the JSON line.
  relay::Client stranger;
  ASSERT_TRUE(stranger.Connect(SettingsFor(running.Port)));
  ASSERT_TRUE(Pump(stranger, [&] { return stranger.State() == relay::ClientState::ConnectedToMaster; }));
  // True means that the request went out; the refusal comes from the server later and leaves the
  // client connected to the master.
  ASSERT_TRUE(stranger.JoinRoom("nowhere"));
  ASSERT_TRUE(Pump(stranger, [&] { return stranger.State() == relay::ClientState::ConnectedToMaster; }));
  stranger.Disconnect();
  Pump(stranger, [&] { return stranger.State() == relay::ClientState::Disconnected; });
  // JSON logs: one object per line.
  client.Disconnect();
  Pump(client, [&] { return client.State() == relay::ClientState::Disconnected; });
  ::kill(running.Server.Pid, SIGTERM);
  // The log is read after the exit, when the server can add nothing more to it.
  ASSERT_EQ(running.Server.Wait(), 0);
  std::istringstream lines(running.Server.Log());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_GT(count, 3);
  const std::string log = running.Server.Log();
  // The stranger connected second and is therefore peer 2; the client that made the room is peer
  // 1.
  EXPECT_NE(log.find(R"x("message":"peer 2 (127.0.0.1:)x"), std::string::npos) << log;
  // The raw strings need a delimiter of their own, because the text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_NE(
      log.find(
          R"x(JoinRoom refused: no room named 'nowhere' (RoomNotFound 32758)","room":"nowhere","peer":2,"code":32758})x"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(R"("room":"metered","peer":1})"), std::string::npos) << "the room's own lines: " << log;
}

// --bind puts the UDP port on the address asked for; /health answers 200 while serving and 503 once
// draining (with the draining gauge at 1), so that a load balancer sends nobody new.
TEST(RelayServer, BindsWhereAskedAndReportsHealthAndDraining) {
  Running running({"--bind", "127.0.0.1"});
  // The result is dropped; the call waits until the server answers, as Health tries just once.
  running.Metrics();
  const auto [status, body] = running.Health();
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find(R"("status":"ok","version":"0.)"), std::string::npos) << body;
  EXPECT_NE(running.Server.Log().find("listening on 127.0.0.1:" + std::to_string(running.Port)),
            std::string::npos)
      << running.Server.Log();
  relay::Client player;
  // A running match keeps the draining server alive long enough for its health answer to be seen.
  StartMatchAlone(player, running.Port, "busy");
  if (::testing::Test::HasFatalFailure()) return;

  ::kill(running.Server.Pid, SIGTERM);
  std::pair<int, std::string> draining;
  // Keeps the last answer for the check of its body. Pumping the player meanwhile keeps its
  // connection served.
  ASSERT_TRUE(Pump(player, [&] { return (draining = running.Health()).first == 503; }));
  EXPECT_NE(draining.second.find(R"("status":"draining")"), std::string::npos) << draining.second;
  EXPECT_NE(running.Metrics().find("relay_draining 1"), std::string::npos);
  ASSERT_TRUE(player.LeaveRoom());
  Pump(player, [&] { return !player.InRoom(); });
  EXPECT_EQ(running.Server.Wait(), 0);
}

// After SIGTERM the match must go on, a newcomer must be turned away, and the exit with code 0
// must follow once the last player has left.
TEST(RelayServer, SigtermRefusesNewRoomsAndWaitsForTheRunningMatch) {
  Running running;
  running.Metrics();  // up
  relay::Client player, newcomer;
  StartMatchAlone(player, running.Port, "final");
  if (::testing::Test::HasFatalFailure()) return;

  ::kill(running.Server.Pid, SIGTERM);
  // The match goes on: ticks keep coming, and the server is still there.
  const std::uint32_t before = player.Relay().LastConfirmedTick();
  std::this_thread::sleep_for(300ms);
  // More than ten new ticks are asked for, so a few that were already on their way do not count as
  // the match going on.
  ASSERT_TRUE(Pump(player, [&] { return player.Relay().LastConfirmedTick() > before + 10; }));
  // Here the timeout is the expected result: -1 says that the process has not exited.
  EXPECT_EQ(running.Server.Wait(100ms), -1) << "still serving the match";
  // A new connection is turned away.
  ASSERT_TRUE(newcomer.Connect(SettingsFor(running.Port)));
  ASSERT_TRUE(Pump(newcomer, [&] { return newcomer.State() == relay::ClientState::Disconnected; }));
  EXPECT_NE(newcomer.State(), relay::ClientState::ConnectedToMaster);

  // The last player leaves: the server exits 0.
  ASSERT_TRUE(player.LeaveRoom());
  Pump(player, [&] { return !player.InRoom(); });
  EXPECT_EQ(running.Server.Wait(), 0);
  EXPECT_NE(running.Server.Log().find("all matches ended"), std::string::npos);
}

// The player stays in the match, so only the limit of one second can end it. The client has to see
// the disconnect within 4 s, which leaves room beyond the limit, and the server still exits with
// 0.
TEST(RelayServer, TheDrainTimeLimitEndsAMatchThatGoesOn) {
  Running running({"--drain-seconds", "1"});
  running.Metrics();
  relay::Client player;
  StartMatchAlone(player, running.Port, "endless");
  if (::testing::Test::HasFatalFailure()) return;
  ::kill(running.Server.Pid, SIGTERM);
  ASSERT_TRUE(Pump(
      player, [&] { return player.State() == relay::ClientState::Disconnected; }, 4000ms));
  EXPECT_EQ(running.Server.Wait(), 0);
}

}  // namespace
