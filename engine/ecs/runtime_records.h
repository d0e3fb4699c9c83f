// The two records a session carries between peers, as the platform sees them: the match configuration
// (the platform reads its seed, first map and simulation settings; the game adds its own fields) and the
// per-player data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/bits/bit_stream.h"
#include "engine/ecs/asset.h"

namespace lattice {

class RuntimeConfigBase {
 public:
  virtual ~RuntimeConfigBase() = default;

  int32_t Seed = 0;
  AssetRef Map;
  AssetRef SimulationConfig;

  // Seed, Map, SimulationConfig, then the game's fields.
  void Serialize(BitStream& stream) {
    stream.Serialize(Seed);
    stream.Serialize(Map.Id);
    stream.Serialize(SimulationConfig.Id);
    SerializeUserData(stream);
  }
  virtual void SerializeUserData(BitStream& stream) = 0;
};

class RuntimePlayerBase {
 public:
  virtual ~RuntimePlayerBase() = default;
  virtual void Serialize(BitStream& stream) = 0;
};

// Encodes a record; empty bytes and the error when the encoding does not fit.
template <typename Record>
std::vector<uint8_t> EncodeRecord(const Record& record, std::string* error = nullptr) {
  BitStream stream;
  const_cast<Record&>(record).Serialize(stream);  // writing leaves the record as it is
  if (!stream.Ok()) {
    if (error != nullptr) *error = stream.Error();
    return {};
  }
  return stream.ToBytes();
}

// Decodes into a fresh record; nullptr and the error when the data is short or malformed.
template <typename Record>
std::unique_ptr<Record> DecodeRecord(std::unique_ptr<Record> record, std::span<const uint8_t> bytes,
                                     std::string* error = nullptr) {
  BitStream stream(bytes);
  record->Serialize(stream);
  if (!stream.Ok()) {
    if (error != nullptr) *error = stream.Error();
    return nullptr;
  }
  return record;
}

}  // namespace lattice
