// The matchmaking version of a build and a profile, and the nickname the relay is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace client {

// SHA-256 of the bytes as 64 upper-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// Only clients with equal versions meet: the digest of every unlocked map id, concatenated in list order
// without separator, followed by the build's commit hash. So players meet only players of the same build
// with exactly the same unlocked maps.
std::string QuickMatchAppVersion(const std::vector<std::string>& unlockedMaps, std::string_view commitHash);

// The nickname as the relay accepts it: malformed UTF-8 replaced, control characters dropped, then cut by
// code points to at most 28 of them and to the relay's byte bound, so no valid name is refused.
std::string RelayNickname(std::string_view name);

}  // namespace client
