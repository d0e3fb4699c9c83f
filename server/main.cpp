// relay-server: matchmaking rooms and the per-room input relay on one UDP port, with a Prometheus
// /metrics endpoint and a /health endpoint beside it. SIGTERM stops new rooms, lets running matches end
// (within --drain-seconds) and exits 0; a second SIGTERM or SIGINT exits at once.
//
// --role both (the default) is one self-contained process. In a cluster, --role master processes place
// rooms on --role game processes through a room directory on Redis (--directory) and hand clients a
// join ticket signed with a key shared by every process (RELAY_TICKET_KEY_FILE or RELAY_TICKET_KEY).
#include <httplib.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <sstream>
#include <thread>

#include "engine/cli/cli.h"
#include "engine/cli/version_text.h"
#include "engine/net/cluster/roles.h"
#include "engine/net/protocol.h"
#include "engine/net/server.h"
#include "server/logging.h"

namespace {

// Shared by the handler and the main loop. This type is one that a signal handler may write, and
// volatile makes the loop read it afresh on each pass.
volatile std::sig_atomic_t stopSignals = 0;

// Only counts, because logging or draining is not allowed inside a signal handler; the main loop
// acts on the count. SIGTERM and SIGINT share it, so one of each also makes two.
void OnStopSignal(int /*signal*/) {
  stopSignals = stopSignals + 1;
}

// Empty pieces are dropped but spaces are kept: "eu,,us" gives "eu" and "us", while "eu, us" gives
// "eu" and " us". An empty text gives an empty list, which main rejects.
std::vector<std::string> SplitRegions(const std::string& text) {
  std::vector<std::string> regions;
  std::stringstream stream(text);
  std::string region;
  while (std::getline(stream, region, ','))
    if (!region.empty()) regions.push_back(region);
  return regions;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Relay server: matchmaking rooms and the per-room input relay"};
  std::uint16_t port = 7350;
  std::string bind = "0.0.0.0";
  std::string regions = "eu";
  std::string appId;
  std::size_t maxRooms = 200;
  std::uint16_t metricsPort = 0;
  std::string metricsHost = "127.0.0.1";
  std::string logFormat = "text";
  std::int64_t drainSeconds = 300;
  std::string role = "both";
  std::string directoryUrl;
  std::string nodeId;
  std::string publicHost;
  std::int64_t nodeTtlMs = 3000;
  app.add_option("--port", port, "UDP port for clients")->capture_default_str();
  app.add_option("--bind", bind, "Address the UDP port binds to")->capture_default_str();
  app.add_option("--regions", regions, "Comma-separated regions this server serves")->capture_default_str();
  app.add_option("--app-id", appId, "Only accept clients of this application id (default: any)");
  app.add_option("--max-rooms", maxRooms, "Most rooms held at once")
      ->check(CLI::Range(1, 4000))
      ->capture_default_str();
  app.add_option("--metrics-port", metricsPort,
                 "TCP port of the Prometheus /metrics endpoint and the /health endpoint (0: off)")
      ->capture_default_str();
  app.add_option("--metrics-host", metricsHost, "Address the /metrics endpoint binds to")
      ->capture_default_str();
  app.add_option("--log-format", logFormat, "Log lines as text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  app.add_option("--drain-seconds", drainSeconds, "How long running matches may go on after SIGTERM")
      ->check(CLI::Range(0, 3600))
      ->capture_default_str();
  app.add_option("--role", role, "both: one self-contained process; master or game: part of a cluster")
      ->check(CLI::IsMember({"both", "master", "game"}))
      ->capture_default_str();
  app.add_option("--directory", directoryUrl, "Room directory of the cluster, redis://HOST:PORT[/DB]");
  app.add_option("--node-id", nodeId, "Game node: its name in the directory (default: HOST:PORT)");
  app.add_option("--public-host", publicHost,
                 "Game node: the address clients are sent to (default: --bind, or 127.0.0.1 when it binds "
                 "every address)");
  app.add_option("--node-ttl-ms", nodeTtlMs,
                 "Game node: how long its rooms stay listed after its last refresh")
      ->check(CLI::Range(300, 60000))
      ->capture_default_str();
  // A value here means the process should end now with that exit code.
  if (const auto exit = lattice::cli::Parse("relay-server", app, argc, argv)) return *exit;

  // Has to precede the checks below, so that their errors already come out in the chosen format.
  relay::server::ConfigureLogging(logFormat);
  relay::ServerConfig config;
  config.BindHost = bind;
  config.Port = port;
  config.Version = lattice::cli::VERSION_TEXT;
  config.Regions = SplitRegions(regions);
  config.AppId = appId;
  config.MaxRooms = maxRooms;
  // Enough for every room to be full plus 64 further connections, capped at 4095. If a room held 4
  // players, 200 rooms would give 864, and 4000 rooms would hit the cap.
  config.MaxConnections = std::min<std::size_t>(4095, maxRooms * relay::MAX_ROOM_PLAYERS + 64);
  // The limit counts bytes, not characters. Bad settings exit with 2, a failure to start or bind
  // with 1.
  for (const std::string& region : config.Regions)
    if (region.size() > relay::MAX_REGION_BYTES || !relay::IsCleanUtf8(region)) {
      spdlog::error("invalid region '{}': at most {} bytes of text", region, relay::MAX_REGION_BYTES);
      return 2;
    }
  // Catches a value such as "," too, which splits into no regions at all.
  if (config.Regions.empty() || config.Regions.size() > relay::MAX_REGIONS) {
    spdlog::error("--regions needs 1 to {} regions", relay::MAX_REGIONS);
    return 2;
  }

  // Stays null for the role "both".
  std::unique_ptr<relay::ServerRole> clusterRole;
  if (role == "both") {
    // Refused rather than ignored, so nobody takes a self-contained process for a member of a
    // cluster.
    if (!directoryUrl.empty()) {
      spdlog::error("--directory needs --role master or --role game");
      return 2;
    }
  } else {
    std::string why;
    const auto directory = relay::cluster::ParseRedisUrl(directoryUrl, &why);
    if (!directory) {
      // An option left out gets a message that names it, instead of the parser's reason.
      if (directoryUrl.empty())
        spdlog::error("--role {} needs --directory redis://HOST:PORT[/DB]", role);
      else
        spdlog::error("{}", why);
      return 2;
    }
    // Both cluster roles need the key, so it is loaded before they part; whichever role is made
    // takes it over by move.
    auto key = relay::cluster::TicketKey::FromEnvironment(&why);
    if (!key) {
      spdlog::error("{}", why);
      return 2;
    }
    if (role == "master") {
      clusterRole = relay::cluster::MakeMasterRole({.Directory = *directory}, std::move(*key));
    } else {
      relay::cluster::GameNodeSettings settings;
      settings.Directory = *directory;
      // Clients reach the node where it listens, unless it listens on every address.
      const bool wildcard = bind.empty() || bind == "0.0.0.0" || bind == "::";
      // An explicit --public-host wins, then the bind address, with loopback standing in for a
      // wildcard.
      settings.PublicHost = !publicHost.empty() ? publicHost : wildcard ? "127.0.0.1" : bind;
      // Built from PublicHost, which must therefore be set first: a node reached at host H on port
      // 7350 is named H:7350.
      settings.NodeId = nodeId.empty() ? settings.PublicHost + ":" + std::to_string(port) : nodeId;
      settings.TtlMs = nodeTtlMs;
      clusterRole = relay::cluster::MakeGameNodeRole(std::move(settings), std::move(*key));
    }
  }

  relay::Server server(config, std::move(clusterRole));
  std::string error;
  // Comes before the metrics endpoint, so a failure here returns with no thread to stop.
  if (!server.Start(&error)) {
    spdlog::error("cannot start: {}", error);
    return 1;
  }

  httplib::Server metrics;
  std::thread metricsThread;
  if (metricsPort != 0) {
    // The handlers hold `server` by reference and run on the HTTP library's threads while the main
    // loop services it. The server must therefore outlive the metrics thread, which is why main
    // joins that thread before returning.
    metrics.Get("/metrics", [&server](const httplib::Request&, httplib::Response& response) {
      response.set_content(server.RenderPrometheus(), "text/plain; version=0.0.4");
    });
    // 200 while serving; 503 while draining, so that a load balancer sends no new players.
    metrics.Get("/health", [&server](const httplib::Request&, httplib::Response& response) {
      const relay::ServerMetrics& m = server.Metrics();
      // Relaxed order is enough, as the flag is read by itself and no other data depends on seeing
      // it.
      const bool draining = m.Draining.load(std::memory_order_relaxed);
      response.status = draining ? 503 : 200;
      // Doubled braces are fmt's escape for literal ones. The uptime is written in whole seconds.
      response.set_content(
          fmt::format(R"({{"status":"{}","version":"{}","uptime_seconds":{:.0f}}})",
                      draining ? "draining" : "ok", lattice::cli::VERSION_TEXT, m.UptimeSeconds()) +
              "\n",
          "application/json");
    });
    // Binding on the main thread lets a taken port end the process with an error. Once the thread
    // exists, returning without a join would terminate the program.
    if (!metrics.bind_to_port(metricsHost, metricsPort)) {
      spdlog::error("cannot bind the metrics endpoint to {}:{}", metricsHost, metricsPort);
      return 1;
    }
    // listen_after_bind blocks until stop is called, hence a thread of its own.
    metricsThread = std::thread([&metrics] { metrics.listen_after_bind(); });
    spdlog::info("metrics on http://{0}:{1}/metrics, health on http://{0}:{1}/health", metricsHost,
                 metricsPort);
  }

  // Installed only after start-up, so a signal before this point has its default effect and ends
  // the process. The zeroed flags leave out SA_RESTART, so a signal can interrupt a blocking
  // system call.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  while (true) {
    // One copy per pass, so both tests below see the same number even if a signal arrives between
    // them.
    const int signals = stopSignals;
    if (signals >= 2) {
      spdlog::info("second stop signal: exiting now");
      break;
    }
    // The count stays at 1 on later passes; the Draining test keeps the drain from starting over
    // with a new time limit. A first SIGINT takes this path too.
    if (signals == 1 && !server.Draining()) {
      spdlog::info("SIGTERM: no new rooms; waiting for running matches (at most {} s)", drainSeconds);
      // Seconds to milliseconds: the default 300 becomes 300000.
      server.BeginDrain(drainSeconds * 1000);
    }
    // The regular way out; the break above leaves without waiting for matches.
    if (server.Drained()) break;
    server.Service(5);
  }
  server.Shutdown();
  // Not joinable when the metrics port is 0. Stop must come before join, because the thread ends
  // only once listening does.
  if (metricsThread.joinable()) {
    metrics.stop();
    metricsThread.join();
  }
  spdlog::info("relay server stopped");
  return 0;
}
