/*
 * Stores events as rows of an SQLite table and the running total of dropped ones in a second table
 * of the same file. Row numbers only grow, so row order is age order: Push adds at the end and
 * trims the front, Oldest reads the front, and RemoveThrough deletes it up to a given row. Reading
 * never removes anything, so an event stays until it is removed explicitly or pushed out by the
 * bound.
 */
#include "framework/services/analytics/analytics_queue.h"

#include <sqlite3.h>

namespace Foundry::Proto {

struct AnalyticsQueue::Database {
  sqlite3* db = nullptr;
  // Statements must be finalised first, or sqlite3_close refuses to close; the methods keep theirs
  // in local scope for that reason.
  ~Database() {
    if (db != nullptr) sqlite3_close(db);
  }
};

namespace {

bool Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves the pointer null, which Ok() reports and sqlite3_finalize accepts.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
  ~Statement() { sqlite3_finalize(statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* operator*() const { return statement; }
  bool Ok() const { return statement != nullptr; }

 private:
  sqlite3_stmt* statement = nullptr;
};

// Gives 0 for a failed query as well as for no row. The latter makes Dropped() 0 before the first
// drop has created its counter.
int64_t QueryInteger(sqlite3* db, const char* sql) {
  Statement query(db, sql);
  if (!query.Ok() || sqlite3_step(*query) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(*query, 0);
}

}  // namespace

std::unique_ptr<AnalyticsQueue> AnalyticsQueue::Open(const std::filesystem::path& file, size_t maxEvents,
                                                     std::string* error) {
  std::error_code ignored;
  // An error here needs no handling of its own: if the directory is missing, sqlite3_open fails
  // and reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::unique_ptr<AnalyticsQueue> queue(new AnalyticsQueue());
  queue->database = std::make_unique<Database>();
  queue->maxEvents = maxEvents;
  // A reference to the owned pointer, because SQLite usually hands out a handle even when opening
  // fails: the message is read from it and Database then closes it.
  sqlite3*& db = queue->database->db;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
    if (error != nullptr) *error = "cannot open " + file.string() + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 1000);
  // sqlite3_open does not read the file yet, so one that is no database is noticed here.
  // AUTOINCREMENT keeps row numbers from being reused after the table empties, which RemoveThrough
  // relies on.
  if (!Execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") ||
      !Execute(
          db,
          "CREATE TABLE IF NOT EXISTS events (row INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
          "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);")) {
    if (error != nullptr) *error = file.string() + " is not an analytics queue: " + sqlite3_errmsg(db);
    return nullptr;
  }
  return queue;
}

AnalyticsQueue::~AnalyticsQueue() = default;

size_t AnalyticsQueue::Push(const std::string& body, bool* stored) {
  sqlite3* db = database->db;
  // Takes the write lock at once, so the insert, the trim and the counter commit together or not
  // at all.
  bool ok = Execute(db, "BEGIN IMMEDIATE");
  {
    Statement insert(db, "INSERT INTO events (body) VALUES (?)");
    ok = ok && insert.Ok() &&
         sqlite3_bind_text(*insert, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK &&
         sqlite3_step(*insert) == SQLITE_DONE;
  }
  size_t dropped = 0;
  if (ok) {
    const auto count = static_cast<size_t>(QueryInteger(db, "SELECT COUNT(*) FROM events"));
    if (count > maxEvents) {
      // Usually 1, but more after the bound was lowered: 1001 rows with a bound of 500 drop 501.
      dropped = count - maxEvents;
      Statement remove(db, "DELETE FROM events WHERE row IN (SELECT row FROM events ORDER BY row LIMIT ?)");
      // The first drop inserts the counter and later ones add to it: 3, then 2, leaves 5.
      Statement counter(db,
                        "INSERT INTO counters (name, value) VALUES ('dropped', ?) "
                        "ON CONFLICT(name) DO UPDATE SET value = value + excluded.value");
      ok = remove.Ok() && counter.Ok() &&
           sqlite3_bind_int64(*remove, 1, static_cast<int64_t>(dropped)) == SQLITE_OK &&
           sqlite3_step(*remove) == SQLITE_DONE &&
           sqlite3_bind_int64(*counter, 1, static_cast<int64_t>(dropped)) == SQLITE_OK &&
           sqlite3_step(*counter) == SQLITE_DONE;
    }
  }
  ok = ok && Execute(db, "COMMIT");
  if (!ok) {
    // Undoes the trim along with the insert, so no old event was lost and the count returned is 0.
    // If BEGIN itself failed, this has nothing to undo and its result is ignored.
    Execute(db, "ROLLBACK");
    dropped = 0;
  }
  if (stored != nullptr) *stored = ok;
  return dropped;
}

std::vector<AnalyticsQueue::Entry> AnalyticsQueue::Oldest(size_t count) const {
  std::vector<Entry> entries;
  Statement query(database->db, "SELECT row, body FROM events ORDER BY row LIMIT ?");
  if (!query.Ok()) return entries;
  sqlite3_bind_int64(*query, 1, static_cast<int64_t>(count));
  while (sqlite3_step(*query) == SQLITE_ROW) {
    // SQLite owns this text only until the next step, so it is copied into the entry.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*query, 1));
    entries.push_back({sqlite3_column_int64(*query, 0), text != nullptr ? text : ""});
  }
  return entries;
}

// True also when no row matched; false means that the statement failed.
bool AnalyticsQueue::RemoveThrough(int64_t row) {
  Statement remove(database->db, "DELETE FROM events WHERE row <= ?");
  return remove.Ok() && sqlite3_bind_int64(*remove, 1, row) == SQLITE_OK &&
         sqlite3_step(*remove) == SQLITE_DONE;
}

size_t AnalyticsQueue::Count() const {
  return static_cast<size_t>(QueryInteger(database->db, "SELECT COUNT(*) FROM events"));
}

uint64_t AnalyticsQueue::Dropped() const {
  return static_cast<uint64_t>(
      QueryInteger(database->db, "SELECT value FROM counters WHERE name = 'dropped'"));
}

}  // namespace Foundry::Proto
