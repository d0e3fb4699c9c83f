/*
 * Holds the helpers that JSON conversion builds on: text to tree and back, tolerant key lookup,
 * and errors that name the place by a dotted path. Nesting depth is checked on the raw text before
 * a tree is built, and parser failures are turned into JsonError.
 */
#include "framework/data/json_serialization.h"

#include <cstdlib>

#include "engine/text/json_nesting.h"
#include "framework/data/content_resources.h"

namespace Foundry::Proto {
namespace detail {

namespace {
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so other bytes, such as those of accented letters, must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view KindName(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}
}  // namespace

Json Parse(std::string_view text) {
  if (auto tooDeep = lattice::CheckJsonDepth(text)) throw JsonError("Invalid JSON: " + *tooDeep);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {
    throw JsonError(std::string("Invalid JSON: ") + error.what());
  }
}

std::string Dump(const Json& json, bool indented) {
  // An indent of -1 gives one compact line. Invalid UTF-8 is written as the replacement character
  // instead of throwing.
  return json.dump(indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

const Json* FindKey(const Json& object, std::string_view key) {
  // The exact spelling wins: with keys "ID" and "id", "id" finds the second. Otherwise the first
  // key equal but for letter case is taken.
  if (auto exact = object.find(key); exact != object.end()) return &*exact;
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    if (EqualIgnoringCase(entry.key(), key)) return &entry.value();
  }
  return nullptr;
}

void Mismatch(const std::string& path, std::string_view expected, const Json& found) {
  throw JsonError("JSON error at '" + (path.empty() ? std::string("(top)") : path) + "': expected " +
                  std::string(expected) + ", found " + std::string(KindName(found)));
}

std::string JoinPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Goes through the shortest text that identifies the float, so 0.1f becomes 0.1 and not
// 0.10000000149011612, as a plain cast would give.
double ShortestDouble(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  *result.ptr = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace detail

std::optional<std::string> JsonSerialization::LoadResourceText(std::string_view path) {
  return ContentResources().Load(path);
}

}  // namespace Foundry::Proto
