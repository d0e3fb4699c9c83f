/*
 * Keeps typed preferences in a map that is filled from an SQLite file on opening and written back
 * by Save. Getters and setters work on the map alone; changes set a dirty flag, which Save and the
 * destructor use to decide whether to write. A store without a database works the same way but
 * persists nothing. One process-wide pointer, which does not own its store, gives shared access,
 * and a separate helper picks the folder for application data.
 */
#include "engine/app/preference_store.h"

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/chrono.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

namespace lattice {

namespace {

// These numbers are written to the kind column, so changing them would misread existing files.
enum class ValueKind : int { String = 0, Int = 1, Float = 2 };

PreferenceStore* currentStore = nullptr;

// Result codes that mean "this file is not (or no longer) a store we can read", as opposed to an
// environment problem (permissions, a full disk, a lock) that moving the file would not mend.
bool MeansUnreadableFile(int code) {
  // Extended SQLite codes carry the primary code in their low byte: 267 reduces to 11,
  // SQLITE_CORRUPT. SQLITE_ERROR is in the list because a preferences table with other columns
  // fails that way when the SELECT is prepared.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ||
         primary == SQLITE_FORMAT || primary == SQLITE_MISMATCH;
}

struct OpenFailure {
  int code = SQLITE_OK;
  std::string message;
};

}  // namespace

struct PreferenceStore::Database {
  sqlite3* handle = nullptr;
  // SQLite can hand back a handle even when opening fails, so it is closed on that path too.
  ~Database() {
    if (handle != nullptr) sqlite3_close(handle);
  }

  // The text is copied into the result, since SQLite's own message buffer does not outlive the
  // handle.
  OpenFailure Fail(int code) const {
    return {code, handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code)};
  }

  int Exec(const char* sql) const { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
};

namespace {

// Moves a broken store (and a journal beside it) to "<name>.broken-<UTC time>[-n]".
std::filesystem::path MoveAside(const std::filesystem::path& file) {
  const auto now = std::chrono::system_clock::now();
  const std::string stamp =
      fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::chrono::system_clock::to_time_t(now)));
  std::filesystem::path target = file;
  target += ".broken-" + stamp;
  // A name already taken gets -2, then -3 and so on, so an earlier broken store is not
  // overwritten.
  for (int n = 2; std::filesystem::exists(target); ++n) {
    target = file;
    target += ".broken-" + stamp + "-" + std::to_string(n);
  }
  std::error_code ignored;
  std::filesystem::rename(file, target);
  // A journal left behind under the old name could be applied by SQLite to the new database
  // created there, so these files move along and keep their suffixes.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::filesystem::exists(side, ignored)) {
      std::filesystem::path sideTarget = target;
      sideTarget += suffix;
      std::filesystem::rename(side, sideTarget, ignored);
    }
  }
  return target;
}

}  // namespace

