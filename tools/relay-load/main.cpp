// relay-load: many headless relay clients in one process, against a relay server on this machine, or
// against the masters of a cluster (--server names several; the clients are spread over them).
//
// Every room gets --clients-per-room clients that start a session, send scripted input for each tick
// when their clock reaches it, and send a hash of the confirmed input stream as their checksum, so the
// server's comparison runs too. Prints rooms held, confirmed ticks per second, input-to-confirm
// latency percentiles, the late-input rate, desyncs and placements per second (room operations that
// ended with the client in its room, over the time setting up the rooms took). Rooms whose setup did
// not complete within its time bound are reported as setup failures, apart from the steady-state
// figures; --stagger-ms spaces the connections out (0: one burst). Bounded in clients and time;
// loopback only.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/cli/cli.h"
#include "engine/net/client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t HISTOGRAM_STEP_US = 10;
constexpr std::size_t HISTOGRAM_BUCKETS = 20'000;  // up to 200 ms; later confirmations land in the last

struct Totals {
  std::vector<std::uint64_t> Latency = std::vector<std::uint64_t>(HISTOGRAM_BUCKETS, 0);
  std::uint64_t Ticks = 0;      // confirmed ticks seen by each room's first client while measuring
  std::uint64_t SlotTicks = 0;  // active slots in those ticks
  std::uint64_t LateSlots = 0;  // active slots whose input was not in time
  std::uint64_t Desyncs = 0;
  void Add(const Totals& other) {
    for (std::size_t i = 0; i < HISTOGRAM_BUCKETS; ++i)
      Latency[i] += other.Latency[i];
    Ticks += other.Ticks;
    SlotTicks += other.SlotTicks;
    LateSlots += other.LateSlots;
    Desyncs += other.Desyncs;
  }
  double Percentile(double p) const {
    std::uint64_t total = 0;
    for (const auto n : Latency)
      total += n;
    if (total == 0) return 0;
    const auto wanted = static_cast<std::uint64_t>(p * static_cast<double>(total));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < HISTOGRAM_BUCKETS; ++i) {
      seen += Latency[i];
      if (seen > wanted)
        return static_cast<double>((static_cast<std::int64_t>(i) + 1) * HISTOGRAM_STEP_US) / 1000.0;
    }
    return static_cast<double>(HISTOGRAM_BUCKETS * HISTOGRAM_STEP_US) / 1000.0;
  }
};

// One load client: a relay client that plays its slot from a script.
class LoadClient final : public relay::InputRelayListener, public relay::ClientListener {
 public:
  LoadClient(bool reporter, Totals& totals, const std::atomic<bool>& measuring)
      : reporter_(reporter), totals_(totals), measuring_(measuring) {
    Net.Relay().SetListener(this);
    Net.AddListener(this);
  }
  ~LoadClient() override { Net.RemoveListener(this); }
  relay::Client Net;
  bool Failed = false;
  bool PlacementFailed = false;  // its create or join was refused: it waits for nothing more

  void OnCreateRoomFailed(std::int32_t, const std::string&) override { PlacementFailed = true; }
  void OnJoinRoomFailed(std::int32_t, const std::string&) override { PlacementFailed = true; }

  // Sends the input of every tick whose start the client's send clock has reached (the relay steers it
  // so that the input arrives just before the server's tick starts).
  void SendDueInput(std::int64_t nowUs) {
    relay::InputRelay& relay = Net.Relay();
    if (!relay.Running() || !relay.HasClock()) return;
    const std::int64_t period = 1'000'000 / relay.Info().TickRate;
    const std::int64_t serverNow = relay.SendClockUs();
    if (relay.LastConfirmedTick() != relay::NO_TICK)
      nextInput_ = std::max(nextInput_, relay.LastConfirmedTick() + 1);
    while (static_cast<std::int64_t>(nextInput_) * period <= serverNow) {
      const std::uint8_t slot = relay.Info().LocalSlot;
      const std::uint8_t input[] = {slot, static_cast<std::uint8_t>(nextInput_),
                                    static_cast<std::uint8_t>(nextInput_ * 31u + slot)};
      relay.SendInput(nextInput_, input, true);
      sentAt_[nextInput_ % sentAt_.size()] = {nextInput_, nowUs};
      ++nextInput_;
    }
  }
  // Microseconds until this client's next input is due (for the poll time-out).
  std::int64_t UntilNextInputUs() const {
    const relay::InputRelay& relay = const_cast<relay::Client&>(Net).Relay();
    if (!relay.Running() || !relay.HasClock()) return 2000;
    const std::int64_t period = 1'000'000 / relay.Info().TickRate;
    return static_cast<std::int64_t>(nextInput_) * period - relay.SendClockUs();
  }

