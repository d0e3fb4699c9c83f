// Conversions between field-table records and nlohmann's ordered JSON, for JsonSerialization.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/data/record_fields.h"

namespace Foundry::Proto {

// Thrown when a value or a map key does not fit its target; the message names the place in the
// JSON by its path.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

using Json = nlohmann::ordered_json;

Json Parse(std::string_view text);
std::string Dump(const Json& json, bool indented);
// The value under `key`: the exact key first, else the first key equal to it ignoring ASCII case.
const Json* FindKey(const Json& object, std::string_view key);
// Must not return: callers go straight on to read the value as the kind they asked for.
[[noreturn]] void Mismatch(const std::string& path, std::string_view expected, const Json& found);
std::string JoinPath(const std::string& path, std::string_view key);
double ShortestDouble(float value);  // 0.1f as 0.1, so floats print as they were written

// The branch is picked at compile time from T, and the function calls itself for list elements,
// map values and record fields, so nested types need no code of their own.
template <typename T>
Json ToJson(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, float>) {
    // Plain widening to double would print 0.1f as 0.10000000149011612.
    return ShortestDouble(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (IsOptional<T>::value) {
    return value.has_value() ? ToJson(*value) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json array = Json::array();
    for (const auto& element : value)
      array.push_back(ToJson(element));
    return array;
  } else if constexpr (IsMap<T>::value) {
    Json object = Json::object();
    for (const auto& [key, element] : value) {
      if constexpr (std::is_same_v<typename IsMap<T>::Key, std::string>) {
        object[key] = ToJson(element);
      } else {
        // JSON keys are texts, so the number key 7 is written as "7"; FromJson parses it back.
        object[std::to_string(key)] = ToJson(element);
      }
    }
    return object;
  } else {
    static_assert(Record<T>, "JSON needs a field table: add `static constexpr auto Fields()` to the record.");
    Json object = Json::object();
    // The ordered JSON type keeps insertion order, which is what puts the keys in table order.
    ForEachField<T>(
        [&](const auto& field) { object[std::string(field.JsonKey)] = ToJson(value.*field.Pointer); });
    return object;
  }
}

// A number of an accepted kind that is out of range falls out of its branch to the throw at the
// end: 300 for a uint8_t is above 255 and ends there.
template <typename I>
I IntegerFromJson(const Json& json, const std::string& path) {
  if (json.is_number_unsigned()) {
    const auto raw = json.get<uint64_t>();
    if (raw <= static_cast<uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(raw);
  } else if (json.is_number_integer()) {
    const auto raw = json.get<int64_t>();
    if (std::in_range<I>(raw)) return static_cast<I>(raw);
  } else if (json.is_number_float()) {
    const auto raw = json.get<double>();
    const auto whole = static_cast<int64_t>(raw);
    // Converting back tells whole numbers from fractions: 3.0 is taken as 3, while 3.5 is cut to
    // 3, no longer equals raw and is refused.
    if (static_cast<double>(whole) == raw && std::in_range<I>(whole)) return static_cast<I>(whole);
  } else {
    Mismatch(path, "an integer", json);
  }
  throw JsonError("JSON error at '" + path + "': " + Dump(json, false) +
                  " does not fit the field's integer type");
}

// Fills `out` in place, without rollback: an error part way leaves the elements or fields read so
// far, and the old content of a list or map is already gone.
template <typename T>
void FromJson(const Json& json, T& out, const std::string& path) {
  // bool also counts as integral, so it has to be tested before the integer branch, whose range
  // check does not accept it.
  if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) Mismatch(path, "true or false", json);
    out = json.get<bool>();
  } else if constexpr (std::is_enum_v<T>) {
    // Any number that fits the underlying type is accepted, whether or not the enumeration has a
    // member for it.
    out = static_cast<T>(IntegerFromJson<std::underlying_type_t<T>>(json, path));
  } else if constexpr (std::is_integral_v<T>) {
    out = IntegerFromJson<T>(json, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!json.is_number()) Mismatch(path, "a number", json);
    out = static_cast<T>(json.get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (json.is_null()) {
      out.clear();
    } else {
      if (!json.is_string()) Mismatch(path, "a text", json);
      out = json.get<std::string>();
    }
  } else if constexpr (IsOptional<T>::value) {
    if (json.is_null()) {
      out.reset();
    } else {
      // Reads into a fresh value, so a record's missing keys give defaults here instead of keeping
      // what the optional held before.
      typename IsOptional<T>::Value value{};
      FromJson(json, value, path);
      out = std::move(value);
    }
  } else if constexpr (IsVector<T>::value) {
    out.clear();
    if (json.is_null()) return;
    if (!json.is_array()) Mismatch(path, "a list", json);
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
      typename IsVector<T>::Element element{};
      FromJson(json[i], element, path + "[" + std::to_string(i) + "]");
      out.push_back(std::move(element));
    }
  } else if constexpr (IsMap<T>::value) {
    out.clear();
    if (json.is_null()) return;
    if (!json.is_object()) Mismatch(path, "an object", json);
    for (const auto& [key, element] : json.items()) {
      typename IsMap<T>::Key mapKey{};
      if constexpr (std::is_same_v<typename IsMap<T>::Key, std::string>) {
        mapKey = key;
      } else {
        // Parsing stops at the first character that is not part of the number: "12a" yields 12
        // without an error, so the end must be checked as well.
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), mapKey);
        if (error != std::errc() || end != key.data() + key.size()) {
          throw JsonError("JSON error at '" + path + "': key \"" + key + "\" is not a number");
        }
      }
      // Keys such as "7" and "07" parse to the same number and share one entry, the later read
      // over the earlier.
      FromJson(element, out[mapKey], JoinPath(path, key));
    }
  } else {
    static_assert(Record<T>, "JSON needs a field table: add `static constexpr auto Fields()` to the record.");
    if (json.is_null()) {
      out = T{};
      return;
    }
    if (!json.is_object()) Mismatch(path, "an object", json);
    ForEachField<T>([&](const auto& field) {
      if (const Json* value = FindKey(json, field.JsonKey)) {
        FromJson(*value, out.*field.Pointer, JoinPath(path, field.JsonKey));
      }
    });
  }
}

}  // namespace detail
}  // namespace Foundry::Proto
