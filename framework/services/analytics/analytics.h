// Analytics.Send: an event name and a typed payload record become a snake-case event with a flat list
// of named parameters, handed to the provider. A payload fits an event when its type's name starts with
// the event's name (AppStart -> AppStartPayload); a payload that does not fit is dropped silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/data/record_fields.h"
#include "framework/data/type_name.h"

namespace Foundry::Proto {

struct AnalyticsEvent {
  std::string Name;
  AnalyticsEvent(std::string name) : Name(std::move(name)) {}  // NOLINT: any text names an event
  AnalyticsEvent(const char* name) : Name(name) {}             // NOLINT
};

struct ProtoAnalyticsEvents {
  static inline const AnalyticsEvent AppStart{"AppStart"};
  static inline const AnalyticsEvent Crash{"Crash"};  // a report left by the previous run
};

// A parameter's value: missing, an integer, a floating-point number or a text.
using AnalyticsValue = std::variant<std::monostate, int64_t, double, std::string>;
struct AnalyticsParameter {
  std::string Name;
  AnalyticsValue Value;
  bool operator==(const AnalyticsParameter&) const = default;
};
using AnalyticsParameters = std::vector<AnalyticsParameter>;

struct AppStartPayload {
  std::string InstallSource;
  std::string InstallMode;
  std::string DeviceId;
  static constexpr auto Fields() {
    using P = AppStartPayload;
    return std::tuple{Field("InstallSource", &P::InstallSource), Field("InstallMode", &P::InstallMode),
                      Field("DeviceId", &P::DeviceId)};
  }
};

// Appended to every event; a field added here reaches every event.
struct GameConfigPayload {
  static constexpr auto Fields() { return std::tuple{}; }
};

// "AppStart" -> "app_start", "InstallSource" -> "install_source": lower case, "_" before each capital
// that starts a word.
std::string ToSnakeCase(std::string_view name);

template <typename T>
AnalyticsValue ToAnalyticsValue(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return std::string(value ? "true" : "false");
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (NamedEnum<T>) {
    for (const auto& [name, member] : EnumMembers<T>::VALUES)
      if (member == value) return ToSnakeCase(name);
    return std::to_string(static_cast<int64_t>(value));
  } else {
    return std::string(value);
  }
}

template <Record P>
void AppendPayloadParameters(const P& payload, AnalyticsParameters& out) {
  ForEachField<P>([&](const auto& field) {
    out.push_back({ToSnakeCase(field.Name), ToAnalyticsValue(payload.*(field.Pointer))});
  });
}

class Analytics {
 public:
  // The provider call, as the provider receives it (tests may look at it).
  template <Record P>
  static bool Prepare(const AnalyticsEvent& eventName, const P& payload, std::string& name,
                      AnalyticsParameters& parameters) {
    if (!TypeName<P>().starts_with(eventName.Name)) return false;
    name = ToSnakeCase(eventName.Name);
    parameters.clear();
    AppendPayloadParameters(payload, parameters);
    AppendPayloadParameters(GameConfigPayload{}, parameters);
    return true;
  }

  template <Record P>
  static void Send(const AnalyticsEvent& eventName, const P& payload) {
    std::string name;
    AnalyticsParameters parameters;
    if (Prepare(eventName, payload, name, parameters)) SendToProvider(name, parameters);
  }

 private:
  static void SendToProvider(const std::string& name, const AnalyticsParameters& parameters);
};

// The editor's stand-in provider: writes nothing (its file name is kept for tools).
class AnalyticsProviderFile {
 public:
  static constexpr std::string_view path = "Analytics.json";
  static void Send(std::string_view, const AnalyticsParameters&) {}
};

}  // namespace Foundry::Proto
