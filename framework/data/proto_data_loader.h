// ProtoDataLoader: owns the current game data and loads it, live from the spreadsheet (development
// builds that ask for it) or from the shipped copy, the packaged resource "ProtoData".
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/task.h"
#include "engine/app/web_requests.h"
#include "framework/data/proto_data.h"
#include "framework/data/singleton.h"
#include "framework/data/spreadsheet.h"

namespace Foundry::Proto {

class ProtoDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProtoDataLoader : public Singleton<ProtoDataLoader> {
 public:
  static constexpr std::string_view RESOURCE_NAME = "ProtoData";

  // Sets the spreadsheet the next live load reads (identifier or browser address).
  static void Build(std::string url);

  // The current game data: replaced as a whole by each load, null before the first one.
  const std::shared_ptr<const ProtoData>& Data() const { return protoData; }

  // Loads the shipped copy when the active configuration is a release build or does not fetch live
  // data; otherwise the spreadsheet. A failure leaves Data() unchanged and is rethrown to the awaiter.
  lattice::Task<void> LoadAsync();
  // Loads the shipped copy; throws ProtoDataError (or JsonError) when it is missing or broken.
  void LoadLocalData();

  // The services a live load uses, set by the app at start-up (and by tools and tests).
  void SetWebRequests(lattice::WebRequests* requests) { web = requests; }
  void SetServiceBaseUrl(std::string url) { serviceBaseUrl = std::move(url); }
  const std::string& SheetUrl() const { return sheetUrl; }

 private:
  friend class Singleton<ProtoDataLoader>;
  ProtoDataLoader();

  std::shared_ptr<const ProtoData> protoData;
  std::string sheetUrl;
  std::string apiKey;  // the active configuration's SheetApiKey
  std::string serviceBaseUrl = std::string(Spreadsheet::DEFAULT_BASE_URL);
  lattice::WebRequests* web = nullptr;
};

// Turns fetched tabs into game data as the live load does: a parser configured for ProtoData (the one
// that chose the tabs) parses each tab in the order given. Throws SheetParseError.
std::shared_ptr<ProtoData> ParseProtoData(SheetParser& parser, const SheetValuesByTitle& tabs);

// The whole live load, blocking (for tools): metadata, batch, parse. Warnings are returned in
// `warnings`, not logged.
std::shared_ptr<ProtoData> LoadProtoDataBlocking(Spreadsheet& spreadsheet,
                                                 std::vector<std::string>& warnings);

}  // namespace Foundry::Proto
