/*
 * Feeds hand-written rows of text cells to a SheetParser and inspects the records it builds, the
 * warnings it collects and the errors it throws. A parser is first configured with a holder type,
 * whose Sheets() tuple ties tab names to members, while each record's Fields() tuple ties column
 * headers to its members. ParseSheet then fills the holder, which the tests read back through
 * DataObject. List sheets carry headers in their second row and mark the rows to read in column A;
 * single-instance sheets hold a name and a value per row. Doubtful headers become warnings, and
 * unreadable cells end the parse with an exception.
 */
#include "framework/data/sheet_parser.h"

#include <gtest/gtest.h>

#include "engine/app/log_capture.h"
#include "framework/data/proto_data.h"

namespace Foundry::Proto {

enum class Tier { Bronze, Silver, Gold };
// A specialization has to be declared in a namespace that encloses its template, so this one
// cannot move into the unnamed namespace below, and Tier stands beside it.
template <>
struct EnumMembers<Tier> {
  // Pairs the text of a cell with its member. A text without an entry, such as "Platinum", is
  // rejected when a cell is converted.
  static constexpr std::pair<std::string_view, Tier> VALUES[] = {
      {"Bronze", Tier::Bronze}, {"Silver", Tier::Silver}, {"Gold", Tier::Gold}};
};

namespace {

// An element type for Item's list, so that a header like "Rewards[0].Kind" has a record to reach
// into.
struct Reward {
  std::string Kind;
  int32_t Amount = 0;
  static constexpr auto Fields() {
    return std::tuple{Field("Kind", &Reward::Kind), Field("Amount", &Reward::Amount)};
  }
};

// Gathers the kinds of member a cell can be written to: text, numbers, a flag, an enum, an
// optional, lists and dictionaries with text or integer keys.
struct Item {
  std::string Marker;
  std::string Id;
  int32_t Count = 0;
  float Weight = 0;
  bool Enabled = false;
  Tier Rank = Tier::Bronze;
  // Starts with a text so that an empty cell resetting it to null can be seen; a null start would
  // prove nothing.
  std::optional<std::string> Note = "unset";
  std::vector<int32_t> Gains;
  std::vector<Reward> Rewards;
  std::map<std::string, int32_t> Prices;
  std::map<int32_t, std::string> Levels;
  static constexpr auto Fields() {
    return std::tuple{
        Field("Marker", &Item::Marker), Field("Id", &Item::Id),           Field("Count", &Item::Count),
        Field("Weight", &Item::Weight), Field("Enabled", &Item::Enabled), Field("Rank", &Item::Rank),
        Field("Note", &Item::Note),     Field("Gains", &Item::Gains),     Field("Rewards", &Item::Rewards),
        Field("Prices", &Item::Prices), Field("Levels", &Item::Levels)};
  }
};

struct Settings {
  std::string Title;
  // The non-zero default shows whether a row without a value leaves the member alone.
  int32_t Lives = 3;
  double Gravity = 0;
  static constexpr auto Fields() {
    return std::tuple{Field("Title", &Settings::Title), Field("Lives", &Settings::Lives),
                      Field("Gravity", &Settings::Gravity)};
  }
};

// Two members that can be filled from a sheet and two that cannot: a record without the
// SINGLE_INSTANCE mark and a bare integer. All four are listed in Sheets(), so being listed is not
// enough to be supported.
struct Holder {
  std::vector<Item> Items;
  Settings Global;
  Settings NotSingle;
  int32_t Scalar = 0;
  static constexpr auto Sheets() {
    return std::tuple{Sheet("Items", &Holder::Items), Sheet("Global", &Holder::Global, SINGLE_INSTANCE),
                      Sheet("NotSingle", &Holder::NotSingle), Sheet("Scalar", &Holder::Scalar)};
  }
};

// Gives a test its own parser, so records and warnings do not carry over from one test to the
// next.
SheetParser Configured() {
  SheetParser parser;
  parser.Configure<Holder>();
  return parser;
}

TEST(SheetParser, SupportsListSheetsAndSingleInstanceSheetsOnly) {
  SheetParser parser = Configured();
  EXPECT_TRUE(parser.IsSupportedSheet("Items"));
  EXPECT_TRUE(parser.IsSupportedSheet("Global"));
  EXPECT_FALSE(parser.IsSupportedSheet("NotSingle"));  // a record not marked single-instance
  EXPECT_FALSE(parser.IsSupportedSheet("Scalar"));
  // Tab names are compared with their case.
  EXPECT_FALSE(parser.IsSupportedSheet("items"));
  parser.ParseSheet("Notes", {{"a"}, {"b"}});  // ignored
  EXPECT_TRUE(parser.ValidationWarnings().empty());

  lattice::LogCapture log;
  SheetParser unconfigured;
  // A null type is logged, not thrown, and leaves the parser unconfigured: no sheet is supported
  // and there is no data object.
  unconfigured.Configure(nullptr);
  EXPECT_TRUE(log.Contains("error", "SheetParser type is null. Something went wrong."));
  EXPECT_FALSE(unconfigured.IsSupportedSheet("Items"));
  EXPECT_EQ(unconfigured.DataObject<Holder>(), nullptr);
}

TEST(SheetParser, OnlyRowsMarkedXInColumnAAreRead) {
  SheetParser parser;
  parser.Configure<ProtoData>();
  // Free text is allowed in the first row, the headers stand in the second, and records start in
  // the third. The mark must be exactly "x" or "X", so "y", "xx", an empty cell and a row without
  // cells are passed over silently. The row for 10 ends early, which is allowed.
  parser.ParseSheet("TrophyRoad", {
                                      {"notes are free here"},
                                      {"", "Milestone", "CharacterRewardId", "MapRewardSceneId"},
                                      {"x", "10", "BlueBlob"},
                                      {"", "20", "GreenBlob"},
                                      {"X", "30", "", "MapX"},
                                      {"y", "40"},
                                      {"xx", "50"},
                                      {},
                                  });
  const auto& road = parser.DataObject<ProtoData>()->TrophyRoadDatas;
  ASSERT_EQ(road.size(), 2u);
  EXPECT_EQ(road[0].Milestone, 10);
  EXPECT_EQ(road[0].CharacterRewardId, "BlueBlob");
  EXPECT_EQ(road[1].Milestone, 30);
  EXPECT_EQ(road[1].MapRewardSceneId, "MapX");
  EXPECT_TRUE(parser.ValidationWarnings().empty());
}

TEST(SheetParser, RepeatedHeadersOfAListAppendInColumnOrder) {
  SheetParser parser;
  parser.Configure<ProtoData>();
  // Three columns share one header, and each cell present appends one number. The empty cell in
  // the middle has to hold its place, or -3 would slide from the third position to the second.
  parser.ParseSheet("MatchRewards", {{},
                                     {"", "MaxTrophyCount", "TrophyGainByPosition", "TrophyGainByPosition",
                                      "TrophyGainByPosition"},
                                     {"x", "100", "5", "", "-3"},
                                     {"x", "300", "4", "2"}});
  const auto& rows = parser.DataObject<ProtoData>()->MatchRewardDatas;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].TrophyGainByPosition, (std::vector<int32_t>{5, 0, -3}));  // the empty cell appends 0
  EXPECT_EQ(rows[1].TrophyGainByPosition, (std::vector<int32_t>{4, 2}));  // short row: no cells, no entries
}

