// PreferenceStore: the persistent key-value store of the app (strings, 32-bit integers and floats by
// key), kept in memory and written to an SQLite file by Save(), the explicit flush.
//
// A flush is one transaction: a process killed at any moment leaves every key with its old or its new
// value. A file that cannot be read as a store is moved aside (with a logged error) and a fresh store
// begins; it is never overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace lattice {

class PreferenceStore {
 public:
  static constexpr const char* FILE_NAME = "preferences.sqlite3";

  // Opens or creates the store file (and its folder). Null, with the reason in `error`, only when no
  // store can be created there.
  static std::unique_ptr<PreferenceStore> Open(const std::filesystem::path& file,
                                               std::string* error = nullptr);
  // A store that lives only as long as the process (when the data folder is unusable, and for tests).
  static std::unique_ptr<PreferenceStore> InMemory();

  // Flushes what is unsaved.
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  bool HasKey(std::string_view key) const;
  // A value stored under the key with another type counts as absent: the fallback is returned.
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;

  void SetString(std::string_view key, std::string_view value);
  void SetInt(std::string_view key, int32_t value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every change since the last flush durably. False (with the reason) when the file could not
  // be written; the changes stay in memory and the next Save tries again.
  bool Save(std::string* error = nullptr);
  bool HasUnsavedChanges() const { return dirty; }

  // The file behind the store; empty for an in-memory store.
  const std::filesystem::path& File() const { return file; }

  // The store the game's code uses. Set by the app at start-up (and by tests).
  static PreferenceStore& Current();
  static bool HasCurrent();
  static void SetCurrent(PreferenceStore* store);

 private:
  struct Database;
  using Value = std::variant<std::string, int32_t, float>;

  PreferenceStore() = default;
  template <typename T>
  const T* Find(std::string_view key) const;
  void Put(std::string_view key, Value value);

  std::filesystem::path file;
  std::unique_ptr<Database> database;  // null for an in-memory store
  std::map<std::string, Value, std::less<>> values;
  bool dirty = false;
};

// The folder of the app's saved data. In order: `flagValue` (a command-line flag) when not empty, the
// environment variable LATTICE_DATA_DIR when set, $XDG_DATA_HOME/<appName> when that is an absolute
// path, ~/.local/share/<appName>, and ./<appName> when there is no home either.
std::filesystem::path ResolveDataDirectory(std::string_view appName, std::string_view flagValue = {});

}  // namespace lattice
