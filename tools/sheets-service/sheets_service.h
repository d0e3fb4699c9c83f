// SheetsService: a small local stand-in for the spreadsheet web service, for tests and for trying the
// game-data tool. It answers the metadata, single-range and batch-values addresses from a fixture and
// can be told to fail (HTTP 500, a malformed body, a batch that repeats a tab, or a closed port).
//
// Fixture JSON: {"spreadsheetId": "...", "title": "...", "apiKey": "..." (optional: when set, requests
// must carry it), "sheets": [{"title": "Config", "rowCount": 1000, "columnCount": 26, "rows": [[...]]}]}
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Foundry::Proto {

class SheetsService {
 public:
  struct Tab {
    std::string Title;
    int64_t SheetId = 0;
    int32_t Rows = 1000;
    int32_t Columns = 26;
    std::vector<std::vector<std::string>> Values;
  };
  struct Fixture {
    std::string SpreadsheetId;
    std::string Title;
    std::string ApiKey;
    std::vector<Tab> Tabs;
    // Throws std::runtime_error for a fixture that is not valid.
    static Fixture FromJson(const std::string& text);
  };
  // MalformedJson: cut-off JSON; DeepJson: JSON nested a hundred thousand levels deep.
  enum class Failure { None, Http500, MalformedJson, DeepJson, DuplicateBatchRange };

  explicit SheetsService(Fixture fixture);
  ~SheetsService();
  SheetsService(const SheetsService&) = delete;
  SheetsService& operator=(const SheetsService&) = delete;

  // Listens on host:port (0: a free port) on a thread of its own. False when the port cannot be bound.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  // Closes the port: later requests find nothing listening.
  void Stop();
  int Port() const { return port; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

  void SetFailure(Failure failure);
  // Every request target received (path and query as sent), in order.
  std::vector<std::string> RequestTargets() const;

 private:
  struct Server;
  std::unique_ptr<Server> server;
  std::thread thread;
  int port = 0;
};

}  // namespace Foundry::Proto
