/*
 * Fills the game data either from the shipped JSON resource or from the live spreadsheet, as the
 * active configuration decides. The live path reads the spreadsheet's metadata, fetches the tabs
 * the parser supports and turns them into one ProtoData. The stored data is replaced only at the
 * end of a load, so one that throws leaves the earlier data in place.
 */
#include "framework/data/proto_data_loader.h"

#include <cstdlib>

#include <spdlog/spdlog.h>

#include "framework/data/environment_configuration.h"
#include "framework/data/json_serialization.h"

namespace Foundry::Proto {

ProtoDataLoader::ProtoDataLoader() {
  if (const EnvironmentConfiguration* active =
          EnvironmentConfigurationManager::Instance().ActiveConfiguration()) {
    apiKey = active->SheetApiKey;
  }
  // Keys stay out of the repository: a configuration without one takes it from the environment.
  if (const char* key = std::getenv("LATTICE_SHEET_API_KEY"); apiKey.empty() && key != nullptr) apiKey = key;
}

// Only stores the address; LoadAsync reads it when it builds the Spreadsheet, so this must come
// first.
void ProtoDataLoader::Build(std::string url) {
  Instance().sheetUrl = std::move(url);
}

void ProtoDataLoader::LoadLocalData() {
  std::optional<std::string> text = JsonSerialization::LoadResourceText(RESOURCE_NAME);
  if (!text)
    throw ProtoDataError("No shipped game data: the resource " + std::string(RESOURCE_NAME) + " is missing");
  std::optional<ProtoData> data = JsonSerialization::DeserializeObject<ProtoData>(*text);
  if (!data) throw ProtoDataError("The shipped game data is null");
  protoData = std::make_shared<const ProtoData>(std::move(*data));
}

lattice::Task<void> ProtoDataLoader::LoadAsync() {
  const EnvironmentConfiguration& active =
      EnvironmentConfigurationManager::Instance().RequireActiveConfiguration();
  // A release build uses the shipped data even when FetchLiveData is set.
  if (active.IsReleaseBuild() || !active.FetchLiveData) {
    LoadLocalData();
    co_return;
  }
  if (web == nullptr) throw ProtoDataError("No web request service for the live game data");
  Spreadsheet spreadsheet(sheetUrl, apiKey, *web, serviceBaseUrl);
  SpreadsheetData metadata = co_await spreadsheet.LoadSpreadsheet();
  SheetParser parser;
  // Must precede the batch load: an unconfigured parser supports no sheet, so no tab would be
  // requested.
  parser.Configure<ProtoData>();
  SheetValuesByTitle tabs = co_await spreadsheet.BatchLoadSheetValues(metadata, parser);
  std::shared_ptr<ProtoData> data = ParseProtoData(parser, tabs);
  for (const std::string& warning : parser.ValidationWarnings())
    spdlog::warn("{}", warning);
  protoData = std::move(data);
}

std::shared_ptr<ProtoData> ParseProtoData(SheetParser& parser, const SheetValuesByTitle& tabs) {
  for (const auto& [title, rows] : tabs)
    parser.ParseSheet(title, rows);
  return parser.SharedDataObject<ProtoData>();
}

// Takes the same steps as the live path of LoadAsync but hands the warnings to the caller instead
// of logging them, and leaves the stored data alone. If a step throws, the caller's warnings stay
// unchanged.
std::shared_ptr<ProtoData> LoadProtoDataBlocking(Spreadsheet& spreadsheet,
                                                 std::vector<std::string>& warnings) {
  const SpreadsheetData metadata = spreadsheet.LoadSpreadsheetBlocking();
  SheetParser parser;
  parser.Configure<ProtoData>();
  const SheetValuesByTitle tabs = spreadsheet.BatchLoadSheetValuesBlocking(metadata, parser);
  std::shared_ptr<ProtoData> data = ParseProtoData(parser, tabs);
  warnings = parser.ValidationWarnings();
  return data;
}

}  // namespace Foundry::Proto
