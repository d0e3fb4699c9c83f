/*
 * Answers spreadsheet read requests over HTTP from tabs held in memory. A JSON fixture is parsed
 * into tabs and handed to a server object with three GET routes: several ranges, one range, and
 * metadata. A request first passes common checks, which log it and may answer with an error or a
 * simulated failure; a range text then becomes clipped, trimmed rows sent as JSON. The listener
 * has its own thread, so the failure mode is atomic and the log is locked, while the fixture stays
 * unchanged after construction and needs no lock.
 */
#include "sheets_service.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/text/json_nesting.h"

namespace Foundry::Proto {

namespace {

using Json = nlohmann::ordered_json;

// Letters count from 1 and have no zero digit, hence the column - 1 before each division. For 28,
// r is 1 (B) and column becomes 26 / 26 = 1 (A), giving "AB". Column 0 gives an empty text.
std::string ColumnLetters(int column) {
  std::string letters;
  while (column > 0) {
    const int r = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + r));
    column = (column - 1 - r) / 26;
  }
  return letters;
}

// The inverse of ColumnLetters, for capitals A to Z: "AB" is 1 * 26 + 2 = 28.
int ColumnNumber(const std::string& letters) {
  int column = 0;
  for (char c : letters)
    column = column * 26 + (c - 'A' + 1);
  return column;
}

