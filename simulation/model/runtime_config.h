// The per-match configuration and the per-player record, with their exact wire forms.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ecs/runtime_records.h"
#include "engine/fixed/fixed.h"

namespace game {

using lattice::AssetRef;
using lattice::Fixed;

class RuntimeConfig : public lattice::RuntimeConfigBase {
 public:
  static constexpr size_t ENCODED_BITS = 809;

  // Seed, Map and SimulationConfig are in the base; the game's fields follow.
  Fixed PlayerJoinTimeout = Fixed::FromRaw(393216);     // 6 s, carried; nothing reads it
  Fixed QualifiedShowingTime = Fixed::FromRaw(655360);  // 10 s
  Fixed MapShowingTime = Fixed::FromRaw(393216);        // 6 s
  Fixed CountDownTime = Fixed::FromRaw(196608);         // 3 s
  AssetRef BotPrototype;
  AssetRef Map2;
  AssetRef Map3;
  AssetRef Map4;
  uint8_t MapsToPlay = 0;
  uint8_t RealPlayers = 0;
  uint8_t PlayersOutRound1 = 5;
  uint8_t PlayersOutRound2 = 5;
  uint8_t PlayersOutRound3 = 5;
  int32_t MatchTimeout = 180;                    // seconds a map may run; 0 or less: no time-out
  bool IsTutorial = false;                       // carried; nothing reads it
  Fixed RoundEndDelay = Fixed::FromRaw(262144);  // 4 s

  void SerializeUserData(lattice::BitStream& stream) override;

  // Encoded bytes, empty when the encoding fails (and the error is set).
  static std::vector<uint8_t> ToByteArray(const RuntimeConfig& config, std::string* error = nullptr);
  // A new record with the defaults, every field decoded; null when the data is short.
  static std::unique_ptr<RuntimeConfig> FromByteArray(std::span<const uint8_t> bytes,
                                                      std::string* error = nullptr);
};

class RuntimePlayer : public lattice::RuntimePlayerBase {
 public:
  AssetRef EntityPrototype;
  std::optional<std::string> NickName;
  std::optional<std::string> SkinId;
  bool IsAi = false;  // carried; nothing sets or reads it

  void Serialize(lattice::BitStream& stream) override { SerializeUserData(stream); }
  void SerializeUserData(lattice::BitStream& stream);

  static std::vector<uint8_t> ToByteArray(const RuntimePlayer& player, std::string* error = nullptr);
  static std::unique_ptr<RuntimePlayer> FromByteArray(std::span<const uint8_t> bytes,
                                                      std::string* error = nullptr);
};

}  // namespace game
