// Sheet schemas: what the sheet parser knows of a record type, built once from its field table.
//
// A data-holder class (ProtoData) names the tabs that fill its properties with a second table:
//   static constexpr auto Sheets() {
//     return std::tuple{Sheet("TrophyRoad", &ProtoData::TrophyRoadDatas), ...};
//   }
// A tab fills a list of records, or one record when marked single-instance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "framework/data/record_fields.h"
#include "framework/data/sheet_value.h"

namespace Foundry::Proto {

enum class PropertyKind {
  Value,       // a scalar field: one cell sets it
  SimpleList,  // a list of scalars (or records): each cell appends one element
  RecordList,  // a list of records: also addressable as Name[index].Member
  Dictionary,  // a map: addressable as Name[key]
  Other,       // a nested record: cells cannot be converted to it
};

struct RecordSchema;

struct PropertyDescriptor {
  std::string_view Name;
  PropertyKind Kind = PropertyKind::Other;
  ValueType DirectType;                   // what a cell converts to when it sets the property itself
  ValueType ElementType;                  // SimpleList/RecordList: the elements; Dictionary: the values
  ValueType KeyType;                      // Dictionary: the keys
  const RecordSchema* Element = nullptr;  // RecordList: the element records

  std::function<void(void* record, const CellValue&)> Set;
  std::function<void(void* record, const CellValue&)> Append;                          // lists
  std::function<void*(void* record, size_t index)> ElementAt;                          // RecordList, grows it
  std::function<void(void* record, const CellValue& key, const CellValue&)> SetEntry;  // Dictionary
};

struct RecordSchema {
  std::vector<PropertyDescriptor> Properties;
  const PropertyDescriptor* Find(std::string_view name) const {
    for (const auto& property : Properties) {
      if (property.Name == name) return &property;
    }
    return nullptr;
  }
};

template <Record R>
const RecordSchema& SchemaOf();

namespace detail {

template <typename R, typename M>
PropertyDescriptor Describe(const FieldInfo<R, M>& field) {
  PropertyDescriptor property;
  property.Name = field.Name;
  property.DirectType = ValueTypeOf<M>();
  const auto pointer = field.Pointer;
  property.Set = [pointer](void* record, const CellValue& value) {
    M& target = static_cast<R*>(record)->*pointer;
    if constexpr (std::is_default_constructible_v<M> && std::is_move_assignable_v<M>) {
      if (std::holds_alternative<std::monostate>(value)) {
        target = M{};
        return;
      }
    }
    AssignCell(target, value);
  };
  if constexpr (IsVector<M>::value) {
    using E = typename IsVector<M>::Element;
    property.Kind = PropertyKind::SimpleList;
    property.ElementType = ValueTypeOf<E>();
    property.Append = [pointer](void* record, const CellValue& value) {
      E element{};
      if (!std::holds_alternative<std::monostate>(value)) AssignCell(element, value);
      (static_cast<R*>(record)->*pointer).push_back(std::move(element));
    };
    if constexpr (Record<E>) {
      property.Kind = PropertyKind::RecordList;
      property.Element = &SchemaOf<E>();
      property.ElementAt = [pointer](void* record, size_t index) -> void* {
        M& list = static_cast<R*>(record)->*pointer;
        while (list.size() <= index)
          list.emplace_back();
        return &list[index];
      };
    }
  } else if constexpr (IsMap<M>::value) {
    using K = typename IsMap<M>::Key;
    using V = typename IsMap<M>::Value;
    property.Kind = PropertyKind::Dictionary;
    property.KeyType = ValueTypeOf<K>();
    property.ElementType = ValueTypeOf<V>();
    property.SetEntry = [pointer](void* record, const CellValue& key, const CellValue& value) {
      K mapKey{};
      AssignCell(mapKey, key);
      AssignCell((static_cast<R*>(record)->*pointer)[mapKey], value);
    };
  } else if (property.DirectType.Kind != ValueKind::Other) {
    property.Kind = PropertyKind::Value;
  }
  return property;
}

}  // namespace detail

template <Record R>
const RecordSchema& SchemaOf() {
  static const RecordSchema schema = [] {
    RecordSchema built;
    ForEachField<R>([&](const auto& field) { built.Properties.push_back(detail::Describe(field)); });
    return built;
  }();
  return schema;
}

// The mark on a data-holder property: the tab that fills it.
struct SheetAttribute {
  std::string_view SheetName;     // the tab title, compared exactly
  bool IsSingleInstance = false;  // the tab fills one record rather than a list
};

template <typename Holder, typename Member>
struct SheetBinding {
  SheetAttribute Attribute;
  Member Holder::*Pointer;
};

inline constexpr bool SINGLE_INSTANCE = true;

template <typename Holder, typename Member>
constexpr SheetBinding<Holder, Member> Sheet(std::string_view sheetName, Member Holder::*pointer,
                                             bool isSingleInstance = false) {
  return {{sheetName, isSingleInstance}, pointer};
}

// A data-holder class as the parser sees it: how to create one and the tabs it takes.
struct SheetHolderType {
  struct SupportedSheet {
    SheetAttribute Attribute;
    const RecordSchema* Schema;                     // the records of the tab
    std::function<void*(void* holder)> Reset;       // stores a fresh list or record, returns it
    std::function<void*(void* list)> AppendRecord;  // list sheets: appends a new record, returns it
  };
  const std::type_info* Type;
  std::function<std::shared_ptr<void>()> Create;
  std::vector<SupportedSheet> Sheets;
};

template <typename Holder>
const SheetHolderType& SheetHolderTypeOf() {
  static const SheetHolderType type = [] {
    SheetHolderType built;
    built.Type = &typeid(Holder);
    built.Create = [] { return std::static_pointer_cast<void>(std::make_shared<Holder>()); };
    std::apply(
        [&](const auto&... binding) {
          auto add = [&](const auto& sheet) {
            using M = std::remove_reference_t<decltype(std::declval<Holder&>().*sheet.Pointer)>;
            const auto pointer = sheet.Pointer;
            if constexpr (IsRecordList<M>) {
              using E = typename IsVector<M>::Element;
              built.Sheets.push_back(
                  {sheet.Attribute, &SchemaOf<E>(),
                   [pointer](void* holder) -> void* {
                     M& list = static_cast<Holder*>(holder)->*pointer;
                     list = M{};
                     return &list;
                   },
                   [](void* list) -> void* { return &static_cast<M*>(list)->emplace_back(); }});
            } else if constexpr (Record<M>) {
              // Marks on anything but a list of records or a single-instance record are ignored.
              if (sheet.Attribute.IsSingleInstance) {
                built.Sheets.push_back({sheet.Attribute, &SchemaOf<M>(),
                                        [pointer](void* holder) -> void* {
                                          M& record = static_cast<Holder*>(holder)->*pointer;
                                          record = M{};
                                          return &record;
                                        },
                                        nullptr});
              }
            }
          };
          (add(binding), ...);
        },
        Holder::Sheets());
    return built;
  }();
  return type;
}

}  // namespace Foundry::Proto
