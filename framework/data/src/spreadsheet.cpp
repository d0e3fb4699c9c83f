/*
 * Reads a Google Sheets document over its v4 web interface, with an awaitable and a blocking form
 * of each load. The metadata comes first, since its tab titles and grid sizes are what the ranges
 * of the value requests are built from; the batch load asks only for tabs the given parser
 * supports. Every load checks the settings before it sends anything. Answers pass through
 * ReadAnswer, which throws for a failed request, malformed JSON or a null body.
 */
#include "framework/data/spreadsheet.h"

#include <regex>

#include <spdlog/spdlog.h>

#include "framework/data/json_serialization.h"

namespace Foundry::Proto {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// '%' is not in this set, so EscapeUriString encodes a percent sign that is already there.
bool IsReserved(unsigned char c) {
  return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

// Works on one byte, so a UTF-8 character becomes several escapes. The unsigned type keeps the
// table index within 0 to 15: byte 0xC3 gives "%C3".
std::string PercentEncode(unsigned char c) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  return {'%', HEX[c >> 4], HEX[c & 15]};
}

// A range inside an address. Ordinary titles come out exactly as the URI escaping gives them (spaces as
// %20, apostrophes, '!' and ':' literal); characters that would change the request instead of naming
// the tab ('&', '#', '+', '=', '?', '%', and '/' in a path) are encoded too.
std::string EscapeRange(std::string_view range, bool inPath) {
  std::string escaped;
  for (const char ch : range) {
    const auto c = static_cast<unsigned char>(ch);
    // A tab titled R&D gives 'R%26D'!A1:B2; a bare '&' would end the ranges parameter early.
    const bool literal = IsUnreserved(c) ||
                         std::string_view("!$'()*,;:@").find(ch) != std::string_view::npos ||
                         (c == '/' && !inPath);
    escaped += literal ? std::string(1, ch) : PercentEncode(c);
  }
  return escaped;
}

// Empty text passes, which is why CheckSettings tests the identifier for emptiness itself. Without
// allowDots, '~' is refused as well as '.'.
bool IsToken(std::string_view text, bool allowDots) {
  for (const char c : text) {
    if (!IsUnreserved(static_cast<unsigned char>(c))) return false;
    if (!allowDots && (c == '.' || c == '~')) return false;
  }
  return true;
}

// Fails the operation for an answer that did not arrive or carries an HTTP error status.
void CheckResponse(const lattice::WebResponse& response) {
  if (response.Result == lattice::WebResult::Success) return;
  spdlog::error("WWW error: {}", response.Error);
  throw SpreadsheetError(response.Error);
}

template <typename T>
T ReadAnswer(const lattice::WebResponse& response) {
  // Comes first so that the body of a failed request is not parsed as data.
  CheckResponse(response);
  std::optional<T> answer;
  try {
    answer = JsonSerialization::DeserializeObject<T>(response.Body);
  } catch (const JsonError& error) {
    throw JsonError(std::string("the spreadsheet service's answer: ") + error.what());
  }
  if (!answer) throw JsonError("JSON error: the service answered null");
  return std::move(*answer);
}

}  // namespace

// Accepts a full document address or a bare identifier: ".../spreadsheets/d/abc123/edit" gives
// "abc123". Text without that path is kept as it stands and judged only by CheckSettings when a
// load starts. The request service is held by reference and must outlive this object.
Spreadsheet::Spreadsheet(std::string_view spreadsheetIdOrUri, std::string apiKey,
                         lattice::WebRequests& requests, std::string serviceBaseUrl)
    : googleSheetsApiKey(std::move(apiKey)), baseUrl(std::move(serviceBaseUrl)), web(requests) {
  static const std::regex rxSheetUri("/spreadsheets/d/([a-zA-Z0-9_-]+)");
  const std::string text(spreadsheetIdOrUri);
  std::smatch match;
  if (std::regex_search(text, match, rxSheetUri) && match[1].matched) {
    spreadsheetId = match.str(1);
  } else {
    spreadsheetId = text;
  }
  // The addresses append "/v4/...", so a trailing slash would double up.
  while (!baseUrl.empty() && baseUrl.back() == '/')
    baseUrl.pop_back();
}

void Spreadsheet::CheckSettings() const {
  // Both go into the address as they are: anything but plain characters could change the request.
  if (spreadsheetId.empty() || !IsToken(spreadsheetId, false)) {
    throw SpreadsheetError("The spreadsheet identifier \"" + spreadsheetId +
                           "\" may only hold letters, digits, '-' and '_'");
  }
  if (!IsToken(googleSheetsApiKey, true)) {
    throw SpreadsheetError("The spreadsheet API key may only hold letters, digits, '-', '_', '.' and '~'");
  }
}

// Column letters are base 26 without a zero digit, hence the subtraction of 1. For 28, r is 1 and
// gives 'B', then (28 - 1 - 1) / 26 = 1 gives 'A', so the result is "AB"; 26 gives "Z". Zero or a
// negative column gives an empty string.
std::string Spreadsheet::GetA1Letter(int column) {
  std::string letters;
  while (column > 0) {
    const int r = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + r));
    column = (column - 1 - r) / 26;
  }
  return letters;
}

