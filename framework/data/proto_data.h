// ProtoData: the game's tunable data (free configuration items, the match reward table, the trophy
// road) with the queries over it. Loaded live from the spreadsheet or from the shipped copy by
// ProtoDataLoader (proto_data_loader.h); each load replaces the object as a whole.
//
// Data requirements (checked by `game-data check`, relied on here): both lists are non-empty, every
// finishing position has a gain, milestones are distinct, map rewards name maps of the content.
#pragma once

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <spdlog/spdlog.h>

#include "framework/data/from_config.h"
#include "framework/data/record_fields.h"
#include "framework/data/sheet_schema.h"
#include "framework/data/sheet_value.h"
#include "framework/data/type_name.h"

namespace Foundry::Proto {

struct ConfigItem {
  std::string Id;
  std::string Value;
  static constexpr auto Fields() {
    return std::tuple{Field("Id", "I", &ConfigItem::Id), Field("Value", "V", &ConfigItem::Value)};
  }
};

struct MatchRewardData {
  int32_t MaxTrophyCount = 0;                 // the row applies to trophy counts below this
  std::vector<int32_t> TrophyGainByPosition;  // entry k: trophy change for finishing position k + 1
  static constexpr auto Fields() {
    return std::tuple{Field("MaxTrophyCount", "L", &MatchRewardData::MaxTrophyCount),
                      Field("TrophyGainByPosition", "X1", &MatchRewardData::TrophyGainByPosition)};
  }
};

struct TrophyRoadData {
  int32_t Milestone = 0;          // trophies that reach it; also the entry's identity
  std::string CharacterRewardId;  // a character of the catalogue; when set, the map reward is ignored
  std::string MapRewardSceneId;   // the scene name of a map
  bool RewardsCharacter() const { return !CharacterRewardId.empty(); }
  static constexpr auto Fields() {
    return std::tuple{Field("Milestone", "L", &TrophyRoadData::Milestone),
                      Field("CharacterRewardId", "R1", &TrophyRoadData::CharacterRewardId),
                      Field("MapRewardSceneId", "R2", &TrophyRoadData::MapRewardSceneId)};
  }
};

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProtoData {
 public:
  std::vector<ConfigItem> ConfigItems;
  std::vector<MatchRewardData> MatchRewardDatas;
  std::vector<TrophyRoadData> TrophyRoadDatas;

  static constexpr auto Fields() {
    return std::tuple{Field("ConfigItems", &ProtoData::ConfigItems),
                      Field("MatchRewardDatas", &ProtoData::MatchRewardDatas),
                      Field("TrophyRoadDatas", &ProtoData::TrophyRoadDatas)};
  }
  static constexpr auto Sheets() {
    return std::tuple{Sheet("Config", &ProtoData::ConfigItems),
                      Sheet("MatchRewards", &ProtoData::MatchRewardDatas),
                      Sheet("TrophyRoad", &ProtoData::TrophyRoadDatas)};
  }

  // The loader's current game data; null before the first load.
  static const ProtoData* Instance();

  // Queries. Each looks at its list sorted ascending by the key (a stable sort of a copy; the stored
  // order stays) and returns an entry of the stored list, or null. An empty list gives null.
  // The reward row for a trophy count: the first with count < MaxTrophyCount, else the last.
  const MatchRewardData* GetCurrentRewardData(int32_t instanceTrophies) const;
  // The milestone being worked towards: the first with trophies < Milestone, else the last.
  const TrophyRoadData* GetCurrentTrophyData(int32_t currentTrophies) const;
  // The entry after GetCurrentTrophyData's; null when that is the last or every milestone is reached.
  const TrophyRoadData* GetNextTrophyData(int32_t currentTrophies) const;
  // The entry before the first with trophies < Milestone; null when that is the first or there is none.
  const TrophyRoadData* GetPreviousTrophyData(int32_t currentTrophies) const;

  // The value of the first item with this id, converted to T; the default when there is none. Throws
  // ConversionError when the text does not fit T. Nothing is cached.
  template <typename T>
  T GetConfig(std::string_view id, T defaultValue) const {
    const ConfigItem* item = FindConfigItem(id);
    if (item == nullptr) return defaultValue;
    T value{};
    AssignCell(value, ParseValue(ValueTypeOf<T>(), item->Value));
    return value;
  }

  // The item's value split at every ';' (empty parts stay, and must fit T), converted and cached under
  // the id: later calls return the same array, whatever ConfigItems holds then. Without an item the
  // default text is used; without either the result is null and nothing is cached.
  template <typename T>
  const std::vector<T>* GetConfigArray(std::string_view id, std::string_view defaultValue = {}) const {
    if (auto cached = cache.find(id); cached != cache.end()) {
      const auto* array = std::any_cast<std::vector<T>>(&cached->second);
      if (array == nullptr)
        throw ConfigError("Config array " + std::string(id) + " was read before as another type");
      return array;
    }
    const ConfigItem* item = FindConfigItem(id);
    if (item == nullptr && defaultValue.empty()) return nullptr;
    const std::string_view text = item != nullptr ? std::string_view(item->Value) : defaultValue;
    std::vector<T> array;
    const ValueType type = ValueTypeOf<T>();
    for (size_t start = 0;;) {
      const size_t end = text.find(';', start);
      T element{};
      AssignCell(element,
                 ParseValue(type, text.substr(start, end == std::string_view::npos ? end : end - start)));
      array.push_back(std::move(element));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    auto stored = cache.emplace(std::string(id), std::move(array)).first;
    return std::any_cast<std::vector<T>>(&stored->second);
  }

  // Fills every field of o's FromConfig table from the item "<prefix><Name>"; a missing item is logged
  // as a warning and leaves the field as it was.
  template <ConfigFilled T>
  void FillObjectFromConfig(T& o) const {
    FillFields<T>(o, nullptr);
  }
  // The same over the table of class T (a base of o's class), with `prefix` for every field.
  template <ConfigFilled T>
  void FillObjectFromConfig(T& o, std::string_view prefix) const {
    FillFields<T>(o, &prefix);
  }

  // Copies into each field of dest's FromConfig table the property of src with the capitalised name;
  // a missing property is logged as a warning.
  template <ConfigFilled Dest, Record Src>
  static void FillFromObject(Dest& dest, const Src& src) {
    std::apply(
        [&](const auto&... field) {
          auto copy = [&](const auto& destField) {
            const std::string name = CapitalizeFirst(destField.Name);
            bool found = false;
            ForEachField<Src>([&](const auto& srcField) {
              if (found || srcField.Name != name) return;
              found = true;
              using From = std::remove_cvref_t<decltype(src.*srcField.Pointer)>;
              using To = std::remove_cvref_t<decltype(dest.*destField.Pointer)>;
              if constexpr (std::is_same_v<To, From> ||
                            (std::is_arithmetic_v<To> && std::is_arithmetic_v<From>)) {
                dest.*destField.Pointer = static_cast<To>(src.*srcField.Pointer);
              } else {
                spdlog::warn("Property '{}' of type '{}' does not fit the field {}", name, TypeName<Src>(),
                             destField.Name);
              }
            });
            if (!found) spdlog::warn("No property '{}' in type '{}'", name, TypeName<Src>());
          };
          (copy(field), ...);
        },
        Dest::ConfigFields());
  }

  const ConfigItem* FindConfigItem(std::string_view id) const;

 private:
  template <typename T>
  void FillFields(T& o, const std::string_view* prefixOverride) const {
    std::apply(
        [&](const auto&... field) {
          auto fill = [&](const auto& configField) {
            const std::string key =
                std::string(prefixOverride != nullptr ? *prefixOverride : configField.Prefix) +
                CapitalizeFirst(configField.Name);
            const ConfigItem* item = FindConfigItem(key);
            if (item == nullptr) {
              spdlog::warn("No config value found for {}", key);
              return;
            }
            auto& target = o.*configField.Pointer;
            using M = std::remove_cvref_t<decltype(target)>;
            if (configField.Accuracy > 1) {
              const double scaled =
                  std::get<double>(ParseValue(ValueTypeOf<double>(), item->Value)) / configField.Accuracy;
              if constexpr (std::is_floating_point_v<M>) {
                target = static_cast<M>(scaled);
              } else if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
                const double rounded = std::nearbyint(scaled);  // halves to even
                if (!(rounded >= static_cast<double>(std::numeric_limits<M>::min()) &&
                      rounded <= static_cast<double>(std::numeric_limits<M>::max()))) {
                  throw ConfigError("Config value " + key + " is out of range for its field");
                }
                target = static_cast<M>(rounded);
              } else {
                throw ConfigError("Config value " + key + " has an accuracy but the field is not a number");
              }
            } else {
              AssignCell(target, ParseValue(ValueTypeOf<M>(), item->Value));
            }
          };
          (fill(field), ...);
        },
        T::ConfigFields());
  }

  mutable std::map<std::string, std::any, std::less<>> cache;  // GetConfigArray's converted arrays
};

}  // namespace Foundry::Proto
