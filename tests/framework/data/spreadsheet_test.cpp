/*
 * Covers the client for a spreadsheet service, from building addresses to loading tabs over HTTP.
 * The first tests check pure text work: extracting an identifier, naming columns, escaping ranges
 * and filing batch entries by title. The later ones start a local service, load the metadata first
 * and then use it, together with a configured parser, to decide which tabs to request in one
 * batch. Coroutines run on a Scheduler that the WebRequests object shares, and the blocking calls
 * are expected to give the same results.
 */
#include "framework/data/spreadsheet.h"

#include <gtest/gtest.h>

#include "engine/app/log_capture.h"
#include "fixture.h"
#include "framework/data/proto_data.h"

namespace Foundry::Proto {
namespace {

// Fills in just what a range is built from: the title and the grid size, rows before columns.
SpreadsheetDataSheet Tab(std::string title, int32_t rows, int32_t columns) {
  SpreadsheetDataSheet sheet;
  sheet.Properties.Title = std::move(title);
  sheet.Properties.GridProperties = {rows, columns};
  return sheet;
}

// Its set of supported sheets decides which tabs go into a batch request.
SheetParser ProtoParser() {
  SheetParser parser;
  parser.Configure<ProtoData>();
  return parser;
}

TEST(Spreadsheet, TheIdentifierComesOutOfABrowserAddress) {
  lattice::WebRequests web;
  const std::pair<const char*, const char*> cases[] = {
      {"https://docs.google.com/spreadsheets/d/1AbC-d_9/edit#gid=0", "1AbC-d_9"},
      {"docs.google.com/spreadsheets/d/XYZ/", "XYZ"},
      {"1AbC-d_9", "1AbC-d_9"},
      {"/spreadsheets/d/", "/spreadsheets/d/"},  // no identifier after the marker: used as given
  };
  for (const auto& [input, id] : cases)
    EXPECT_EQ(Spreadsheet(input, "k", web).SpreadsheetId(), id) << input;
}

TEST(Spreadsheet, ColumnLettersAndWholeTabRanges) {
  // There is no digit for zero, so the letters run from 1 to 26: 28 is 1 * 26 + 2, giving AB, and
  // 702 is 26 * 26 + 26, giving ZZ. Zero and negative columns give an empty text.
  const std::pair<int, const char*> letters[] = {{0, ""},    {-3, ""},   {1, "A"},    {26, "Z"},   {27, "AA"},
                                                 {28, "AB"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& [column, text] : letters)
    EXPECT_EQ(Spreadsheet::GetA1Letter(column), text) << column;
  EXPECT_EQ(Spreadsheet::WholeTabRange(Tab("TrophyRoad", 1000, 26)), "'TrophyRoad'!A1:Z1000");
  EXPECT_EQ(Spreadsheet::WholeTabRange(Tab("Trophy Road", 7, 28)), "'Trophy Road'!A1:AB7");
}

TEST(Spreadsheet, AddressesEscapeRangesButKeepTheirPunctuation) {
  lattice::WebRequests web;
  Spreadsheet sheet("ID_1", "KEY-2", web, "https://sheets.example/");
  EXPECT_EQ(sheet.MetadataAddress(), "https://sheets.example/v4/spreadsheets/ID_1?key=KEY-2");
  EXPECT_EQ(sheet.SheetValuesAddress(Tab("Trophy Road", 1000, 26)),
            "https://sheets.example/v4/spreadsheets/ID_1/values/'Trophy%20Road'!A1:Z1000?key=KEY-2");

  SpreadsheetData data;
  // "Notes" is not a sheet of ProtoData, so it gets no range. Three columns and ten rows make
  // "Config" end at C10.
  data.Sheets = {Tab("Config", 10, 3), Tab("Notes", 5, 1), Tab("TrophyRoad", 1000, 26)};
  const SheetParser parser = ProtoParser();
  const auto ranges = Spreadsheet::BatchRanges(data, parser);
  EXPECT_EQ(ranges, (std::vector<std::string>{"'Config'!A1:C10", "'TrophyRoad'!A1:Z1000"}));
  EXPECT_EQ(sheet.BatchAddress(ranges),
            "https://sheets.example/v4/spreadsheets/ID_1/values:batchGet?key=KEY-2"
            "&ranges='Config'!A1:C10&ranges='TrophyRoad'!A1:Z1000");
  // Characters that would change the request are encoded; everything ordinary stays as it was.
  EXPECT_EQ(sheet.BatchAddress({"'A&B=C+D#E?F%G/H é'!A1:B2"}),
            "https://sheets.example/v4/spreadsheets/ID_1/values:batchGet?key=KEY-2"
            "&ranges='A%26B%3DC%2BD%23E%3FF%25G/H%20%C3%A9'!A1:B2");
  // This function leaves / ? = and & as they are, whereas a title inside a batch range has them
  // encoded, as above. The é becomes its two UTF-8 bytes, C3 and A9.
  EXPECT_EQ(Spreadsheet::EscapeUriString("a b/c?d=e&f'!:é%"), "a%20b/c?d=e&f'!:%C3%A9%25");
}

TEST(Spreadsheet, BatchEntriesAreFiledUnderTheirTabTitle) {
  SpreadsheetBatchValues batch;
  // The title is what stands before the "!", without its quotes; an entry with no "!" is taken
  // whole.
  batch.ValueRanges = {{"'Trophy Road'!A1:Z1000", {{"a"}}}, {"TrophyRoad!A1:Z1000", {{"b"}}}, {"Config", {}}};
  const SheetValuesByTitle result = Spreadsheet::CollectBatchResult(batch);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].first, "Trophy Road");
  EXPECT_EQ(result[0].second, SheetRows{{"a"}});
  EXPECT_EQ(result[1].first, "TrophyRoad");
  EXPECT_EQ(result[2].first, "Config");

