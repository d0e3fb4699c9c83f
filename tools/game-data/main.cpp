// game-data: for the people who author the game's spreadsheet.
//   game-data fetch --sheet ID_OR_URL --api-key KEY [--base-url URL]   the live data, as the shipped copy
//   game-data check FILE [--maps DIR] [--settings FILE]                the shipped copy's requirements
//   game-data query reward|trophy|next|previous --trophies N [--data FILE]
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>

#include "client/meta/game_settings.h"
#include "engine/app/text_resources.h"
#include "engine/cli/cli.h"
#include "framework/data/json_serialization.h"
#include "framework/data/proto_data_loader.h"
#include "tools/game-data/shipped_copy.h"

namespace {

using namespace Foundry::Proto;

// Returns 1 so that a caller can write `return Fail(...)` and hand the status straight back to
// main.
int Fail(const std::string& message) {
  std::cerr << "game-data: " << message << "\n";
  return 1;
}

// An empty `file` selects the ProtoData resource, any other value names a file on disk. On
// nullopt, `error` says why: the text could not be read, it did not parse, or it held null. Only
// JsonError is caught here, so any other exception passes to the caller.
std::optional<ProtoData> ReadDataFile(const std::string& file, std::string& error) {
  std::optional<std::string> text = file.empty()
                                        ? JsonSerialization::LoadResourceText(ProtoDataLoader::RESOURCE_NAME)
                                        : lattice::ReadTextFile(file);
  if (!text) {
    error = file.empty() ? "no shipped game data found (resource ProtoData)" : "cannot read " + file;
    return std::nullopt;
  }
  try {
    std::optional<ProtoData> data = JsonSerialization::DeserializeObject<ProtoData>(*text);
    // An empty optional that comes back without an exception has no message of its own. Without
    // this line the callers would print an empty reason.
    if (!data) error = (file.empty() ? std::string("ProtoData") : file) + ": the data is null";
    return data;
  } catch (const JsonError& json) {
    error = (file.empty() ? std::string("ProtoData") : file) + ": " + json.what();
    return std::nullopt;
  }
}

// Standard output gets nothing but the formatted JSON, so it can be redirected into a file. The
// text is complete before the first character is written: when loading or formatting throws,
// standard output stays empty and the status is 1.
int Fetch(const std::string& sheet, const std::string& apiKey, const std::string& baseUrl) {
  lattice::WebRequests web;
  Spreadsheet spreadsheet(sheet, apiKey, web, baseUrl);
  try {
    std::vector<std::string> warnings;
    std::shared_ptr<ProtoData> data = LoadProtoDataBlocking(spreadsheet, warnings);
    for (const std::string& warning : warnings)
      std::cerr << "warning: " << warning << "\n";
    std::cout << FormatShippedCopy(*data);
    return 0;
  } catch (const std::exception& error) {
    return Fail(std::string("fetch failed: ") + error.what());
  }
}

// The two paths are taken by value because empty ones are filled in below with places beside FILE.
// Problems, and the reason why FILE could not be read, go to standard output as the answer of the
// command. Notes about a check that was skipped go to standard error and leave the status alone.
int Check(const std::string& file, std::string mapsFolder, std::string settingsFile) {
  std::error_code missing;
  // A folder named with --maps has to exist, while the default folder may be absent and then only
  // skips the map check. This test must therefore stay ahead of the line that fills in the
  // default. The error_code argument keeps is_directory from throwing.
  if (!mapsFolder.empty() && !std::filesystem::is_directory(mapsFolder, missing))
    return lattice::cli::UsageError("game-data", "--maps: " + mapsFolder + " is not a folder");
  std::string error;
  std::optional<ProtoData> data = ReadDataFile(file, error);
  if (!data) {
    std::cout << error << "\n";
    return 1;
  }
  // For `content/ProtoData.json` this is `content`, which gives `content/maps` and
  // `content/settings/GameSettings.json`. For a bare file name it is empty, and the defaults are
  // then relative to the working directory.
  const std::filesystem::path content = std::filesystem::path(file).parent_path();
  if (mapsFolder.empty()) mapsFolder = (content / "maps").string();
  if (settingsFile.empty()) settingsFile = (content / "settings" / "GameSettings.json").string();

  // An empty optional tells CheckProtoData that the scenes are unknown. An empty set in its place
  // would turn each map reward into a problem.
  const std::optional<std::set<std::string>> maps = MapScenesIn(mapsFolder);
  if (!maps) std::cerr << "game-data: no map scenes in " << mapsFolder << "; map rewards were not checked\n";
  std::optional<std::set<std::string>> characters;
  // A settings file that cannot be read only skips the character check, but one that is read and
  // then fails to load ends the command with status 1.
  if (std::optional<std::string> settingsText = lattice::ReadTextFile(settingsFile)) {
    try {
      const std::unique_ptr<client::GameSettings> settings = client::GameSettings::FromJson(*settingsText);
      // Filled only after the settings have loaded. A catalogue without characters still counts as
      // known from here on, so each character reward is then reported.
      characters.emplace();
      for (const auto& character : settings->PlayerAnimationSettings)
        characters->insert(character.Id);
    } catch (const std::exception& settingsError) {
      return Fail(settingsFile + ": " + settingsError.what());
    }
  } else {
    std::cerr << "game-data: no game settings at " << settingsFile
              << "; character rewards were not checked\n";
  }

  const std::vector<std::string> problems = CheckProtoData(*data, maps, characters);
  for (const std::string& problem : problems)
    std::cout << file << ": " << problem << "\n";
  if (!problems.empty()) return 1;
  std::cout << file << ": ok (" << data->MatchRewardDatas.size() << " reward rows, "
            << data->TrophyRoadDatas.size() << " milestones)\n";
  return 0;
}

// Prints one JSON object, or the word null when no row or entry fits the trophy count. Finding
// nothing is an answer and not a failure, so the status is 0 in both cases.
int Query(const std::string& what, int32_t trophies, const std::string& file) {
  std::string error;
  std::optional<ProtoData> data = ReadDataFile(file, error);
  if (!data) return Fail(error);
  std::string answer = "null";
  if (what == "reward") {
    if (const MatchRewardData* row = data->GetCurrentRewardData(trophies))
      answer = JsonSerialization::SerializeObject(*row);
  } else {
    // Whatever is not `trophy` or `next` is taken as `previous` here, which relies on main having
    // limited the word to the four known ones.
    const TrophyRoadData* entry = what == "trophy" ? data->GetCurrentTrophyData(trophies)
                                  : what == "next" ? data->GetNextTrophyData(trophies)
                                                   : data->GetPreviousTrophyData(trophies);
    if (entry != nullptr) answer = JsonSerialization::SerializeObject(*entry);
  }
  std::cout << answer << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Diagnostics go to standard error, so that standard output carries only the data.
  auto logger = spdlog::stderr_logger_st("game-data");
  // A log line is the level and the message alone, such as `warning: text`, with no time or logger
  // name.
  logger->set_pattern("%l: %v");
  spdlog::set_default_logger(logger);

  CLI::App app{"Fetches, checks and queries the game data of the spreadsheet and its shipped copy"};
  // No subcommand, or more than one, is a parse error. The last line of main depends on this when
  // it takes `query` as the one case left.
  app.require_subcommand(1);

  // CLI11 leaves a variable as it is when its option is not given, so the default address set here
  // survives the parsing.
  std::string sheet, apiKey, baseUrl = std::string(Spreadsheet::DEFAULT_BASE_URL);
  CLI::App* fetch =
      app.add_subcommand("fetch", "Load the spreadsheet live and print it as the shipped copy's JSON");
  fetch->add_option("--sheet", sheet, "Spreadsheet identifier or browser address")->required();
  // The environment variable is read only when the option is absent from the command line, and a
  // value found there satisfies required().
  fetch->add_option("--api-key", apiKey, "API key of the spreadsheet service (or LATTICE_SHEET_API_KEY)")
      ->envname("LATTICE_SHEET_API_KEY")
      ->required();
  fetch->add_option("--base-url", baseUrl, "Scheme and host of the spreadsheet service");

  std::string file, mapsFolder, settingsFile;
  CLI::App* check = app.add_subcommand("check", "Check a shipped copy against the data requirements");
  check->add_option("FILE", file, "The shipped copy (ProtoData.json)")->required();
  check->add_option("--maps", mapsFolder, "Folder of the map scenes (default: maps/ beside FILE)");
  check->add_option("--settings", settingsFile,
                    "Game settings with the catalogue (default: settings/GameSettings.json beside FILE)");

  std::string what, dataFile;
  int32_t trophies = 0;
  CLI::App* query =
      app.add_subcommand("query", "Print the reward row or trophy-road entry for a trophy count");
  query->add_option("what", what, "reward, trophy, next or previous")
      ->required()
      ->check(CLI::IsMember({"reward", "trophy", "next", "previous"}));
  query->add_option("--trophies", trophies, "Trophy count")->required();
  query->add_option("--data", dataFile, "A shipped copy (default: the one of this build)");

  // A value from Parse is the exit status to end with at once. Without one, the variables above
  // are filled in and exactly one subcommand has been parsed.
  if (const auto exit = lattice::cli::Parse("game-data", app, argc, argv)) return *exit;
  if (fetch->parsed()) return Fetch(sheet, apiKey, baseUrl);
  if (check->parsed()) return Check(file, mapsFolder, settingsFile);
  return Query(what, trophies, dataFile);
}
