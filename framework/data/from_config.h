// FromConfig field tables: public fields filled from the game data's configuration items.
//
//   struct PlayerTuning {
//     float speed = 0;
//     static constexpr auto ConfigFields() { return std::tuple{FromConfig("speed", &PlayerTuning::speed,
//     "Player", 1000)}; }
//   };
//
// The item's id is the prefix followed by the field name with its first letter in upper case
// ("PlayerSpeed"); an accuracy above 1 divides the configured number by it (1500 / 1000 = 1.5).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace Foundry::Proto {

template <typename Owner, typename Member>
struct FromConfigField {
  std::string_view Name;
  Member Owner::*Pointer;
  std::string_view Prefix;
  int32_t Accuracy;
};

template <typename Owner, typename Member>
constexpr FromConfigField<Owner, Member> FromConfig(std::string_view name, Member Owner::*pointer,
                                                    std::string_view prefix = {}, int32_t accuracy = 0) {
  return {name, pointer, prefix, accuracy};
}

template <typename T>
concept ConfigFilled = requires {
  T::ConfigFields();
};

inline std::string CapitalizeFirst(std::string_view name) {
  std::string text(name);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace Foundry::Proto
