/*
 * Merges property updates into a map under a size limit, reads values back by type and prints a
 * map as text. In an update, a monostate value is a marker that removes its key.
 */
#include "engine/net/properties.h"

#include <fmt/format.h>

namespace relay {

bool ApplyProperties(PropertyMap& target, const PropertyMap& update) {
  // Both counts are taken before the target is touched, so a refused update leaves it unchanged.
  // Replaced keys and removals of absent keys count for nothing: 5 entries, 2 new keys and 1 real
  // removal give 6.
  std::size_t added = 0;
  for (const auto& [key, value] : update)
    if (!std::holds_alternative<std::monostate>(value) && !target.contains(key)) ++added;
  std::size_t removed = 0;
  for (const auto& [key, value] : update)
    if (std::holds_alternative<std::monostate>(value) && target.contains(key)) ++removed;
  if (target.size() + added - removed > MAX_PROPERTIES) return false;
  for (const auto& [key, value] : update) {
    if (std::holds_alternative<std::monostate>(value))
      target.erase(key);
    else
      target[key] = value;
  }
  return true;
}

namespace {
// An absent key and a value of another type both give nullopt. Nothing is converted, so an int32
// value asked for as int64 is not found.
template <typename T>
std::optional<T> Get(const PropertyMap& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}
}  // namespace

std::optional<std::int32_t> GetInt32(const PropertyMap& map, const std::string& key) {
  return Get<std::int32_t>(map, key);
}
std::optional<std::int64_t> GetInt64(const PropertyMap& map, const std::string& key) {
  return Get<std::int64_t>(map, key);
}
std::optional<bool> GetBool(const PropertyMap& map, const std::string& key) {
  return Get<bool>(map, key);
}
std::optional<std::string> GetString(const PropertyMap& map, const std::string& key) {
  return Get<std::string>(map, key);
}

std::string DescribeProperties(const PropertyMap& map) {
  std::string text = "{";
  for (const auto& [key, value] : map) {
    // A length above 1 means that an entry already follows the opening brace.
    if (text.size() > 1) text += ", ";
    text += key;
    text += '=';
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // The bool case must precede the numeric fallback, where true would print as 1. A map
          // may read {a=1, b="x"}.
          if constexpr (std::is_same_v<V, std::monostate>)
            text += "(removed)";
          else if constexpr (std::is_same_v<V, bool>)
            text += v ? "true" : "false";
          else if constexpr (std::is_same_v<V, std::string>)
            text += fmt::format("\"{}\"", v);
          else
            text += std::to_string(v);
        },
        value);
  }
  return text + "}";
}

}  // namespace relay