  void OnTickConfirmed(const relay::ConfirmedTick& tick) override {
    for (const relay::Bytes& input : tick.Inputs)
      for (const std::uint8_t byte : input)
        hash_ = (hash_ ^ byte) * 1099511628211ull;
    const std::uint16_t interval = Net.Relay().Info().ChecksumInterval;
    if (interval != 0 && tick.Tick % interval == 0) Net.Relay().SendChecksum(tick.Tick, hash_);
    if (!measuring_.load(std::memory_order_relaxed)) return;
    const auto& sent = sentAt_[tick.Tick % sentAt_.size()];
    if (sent.Tick == tick.Tick) {
      const std::int64_t latency = NowUs() - sent.AtUs;
      const auto bucket = static_cast<std::size_t>(std::max<std::int64_t>(0, latency) / HISTOGRAM_STEP_US);
      ++totals_.Latency[std::min(bucket, HISTOGRAM_BUCKETS - 1)];
    }
    if (!reporter_) return;
    ++totals_.Ticks;
    for (std::size_t slot = 0; slot < tick.Inputs.size(); ++slot) {
      if ((tick.ActiveMask & (1u << slot)) == 0) continue;
      ++totals_.SlotTicks;
      if ((tick.ReceivedMask & (1u << slot)) == 0) ++totals_.LateSlots;
    }
  }
  void OnDesync(std::uint32_t, std::uint32_t) override {
    if (reporter_) ++totals_.Desyncs;
  }
  void OnSessionEnded(std::int32_t, const std::string&) override { Failed = true; }
  void OnDisconnected(relay::DisconnectCause) override { Failed = true; }

  static std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  }

 private:
  struct Sent {
    std::uint32_t Tick = relay::NO_TICK;
    std::int64_t AtUs = 0;
  };
  bool reporter_;
  Totals& totals_;
  const std::atomic<bool>& measuring_;
  std::uint32_t nextInput_ = 0;
  std::uint64_t hash_ = 1469598103934665603ull;
  std::array<Sent, 256> sentAt_{};
};

struct Endpoint {
  std::string Host;
  std::uint16_t Port = 0;
};

struct Options {
  std::vector<Endpoint> Servers;
  std::size_t Rooms = 0;
  std::size_t ClientsPerRoom = 0;
  int Seconds = 0;
  std::uint16_t TickRate = 60;
  int StaggerMs = 5;  // pause after every wave of ten connections
};

// Drives the rooms of one thread: sets them up, plays, and reports whether each room held.
class Worker {
 public:
  Worker(const Options& options, std::size_t firstRoom, std::size_t rooms, const std::atomic<bool>& measuring)
      : options_(options), firstRoom_(firstRoom), measuring_(measuring) {
    for (std::size_t r = 0; r < rooms; ++r)
      for (std::size_t c = 0; c < options.ClientsPerRoom; ++c)
        clients_.push_back(std::make_unique<LoadClient>(c == 0, Totals_, measuring_));
  }
  Totals Totals_;
  std::size_t RoomsSetUp = 0;  // every client's session running when the setup ended
  std::size_t RoomsHeld = 0;   // and still so at the end
  std::size_t Reached = 0;     // clients that reached the master server
  std::string Cause;           // why the first client that did not reach it failed
  std::size_t Placed = 0;      // clients that reached their room
  Clock::time_point PlacingStart, PlacingEnd;

