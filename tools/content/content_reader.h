// Reading content values into the game's records: exact numbers, vectors, asset references checked
// against the content's index, and tables of a record's fields so that an unknown key is an error.
// Every problem becomes one line "<file>: <object>: <field>: <what is wrong>".
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/asset.h"
#include "engine/ecs/types.h"
#include "engine/fixed/vec.h"
#include "tools/content/json_document.h"

namespace content {

// The asset kinds of the content by name ("MapAsset", "CustomKCCConfig", ...), for reference checks.
class AssetIndex {
 public:
  // The kind of a file that exists but does not load; references to it report nothing more.
  static constexpr const char* BROKEN = "(broken)";

  void Add(const std::string& path, std::string kind) { kinds[path] = std::move(kind); }
  // The kind of the asset at a path, empty when the content has none.
  std::string KindOf(std::string_view path) const;
  const std::map<std::string, std::string, std::less<>>& All() const { return kinds; }

 private:
  std::map<std::string, std::string, std::less<>> kinds;
};

class Issues {
 public:
  void Add(std::string line) { lines.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines; }
  bool Empty() const { return lines.empty(); }
  size_t Count() const { return lines.size(); }

 private:
  std::vector<std::string> lines;
};

// Where a value comes from, for messages.
struct Place {
  std::string File;    // "maps/RaceMeadow.json"
  std::string Object;  // "entity 'Lift'", empty for the file itself
  Issues* Sink = nullptr;
  const AssetIndex* Index = nullptr;

  Place In(std::string object) const { return {File, std::move(object), Sink, Index}; }
  // Reports "<file>: <object>: <field>: <problem>"; returns false so readers can `return place.Fail(...)`.
  bool Fail(std::string_view field, std::string_view problem) const;
};

// Value readers. Each reports its own problem and returns false on a bad value.
bool ReadFixed(const Place& place, std::string_view field, const JsonValue& value, lattice::Fixed& out);
bool ReadVec2(const Place& place, std::string_view field, const JsonValue& value, lattice::FixedVec2& out);
bool ReadBool(const Place& place, std::string_view field, const JsonValue& value, bool& out);
bool ReadText(const Place& place, std::string_view field, const JsonValue& value, std::string& out);
bool ReadInteger(const Place& place, std::string_view field, const JsonValue& value, int64_t min, int64_t max,
                 int64_t& out);
template <typename I>
bool ReadInteger(const Place& place, std::string_view field, const JsonValue& value, I& out) {
  int64_t wide = 0;
  if (!ReadInteger(place, field, value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), wide))
    return false;
  out = static_cast<I>(wide);
  return true;
}
// An asset path of the content ("" or null for none) whose asset is one of `kinds` (any kind when empty).
bool ReadAssetRef(const Place& place, std::string_view field, const JsonValue& value,
                  const std::vector<std::string>& kinds, lattice::AssetRef& out, std::string* path = nullptr);

// The fields of a record type, read from a JSON object by name.
template <typename T>
class RecordFields {
 public:
  using Reader = std::function<bool(const Place&, const JsonValue&, T&)>;

  RecordFields& Add(std::string name, Reader read) {
    fields.emplace_back(std::move(name), std::move(read));
    return *this;
  }
  template <typename M>
  RecordFields& Value(std::string name, M T::*member) {
    const std::string field = name;
    return Add(std::move(name), [member, field](const Place& place, const JsonValue& value, T& record) {
      return ReadMember(place, field, value, record.*member);
    });
  }
  RecordFields& Ref(std::string name, lattice::AssetRef T::*member, std::vector<std::string> kinds) {
    const std::string field = name;
    return Add(std::move(name),
               [member, field, kinds](const Place& place, const JsonValue& value, T& record) {
                 return ReadAssetRef(place, field, value, kinds, record.*member);
               });
  }

  // Reads every member of `object`; a key that is no field (and not in `skip`) is an error.
  bool Read(const Place& place, const JsonValue& object, T& record,
            const std::set<std::string>& skip = {}) const {
    if (!object.IsObject()) return place.Fail("", "expected an object, found " + object.Describe());
    bool ok = true;
    for (const auto& [key, value] : object.Members) {
      if (skip.count(key) != 0) continue;
      const Reader* reader = nullptr;
      for (const auto& [name, read] : fields) {
        if (name == key) reader = &read;
      }
      if (reader == nullptr) {
        ok = place.Fail(key, "not a field here (the fields are: " + Names() + ")") && ok;
        continue;
      }
      ok = (*reader)(place, value, record) && ok;
    }
    return ok;
  }
  std::string Names() const {
    std::string names;
    for (const auto& [name, read] : fields)
      names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? "none" : names;
  }

 private:
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, lattice::Fixed& out) {
    return ReadFixed(p, f, v, out);
  }
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, lattice::FixedVec2& out) {
    return ReadVec2(p, f, v, out);
  }
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, bool& out) {
    return ReadBool(p, f, v, out);
  }
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, lattice::Bool32& out) {
    bool b = false;
    if (!ReadBool(p, f, v, b)) return false;
    out = b;
    return true;
  }
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, std::string& out) {
    return ReadText(p, f, v, out);
  }
  template <typename I>
  requires std::is_integral_v<I>
  static bool ReadMember(const Place& p, const std::string& f, const JsonValue& v, I& out) {
    return ReadInteger(p, f, v, out);
  }

  std::vector<std::pair<std::string, Reader>> fields;
};

}  // namespace content
