// UserId: the installation's anonymous identifier, a random (version 4) GUID stored under "userId" as
// 36 lowercase characters in groups of 8-4-4-4-12.
#pragma once

#include <string>

namespace client {

class UserId {
 public:
  static constexpr const char* PREFERENCE_KEY = "userId";
  static constexpr const char* EMPTY = "00000000-0000-0000-0000-000000000000";

  // Creates and stores (flushed) an identifier when none is stored; an existing one is kept.
  static void Initialize();
  // The stored identifier, or the all-zero GUID before Initialize().
  static std::string Get();
  static std::string NewGuid();
};

}  // namespace client
