// Cell values: the conversion of spreadsheet and configuration text into the field types of records.
//
// Text is read with invariant rules: decimal integers with an optional sign, numbers with "." as the
// decimal mark (no thousands separators, nothing infinite), "true"/"false" in any letter case, an
// enumeration's member names, texts unchanged. Surrounding white space is ignored except in texts.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/data/record_fields.h"

namespace Foundry::Proto {

enum class ValueKind { Boolean, Integer, Floating, Text, NullableText, Enumeration, Other };

struct ValueType {
  ValueKind Kind = ValueKind::Other;
  std::string_view Name;                                      // shown in conversion errors
  int64_t Min = 0, Max = 0;                                   // Integer: the range
  std::vector<std::pair<std::string_view, int64_t>> Members;  // Enumeration: names and values
};

// A converted cell. Empty (monostate) is the default of the type: 0, false, an empty text or a null
// text, a default record.
using CellValue = std::variant<std::monostate, bool, int64_t, double, std::string>;

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Empty input gives the type's default; other text is converted strictly (ConversionError).
CellValue GetValueFromString(const ValueType& type, std::string_view input);
// The strict conversion alone: empty text is an error for every type but texts.
CellValue ParseValue(const ValueType& type, std::string_view input);

template <typename T>
ValueType ValueTypeOf() {
  ValueType type;
  if constexpr (std::is_same_v<T, bool>) {
    type.Kind = ValueKind::Boolean;
    type.Name = "Boolean";
  } else if constexpr (NamedEnum<T>) {
    type.Kind = ValueKind::Enumeration;
    type.Name = "enumeration";
    for (const auto& [name, value] : EnumMembers<T>::VALUES)
      type.Members.emplace_back(name, static_cast<int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(sizeof(T) < 8 || std::is_signed_v<T>, "64-bit unsigned fields are not read from text");
    type.Kind = ValueKind::Integer;
    type.Name = std::is_signed_v<T> ? (sizeof(T) == 8   ? "Int64"
                                       : sizeof(T) == 4 ? "Int32"
                                       : sizeof(T) == 2 ? "Int16"
                                                        : "SByte")
                                    : (sizeof(T) == 4   ? "UInt32"
                                       : sizeof(T) == 2 ? "UInt16"
                                                        : "Byte");
    type.Min = static_cast<int64_t>(std::numeric_limits<T>::min());
    type.Max = static_cast<int64_t>(std::numeric_limits<T>::max());
  } else if constexpr (std::is_floating_point_v<T>) {
    type.Kind = ValueKind::Floating;
    type.Name = std::is_same_v<T, float> ? "Single" : "Double";
  } else if constexpr (std::is_same_v<T, std::string>) {
    type.Kind = ValueKind::Text;
    type.Name = "String";
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    type.Kind = ValueKind::NullableText;
    type.Name = "String";
  } else {
    type.Kind = ValueKind::Other;
    type.Name = "a record, list or dictionary";
  }
  return type;
}

// Stores a converted value into a field of type T (the value came from ValueTypeOf<T>()).
template <typename T>
void AssignCell(T& target, const CellValue& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    target = T{};
  } else if constexpr (std::is_same_v<T, bool>) {
    target = std::get<bool>(value);
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    target = static_cast<T>(std::get<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    target = static_cast<T>(std::get<double>(value));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    target = std::get<std::string>(value);
  } else {
    throw ConversionError("a value of this type cannot be read from text");
  }
}

}  // namespace Foundry::Proto
