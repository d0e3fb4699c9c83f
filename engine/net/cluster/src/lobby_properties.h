// The lobby-listed room properties as the directory stores them, and the random-join filter on them.
#pragma once

#include "engine/net/protocol.h"

namespace relay::cluster {

inline Bytes EncodeLobbyProperties(const RoomOptions& options) {
  PropertyMap listed;
  for (const auto& key : options.LobbyProperties)
    if (const auto it = options.CustomProperties.find(key); it != options.CustomProperties.end())
      listed.insert(*it);
  Bytes out;
  WriteStream stream(out);
  SerializeProperties(stream, listed);
  return out;
}

// Whether every expected value is a lobby-listed property of the room with that value.
inline bool LobbyMatches(const Bytes& encoded, const PropertyMap& expected) {
  if (expected.empty()) return true;
  PropertyMap listed;
  ReadStream stream(encoded);
  if (!SerializeProperties(stream, listed)) return false;
  for (const auto& [key, value] : expected) {
    const auto it = listed.find(key);
    if (it == listed.end() || it->second != value) return false;
  }
  return true;
}

}  // namespace relay::cluster
