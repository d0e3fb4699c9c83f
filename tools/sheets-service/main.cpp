// sheets-service: serves a fixture spreadsheet on a local port until interrupted, for trying
// `game-data fetch` without the real service.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/cli/cli.h"
#include "tools/sheets-service/sheets_service.h"

namespace {
// A signal handler may do very little, but writing a volatile sig_atomic_t is allowed, so the
// handler only sets this flag and the loop in main polls it.
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) {
  stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serves a fixture spreadsheet like the spreadsheet web service"};
  std::string fixturePath;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string failure = "none";
  app.add_option("--fixture", fixturePath, "Fixture spreadsheet (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--host", host, "Address to listen on");
  app.add_option("--port", port, "Port (0: any free port)");
  app.add_option("--fail", failure, "Answer every request with a failure")
      ->check(CLI::IsMember({"none", "500", "malformed", "deep", "duplicate"}));
  if (const auto exit = lattice::cli::Parse("sheets-service", app, argc, argv)) return *exit;

  std::ifstream in(fixturePath);
  std::stringstream text;
  text << in.rdbuf();
  Foundry::Proto::SheetsService::Fixture fixture;
  try {
    fixture = Foundry::Proto::SheetsService::Fixture::FromJson(text.str());
  } catch (const std::exception& error) {
    std::cerr << "sheets-service: " << fixturePath << ": " << error.what() << "\n";
    return 1;
  }
  // Copied before the fixture is moved into the service, because the start-up line below still
  // prints it.
  const std::string id = fixture.SpreadsheetId;
  Foundry::Proto::SheetsService service(std::move(fixture));
  using Failure = Foundry::Proto::SheetsService::Failure;
  // IsMember has limited the values, so the last branch stands for "none". The mode is set before
  // Start, so the first request already meets it.
  service.SetFailure(failure == "500"         ? Failure::Http500
                     : failure == "malformed" ? Failure::MalformedJson
                     : failure == "deep"      ? Failure::DeepJson
                     : failure == "duplicate" ? Failure::DuplicateBatchRange
                                              : Failure::None);
  if (!service.Start(host, port)) {
    std::cerr << "sheets-service: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  // Installed once the service listens; until then an interrupt ends the process in the default
  // way.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // Prints service.Port() because port may be 0, meaning that a free one was picked. std::endl
  // flushes, so a script reading through a pipe sees the address at once.
  std::cout << "sheets-service listening on http://" << host << ":" << service.Port() << " (spreadsheet "
            << id << ")" << std::endl;
  // Looks at the flag about ten times a second. Returning destroys the service, which stops and
  // joins its thread.
  while (stopRequested == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
