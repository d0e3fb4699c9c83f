// JsonSerialization: the one JSON facade of the client. Records describe themselves with a field table
// (record_fields.h); writing emits every field in table order under its JSON key, nulls included;
// reading ignores keys it does not know, matches a key exactly first and otherwise ignoring case, and
// leaves fields whose key is missing as they were.
//
// A JSON null read into a list gives an empty list (the list is never absent), into a text that cannot
// be null an empty text, and into a record a default record.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/data/detail/json_convert.h"

namespace Foundry::Proto {

enum class Formatting { None, Indented };

class JsonSerialization {
 public:
  template <typename T>
  static std::string SerializeObject(const T& value, Formatting formatting = Formatting::None) {
    return detail::Dump(detail::ToJson(value), formatting == Formatting::Indented);
  }

  // The record the text describes; none when the text is the JSON null. Throws JsonError for text that
  // is not JSON or does not fit T.
  template <typename T>
  static std::optional<T> DeserializeObject(std::string_view text) {
    const detail::Json json = detail::Parse(text);
    if (json.is_null()) return std::nullopt;
    T value{};
    detail::FromJson(json, value, "");
    return value;
  }

  // Reads the packaged text resource at `path` (engine/app's TextResources); none when there is none.
  template <typename T>
  static std::optional<T> DeserializeObjectFromResources(std::string_view path) {
    std::optional<std::string> text = LoadResourceText(path);
    if (!text) return std::nullopt;
    return DeserializeObject<T>(*text);
  }

  static std::optional<std::string> LoadResourceText(std::string_view path);
};

}  // namespace Foundry::Proto
