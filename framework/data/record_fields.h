// Field tables: how a record names its public fields, in place of reflection. The JSON facade, the sheet
// parser and the configuration helpers all read the same table.
//
//   struct TrophyRoadData {
//     int32_t Milestone = 0;
//     static constexpr auto Fields() {
//       return std::tuple{Field("Milestone", "L", &TrophyRoadData::Milestone)};
//     }
//   };
//
// `Name` is the property name (sheet headers, configuration lookups); `JsonKey` its key in JSON, which
// is the name unless the record stores it under a short key.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Foundry::Proto {

template <typename Owner, typename Member>
struct FieldInfo {
  using OwnerType = Owner;
  using MemberType = Member;
  std::string_view Name;
  std::string_view JsonKey;
  Member Owner::*Pointer;
};

template <typename Owner, typename Member>
constexpr FieldInfo<Owner, Member> Field(std::string_view name, Member Owner::*pointer) {
  return {name, name, pointer};
}
template <typename Owner, typename Member>
constexpr FieldInfo<Owner, Member> Field(std::string_view name, std::string_view jsonKey,
                                         Member Owner::*pointer) {
  return {name, jsonKey, pointer};
}

template <typename T>
concept Record = requires {
  T::Fields();
};

// Calls visit(field) for every field of the record's table, in order.
template <Record R, typename Visitor>
constexpr void ForEachField(Visitor&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, R::Fields());
}

// Enumerations readable from text list their members by specialising this:
//   template <> struct EnumMembers<MapType> {
//     static constexpr std::pair<std::string_view, MapType> VALUES[] = {{"None", MapType::None}, ...};
//   };
template <typename E>
struct EnumMembers;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumMembers<E>::VALUES;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};

template <typename T>
inline constexpr bool IsRecordList = false;
template <Record T, typename A>
inline constexpr bool IsRecordList<std::vector<T, A>> = true;

template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
  using Key = K;
  using Value = V;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Value = T;
};

}  // namespace Foundry::Proto
