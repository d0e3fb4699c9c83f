// analytics-collector: accepts analytics batches on a local port until interrupted and writes each
// event once, as a JSON line, to the output file.
#include <csignal>
#include <iostream>

#include "engine/cli/cli.h"
#include "tools/analytics-collector/analytics_collector.h"

namespace {
// A type that a signal handler may write; the handler only sets it, and the loop in main does the
// rest.
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) {
  stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Accepts analytics events like the analytics collector"};
  std::string host = "127.0.0.1";
  int port = 0;
  std::string outPath;
  std::string failure = "none";
  app.add_option("--host", host, "Address to listen on");
  app.add_option("--port", port, "Port (0: any free port)");
  app.add_option("--out", outPath, "File the events are appended to (one JSON line each)")->required();
  app.add_option("--fail", failure, "Answer every batch with a failure (slow: after 5 s)")
      ->check(CLI::IsMember({"none", "500", "slow"}));
  if (const auto exit = lattice::cli::Parse("analytics-collector", app, argc, argv)) return *exit;

  using Collector = Foundry::Proto::AnalyticsCollector;
  Collector collector(outPath);
  // Set before Start, so that even the first batch meets the chosen failure.
  collector.SetFailure(failure == "500"    ? Collector::Failure::Http500
                       : failure == "slow" ? Collector::Failure::Slow
                                           : Collector::Failure::None);
  if (!collector.Start(host, port)) {
    std::cerr << "analytics-collector: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  // Installed once the port is bound; until then a signal ends the process in the default way.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // Names the port actually bound, which matters for port 0; endl flushes it at once to a reader
  // on a pipe.
  std::cout << "analytics-collector listening on " << collector.Url() << std::endl;
  // Notices a signal within about 100 ms; returning then destroys the collector, which stops the
  // server and joins its thread.
  while (stopRequested == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
