// Typed custom properties of rooms and players.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "engine/net/wire.h"

namespace relay {

// An absent value (std::monostate) in an update removes the key.
using PropertyValue = std::variant<std::monostate, std::int32_t, std::int64_t, bool, std::string>;
// Ordered by key so that every peer iterates (and encodes) properties alike.
using PropertyMap = std::map<std::string, PropertyValue>;

inline constexpr std::size_t MAX_PROPERTIES = 64;          // keys per room or player
inline constexpr std::size_t MAX_PROPERTY_KEY_BYTES = 32;  // UTF-8 bytes of one key
inline constexpr std::size_t MAX_PROPERTY_STRING_BYTES = 512;

enum class PropertyType : std::uint8_t { Remove = 0, Int32 = 1, Int64 = 2, Bool = 3, String = 4 };

// Applies `update` onto `target`: set values overwrite, absent values remove. Returns false (and leaves
// `target` untouched) when the result would hold more than MAX_PROPERTIES keys.
bool ApplyProperties(PropertyMap& target, const PropertyMap& update);

// Typed look-ups that return nothing for a missing key or another type.
std::optional<std::int32_t> GetInt32(const PropertyMap& map, const std::string& key);
std::optional<std::int64_t> GetInt64(const PropertyMap& map, const std::string& key);
std::optional<bool> GetBool(const PropertyMap& map, const std::string& key);
std::optional<std::string> GetString(const PropertyMap& map, const std::string& key);

// For log lines: `{KEY=1, NAME="x"}`.
std::string DescribeProperties(const PropertyMap& map);

template <typename Stream>
bool SerializeProperties(Stream& stream, PropertyMap& map) {
  std::size_t count = map.size();
  if (!stream.Count(count, MAX_PROPERTIES)) return false;
  if constexpr (Stream::IS_READING) {
    map.clear();
    for (std::size_t i = 0; i < count; ++i) {
      std::string key;
      std::uint8_t type = 0;
      if (!stream.String(key, MAX_PROPERTY_KEY_BYTES) || key.empty()) return false;
      if (!stream.Range(type, std::uint8_t{0}, std::uint8_t{4})) return false;
      PropertyValue value;
      switch (static_cast<PropertyType>(type)) {
        case PropertyType::Remove:
          break;
        case PropertyType::Int32: {
          std::int32_t v = 0;
          if (!stream.Int(v)) return false;
          value = v;
          break;
        }
        case PropertyType::Int64: {
          std::int64_t v = 0;
          if (!stream.Int(v)) return false;
          value = v;
          break;
        }
        case PropertyType::Bool: {
          bool v = false;
          if (!stream.Bool(v)) return false;
          value = v;
          break;
        }
        case PropertyType::String: {
          std::string v;
          if (!stream.String(v, MAX_PROPERTY_STRING_BYTES)) return false;
          value = std::move(v);
          break;
        }
      }
      // A repeated key is malformed: the encoder never writes one.
      if (!map.emplace(std::move(key), std::move(value)).second) return false;
    }
  } else {
    for (auto& [constKey, value] : map) {
      std::string key = constKey;
      auto type = static_cast<std::uint8_t>(value.index());
      if (key.empty() || !stream.String(key, MAX_PROPERTY_KEY_BYTES) || !stream.Uint(type)) return false;
      bool ok = true;
      std::visit(
          [&](auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int32_t> || std::is_same_v<V, std::int64_t>) {
              auto copy = v;
              ok = stream.Int(copy);
            } else if constexpr (std::is_same_v<V, bool>) {
              bool copy = v;
              ok = stream.Bool(copy);
            } else if constexpr (std::is_same_v<V, std::string>) {
              std::string copy = v;
              ok = stream.String(copy, MAX_PROPERTY_STRING_BYTES);
            }
          },
          value);
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace relay