TEST(SheetParser, IndexerHeadersReachListElementsAndDictionaryEntries) {
  SheetParser parser = Configured();
  // The first indexed column asks for element 2 of an empty list, so the list grows to three and
  // element 1 keeps its defaults. The headers with "ignored" below them lead to no member: an
  // unknown field, an unknown list, an unknown dictionary, and a field of a plain integer. Unlike
  // an unknown plain header, these give no warning.
  parser.ParseSheet("Items",
                    {{},
                     {"Marker", "Rewards[2].Amount", "Rewards[0].Kind", "Prices[Gold]", "Prices[Gold]",
                      "Levels[3]", "Rewards[1].Missing", "Nothing[0].Kind", "Missing[key]", "Gains[1].Kind"},
                     {"x", "15", "coins", "10", "12", "hard", "ignored", "ignored", "ignored", "ignored"}});
  const Item& item = parser.DataObject<Holder>()->Items.at(0);
  ASSERT_EQ(item.Rewards.size(), 3u);
  EXPECT_EQ(item.Rewards[0].Kind, "coins");
  EXPECT_EQ(item.Rewards[2].Amount, 15);
  EXPECT_EQ(item.Rewards[1].Amount, 0);
  EXPECT_EQ(item.Prices, (std::map<std::string, int32_t>{{"Gold", 12}}));  // the later column overwrites
  EXPECT_EQ(item.Levels, (std::map<int32_t, std::string>{{3, "hard"}}));
  EXPECT_EQ(item.Marker, "x");  // column A is written like any other cell when its header maps
  // The message after << is evaluated only when the check fails, that is when there is a first
  // warning to index.
  EXPECT_TRUE(parser.ValidationWarnings().empty()) << parser.ValidationWarnings()[0];
}

