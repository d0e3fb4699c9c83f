/*
 * Runs the game-data program as a child process and checks its exit code, output and error text
 * for the check, fetch and query commands. RunTool builds the shell command and collects the three
 * results in a ToolRun, which the tests compare with the shipped data or with files they write to
 * a temporary folder. Fetch talks to the local sheet service from fixture.h. The expected exit
 * codes are 0 for success, 1 for bad data or a failed fetch and 2 for a --maps folder that does
 * not exist. CheckProtoData is also called directly, to compare its complete list of problems.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "engine/app/text_resources.h"
#include "fixture.h"
#include "framework/data/json_serialization.h"
#include "tools/game-data/shipped_copy.h"

namespace Foundry::Proto {
namespace {

// The exit code stays -1 unless the program ended normally, so a crash cannot pass for a real exit
// code.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// popen captures standard output only, so standard error goes to a temporary file named after this
// process. The shell runs the command, which lets environment hold a NAME=value prefix that
// applies to this run alone.
ToolRun RunTool(const std::string& arguments, const std::string& environment = {}) {
  const std::filesystem::path errFile =
      std::filesystem::temp_directory_path() / ("game-data-err-" + std::to_string(getpid()));
  const std::string command = environment + " " + GAME_DATA_TOOL + " " + arguments + " 2>" + errFile.string();
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  // Reads to the end before pclose, so a program with much output is not left blocked on a full
  // pipe.
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose has waited for the program, when its error text is complete.
  run.err = lattice::ReadTextFile(errFile).value_or("");
  std::filesystem::remove(errFile);
  return run;
}

TEST(GameDataTool, TheShippedCopyPassesItsCheck) {
  const ToolRun run = RunTool(std::string("check ") + SHIPPED_PROTO_DATA);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("ok (4 reward rows, 14 milestones)"), std::string::npos) << run.out;
}

TEST(GameDataTool, CheckNamesEveryProblem) {
  ProtoData data;
  // The row for 100 has the full 20 gains and is accepted; the row for 400 is one short.
  data.MatchRewardDatas = {{100, std::vector<int32_t>(20, 1)}, {400, std::vector<int32_t>(19, 1)}};
  // Each entry is a milestone, a character and a map. The one at 10 is valid; the others bring a
  // repeated milestone, an unknown map, an unknown character and no reward at all.
  data.TrophyRoadDatas = {{10, "BlueBlob", ""},
                          {20, "", "RaceMeadow"},
                          {20, "", "Nowhere"},
                          {30, "NoSuchBlob", "RaceMeadow"},
                          {40, "", ""}};
  const std::set<std::string> maps = {"RaceMeadow"};
  const std::set<std::string> characters = {"BlueBlob"};
  EXPECT_EQ(
      CheckProtoData(data, maps, characters),
      (std::vector<std::string>{
          "the reward row with MaxTrophyCount 400 has 19 gains; each of the 20 finishing positions needs one",
          "the milestone 20 appears 2 times; milestones must be distinct",
          "the milestone 20 rewards the map \"Nowhere\", which is not a map of the content",
          "the milestone 30 rewards the character \"NoSuchBlob\", which is not in the character catalogue",
          "the milestone 40 rewards neither a character nor a map"}));
  // Without the map and character sets, only the two empty tables are reported.
  EXPECT_EQ(CheckProtoData(ProtoData(), std::nullopt, std::nullopt),
            (std::vector<std::string>{"MatchRewardDatas is empty: there is no reward table",
                                      "TrophyRoadDatas is empty: there is no trophy road"}));

  // Through the program: every problem printed, exit 1; map scenes come from the scene files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("game-data-check-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "maps");
  // This map's name comes from SceneName and not from the file name; Canyon.json has no SceneName.
  // RaceSkyway has no file at all, so it is the one map to be reported.
  std::ofstream(folder / "maps" / "race_meadow.json") << R"({"SceneName": "RaceMeadow"})";
  std::ofstream(folder / "maps" / "Canyon.json") << R"({"Layout": []})";
  data.TrophyRoadDatas = {{10, "", "RaceMeadow"}, {20, "", "Canyon"}, {30, "", "RaceSkyway"}};
  std::ofstream(folder / "ProtoData.json") << JsonSerialization::SerializeObject(data);
  // No --maps is given: the maps folder beside the data file is the one used.
  const ToolRun run = RunTool("check " + (folder / "ProtoData.json").string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("MaxTrophyCount 400 has 19 gains"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the map \"RaceSkyway\", which is not a map"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\"Canyon\""), std::string::npos) << run.out;  // the file name names it
  std::ofstream(folder / "Broken.json") << "{\"TrophyRoadDatas\": [";
  EXPECT_EQ(RunTool("check " + (folder / "Broken.json").string()).exitCode, 1);

  // Hostile nesting is one line naming the file; a --maps folder that is not there is a usage error.
  const std::string deep = (folder / "Deep.json").string();
  // The first bracket is at byte 20, inside the object that is already level 1. The 64th bracket
  // is therefore level 65, at byte 20 + 63 = 83, as the message below says.
  std::ofstream(deep) << "{\"TrophyRoadDatas\": " << std::string(200000, '[') << std::string(200000, ']')
                      << "}";
  const ToolRun nested = RunTool("check " + deep);
  EXPECT_EQ(nested.exitCode, 1);
  EXPECT_EQ(nested.out, deep + ": Invalid JSON: JSON nested deeper than 64 levels (byte 83)\n");
  const ToolRun noMaps = RunTool("check " + (folder / "ProtoData.json").string() + " --maps " +
                                 (folder / "no-such-folder").string());
  // Exit code 2, with nothing on standard output and a single error line, sets a wrong call apart
  // from bad data.
  EXPECT_EQ(noMaps.exitCode, 2);
  EXPECT_TRUE(noMaps.out.empty()) << noMaps.out;
  EXPECT_EQ(std::count(noMaps.err.begin(), noMaps.err.end(), '\n'), 1) << noMaps.err;
  EXPECT_NE(noMaps.err.find("no-such-folder is not a folder"), std::string::npos) << noMaps.err;
  std::filesystem::remove_all(folder);
}

TEST(GameDataTool, FetchPrintsTheFixtureAsTheShippedCopy) {
  auto service = StartService();
  const std::string arguments = std::string("fetch --sheet https://docs.google.com/spreadsheets/d/") +
                                FIXTURE_ID + "/edit --base-url " + service->BaseUrl();
  const ToolRun run = RunTool(arguments + " --api-key " + FIXTURE_KEY);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, lattice::ReadTextFile(SHIPPED_PROTO_DATA).value_or(""));  // byte for byte
  // The key may come from the environment instead of --api-key, with the same output.
  EXPECT_EQ(RunTool(arguments, std::string("LATTICE_SHEET_API_KEY=") + FIXTURE_KEY).out, run.out);

  service->SetFailure(SheetsService::Failure::MalformedJson);
  ToolRun failed = RunTool(arguments + " --api-key " + FIXTURE_KEY);
  EXPECT_EQ(failed.exitCode, 1);
  // A failed fetch prints nothing to standard output, so redirected output cannot hold half a
  // result.
  EXPECT_TRUE(failed.out.empty());
  EXPECT_NE(failed.err.find("game-data: fetch failed: the spreadsheet service's answer: Invalid JSON"),
            std::string::npos)
      << failed.err;

  service->SetFailure(SheetsService::Failure::DeepJson);
  failed = RunTool(arguments + " --api-key " + FIXTURE_KEY);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(
      failed.err,
      "game-data: fetch failed: the spreadsheet service's answer: Invalid JSON: JSON nested deeper than 64 "
      "levels (byte 126)\n");

  // The arguments still carry the old address, so this run meets a service that no longer answers,
  // not one that answers badly.
  service->Stop();
  failed = RunTool(arguments + " --api-key " + FIXTURE_KEY);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("WWW error: "), std::string::npos) << failed.err;
}

// The current record is the first whose L is above the trophies, or the last record when none is:
// 9 gives 10, 10 gives 25, and 5000 gives 920. Next and previous step from it, so next at 760 is
// null because the current one, 920, is the last. Previous is null at 9, where the first is
// current, and also at 920, where no milestone lies ahead.
TEST(GameDataTool, QueriesPrintTheChosenRecordOrNull) {
  struct Case {
    const char* query;
    int trophies;
    const char* expected;
  };
  const Case cases[] = {
      {"reward", 0, R"({"L":100,"X1":[30,25,22,20,18,16,14,12,11,10,9,8,7,6,5,4,3,2,1,1]})"},
      {"reward", 999, R"("L":1000)"},
      {"reward", 250000, R"("L":100000)"},
      {"trophy", 9, R"({"L":10,"R1":"BlueBlob","R2":""})"},
      {"trophy", 10, R"({"L":25,"R1":"","R2":"RaceSkyway"})"},
      {"trophy", 5000, R"({"L":920,)"},
      {"next", 0, R"({"L":25,)"},
      {"next", 760, "null"},
      {"previous", 9, "null"},
      {"previous", 10, R"({"L":10,)"},
      {"previous", 920, "null"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(std::string("query ") + c.query + " --trophies " +
                                std::to_string(c.trophies) + " --data " + SHIPPED_PROTO_DATA);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Looks for a part of the output, so an expected text may be just the start of a record.
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.query << " " << c.trophies << ": " << run.out;
  }
  EXPECT_NE(RunTool("query sideways --trophies 1").exitCode, 0);
}

}  // namespace
}  // namespace Foundry::Proto