// The service quotes a title in a range only when it needs it.
std::string QuotedTitle(const std::string& title) {
  // The cast matters because isalnum is undefined for a negative char, which a UTF-8 byte can be.
  // With quoting, an inner quote is doubled: Bob's becomes 'Bob''s'.
  const bool plain = std::all_of(title.begin(), title.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  if (plain) return title;
  std::string quoted = "'";
  for (char c : title)
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// Holds just the far corner of a range, since the values sent start at A1.
struct ParsedRange {
  std::string title;
  int lastColumn = 0;  // 0: the whole width
  int lastRow = 0;     // 0: the whole height
};

// Splits a range into title and far corner: 'It''s'!A1:C10 gives title It's, column 3, row 10. A
// single cell serves as its own far corner. False means that the text does not have this form.
bool ParseRange(const std::string& range, ParsedRange& parsed) {
  size_t position = 0;
  if (!range.empty() && range[0] == '\'') {
    for (position = 1; position < range.size(); ++position) {
      if (range[position] == '\'') {
        if (position + 1 < range.size() && range[position + 1] == '\'') {
          parsed.title += '\'';
          ++position;
        } else {
          break;
        }
      } else {
        parsed.title += range[position];
      }
    }
    // A closing quote leaves the loop through break with position on it; reaching the end means
    // that the quote was not closed.
    if (position >= range.size()) return false;
    ++position;
  } else {
    // Without a "!" find returns npos, which min turns into the length, so the whole text is the
    // title.
    position = std::min(range.find('!'), range.size());
    parsed.title = range.substr(0, position);
  }
  // A title alone leaves both limits at 0, which ValuesOf reads as the whole tab.
  if (position == range.size()) return true;
  if (range[position] != '!') return false;
  const std::string cells = range.substr(position + 1);
  const size_t colon = cells.find(':');
  const std::string last = colon == std::string::npos ? cells : cells.substr(colon + 1);
  size_t digits = 0;
  while (digits < last.size() && std::isupper(static_cast<unsigned char>(last[digits])))
    ++digits;
  // The corner needs both letters and digits, so "A:C" and "1:5" are refused.
  if (digits == 0 || digits == last.size()) return false;
  parsed.lastColumn = ColumnNumber(last.substr(0, digits));
  // stoi throws for text that is no number or does not fit an int; as false, it becomes a 400
  // answer.
  try {
    parsed.lastRow = std::stoi(last.substr(digits));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

Json ErrorBody(int code, const std::string& message, const std::string& status) {
  return Json{{"error", {{"code", code}, {"message", message}, {"status", status}}}};
}

}  // namespace

// Depth is checked before parsing, so overly nested text is refused first. A missing
// spreadsheetId, sheets or tab title makes at() throw.
SheetsService::Fixture SheetsService::Fixture::FromJson(const std::string& text) {
  if (auto tooDeep = lattice::CheckJsonDepth(text)) throw std::runtime_error(*tooDeep);
  const Json json = Json::parse(text);
  Fixture fixture;
  fixture.SpreadsheetId = json.at("spreadsheetId").get<std::string>();
  fixture.Title = json.value("title", std::string("Test spreadsheet"));
  fixture.ApiKey = json.value("apiKey", std::string());
  int64_t nextId = 0;
  for (const auto& sheet : json.at("sheets")) {
    Tab tab;
    tab.Title = sheet.at("title").get<std::string>();
    // Without an id of its own, a tab gets the previous one plus 1, starting from 0: after a tab
    // with id 7 comes 8.
    tab.SheetId = sheet.value("sheetId", nextId);
    tab.Rows = sheet.value("rowCount", 1000);
    tab.Columns = sheet.value("columnCount", 26);
    // Cells must be JSON strings; a number in a row makes the conversion throw.
    tab.Values = sheet.value("rows", std::vector<std::vector<std::string>>{});
    nextId = tab.SheetId + 1;
    fixture.Tabs.push_back(std::move(tab));
  }
  return fixture;
}

// Kept out of the header, so users of the class do not need httplib. The mutex guards targets, and
// it is mutable so that const methods can lock it.
struct SheetsService::Server {
  explicit Server(Fixture data) : fixture(std::move(data)) {}

  Fixture fixture;
  httplib::Server http;
  std::atomic<Failure> failure{Failure::None};
  mutable std::mutex mutex;
  std::vector<std::string> targets;

  // Returns a pointer into fixture.Tabs, or null. With repeated titles the first tab wins.
  const Tab* FindTab(const std::string& title) const {
    for (const Tab& tab : fixture.Tabs) {
      if (tab.Title == title) return &tab;
    }
    return nullptr;
  }

  // The values of a range, clipped to it, without trailing empty cells and rows, as the service sends.
  bool ValuesOf(const std::string& range, Json& out) const {
    ParsedRange parsed;
    if (!ParseRange(range, parsed)) return false;
    const Tab* tab = FindTab(parsed.title);
    if (tab == nullptr) return false;
    // A limit of 0 means the tab's full size, and a larger limit is cut to it: row 5000 in a tab
    // of 1000 rows becomes 1000.
    const int lastRow = parsed.lastRow > 0 ? std::min(parsed.lastRow, tab->Rows) : tab->Rows;
    const int lastColumn = parsed.lastColumn > 0 ? std::min(parsed.lastColumn, tab->Columns) : tab->Columns;
    Json rows = Json::array();
    for (int r = 0; r < lastRow && r < static_cast<int>(tab->Values.size()); ++r) {
      // A copy, so that clipping and trimming leave the fixture as it was.
      std::vector<std::string> row = tab->Values[static_cast<size_t>(r)];
      if (row.size() > static_cast<size_t>(lastColumn)) row.resize(static_cast<size_t>(lastColumn));
      // Only the tail is trimmed: {"a", "", "b", ""} becomes {"a", "", "b"}, so inner cells keep
      // their column.
      while (!row.empty() && row.back().empty())
        row.pop_back();
      rows.push_back(row);
    }
    // Empty rows in the middle stay as [], so that a row's index still gives its row number.
    while (!rows.empty() && rows.back().empty())
      rows.erase(rows.end() - 1);
    // Names the clipped block, not the trimmed one: a full tab of 1000 by 26 gives A1:Z1000 even
    // when few cells are filled.
    out = Json{
        {"range", QuotedTitle(tab->Title) + "!A1:" + ColumnLetters(lastColumn) + std::to_string(lastRow)},
        {"majorDimension", "ROWS"}};
    if (!rows.empty()) out["values"] = rows;
    return true;
  }

  // Common checks; false when the answer has been written already.
  bool Admit(const httplib::Request& request, httplib::Response& response, const std::string& id) {
    {
      // Logged before the checks, so refused requests appear in RequestTargets too. The lock is
      // needed because httplib runs handlers on worker threads.
      std::lock_guard<std::mutex> lock(mutex);
      targets.push_back(request.target);
    }
    if (failure == Failure::Http500) {
      response.status = 500;
      response.set_content(ErrorBody(500, "Internal error encountered.", "INTERNAL")
                               .dump(-1, ' ', false, Json::error_handler_t::replace),
                           "application/json");
      return false;
    }
    // The status is left alone, so the cut-off body arrives as a success and the client has to
    // notice while parsing.
    if (failure == Failure::MalformedJson) {
      response.set_content("{\"spreadsheetId\": \"" + id + "\", \"valueRanges\": [{\"range\": ",
                           "application/json");
      return false;
    }
    if (failure == Failure::DeepJson) {
      // The brackets balance, so the text is well-formed JSON and its depth is the only trouble.
      constexpr size_t DEPTH = 100000;
      response.set_content("{\"spreadsheetId\": \"" + id + "\", \"sheets\": " + std::string(DEPTH, '[') +
                               std::string(DEPTH, ']') + "}",
                           "application/json");
      return false;
    }
    if (!fixture.ApiKey.empty() && request.get_param_value("key") != fixture.ApiKey) {
      response.status = 400;
      response.set_content(
          ErrorBody(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT")
              .dump(-1, ' ', false, Json::error_handler_t::replace),
          "application/json");
      return false;
    }
    if (id != fixture.SpreadsheetId) {
      response.status = 404;
      response.set_content(ErrorBody(404, "Requested entity was not found.", "NOT_FOUND")
                               .dump(-1, ' ', false, Json::error_handler_t::replace),
                           "application/json");
      return false;
    }
    return true;
  }

  // The id group excludes "/" and ":", so the metadata pattern cannot also match the two longer
  // value addresses.
  void Install() {
    // One request per connection, so that stopping never waits for an idle keep-alive connection.
    http.set_keep_alive_max_count(1);
    http.Get(R"(/v4/spreadsheets/([^/:]+)/values:batchGet)", [this](const httplib::Request& request,
                                                                    httplib::Response& response) {
      if (!Admit(request, response, request.matches[1])) return;
      Json valueRanges = Json::array();
      const size_t count = request.get_param_value_count("ranges");
      for (size_t i = 0; i < count; ++i) {
        Json values;
        const std::string range = request.get_param_value("ranges", i);
        // One bad range fails the whole batch; the values gathered so far are dropped.
        if (!ValuesOf(range, values)) {
          response.status = 400;
          // The message repeats text from the request, which may hold invalid UTF-8. The replace
          // handler substitutes those bytes, where the default would throw.
          response.set_content(ErrorBody(400, "Unable to parse range: " + range, "INVALID_ARGUMENT")
                                   .dump(-1, ' ', false, Json::error_handler_t::replace),
                               "application/json");
          return;
        }
        valueRanges.push_back(values);
      }
      // Repeats the first answer at the end, so the batch holds one more entry than was asked for.
      if (failure == Failure::DuplicateBatchRange && !valueRanges.empty())
        valueRanges.push_back(valueRanges[0]);
      response.set_content(Json{{"spreadsheetId", fixture.SpreadsheetId}, {"valueRanges", valueRanges}}.dump(
                               -1, ' ', false, Json::error_handler_t::replace),
                           "application/json");
    });
    http.Get(R"(/v4/spreadsheets/([^/:]+)/values/(.+))", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
      if (!Admit(request, response, request.matches[1])) return;
      Json values;
      if (!ValuesOf(request.matches[2], values)) {
        response.status = 400;
        response.set_content(
            ErrorBody(400, "Unable to parse range: " + request.matches[2].str(), "INVALID_ARGUMENT")
                .dump(-1, ' ', false, Json::error_handler_t::replace),
            "application/json");
        return;
      }
      response.set_content(values.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    });
    http.Get(R"(/v4/spreadsheets/([^/:]+))", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
      if (!Admit(request, response, request.matches[1])) return;
      Json sheets = Json::array();
      int index = 0;
      for (const Tab& tab : fixture.Tabs) {
        sheets.push_back({{"properties",
                           {{"sheetId", tab.SheetId},
                            {"title", tab.Title},
                            {"index", index++},
                            {"sheetType", "GRID"},
                            {"gridProperties", {{"rowCount", tab.Rows}, {"columnCount", tab.Columns}}}}}});
      }
      const Json metadata{{"spreadsheetId", fixture.SpreadsheetId},
                          {"properties", {{"title", fixture.Title}, {"locale", "en_US"}}},
                          {"sheets", sheets}};
      response.set_content(metadata.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    });
  }
};

// The routes capture the Server's address, which stays the same because the object lives on the
// heap.
SheetsService::SheetsService(Fixture fixture) : server(std::make_unique<Server>(std::move(fixture))) {
  server->Install();
}

// Destroying a std::thread that is still joinable would terminate the program.
SheetsService::~SheetsService() {
  Stop();
}

// Binding happens on the calling thread, so a failure can be returned and the port is known before
// the listener starts. A failed bind leaves port at zero or below.
bool SheetsService::Start(const std::string& host, int requestedPort) {
  if (requestedPort == 0) {
    port = server->http.bind_to_any_port(host);
  } else {
    port = server->http.bind_to_port(host, requestedPort) ? requestedPort : -1;
  }
  if (port <= 0) return false;
  thread = std::thread([this] { server->http.listen_after_bind(); });
  // Waits until the listener runs, so the caller can connect at once and an immediate Stop finds a
  // running server.
  while (!server->http.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Does nothing before a successful Start or after an earlier Stop, so repeating it is harmless.
void SheetsService::Stop() {
  if (!thread.joinable()) return;
  server->http.stop();
  thread.join();
}

// May be called while serving; requests checked from then on see the new mode.
void SheetsService::SetFailure(Failure failure) {
  server->failure = failure;
}

std::vector<std::string> SheetsService::RequestTargets() const {
  std::lock_guard<std::mutex> lock(server->mutex);
  return server->targets;
}

}  // namespace Foundry::Proto
