// Spreadsheet: the client of the spreadsheet web service (version 4 of its REST interface). It reads a
// spreadsheet's metadata, builds a range that covers each whole tab, and fetches the cell values of one
// tab, or of every tab a SheetParser supports in one batch request. It returns rows of text; turning
// them into records is the parser's job.
//
// Failures (no answer, an HTTP error status, a body that is not the expected JSON, two batch entries
// for the same tab) fail the operation: the task rethrows them when awaited, the blocking forms throw.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/app/task.h"
#include "engine/app/web_requests.h"
#include "framework/data/record_fields.h"
#include "framework/data/sheet_parser.h"

namespace Foundry::Proto {

struct SpreadsheetDataProperties {
  std::string Title;  // the spreadsheet's title
  static constexpr auto Fields() {
    return std::tuple{Field("Title", "title", &SpreadsheetDataProperties::Title)};
  }
};

struct SpreadsheetDataSheetGridProperties {
  int32_t Rows = 0;
  int32_t Columns = 0;
  static constexpr auto Fields() {
    return std::tuple{Field("Rows", "rowCount", &SpreadsheetDataSheetGridProperties::Rows),
                      Field("Columns", "columnCount", &SpreadsheetDataSheetGridProperties::Columns)};
  }
};

struct SpreadsheetDataSheetProperties {
  int64_t Id = 0;
  std::string Title;  // the tab's title
  SpreadsheetDataSheetGridProperties GridProperties;
  static constexpr auto Fields() {
    return std::tuple{
        Field("Id", "sheetId", &SpreadsheetDataSheetProperties::Id),
        Field("Title", "title", &SpreadsheetDataSheetProperties::Title),
        Field("GridProperties", "gridProperties", &SpreadsheetDataSheetProperties::GridProperties)};
  }
};

struct SpreadsheetDataSheet {
  SpreadsheetDataSheetProperties Properties;
  static constexpr auto Fields() {
    return std::tuple{Field("Properties", "properties", &SpreadsheetDataSheet::Properties)};
  }
};

struct SpreadsheetData {
  std::string Id;
  SpreadsheetDataProperties Properties;
  std::vector<SpreadsheetDataSheet> Sheets;
  static constexpr auto Fields() {
    return std::tuple{Field("Id", "spreadSheetId", &SpreadsheetData::Id),
                      Field("Properties", "properties", &SpreadsheetData::Properties),
                      Field("Sheets", "sheets", &SpreadsheetData::Sheets)};
  }
};

struct SpreadsheetValues {
  std::string Range;  // the A1 range the values cover
  SheetRows Values;   // each row from column A to its last non-empty cell
  static constexpr auto Fields() {
    return std::tuple{Field("Range", "range", &SpreadsheetValues::Range),
                      Field("Values", "values", &SpreadsheetValues::Values)};
  }
};

struct SpreadsheetBatchValues {
  std::vector<SpreadsheetValues> ValueRanges;
  static constexpr auto Fields() {
    return std::tuple{Field("ValueRanges", "valueRanges", &SpreadsheetBatchValues::ValueRanges)};
  }
};

// Rows by tab title, in the order of the service's answer.
using SheetValuesByTitle = std::vector<std::pair<std::string, SheetRows>>;

class SpreadsheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Spreadsheet {
 public:
  static constexpr std::string_view DEFAULT_BASE_URL = "https://sheets.googleapis.com";

  // `spreadsheetIdOrUri` is the identifier or a browser address that contains "/spreadsheets/d/<id>".
  // `baseUrl` is the service's scheme and host (tests point it at a local server).
  Spreadsheet(std::string_view spreadsheetIdOrUri, std::string googleSheetsApiKey, lattice::WebRequests& web,
              std::string baseUrl = std::string(DEFAULT_BASE_URL));

  const std::string& SpreadsheetId() const { return spreadsheetId; }

  lattice::Task<SpreadsheetData> LoadSpreadsheet();
  lattice::Task<SheetRows> LoadSheetValues(SpreadsheetDataSheet sheet);
  lattice::Task<SheetValuesByTitle> BatchLoadSheetValues(SpreadsheetData sheetData,
                                                         const SheetParser& parser);

  // The same operations, returning when the answer is there. For tools, not for the running game.
  SpreadsheetData LoadSpreadsheetBlocking();
  SheetRows LoadSheetValuesBlocking(const SpreadsheetDataSheet& sheet);
  SheetValuesByTitle BatchLoadSheetValuesBlocking(const SpreadsheetData& sheetData,
                                                  const SheetParser& parser);

  // Column letters: 1 is "A", 27 "AA"; nothing for 0 and below.
  static std::string GetA1Letter(int column);
  // 'Title'!A1:<last column><rows>
  static std::string WholeTabRange(const SpreadsheetDataSheet& sheet);
  // The whole-tab ranges of the tabs the parser supports, in metadata order (the batch's "dataFilters").
  static std::vector<std::string> BatchRanges(const SpreadsheetData& sheetData, const SheetParser& parser);
  // The rows of each batch entry under its tab title; throws SpreadsheetError for a repeated title.
  static SheetValuesByTitle CollectBatchResult(const SpreadsheetBatchValues& batch);
  // Percent-encodes (as UTF-8) every character outside the URI character set.
  static std::string EscapeUriString(std::string_view text);

  std::string MetadataAddress() const;
  std::string SheetValuesAddress(const SpreadsheetDataSheet& sheet) const;
  std::string BatchAddress(const std::vector<std::string>& ranges) const;

 private:
  lattice::WebRequestOptions Request(std::string url) const;
  void CheckSettings() const;

  std::string spreadsheetId;
  std::string googleSheetsApiKey;
  std::string baseUrl;
  lattice::WebRequests& web;
};

}  // namespace Foundry::Proto