  // Without its quotes this is the same title as the second entry. Two entries for one tab are
  // refused, so neither replaces the other.
  batch.ValueRanges.push_back({"'TrophyRoad'!A1:B2", {}});
  EXPECT_THROW(Spreadsheet::CollectBatchResult(batch), SpreadsheetError);
}

TEST(Spreadsheet, LoadsMetadataAndValuesFromTheService) {
  auto service = StartService();
  lattice::Scheduler scheduler;
  lattice::WebRequests web(&scheduler);
  Spreadsheet sheet(std::string("https://docs.google.com/spreadsheets/d/") + FIXTURE_ID + "/edit",
                    FIXTURE_KEY, web, service->BaseUrl());
  const SheetParser parser = ProtoParser();
  // The closure has a name because the coroutine reaches its captures through it, so it must live
  // until the run ends. EXPECT is used inside since ASSERT contains a plain return, which a
  // coroutine may not have.
  auto flow = [&]() -> lattice::Task<SheetValuesByTitle> {
    SpreadsheetData metadata = co_await sheet.LoadSpreadsheet();
    EXPECT_EQ(metadata.Id, FIXTURE_ID);  // "spreadsheetId" in the answer, matched ignoring case
    EXPECT_EQ(metadata.Properties.Title, "Lattice Play game data");
    EXPECT_EQ(metadata.Sheets.size(), 4u);
    // Loading a single tab does not ask the parser, so this one can be read although the batch
    // leaves it out.
    SheetRows notes = co_await sheet.LoadSheetValues(metadata.Sheets.at(1));
    EXPECT_EQ(notes, (SheetRows{{"This tab is for people; the game never reads it."}}));
    co_return co_await sheet.BatchLoadSheetValues(metadata, parser);
  };
  const SheetValuesByTitle tabs = scheduler.RunUntilDone(flow());
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0].first, "Config");
  EXPECT_EQ(tabs[1].first, "MatchRewards");
  EXPECT_EQ(tabs[2].first, "TrophyRoad");
  EXPECT_EQ(tabs[2].second.at(1), (SheetRow{"", "Milestone", "CharacterRewardId", "MapRewardSceneId"}));

  const auto targets = service->RequestTargets();
  // One request for the metadata, one for the single tab and one for the whole batch of three
  // tabs.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[2],
            std::string("/v4/spreadsheets/") + FIXTURE_ID + "/values:batchGet?key=" + FIXTURE_KEY +
                "&ranges='Config'!A1:Z200&ranges='MatchRewards'!A1:Z200&ranges='TrophyRoad'!A1:Z200");

  // The blocking forms give the same.
  const SpreadsheetData metadata = sheet.LoadSpreadsheetBlocking();
  EXPECT_EQ(sheet.BatchLoadSheetValuesBlocking(metadata, parser), tabs);
  EXPECT_EQ(sheet.LoadSheetValuesBlocking(metadata.Sheets.at(0)), tabs[0].second);
}

