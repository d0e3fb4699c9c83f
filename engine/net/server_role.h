// The hooks through which a cluster role (engine/net/cluster/roles.h) takes part in a server's work.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/net/protocol.h"
#include "engine/net/server.h"

namespace relay {

namespace detail {
struct Connection;
}

// The cluster hooks of a server (see engine/net/cluster/roles.h). Every call runs on the server's thread.
class ServerRole {
 public:
  virtual ~ServerRole() = default;
  // After the socket is bound.
  virtual bool Start(Server::Impl& server, std::string* error) = 0;
  // A create, join, random join or rejoin from a connection in the lobby. True: the role handled it.
  virtual bool Matchmaking(Server::Impl& server, detail::Connection& conn, MessageType type,
                           std::span<const std::uint8_t> bytes) = 0;
  // A ticket presented after the hello.
  virtual void PresentTicket(Server::Impl& server, detail::Connection& conn,
                             std::span<const std::uint8_t> bytes) = 0;
  // Ten times a second.
  virtual void Housekeeping(Server::Impl& server, std::int64_t nowUs) = 0;
  // The server stops: `polite` withdraws what the role published; otherwise it just stops (a crash).
  virtual void Stop(Server::Impl& server, bool polite) = 0;
  virtual std::string RenderPrometheus() const = 0;
};

}  // namespace relay
