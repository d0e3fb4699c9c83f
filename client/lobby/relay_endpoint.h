// Where the client's relay is. Offline by default: with no server configured the client starts the
// embedded relay server on loopback and plays through it, the same code path as online play. A server
// is configured by the --server flag or, without it, the LATTICE_RELAY_SERVER environment setting, as
// "HOST:PORT" ("[::1]:PORT" for an IPv6 address).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/embedded_server.h"

namespace client {

inline constexpr const char* RELAY_SERVER_ENVIRONMENT = "LATTICE_RELAY_SERVER";

struct RelayEndpoint {
  std::string Host;
  uint16_t Port = 0;
  bool Embedded = false;  // the server runs inside this process
};

// "HOST:PORT"; nothing (and the reason) for text that is not one.
std::optional<RelayEndpoint> ParseRelayServer(std::string_view text, std::string* error);
// The flag's value, else the environment setting, else empty (offline).
std::string ConfiguredRelayServer(std::string_view flag);
// The configured server, or the embedded one (started here when it does not run yet).
std::optional<RelayEndpoint> ResolveRelayEndpoint(std::string_view configured,
                                                  relay::EmbeddedServer& embedded, std::string* error);

}  // namespace client
