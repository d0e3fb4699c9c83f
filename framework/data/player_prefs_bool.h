// PlayerPrefsBool: a boolean setting stored in the preference store as the integer 1 or 0.
#pragma once

#include <string>

namespace Foundry::Proto {

class PlayerPrefsBool {
 public:
  // True exactly when the stored integer is above 0; the default when the key is absent.
  static bool Get(const std::string& key, bool defaultValue);
  // Stores 1 or 0 without flushing: the caller flushes the store.
  static void Set(const std::string& key, bool value);
};

}  // namespace Foundry::Proto
