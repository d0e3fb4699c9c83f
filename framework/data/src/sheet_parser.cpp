/*
 * Turns the text cells of spreadsheet tabs into the fields of a data object, guided by the schemas
 * of a holder type. Configure chooses that type, creates the object and clears the warnings, so it
 * has to run before ParseSheet, which otherwise does nothing. ParseSheet picks the list or the
 * single-instance layout; both resolve headers once through MapHeader, then convert each cell and
 * store it through Write. Bad cells throw an error that names the cell, while unknown headers and
 * missing values only add warnings.
 */
#include "framework/data/sheet_parser.h"

#include <charconv>
#include <regex>

#include <spdlog/spdlog.h>

#include "framework/data/spreadsheet.h"

namespace Foundry::Proto {

namespace {
const std::regex& ListIndexer() {
  static const std::regex rx(R"((\w+)\[(\d+)\]\.(\w+))");
  return rx;
}
// The key group is greedy and runs to the last closing bracket: "Price[Gold]" gives "Price" and
// "Gold".
const std::regex& DictionaryIndexer() {
  static const std::regex rx(R"((\w+)\[(.+)\])");
  return rx;
}
}  // namespace

// The resolved target of one header, reused for every value below or beside it. It points into the
// schema and owns none of the descriptors.
struct SheetParser::HeaderPropertyInfo {
  const PropertyDescriptor* property = nullptr;      // written to (a member of the element for list elements)
  const PropertyDescriptor* listProperty = nullptr;  // list-element headers: the list
  size_t listIndex = 0;
  bool isSimpleListProperty = false;
  bool isDictionaryProperty = false;
  // Converted once from the header text, so a bad key fails before any cell is written.
  CellValue dictIndex;
  ValueType propertyType;  // what a cell converts to
};

// A null type is logged and leaves the previous type, object and warnings as they were.
void SheetParser::Configure(const SheetHolderType* holderType) {
  if (holderType == nullptr) {
    spdlog::error(
        "SheetParser type is null. Something went wrong. Close the window and try again. Fingers crossed.");
    return;
  }
  type = holderType;
  warnings.clear();
  dataObject = type->Create();
}

bool SheetParser::IsSupportedSheet(std::string_view title) const {
  if (type == nullptr) return false;
  for (const auto& sheet : type->Sheets) {
    if (sheet.Attribute.SheetName == title) return true;
  }
  return false;
}

// A list row counts only when its first cell is exactly "x" or "X"; anything else, even "x" with a
// space after it, makes the whole row skipped.
bool SheetParser::IsRowEmpty(const SheetRow& row) {
  if (row.empty() || row[0].empty()) return true;
  return row[0] != "x" && row[0] != "X";
}

void SheetParser::ParseSheet(std::string_view title, const SheetRows& values) {
  // Also covers the unconfigured parser, whose null type the loop below would dereference.
  if (!IsSupportedSheet(title)) return;
  for (const auto& sheet : type->Sheets) {
    if (sheet.Attribute.SheetName != title) continue;
    if (sheet.Attribute.IsSingleInstance) {
      ParseSingle(title, sheet, values);
    } else {
      ParseList(title, sheet, values);
    }
    return;
  }
}

// Tries a plain property name first, then the list form "Items[2].Name", then the dictionary form
// "Price[Gold]". An empty result means the column or row is ignored; only a header that fits none
// of the three forms adds a warning.
std::optional<SheetParser::HeaderPropertyInfo> SheetParser::MapHeader(std::string_view title,
                                                                      const RecordSchema& schema,
                                                                      const std::string& header,
                                                                      const std::string& headerCell) {
  if (header.empty()) return std::nullopt;
  HeaderPropertyInfo info;
  if (const PropertyDescriptor* property = schema.Find(header)) {
    info.property = property;
    // A list named without an index takes one element per cell, so several columns may carry the
    // same header.
    if (property->Kind == PropertyKind::SimpleList || property->Kind == PropertyKind::RecordList) {
      info.isSimpleListProperty = true;
      info.propertyType = property->ElementType;
    } else {
      info.propertyType = property->DirectType;
    }
    return info;
  }

  std::smatch match;
  // Must be tried before the dictionary form, whose pattern would also match "Items[2].Name" and
  // take "2" as a key.
  if (std::regex_search(header, match, ListIndexer())) {
    const PropertyDescriptor* list = schema.Find(match.str(1));
    if (list == nullptr || list->Kind != PropertyKind::RecordList) return std::nullopt;
    const std::string digits = match.str(2);
    size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Digits too long for size_t fail in from_chars and get the same message as an index above the
    // limit.
    if (error != std::errc() || index > MAX_LIST_INDEX) {
      throw SheetParseError("Unable to parse sheet " + std::string(title) + " cell " + headerCell +
                            ": list index " + digits + " is above the limit of " +
                            std::to_string(MAX_LIST_INDEX));
    }
    const PropertyDescriptor* member = list->Element->Find(match.str(3));
    if (member == nullptr) return std::nullopt;
    info.property = member;
    info.listProperty = list;
    info.listIndex = index;
    info.propertyType = member->DirectType;
    return info;
  }

  if (!std::regex_search(header, match, DictionaryIndexer())) {
    warnings.push_back(std::string(title) + ": Header '" + header + "' does not map into any property");
    return std::nullopt;
  }
  const PropertyDescriptor* dictionary = schema.Find(match.str(1));
  if (dictionary == nullptr || dictionary->Kind != PropertyKind::Dictionary) return std::nullopt;
  info.property = dictionary;
  info.isDictionaryProperty = true;
  info.propertyType = dictionary->ElementType;
  try {
    info.dictIndex = GetValueFromString(dictionary->KeyType, match.str(2));
  } catch (const ConversionError& error) {
    throw SheetParseError("Unable to parse sheet " + std::string(title) + " cell " + headerCell + ": " +
                          error.what());
  }
  return info;
}

// For an indexed list header, property belongs to the element, so it is set on the element and not
// on the record itself.
void SheetParser::Write(void* record, const HeaderPropertyInfo& info, const CellValue& value) {
  if (info.isDictionaryProperty) {
    info.property->SetEntry(record, info.dictIndex, value);
  } else if (info.listProperty != nullptr) {
    info.property->Set(info.listProperty->ElementAt(record, info.listIndex), value);
  } else if (info.isSimpleListProperty) {
    info.property->Append(record, value);
  } else {
    info.property->Set(record, value);
  }
}

void SheetParser::ParseList(std::string_view title, const SheetHolderType::SupportedSheet& sheet,
                            const SheetRows& values) {
  // Checked before Reset, so a sheet that is too short throws without touching the list.
  if (values.size() < 2) throw SheetParseError("Too few lines in sheet " + std::string(title));
  void* list = sheet.Reset(dataObject.get());

  // The first row is ignored, the second holds the headers and records start at the third.
  const SheetRow& headerRow = values[1];
  std::vector<std::optional<HeaderPropertyInfo>> headers;
  for (size_t column = 0; column < headerRow.size(); ++column) {
    const std::string cell = Spreadsheet::GetA1Letter(static_cast<int>(column + 1)) + "2";
    headers.push_back(MapHeader(title, *sheet.Schema, headerRow[column], cell));
  }

  for (size_t rowIndex = 2; rowIndex < values.size(); ++rowIndex) {
    const SheetRow& row = values[rowIndex];
    if (IsRowEmpty(row)) continue;
    void* record = sheet.AppendRecord(list);
    // Cells beyond the last header are ignored, and a short row leaves its remaining fields as
    // AppendRecord made them.
    for (size_t column = 0; column < row.size() && column < headers.size(); ++column) {
      if (!headers[column]) continue;
      try {
        // An empty cell is still written, as the empty value; ParseSingle skips such cells
        // instead.
        Write(record, *headers[column], GetValueFromString(headers[column]->propertyType, row[column]));
      } catch (const std::exception& error) {
        // Indexes become sheet coordinates: column 2 and rowIndex 4 are reported as C5.
        throw SheetParseError("Unable to parse sheet " + std::string(title) + " cell " +
                              Spreadsheet::GetA1Letter(static_cast<int>(column + 1)) +
                              std::to_string(rowIndex + 1) + ": " + error.what());
      }
    }
  }
}

// Reads one record laid out downwards: names in column A, values in column B, with the first row
// ignored.
void SheetParser::ParseSingle(std::string_view title, const SheetHolderType::SupportedSheet& sheet,
                              const SheetRows& values) {
  void* record = sheet.Reset(dataObject.get());
  std::vector<std::optional<HeaderPropertyInfo>> headers;
  std::vector<std::string> cells;
  for (size_t rowIndex = 1; rowIndex < values.size(); ++rowIndex) {
    const SheetRow& row = values[rowIndex];
    const std::string header = row.empty() ? std::string() : row[0];
    headers.push_back(MapHeader(title, *sheet.Schema, header, "A" + std::to_string(rowIndex + 1)));
  }
  for (size_t rowIndex = 1; rowIndex < values.size(); ++rowIndex) {
    const SheetRow& row = values[rowIndex];
    if (row.size() < 2) {
      // The placeholder keeps cells and headers at the same index for the loop that pairs them.
      cells.emplace_back();
      warnings.push_back(std::string(title) + ": Value missing on row " + std::to_string(rowIndex + 1));
    } else {
      cells.push_back(row[1]);
    }
  }
  for (size_t k = 0; k < cells.size() && k < headers.size(); ++k) {
    if (!headers[k] || cells[k].empty()) continue;
    try {
      Write(record, *headers[k], GetValueFromString(headers[k]->propertyType, cells[k]));
    } catch (const std::exception& error) {
      // Entry 0 comes from the second sheet row, hence B2 for k = 0.
      throw SheetParseError("Unable to parse sheet " + std::string(title) + " cell B" +
                            std::to_string(k + 2) + ": " + error.what());
    }
  }
}

}  // namespace Foundry::Proto
