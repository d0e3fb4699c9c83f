/*
 * Converts mixed-case names to snake case and passes events to the beacon provider's single
 * instance.
 */
#include "framework/services/analytics/analytics.h"

#include <cctype>

#include "framework/services/analytics/analytics_provider_beacon.h"

namespace Foundry::Proto {

std::string ToSnakeCase(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c) != 0) {
      // A capital opens a word after a lowercase letter or digit, or when it ends a run of
      // capitals before a lowercase letter. "HTTPServer2Go" becomes "http_server2_go": S follows P
      // and precedes e, G follows 2. The i > 0 test also keeps `out.back()` off an empty string.
      const bool startsWord =
          i > 0 && (std::islower(static_cast<unsigned char>(name[i - 1])) != 0 ||
                    std::isdigit(static_cast<unsigned char>(name[i - 1])) != 0 ||
                    (i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1])) != 0 &&
                     std::isupper(static_cast<unsigned char>(name[i - 1])) != 0));
      if (startsWord && out.back() != '_') out += '_';
      out += static_cast<char>(std::tolower(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Analytics::SendToProvider(const std::string& name, const AnalyticsParameters& parameters) {
  AnalyticsProviderBeacon::Instance().Send(name, parameters);
}

}  // namespace Foundry::Proto