// Returns null on a reported failure and puts the reason in error, if one was passed. A file that
// cannot be read as a store is moved aside and replaced by an empty one; other failures leave it
// in place.
std::unique_ptr<PreferenceStore> PreferenceStore::Open(const std::filesystem::path& path,
                                                       std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<PreferenceStore> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  std::error_code folderError;
  // A bare file name has no parent, and there is no folder to create for it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), folderError);
  if (folderError) {
    return fail("Unable to create the folder " + path.parent_path().string() + ": " + folderError.message());
  }

  // Opens, checks and loads in one go. It may run twice on the same store, so it starts with a
  // fresh Database each time.
  auto tryOpen = [&path](PreferenceStore& store) -> OpenFailure {
    store.database = std::make_unique<Database>();
    Database& db = *store.database;
    int code = sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) return db.Fail(code);
    // Waits up to two seconds for another connection's lock before giving up.
    sqlite3_busy_timeout(db.handle, 2000);
    // FULL: a commit is on disk before Save returns; the rollback journal makes a cut-off flush vanish.
    if ((code = db.Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) != SQLITE_OK)
      return db.Fail(code);
    if ((code = db.Exec("CREATE TABLE IF NOT EXISTS preferences("
                        "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID")) !=
        SQLITE_OK) {
      return db.Fail(code);
    }
    sqlite3_stmt* check = nullptr;
    if ((code = sqlite3_prepare_v2(db.handle, "PRAGMA quick_check", -1, &check, nullptr)) != SQLITE_OK) {
      return db.Fail(code);
    }
    std::string verdict;
    if (sqlite3_step(check) == SQLITE_ROW)
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    // A verdict other than "ok" is reported as corruption, which sends Open down the path that
    // moves the file aside.
    if (verdict != "ok") return {SQLITE_CORRUPT, "integrity check: " + verdict};

    sqlite3_stmt* select = nullptr;
    if ((code = sqlite3_prepare_v2(db.handle, "SELECT key, kind, value FROM preferences", -1, &select,
                                   nullptr)) != SQLITE_OK) {
      return db.Fail(code);
    }
    while ((code = sqlite3_step(select)) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      // ValueKind has a fixed underlying type, so converting an unknown number is well defined and
      // lands in the default case. Such an entry never reaches the map, so the next save that
      // rewrites the table drops it.
      switch (static_cast<ValueKind>(sqlite3_column_int(select, 1))) {
        case ValueKind::String: {
          const unsigned char* text = sqlite3_column_text(select, 2);
          store.values[key] = std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
          break;
        }
        case ValueKind::Int:
          store.values[key] = static_cast<int32_t>(sqlite3_column_int(select, 2));
          break;
        case ValueKind::Float:
          store.values[key] = static_cast<float>(sqlite3_column_double(select, 2));
          break;
        default:
          spdlog::warn("Preference '{}' has an unknown type and is ignored", key);
      }
    }
    sqlite3_finalize(select);
    // The loop stops at anything but a row, and only SQLITE_DONE means that all rows were read.
    if (code != SQLITE_DONE) return db.Fail(code);
    return {};
  };

  std::unique_ptr<PreferenceStore> store(new PreferenceStore());
  store->file = path;
  OpenFailure failure = tryOpen(*store);
  if (failure.code != SQLITE_OK && MeansUnreadableFile(failure.code) && std::filesystem::exists(path)) {
    // The connection has to be closed before the rename, or it would stay attached to the moved
    // file. Clearing the map discards rows loaded before the failure.
    store->database.reset();
    store->values.clear();
    const std::filesystem::path moved = MoveAside(path);
    spdlog::error("Preference store {} could not be read ({}); moved it to {} and started a new store",
                  path.string(), failure.message, moved.string());
    // There is one retry; if the new file fails as well, that error is returned to the caller.
    failure = tryOpen(*store);
  }
  if (failure.code != SQLITE_OK)
    return fail("Unable to open the preference store " + path.string() + ": " + failure.message);
  return store;
}

std::unique_ptr<PreferenceStore> PreferenceStore::InMemory() {
  return std::unique_ptr<PreferenceStore>(new PreferenceStore());
}

PreferenceStore::~PreferenceStore() {
  // Keeps Current from returning a reference to a destroyed store.
  if (currentStore == this) currentStore = nullptr;
  if (dirty && database != nullptr) {
    std::string error;
    if (!Save(&error)) spdlog::error("Preferences not saved at exit: {}", error);
  }
}

// Gives null both for a missing key and for a value of another type, so the getters use their
// fallback in both cases: with 5 stored as an int, GetFloat returns the fallback although HasKey
// is true. The pointer is good only until the entry changes.
template <typename T>
const T* PreferenceStore::Find(std::string_view key) const {
  auto entry = values.find(key);
  return entry == values.end() ? nullptr : std::get_if<T>(&entry->second);
}

