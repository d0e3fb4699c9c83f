/*
 * Derives the strings this client hands to the relay: a quick-match app version hashed from the
 * unlocked maps plus the commit hash, and a nickname cleaned and cut to the accepted length.
 */
#include "client/lobby/app_version.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "client/meta/player_names.h"
#include "engine/net/protocol.h"
#include "engine/text/utf8.h"

namespace client {

std::string Sha256Hex(std::string_view bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0xf];
  }
  return text;
}

// The ids are joined in the order given, so the same maps in another order hash to a different
// version.
std::string QuickMatchAppVersion(const std::vector<std::string>& unlockedMaps, std::string_view commitHash) {
  std::string joined;
  for (const std::string& id : unlockedMaps)
    joined += id;
  return Sha256Hex(joined) + std::string(commitHash);
}

std::string RelayNickname(std::string_view name) {
  const std::string valid = lattice::ReplaceInvalidUtf8(name);
  std::string cut;
  size_t codePoints = 0;
  // The replacement above makes each lead byte's length reliable, so the walk moves by whole code
  // points and never cuts one in half. Control characters other than tab are dropped without
  // counting towards either limit.
  for (size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    const std::string_view point(valid.data() + i, length);
    i += length;
    if ((lead < 0x20 && lead != '\t') || lead == 0x7f) continue;
    if (codePoints == PlayerNames::MAX_NAME_LENGTH || cut.size() + length > relay::MAX_NICKNAME_BYTES) break;
    cut += point;
    ++codePoints;
  }
  return cut;
}

}  // namespace client
