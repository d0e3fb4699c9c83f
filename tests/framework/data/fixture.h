// Shared by the data tests: the fixture spreadsheet served by the local stand-in service.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/app/text_resources.h"
#include "tools/sheets-service/sheets_service.h"

namespace Foundry::Proto {

inline SheetsService::Fixture LoadFixture() {
  std::optional<std::string> text = lattice::ReadTextFile(SHEETS_FIXTURE);
  EXPECT_TRUE(text) << SHEETS_FIXTURE;
  return SheetsService::Fixture::FromJson(text.value_or("{}"));
}

inline std::unique_ptr<SheetsService> StartService(SheetsService::Fixture fixture = LoadFixture()) {
  auto service = std::make_unique<SheetsService>(std::move(fixture));
  EXPECT_TRUE(service->Start());
  return service;
}

constexpr const char* FIXTURE_ID = "1LatticePlayGameData_test-sheet";
constexpr const char* FIXTURE_KEY = "test-api-key";

}  // namespace Foundry::Proto