TEST(SheetParser, UnknownHeadersWarnOnceEach) {
  SheetParser parser = Configured();
  // Two records follow, yet each unknown header is reported once, because the warning belongs to
  // the header and not to the row. The empty header between the two unknown ones is skipped
  // without a warning, and the known column is still read.
  parser.ParseSheet("Items",
                    {{}, {"", "Id", "Colour", "", "Colour2"}, {"x", "a", "red"}, {"x", "b", "blue"}});
  EXPECT_EQ(parser.ValidationWarnings(),
            (std::vector<std::string>{"Items: Header 'Colour' does not map into any property",
                                      "Items: Header 'Colour2' does not map into any property"}));
  EXPECT_EQ(parser.DataObject<Holder>()->Items.size(), 2u);
}

TEST(SheetParser, CellsConvertToTheirPropertyTypes) {
  SheetParser parser = Configured();
  // Blanks around a number are dropped and "TRUE" is accepted in capitals. The second row holds
  // nothing but its mark and still makes a record.
  parser.ParseSheet("Items", {{},
                              {"", "Id", "Count", "Weight", "Enabled", "Rank", "Note", "Gains"},
                              {"x", "a", " -12 ", "1.25", "TRUE", "Gold", "hello", "7"},
                              {"x", "", "", "", "", "", "", ""}});
  const auto& items = parser.DataObject<Holder>()->Items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Count, -12);
  EXPECT_EQ(items[0].Weight, 1.25f);
  EXPECT_TRUE(items[0].Enabled);
  EXPECT_EQ(items[0].Rank, Tier::Gold);
  EXPECT_EQ(items[0].Note, "hello");
  EXPECT_EQ(items[0].Gains, std::vector<int32_t>{7});
  // Empty cells give the defaults: 0, false, the first member, a null text.
  EXPECT_EQ(items[1].Count, 0);
  EXPECT_FALSE(items[1].Enabled);
  EXPECT_EQ(items[1].Rank, Tier::Bronze);
  EXPECT_FALSE(items[1].Note.has_value());
  // An empty cell under a list header appends the element type's default, so the list is not left
  // empty.
  EXPECT_EQ(items[1].Gains, std::vector<int32_t>{0});
}

