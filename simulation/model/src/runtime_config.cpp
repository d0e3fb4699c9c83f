/*
 * Defines the field order of the match configuration and the player record on the wire, and wraps
 * the platform's record encoder and decoder around them. One serialize method serves both
 * directions, so reading and writing cannot drift apart.
 */
#include "simulation/model/runtime_config.h"

namespace game {

// The order of these calls is the format: moving, adding or resizing a field breaks peers with the
// old layout and changes the length stated in ENCODED_BITS.
void RuntimeConfig::SerializeUserData(lattice::BitStream& stream) {
  stream.Serialize(PlayerJoinTimeout);
  stream.Serialize(QualifiedShowingTime);
  stream.Serialize(MapShowingTime);
  stream.Serialize(CountDownTime);
  stream.Serialize(BotPrototype.Id);
  stream.Serialize(Map2.Id);
  stream.Serialize(Map3.Id);
  stream.Serialize(Map4.Id);
  stream.Serialize(MapsToPlay);
  stream.Serialize(RealPlayers);
  stream.Serialize(PlayersOutRound1);
  stream.Serialize(PlayersOutRound2);
  stream.Serialize(PlayersOutRound3);
  stream.Serialize(MatchTimeout);
  stream.Serialize(IsTutorial);
  stream.Serialize(RoundEndDelay);
}

std::vector<uint8_t> RuntimeConfig::ToByteArray(const RuntimeConfig& config, std::string* error) {
  return lattice::EncodeRecord(config, error);
}

// Decoded values replace the defaults, so a sent MatchTimeout of 0 stays 0 and does not fall back
// to 180.
std::unique_ptr<RuntimeConfig> RuntimeConfig::FromByteArray(std::span<const uint8_t> bytes,
                                                            std::string* error) {
  return lattice::DecodeRecord(std::make_unique<RuntimeConfig>(), bytes, error);
}

// NickName and SkinId are optional, so the record has no fixed length, unlike RuntimeConfig.
void RuntimePlayer::SerializeUserData(lattice::BitStream& stream) {
  stream.Serialize(EntityPrototype.Id);
  stream.Serialize(NickName);
  stream.Serialize(SkinId);
  stream.Serialize(IsAi);
}

std::vector<uint8_t> RuntimePlayer::ToByteArray(const RuntimePlayer& player, std::string* error) {
  return lattice::EncodeRecord(player, error);
}

std::unique_ptr<RuntimePlayer> RuntimePlayer::FromByteArray(std::span<const uint8_t> bytes,
                                                            std::string* error) {
  return lattice::DecodeRecord(std::make_unique<RuntimePlayer>(), bytes, error);
}

}  // namespace game