bool PreferenceStore::HasKey(std::string_view key) const {
  return values.find(key) != values.end();
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const {
  const std::string* value = Find<std::string>(key);
  return value != nullptr ? *value : std::string(fallback);
}

int32_t PreferenceStore::GetInt(std::string_view key, int32_t fallback) const {
  const int32_t* value = Find<int32_t>(key);
  return value != nullptr ? *value : fallback;
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) const {
  const float* value = Find<float>(key);
  return value != nullptr ? *value : fallback;
}

// A new value may have a different type from the old one. The store becomes dirty even when the
// value is the same.
void PreferenceStore::Put(std::string_view key, Value value) {
  auto entry = values.find(key);
  if (entry == values.end()) {
    values.emplace(std::string(key), std::move(value));
  } else {
    entry->second = std::move(value);
  }
  dirty = true;
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
  Put(key, std::string(value));
}
void PreferenceStore::SetInt(std::string_view key, int32_t value) {
  Put(key, value);
}
void PreferenceStore::SetFloat(std::string_view key, float value) {
  Put(key, value);
}

// Removing a missing key leaves the dirty flag alone, so it causes no write.
void PreferenceStore::DeleteKey(std::string_view key) {
  auto entry = values.find(key);
  if (entry == values.end()) return;
  values.erase(entry);
  dirty = true;
}

void PreferenceStore::DeleteAll() {
  if (values.empty()) return;
  values.clear();
  dirty = true;
}

// Writes only if something changed. On failure the transaction is rolled back and the dirty flag
// stays set, so a later call tries again with the full map.
bool PreferenceStore::Save(std::string* error) {
  if (!dirty) return true;
  if (database == nullptr) {
    dirty = false;
    return true;
  }
  sqlite3* db = database->handle;
  auto fail = [&](const char* step) {
    // The message is copied first because ROLLBACK replaces the connection's last error.
    const std::string message = std::string(step) + ": " + sqlite3_errmsg(db);
    database->Exec("ROLLBACK");
    spdlog::error("Unable to save preferences to {}: {}", file.string(), message);
    if (error != nullptr) *error = message;
    return false;
  };
  // The whole table is rewritten in one transaction: a small store, and no partial state is possible.
  if (database->Exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail("begin");
  if (database->Exec("DELETE FROM preferences") != SQLITE_OK) return fail("clear");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO preferences(key, kind, value) VALUES(?1, ?2, ?3)", -1, &insert,
                         nullptr) != SQLITE_OK) {
    return fail("prepare");
  }
  for (const auto& [key, value] : values) {
    // A statement must be reset before it can be bound and run again; all three parameters are
    // then bound anew for each row.
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (const auto* text = std::get_if<std::string>(&value)) {
      sqlite3_bind_int(insert, 2, static_cast<int>(ValueKind::String));
      sqlite3_bind_text(insert, 3, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (const auto* number = std::get_if<int32_t>(&value)) {
      sqlite3_bind_int(insert, 2, static_cast<int>(ValueKind::Int));
      sqlite3_bind_int(insert, 3, *number);
    } else {
      sqlite3_bind_int(insert, 2, static_cast<int>(ValueKind::Float));
      // Widening a float to double is exact, so loading it again yields the same float.
      sqlite3_bind_double(insert, 3, static_cast<double>(std::get<float>(value)));
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // The statement is released before fail rolls the transaction back.
      sqlite3_finalize(insert);
      return fail("write");
    }
  }
  sqlite3_finalize(insert);
  if (database->Exec("COMMIT") != SQLITE_OK) return fail("commit");
  // Cleared only after the commit, so values that did not reach the file still count as unsaved.
  dirty = false;
  return true;
}

// The assert disappears in builds with NDEBUG, so SetCurrent must have been called first;
// HasCurrent tells whether a store is set.
PreferenceStore& PreferenceStore::Current() {
  assert(currentStore != nullptr && "No preference store. Call PreferenceStore::SetCurrent() at start-up.");
  return *currentStore;
}

bool PreferenceStore::HasCurrent() {
  return currentStore != nullptr;
}

// Ownership stays with the caller, and null unsets the current store.
void PreferenceStore::SetCurrent(PreferenceStore* store) {
  currentStore = store;
}

// The first match wins: the flag, LATTICE_DATA_DIR, XDG_DATA_HOME, HOME, then the working
// directory. The first two are used as given, while the others get the application name appended:
// with HOME at /home/user and the name demo, the result is /home/user/.local/share/demo. The
// folder is not created here.
std::filesystem::path ResolveDataDirectory(std::string_view appName, std::string_view flagValue) {
  if (!flagValue.empty()) return std::filesystem::path(flagValue);
  auto environment = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
  };
  if (std::string_view dir = environment("LATTICE_DATA_DIR"); !dir.empty()) return std::filesystem::path(dir);
  const std::filesystem::path name{std::string(appName)};
  // An unset variable gives an empty path, which is not absolute, so it is skipped just like a
  // relative one.
  if (std::filesystem::path xdg{std::string(environment("XDG_DATA_HOME"))}; xdg.is_absolute())
    return xdg / name;
  if (std::string_view home = environment("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".local" / "share" / name;
  }
  return std::filesystem::current_path() / name;
}

}  // namespace lattice
