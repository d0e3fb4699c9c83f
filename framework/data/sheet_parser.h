// SheetParser: maps the rows of spreadsheet tabs onto the records of a data-holder class.
//
// Row 1 of a list tab is free for notes, row 2 holds the headers (record property names), and every
// row from row 3 on whose column A holds "x" or "X" becomes one record. A header can also address one
// element of a list property ("Rewards[2].Amount") or one entry of a dictionary ("Prices[Gold]");
// repeated headers of a list property append one element per column. A single-instance tab lists one
// property per row: name in column A, value in column B.
//
// Problems that leave the data usable are collected in ValidationWarnings(); an unreadable cell throws
// SheetParseError naming the cell.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/sheet_schema.h"

namespace Foundry::Proto {

using SheetRow = std::vector<std::string>;
using SheetRows = std::vector<SheetRow>;

class SheetParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SheetParser {
 public:
  // Larger list indices in headers are refused: a typo must not allocate millions of records.
  static constexpr size_t MAX_LIST_INDEX = 4096;

  // Prepares the parser for a data-holder class: a new data object, no warnings. Without a type it logs
  // an error and stays unconfigured.
  void Configure(const SheetHolderType* type);
  template <typename Holder>
  void Configure() {
    Configure(&SheetHolderTypeOf<Holder>());
  }

  bool IsSupportedSheet(std::string_view title) const;
  // Fills the property of that tab from its rows (row 0 is the tab's first row). Unsupported titles are
  // ignored. Throws SheetParseError; records appended before the failure stay.
  void ParseSheet(std::string_view title, const SheetRows& values);

  static bool IsRowEmpty(const SheetRow& row);
  static CellValue GetValuefromString(const ValueType& type, std::string_view input) {
    return GetValueFromString(type, input);
  }

  // The object being filled; null when unconfigured or configured for another class.
  template <typename Holder>
  Holder* DataObject() const {
    if (type == nullptr || *type->Type != typeid(Holder)) return nullptr;
    return static_cast<Holder*>(dataObject.get());
  }
  template <typename Holder>
  std::shared_ptr<Holder> SharedDataObject() const {
    if (DataObject<Holder>() == nullptr) return nullptr;
    return std::static_pointer_cast<Holder>(dataObject);
  }
  const std::vector<std::string>& ValidationWarnings() const { return warnings; }

 private:
  struct HeaderPropertyInfo;

  std::optional<HeaderPropertyInfo> MapHeader(std::string_view title, const RecordSchema& schema,
                                              const std::string& header, const std::string& headerCell);
  static void Write(void* record, const HeaderPropertyInfo& info, const CellValue& value);
  void ParseList(std::string_view title, const SheetHolderType::SupportedSheet& sheet,
                 const SheetRows& values);
  void ParseSingle(std::string_view title, const SheetHolderType::SupportedSheet& sheet,
                   const SheetRows& values);

  const SheetHolderType* type = nullptr;
  std::shared_ptr<void> dataObject;
  std::vector<std::string> warnings;
};

}  // namespace Foundry::Proto