  void Run(Clock::time_point setupDeadline, const std::atomic<bool>& stop, std::atomic<std::size_t>& ready) {
    Setup(setupDeadline);
    RoomsSetUp = CountRunningRooms();
    ready.fetch_add(1);
    Play(stop);
    RoomsHeld = CountRunningRooms();
    for (auto& client : clients_)
      client->Net.Disconnect();
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < until) {
      for (auto& client : clients_)
        client->Net.Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::string RoomName(std::size_t r) const {
    return "load-" + std::to_string(::getpid()) + "-" + std::to_string(firstRoom_ + r);
  }

  std::size_t CountRunningRooms() {
    const std::size_t perRoom = options_.ClientsPerRoom;
    std::size_t running = 0;
    for (std::size_t r = 0; r * perRoom < clients_.size(); ++r) {
      bool held = true;
      for (std::size_t c = 0; c < perRoom; ++c) {
        LoadClient& client = *clients_[r * perRoom + c];
        held = held && !client.Failed && client.Net.Relay().Running();
      }
      running += held ? 1 : 0;
    }
    return running;
  }

  void ServiceAll() {
    for (auto& client : clients_)
      client->Net.Service();
  }

  bool WaitFor(const std::function<bool(LoadClient&, std::size_t room, std::size_t index)>& done,
               Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      ServiceAll();
      bool all = true;
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        const bool ok = done(*clients_[i], i / options_.ClientsPerRoom, i % options_.ClientsPerRoom);
        all = all && ok;
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Each phase waits for every client up to the deadline, then goes on with those that made it: a room
  // that could not be set up simply does not count as held.
  bool Setup(Clock::time_point deadline) {
    relay::ClientSettings settings;
    settings.AppId = "relay-load";
    settings.AppVersion = "relay-load";
    settings.Nickname = "load";
    std::vector<relay::ClientSettings> settingsOf;
    // Connect in small waves, as players arrive, rather than as one burst of a thousand handshakes.
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const Endpoint& server =
          options_.Servers[(firstRoom_ * options_.ClientsPerRoom + i) % options_.Servers.size()];
      settings.Host = server.Host;
      settings.Port = server.Port;
      settingsOf.push_back(settings);
      clients_[i]->Net.Connect(settings);
      if (i % 10 == 9) {
        ServiceAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.StaggerMs));
      }
    }
    // A client whose connection failed is done waiting: without a server every one fails within the
    // client's connection time-out, and the run ends then rather than at the deadline. Once the server
    // has answered someone, a handshake lost on a busy machine is tried again, as a player's app would.
    std::vector<int> attempts(clients_.size(), 1);
    bool answered = false;
    WaitFor(
        [&](LoadClient& c, std::size_t room, std::size_t index) {
          const std::size_t i = room * options_.ClientsPerRoom + index;
          const relay::ClientState state = c.Net.State();
          if (state == relay::ClientState::ConnectedToMaster) answered = true;
          if (state == relay::ClientState::Disconnected && answered && attempts[i] < 3) {
            ++attempts[i];
            c.Net.Connect(settingsOf[i]);
            return false;
          }
          return state == relay::ClientState::ConnectedToMaster || state == relay::ClientState::Disconnected;
        },
        deadline);
    for (auto& client : clients_) {
      if (client->Net.State() == relay::ClientState::ConnectedToMaster) {
        ++Reached;
      } else if (Cause.empty()) {
        Cause = client->Net.LastErrorMessage();
      }
    }
    if (Reached == 0) return false;
    if (Reached < clients_.size()) {
      std::map<int, int> states;
      for (auto& client : clients_)
        ++states[static_cast<int>(client->Net.State())];
      std::string text;
      for (const auto& [state, count] : states)
        text += fmt::format(" state {}: {}", state, count);
      std::fprintf(stderr, "relay-load: not every client reached the master server:%s\n", text.c_str());
    }
    relay::RoomOptions room;
    room.Visible = false;  // load rooms are never found by real players
    room.MaxPlayers = static_cast<std::uint8_t>(options_.ClientsPerRoom);
    room.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
    PlacingStart = Clock::now();
    for (std::size_t i = 0; i < clients_.size(); i += options_.ClientsPerRoom)
      clients_[i]->Net.CreateRoom(RoomName(i / options_.ClientsPerRoom), room);
    WaitFor(
        [](LoadClient& c, auto, std::size_t index) {
          return index != 0 || !c.Net.IsConnected() || c.Net.InRoom() || c.PlacementFailed;
        },
        deadline);
    for (std::size_t i = 0; i < clients_.size(); ++i)
      if (i % options_.ClientsPerRoom != 0) clients_[i]->Net.JoinRoom(RoomName(i / options_.ClientsPerRoom));
    WaitFor(
        [](LoadClient& c, auto, auto) { return !c.Net.IsConnected() || c.Net.InRoom() || c.PlacementFailed; },
        deadline);
    PlacingEnd = Clock::now();
    for (auto& client : clients_)
      Placed += client->Net.InRoom() ? 1u : 0u;
    relay::SessionParams params;
    params.PlayerCount = static_cast<std::uint8_t>(options_.ClientsPerRoom);
    params.TickRate = options_.TickRate;
    params.ChecksumInterval = options_.TickRate;
    for (auto& client : clients_)
      client->Net.Relay().StartSession(params);
    return WaitFor([](LoadClient& c, auto, auto) { return !c.Net.InRoom() || c.Net.Relay().Running(); },
                   deadline);
  }

  void Play(const std::atomic<bool>& stop) {
    std::vector<pollfd> fds;
    for (auto& client : clients_)
      fds.push_back({client->Net.SocketHandle(), POLLIN, 0});
    auto nextFullPass = Clock::now();
    while (!stop.load(std::memory_order_relaxed)) {
      std::int64_t waitUs = 2000;
      for (auto& client : clients_)
        waitUs = std::min(waitUs, client->UntilNextInputUs());
      ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, waitUs) / 1000));
      const bool fullPass = Clock::now() >= nextFullPass;
      if (fullPass) nextFullPass = Clock::now() + std::chrono::milliseconds(20);
      const std::int64_t now = LoadClient::NowUs();
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (fullPass || (fds[i].revents & POLLIN) != 0) clients_[i]->Net.Service();
        clients_[i]->SendDueInput(now);
      }
    }
  }

  const Options& options_;
  std::size_t firstRoom_;
  const std::atomic<bool>& measuring_;
  std::vector<std::unique_ptr<LoadClient>> clients_;
};

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Load generator for the relay server: many headless clients in one process (loopback only)"};
  std::string server;
  Options options;
  std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
  app.add_option("--server", server,
                 "HOST:PORT of the relay server (a loopback address); several, comma-separated: the masters "
                 "of a cluster")
      ->required();
  app.add_option("--rooms", options.Rooms, "Rooms to fill")->required()->check(CLI::Range(1, 200));
  app.add_option("--clients-per-room", options.ClientsPerRoom, "Clients in each room")
      ->required()
      ->check(CLI::Range(1, static_cast<int>(relay::MAX_ROOM_PLAYERS)));
  app.add_option("--seconds", options.Seconds, "How long to measure")->required()->check(CLI::Range(1, 600));
  app.add_option("--tick-rate", options.TickRate, "Session ticks per second")
      ->check(CLI::Range(1, static_cast<int>(relay::MAX_TICK_RATE)))
      ->capture_default_str();
  app.add_option("--stagger-ms", options.StaggerMs,
                 "Pause after every ten connections (0: every client connects at once)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  app.add_option("--threads", threads, "Threads driving the clients")
      ->check(CLI::Range(1, 32))
      ->capture_default_str();
  if (const auto exit = lattice::cli::Parse("relay-load", app, argc, argv)) return *exit;

  std::stringstream list(server);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    const auto colon = entry.rfind(':');
    int port = 0;
    if (colon == std::string::npos || (port = std::atoi(entry.c_str() + colon + 1)) <= 0 || port > 65535) {
      std::fprintf(stderr, "relay-load: --server must be HOST:PORT[,HOST:PORT...]\n");
      return 2;
    }
    Endpoint endpoint{entry.substr(0, colon), static_cast<std::uint16_t>(port)};
    if (!IsLoopback(endpoint.Host)) {
      std::fprintf(stderr, "relay-load: refusing %s: load is only sent to a loopback address\n",
                   endpoint.Host.c_str());
      return 2;
    }
    options.Servers.push_back(std::move(endpoint));
  }
  if (options.Servers.empty()) {
    std::fprintf(stderr, "relay-load: --server must be HOST:PORT[,HOST:PORT...]\n");
    return 2;
  }
  spdlog::set_level(spdlog::level::warn);

  threads = std::min(threads, options.Rooms);
  std::atomic<bool> measuring{false};
  std::vector<std::unique_ptr<Worker>> workers;
  for (std::size_t t = 0, first = 0; t < threads; ++t) {
    const std::size_t rooms = options.Rooms / threads + (t < options.Rooms % threads ? 1 : 0);
    workers.push_back(std::make_unique<Worker>(options, first, rooms, measuring));
    first += rooms;
  }
  std::printf("relay-load: %zu rooms x %zu clients for %d s against %s\n", options.Rooms,
              options.ClientsPerRoom, options.Seconds, server.c_str());
  std::fflush(stdout);
  // Setup has its own bound; measuring starts one second after every worker is set up.
  const auto setupDeadline = Clock::now() + std::chrono::seconds(30);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> ready{0};
  std::vector<std::thread> running;
  for (auto& worker : workers)
    running.emplace_back(
        [&worker, setupDeadline, &stop, &ready] { worker->Run(setupDeadline, stop, ready); });
  while (ready.load() < workers.size())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::size_t reached = 0;
  std::string cause;
  for (const auto& worker : workers) {
    reached += worker->Reached;
    if (cause.empty()) cause = worker->Cause;
  }
  if (reached == 0) {
    stop = true;
    for (auto& thread : running)
      thread.join();
    std::fprintf(stderr, "relay-load: no client reached the relay server at %s: %s\n", server.c_str(),
                 cause.empty() ? "no answer" : cause.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  measuring = true;
  const auto measureStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(options.Seconds));
  measuring = false;
  const double measured = std::chrono::duration<double>(Clock::now() - measureStart).count();
  stop = true;
  for (auto& thread : running)
    thread.join();

  Totals totals;
  std::size_t held = 0;
  std::size_t setUp = 0;
  std::size_t placed = 0;
  Clock::time_point placingStart = Clock::time_point::max(), placingEnd = Clock::time_point::min();
  for (auto& worker : workers) {
    totals.Add(worker->Totals_);
    held += worker->RoomsHeld;
    setUp += worker->RoomsSetUp;
    placed += worker->Placed;
    if (worker->PlacingEnd == Clock::time_point{}) continue;  // none of its clients reached a server
    placingStart = std::min(placingStart, worker->PlacingStart);
    placingEnd = std::max(placingEnd, worker->PlacingEnd);
  }
  if (placingEnd < placingStart) placingStart = placingEnd = Clock::now();
  const double placing = std::chrono::duration<double>(placingEnd - placingStart).count();
  const double ticksPerSecond = static_cast<double>(totals.Ticks) / measured;
  const double lateRate = totals.SlotTicks == 0 ? 0.0
                                                : 100.0 * static_cast<double>(totals.LateSlots) /
                                                      static_cast<double>(totals.SlotTicks);
  // Setup failures apart: the figures below are the steady state of the rooms that were set up.
  std::printf("setup failures: %zu of %zu rooms\n", options.Rooms - setUp, options.Rooms);
  std::printf("rooms held: %zu/%zu\n", held, options.Rooms);
  std::printf("confirmed ticks/s: %.1f (%.1f per room)\n", ticksPerSecond,
              held == 0 ? 0.0 : ticksPerSecond / static_cast<double>(held));
  std::printf("input-to-confirm latency: p50 %.2f ms, p99 %.2f ms (tick period %.2f ms)\n",
              totals.Percentile(0.50), totals.Percentile(0.99), 1000.0 / options.TickRate);
  std::printf("late-input rate: %.3f%%\n", lateRate);
  std::printf("desyncs: %llu\n", static_cast<unsigned long long>(totals.Desyncs));
  std::printf("placements/s: %.1f (%zu placements in %.2f s)\n",
              placing > 0 ? static_cast<double>(placed) / placing : 0.0, placed, placing);
  return held == options.Rooms && totals.Desyncs == 0 ? 0 : 1;
}