// Covers the full grid from A1: a tab Units with 5 columns and 40 rows gives 'Units'!A1:E40.
std::string Spreadsheet::WholeTabRange(const SpreadsheetDataSheet& sheet) {
  const auto& properties = sheet.Properties;
  return "'" + properties.Title + "'!A1:" + GetA1Letter(properties.GridProperties.Columns) +
         std::to_string(properties.GridProperties.Rows);
}

std::vector<std::string> Spreadsheet::BatchRanges(const SpreadsheetData& sheetData,
                                                  const SheetParser& parser) {
  std::vector<std::string> dataFilters;
  for (const auto& sheet : sheetData.Sheets) {
    if (parser.IsSupportedSheet(sheet.Properties.Title)) dataFilters.push_back(WholeTabRange(sheet));
  }
  return dataFilters;
}

// Recovers the tab title from each returned range, so 'Units'!A1:E40 is filed under Units, the
// form ParseSheet compares with. The order of the answer is kept.
SheetValuesByTitle Spreadsheet::CollectBatchResult(const SpreadsheetBatchValues& batch) {
  SheetValuesByTitle result;
  for (const auto& entry : batch.ValueRanges) {
    std::string key = entry.Range.substr(0, entry.Range.find('!'));
    std::erase(key, '\'');
    for (const auto& [title, rows] : result) {
      // Two entries for one title would make the second parse reset what the first had filled.
      if (title == key) throw SpreadsheetError("The batch answer holds the tab \"" + key + "\" twice");
    }
    result.emplace_back(std::move(key), entry.Values);
  }
  return result;
}

// Leaves the URI's own delimiters alone, so it suits a whole address; EscapeRange is stricter
// because a range is only one piece of it.
std::string Spreadsheet::EscapeUriString(std::string_view text) {
  std::string escaped;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    escaped += IsUnreserved(c) || IsReserved(c) ? std::string(1, ch) : PercentEncode(c);
  }
  return escaped;
}

std::string Spreadsheet::MetadataAddress() const {
  return baseUrl + "/v4/spreadsheets/" + spreadsheetId + "?key=" + googleSheetsApiKey;
}

std::string Spreadsheet::SheetValuesAddress(const SpreadsheetDataSheet& sheet) const {
  // Here the range is a path segment, so a '/' in the title has to be encoded.
  return EscapeUriString(baseUrl) + "/v4/spreadsheets/" + spreadsheetId + "/values/" +
         EscapeRange(WholeTabRange(sheet), true) + "?key=" + googleSheetsApiKey;
}

std::string Spreadsheet::BatchAddress(const std::vector<std::string>& ranges) const {
  std::string address = EscapeUriString(baseUrl) + "/v4/spreadsheets/" + spreadsheetId +
                        "/values:batchGet?key=" + googleSheetsApiKey;
  // Each range gets its own ranges parameter. These sit in the query, where '/' may stay literal.
  for (const auto& range : ranges)
    address += "&ranges=" + EscapeRange(range, false);
  return address;
}

lattice::WebRequestOptions Spreadsheet::Request(std::string url) const {
  lattice::WebRequestOptions options;
  options.Url = std::move(url);
  options.Headers.emplace_back("Accept", "application/json");
  return options;
}

lattice::Task<SpreadsheetData> Spreadsheet::LoadSpreadsheet() {
  CheckSettings();
  lattice::WebResponse response = co_await web.Fetch(Request(MetadataAddress()));
  co_return ReadAnswer<SpreadsheetData>(response);
}

// The tab is taken by value so that the coroutine holds its own copy across the wait.
lattice::Task<SheetRows> Spreadsheet::LoadSheetValues(SpreadsheetDataSheet sheet) {
  CheckSettings();
  lattice::WebResponse response = co_await web.Fetch(Request(SheetValuesAddress(sheet)));
  co_return ReadAnswer<SpreadsheetValues>(response).Values;
}

// The metadata is copied into the coroutine, but the parser is only referenced and must stay
// alive, already configured, while the task runs.
lattice::Task<SheetValuesByTitle> Spreadsheet::BatchLoadSheetValues(SpreadsheetData sheetData,
                                                                    const SheetParser& parser) {
  CheckSettings();
  const std::string address = BatchAddress(BatchRanges(sheetData, parser));
  lattice::WebResponse response = co_await web.Fetch(Request(address));
  co_return CollectBatchResult(ReadAnswer<SpreadsheetBatchValues>(response));
}

// Takes the same steps as LoadSpreadsheet but holds up the calling thread until the answer is
// there.
SpreadsheetData Spreadsheet::LoadSpreadsheetBlocking() {
  CheckSettings();
  return ReadAnswer<SpreadsheetData>(web.FetchBlocking(Request(MetadataAddress())));
}

SheetRows Spreadsheet::LoadSheetValuesBlocking(const SpreadsheetDataSheet& sheet) {
  CheckSettings();
  return ReadAnswer<SpreadsheetValues>(web.FetchBlocking(Request(SheetValuesAddress(sheet)))).Values;
}

SheetValuesByTitle Spreadsheet::BatchLoadSheetValuesBlocking(const SpreadsheetData& sheetData,
                                                             const SheetParser& parser) {
  CheckSettings();
  // The parser must be configured by now, or the list of ranges is empty.
  const std::string address = BatchAddress(BatchRanges(sheetData, parser));
  return CollectBatchResult(ReadAnswer<SpreadsheetBatchValues>(web.FetchBlocking(Request(address))));
}

}  // namespace Foundry::Proto
