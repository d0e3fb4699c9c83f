// A cluster on loopback for one test: a real redis-server in a temporary directory, masters and game
// nodes in this process, each serviced on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "engine/net/cluster/redis.h"
#include "engine/net/cluster/roles.h"
#include "engine/net/server.h"
#include "net_test_support.h"

// Runs a small relay cluster inside a test: the directory server is a child process, while each
// master and game node is a Server that loops on its own thread and talks over loopback sockets.
// ClusterTest starts redis before any relay role, because the roles are given its address and work
// through it. Ports are read back from the running servers, so client settings can be built only
// after a role has started. Destruction goes the other way: nodes and masters halt their threads
// first, then redis is killed and its directory removed.
extern char** environ;

namespace relay::test {

// A port the kernel just handed out for `type` (SOCK_STREAM or SOCK_DGRAM), free again when returned.
inline std::uint16_t FreePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  // The zeroed sin_port makes bind choose a free port; getsockname then writes the chosen number
  // back into this struct in network byte order.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Tries the PATH entries in order and returns the first executable match, or an empty string when
// there is none. Empty entries are skipped.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

// A child process with its output in a log file, killed when dropped.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& logPath,
               const std::vector<std::string>& extraEnvironment = {}) {
    // argv and envp hold raw pointers into args and environment, so both vectors must be complete
    // before the pointers are taken and must outlive the spawn.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // Extra entries go in front of the inherited ones, so a lookup that scans from the start finds
    // the override when a name occurs twice.
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e != nullptr; ++e)
      environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the log before 2 is duplicated from it. In the reverse order
    // stderr would go to the parent's output.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True from a successful spawn until Kill or Wait has reaped the child; a child that exited by
  // itself still counts until then.
  bool Running() const { return pid_ > 0; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The pid is forgotten once reaped, so a second Kill, such as the destructor's, cannot signal
    // a process that got the same number.
    pid_ = -1;
  }
  // The exit code, or -1 when it does not exit within `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Death by a signal is reported the way a shell does: SIGKILL, 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Also reached at once when there is no child to wait for.
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// redis-server on a loopback port with its files in a temporary directory; nothing is saved.
class RedisProcess {
 public:
  // The port is chosen once per object, so a Start after Stop comes back at the address the
  // masters and nodes already hold.
  RedisProcess() : program_(FindProgram("redis-server")), port_(FreePort(SOCK_STREAM)) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lattice-redis-XXXXXX";
    dir_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~RedisProcess() {
    Stop();
    // When mkdtemp failed, dir_ is /tmp itself; the prefix check keeps remove_all away from it.
    if (dir_.rfind("/tmp/lattice-redis-", 0) == 0) std::filesystem::remove_all(dir_);
  }
  bool Installed() const { return !program_.empty(); }
  std::uint16_t Port() const { return port_; }
  cluster::RedisAddress Address() const { return {"127.0.0.1", port_, 0}; }

  const std::string& Directory() const { return dir_; }

  bool Start() {
    process_ = std::make_unique<ChildProcess>(
        program_,
        std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir", dir_,
                                 "--save", "", "--appendonly", "no"},
        dir_ + "/redis.log");
    if (!process_->Running()) return false;
    cluster::RedisConnection probe(Address(), 200);
    // A successful spawn does not mean the port is open yet, so PING is repeated up to 200 times
    // with 20 ms pauses, at least 4 s before giving up.
    for (int i = 0; i < 200; ++i) {
      const auto reply = probe.Command({"PING"});
      if (reply && reply->Text == "PONG") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Dropping the child sends SIGKILL, so clients of the directory see an abrupt outage.
  void Stop() { process_.reset(); }

 private:
  std::string program_;
  std::uint16_t port_;
  std::string dir_;
  std::unique_ptr<ChildProcess> process_;
};

// One relay process of the cluster, serviced on its own thread.
class ClusterProcess {
 public:
  ClusterProcess(ServerConfig config, std::unique_ptr<ServerRole> role)
      : server_(std::make_unique<Server>(std::move(config), std::move(role))) {}
  ~ClusterProcess() { Kill(); }

