/*
 * Keeps booleans in the current preference store as the integers 1 and 0.
 */
#include "framework/data/player_prefs_bool.h"

#include "engine/app/preference_store.h"

namespace Foundry::Proto {

bool PlayerPrefsBool::Get(const std::string& key, bool defaultValue) {
  lattice::PreferenceStore& store = lattice::PreferenceStore::Current();
  if (!store.HasKey(key)) return defaultValue;
  // Any positive number reads as true, zero and negatives as false.
  return store.GetInt(key) > 0;
}

void PlayerPrefsBool::Set(const std::string& key, bool value) {
  lattice::PreferenceStore::Current().SetInt(key, value ? 1 : 0);
}

}  // namespace Foundry::Proto