// Each case breaks one thing and expects an exception whose text contains the given part. The last
// column tells whether a "WWW error" line is logged as well: it is for a failed connection or an
// HTTP error status, but not for an answer that cannot be used or a key refused by its characters.
TEST(Spreadsheet, EveryFailureFailsTheOperationAndLogsWwwErrors) {
  struct Case {
    const char* name;
    SheetsService::Failure failure;
    bool stopped;
    std::string key;
    const char* message;
    bool logged;
  };
  const Case cases[] = {
      {"http 500", SheetsService::Failure::Http500, false, FIXTURE_KEY, "500 Internal Server Error", true},
      {"malformed", SheetsService::Failure::MalformedJson, false, FIXTURE_KEY, "Invalid JSON", false},
      {"deep nesting", SheetsService::Failure::DeepJson, false, FIXTURE_KEY,
       "the spreadsheet service's answer: Invalid JSON: JSON nested deeper than 64 levels", false},
      {"duplicate tab", SheetsService::Failure::DuplicateBatchRange, false, FIXTURE_KEY, "twice", false},
      {"closed port", SheetsService::Failure::None, true, FIXTURE_KEY, "onnect", true},
      {"wrong key", SheetsService::Failure::None, false, "wrong-key", "400 Bad Request", true},
      {"unsafe key", SheetsService::Failure::None, false, "a&ranges=x", "API key may only hold", false},
  };
  const SheetParser parser = ProtoParser();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = StartService();
    lattice::Scheduler scheduler;
    lattice::WebRequests web(&scheduler);
    Spreadsheet sheet(FIXTURE_ID, c.key, web, service->BaseUrl());
    // The metadata comes first (a duplicate only shows in the batch answer).
    SpreadsheetData metadata;
    // Loaded before the failure is switched on. In the other cases the metadata is still empty, so
    // the flow below loads it and meets the failure there.
    if (c.failure == SheetsService::Failure::DuplicateBatchRange) metadata = sheet.LoadSpreadsheetBlocking();
    service->SetFailure(c.failure);
    if (c.stopped) service->Stop();
    lattice::LogCapture log;
    auto flow = [&]() -> lattice::Task<void> {
      if (metadata.Sheets.empty()) metadata = co_await sheet.LoadSpreadsheet();
      co_await sheet.BatchLoadSheetValues(metadata, parser);
    };
    try {
      scheduler.RunUntilDone(flow());
      ADD_FAILURE() << "the load succeeded";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      // Compares with the expected flag, so an unexpected log line fails the test just as a
      // missing one does.
      EXPECT_EQ(log.Contains("error", std::string("WWW error: ") + error.what()), c.logged);
      EXPECT_FALSE(log.Contains("", c.key)) << "the API key reached the log";
    }
  }
}

}  // namespace
}  // namespace Foundry::Proto
