/*
 * Decides which relay address the client uses. ConfiguredRelayServer picks the text, the flag
 * before the environment, and ResolveRelayEndpoint either parses that text or, when it is empty,
 * falls back to an embedded server on loopback. ParseRelayServer writes its reason to *error
 * before returning nullopt, so the pointer must not be null.
 */
#include "client/lobby/relay_endpoint.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdlib>

namespace client {

std::optional<RelayEndpoint> ParseRelayServer(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RelayEndpoint> {
    *error = "relay server '" + std::string(text) + "': " + why;
    return std::nullopt;
  };
  // Splitting at the last colon keeps IPv6 whole: "[::1]:5055" gives "[::1]" and "5055".
  // Unbracketed, "::1:5055" leaves the host "::1", which still holds a colon and is refused.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail("expected HOST:PORT");
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return fail("write an IPv6 address in brackets: [ADDRESS]:PORT");
  }
  if (host.empty()) return fail("the host is empty");
  unsigned value = 0;
  const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first non-digit, so "80x" reads as 80 and only the end check refuses
  // it. 70000 fits in unsigned, so the range check must come before the cast to uint16_t.
  if (port.empty() || problem != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535)
    return fail("the port must be a number from 1 to 65535");
  return RelayEndpoint{std::string(host), static_cast<uint16_t>(value), false};
}

std::string ConfiguredRelayServer(std::string_view flag) {
  if (!flag.empty()) return std::string(flag);
  const char* setting = std::getenv(RELAY_SERVER_ENVIRONMENT);
  return setting != nullptr ? setting : "";
}

std::optional<RelayEndpoint> ResolveRelayEndpoint(std::string_view configured,
                                                  relay::EmbeddedServer& embedded, std::string* error) {
  // A configured address that does not parse is an error; it does not fall back to the embedded
  // server.
  if (!configured.empty()) return ParseRelayServer(configured, error);
  if (!embedded.Running()) {
    if (!embedded.Start({}, error)) return std::nullopt;
    spdlog::info("playing offline through the embedded relay on 127.0.0.1:{}", embedded.Port());
  }
  return RelayEndpoint{"127.0.0.1", embedded.Port(), true};
}

}  // namespace client