TEST(SheetParser, UnreadableCellsFailNamingTheCell) {
  struct Case {
    SheetRows rows;
    std::string message;
  };
  // Cells are named as a spreadsheet shows them, with rows counted from 1: "abc" in the seventh
  // row and third column is C7. An error in a header points to row 2, since the header itself is
  // at fault, as with "Levels[abc]" at B2. 4294967296 is 2 to the power of 32, which is a proper
  // number but too large for 32 bits.
  const Case cases[] = {
      {{{}, {"", "Id", "Count"}, {"x"}, {"x"}, {"x"}, {"x"}, {"x", "a", "abc"}},
       "Unable to parse sheet Items cell C7: \"abc\" is not a valid Int32"},
      {{{}, {"", "Count"}, {"x", "4294967296"}},
       "Unable to parse sheet Items cell B3: \"4294967296\" is out of range for Int32"},
      {{{}, {"", "Weight"}, {"x", "1,5"}},
       "Unable to parse sheet Items cell B3: \"1,5\" is not a valid Single"},
      {{{}, {"", "Enabled"}, {"x", "yes"}},
       "Unable to parse sheet Items cell B3: \"yes\" is not a valid Boolean"},
      {{{}, {"", "Rank"}, {"x", "Platinum"}},
       "Unable to parse sheet Items cell B3: \"Platinum\" is not a member"},
      {{{}, {"", "Levels[abc]"}, {"x", "1"}},
       "Unable to parse sheet Items cell B2: \"abc\" is not a valid Int32"},
      {{{}, {"", "Rewards[99999].Kind"}, {"x", "1"}},
       "Unable to parse sheet Items cell B2: list index 99999 is above"},
      {{{}, {"", "Rewards"}, {"x", "text"}},
       "Unable to parse sheet Items cell B3: \"text\" cannot be converted"},
      {{{"only one row"}}, "Too few lines in sheet Items"},
  };
  for (const Case& c : cases) {
    SheetParser parser = Configured();
    try {
      parser.ParseSheet("Items", c.rows);
      ADD_FAILURE() << "accepted; expected " << c.message;
    } catch (const SheetParseError& error) {
      // Compares only as many characters as the case lists, so a message may go on after the part
      // that matters.
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << error.what();
    }
  }
  // Records appended before the failing cell stay.
  SheetParser parser = Configured();
  EXPECT_THROW(parser.ParseSheet("Items", {{}, {"", "Count"}, {"x", "1"}, {"x", "bad"}}), SheetParseError);
  // The record is appended before its cells are converted, so the one that failed on "bad" counts
  // as well as the good one.
  EXPECT_EQ(parser.DataObject<Holder>()->Items.size(), 2u);
}

TEST(SheetParser, SingleInstanceSheetsReadNameValueRows) {
  SheetParser parser = Configured();
  // These sheets need no mark in column A: it holds the member's name and column B the value. A
  // row with an empty name is skipped without a warning.
  parser.ParseSheet("Global", {{"row 0 is never read", "ignored"},
                               {"Title", "Party"},
                               {"Lives"},
                               {"Gravity", "-9.5"},
                               {"Wind", "3"},
                               {"", "orphan"}});
  const Settings& global = parser.DataObject<Holder>()->Global;
  EXPECT_EQ(global.Title, "Party");
  EXPECT_EQ(global.Lives, 3);  // a new record's default: the empty value writes nothing
  EXPECT_EQ(global.Gravity, -9.5);
  // The unknown name comes first, although the row without a value stands above it in the sheet.
  // Rows are counted from 1 here too, which makes "Lives" row 3.
  EXPECT_EQ(parser.ValidationWarnings(),
            (std::vector<std::string>{"Global: Header 'Wind' does not map into any property",
                                      "Global: Value missing on row 3"}));

  SheetParser failing = Configured();
  try {
    failing.ParseSheet("Global", {{}, {"Title", "ok"}, {"Lives", "many"}});
    ADD_FAILURE() << "accepted";
  } catch (const SheetParseError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Unable to parse sheet Global cell B3: \"many\" is not a valid Int32");
  }
}

}  // namespace
}  // namespace Foundry::Proto