  bool Start(std::string* error) {
    if (!server_->Start(error)) return false;
    // The thread begins only after the server has started, so start errors reach the caller and
    // Port can be read straight away.
    thread_ = std::thread([this] {
      while (!stop_.load())
        server_->Service(2);
    });
    return true;
  }
  std::uint16_t Port() const { return server_->Port(); }
  const ServerMetrics& Metrics() const { return server_->Metrics(); }
  std::string Prometheus() const { return server_->RenderPrometheus(); }
  // As a crashed process: nobody is told, nothing is withdrawn.
  void Kill() {
    // The service thread is joined first, so the server is not killed in the middle of a Service
    // call.
    Halt();
    server_->Kill();
  }
  void Shutdown() {
    Halt();
    server_->Shutdown();
  }

 private:
  void Halt() {
    stop_ = true;
    // The joinable check lets Halt run twice, as when a test calls Shutdown and the destructor
    // then calls Kill.
    if (thread_.joinable()) thread_.join();
  }
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// The default is the key every role in the fixture shares. The result is dereferenced unchecked,
// so bytes must meet the 32-byte minimum.
inline cluster::TicketKey TestKey(const std::string& bytes = "0123456789abcdef0123456789abcdef-test-key") {
  return *cluster::TicketKey::FromBytes(bytes, nullptr);
}

// Two masters and three game nodes over one directory.
class ClusterTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t NODE_TTL_MS = 1500;

  void SetUp() override {
    if (!redis.Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
    ASSERT_TRUE(redis.Start()) << "redis-server did not start";
    for (int i = 0; i < 2; ++i)
      AddMaster();
    for (int i = 0; i < 3; ++i)
      AddGameNode();
  }

  void AddMaster() {
    ServerConfig config;
    config.BindHost = "127.0.0.1";
    config.Regions = {"eu"};
    cluster::MasterSettings settings{.Directory = redis.Address()};
    masters.push_back(std::make_unique<ClusterProcess>(config, cluster::MakeMasterRole(settings, TestKey())));
    std::string error;
    ASSERT_TRUE(masters.back()->Start(&error)) << error;
  }

  void AddGameNode(std::size_t maxRooms = 100) {
    ServerConfig config;
    config.BindHost = "127.0.0.1";
    config.Regions = {"eu"};
    config.MaxRooms = maxRooms;
    cluster::GameNodeSettings settings;
    settings.Directory = redis.Address();
    // Ids count from one, so nodes[0] is "node-1", the name that hand-made tickets must carry.
    settings.NodeId = "node-" + std::to_string(nodes.size() + 1);
    settings.PublicHost = "127.0.0.1";
    settings.TtlMs = NODE_TTL_MS;
    nodes.push_back(std::make_unique<ClusterProcess>(config, cluster::MakeGameNodeRole(settings, TestKey())));
    std::string error;
    ASSERT_TRUE(nodes.back()->Start(&error)) << error;
  }

  // Settings for master `index`, with the other master as the fallback.
  ClientSettings MasterSettings(std::size_t index, std::string userId = "") {
    ClientSettings settings = Settings(masters[index]->Port(), "v1", std::move(userId));
    for (std::size_t i = 0; i < masters.size(); ++i)
      if (i != index) settings.FallbackServers.push_back("127.0.0.1:" + std::to_string(masters[i]->Port()));
    return settings;
  }

  // Rooms listed in the directory (any pool).
  std::size_t ListedRooms() {
    cluster::RedisConnection probe(redis.Address());
    const auto keys = probe.Command({"KEYS", "lt:room:*"});
    // A failed command counts as zero, so 0 can also mean that the directory did not answer.
    return keys ? keys->Elements.size() : 0;
  }

  // Declared before the roles, so it is destroyed after them.
  RedisProcess redis;
  std::vector<std::unique_ptr<ClusterProcess>> masters;
  std::vector<std::unique_ptr<ClusterProcess>> nodes;
};

}  // namespace relay::test
