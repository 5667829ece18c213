/*
 * Wraps SQLite handles in owning objects and turns a failed open, prepare, bind, step or execute
 * into a SqliteError. A caller borrows a connection from the pool, may open a transaction on it,
 * prepares a statement, binds its parameters, then steps and reads columns. Statements and
 * transactions only refer to the connection, so they must be gone before the lease holding it
 * ends. The pool's mutex guards just the idle list.
 */
#include "tools/backend/Sqlite.h"

#include <utility>

namespace tools {

namespace {
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw SqliteError(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message; the text is copied
    // before the close frees it.
    std::string why = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
    sqlite3_close(_db);
    _db = nullptr;
    throw SqliteError("can't open " + file.string() + ": " + why);
  }
  sqlite3_busy_timeout(_db, 30000);
  // WAL with NORMAL sync: a commit is in the log file before it is acknowledged, so it outlives
  // the process being killed; only a crash of the whole machine could lose the last ones.
  Execute("PRAGMA journal_mode=WAL");
  Execute("PRAGMA synchronous=NORMAL");
  // SQLite keeps this setting per connection, not in the file, so each new connection has to set
  // it again.
  Execute("PRAGMA foreign_keys=ON");
}

SqliteConnection::~SqliteConnection() { sqlite3_close(_db); }

void SqliteConnection::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message != nullptr ? message : "unknown";
    sqlite3_free(message);
    throw SqliteError(std::string(sql).substr(0, 40) + ": " + why);
  }
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql) : _db(connection.handle()) {
  if (sqlite3_prepare_v2(_db, sql, -1, &_statement, nullptr) != SQLITE_OK) Fail(_db, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(_statement); }

SqliteStatement& SqliteStatement::Bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may be a
  // temporary.
  if (sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(_db, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(_statement, index, value) != SQLITE_OK) Fail(_db, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  if (sqlite3_bind_null(_statement, index) != SQLITE_OK) Fail(_db, "bind");
  return *this;
}

bool SqliteStatement::Step() {
  int result = sqlite3_step(_statement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  Fail(_db, "step");
}

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(_statement, column);
  if (text == nullptr) return {};
  // The byte count is asked for after the text, so it measures the UTF-8 form, and text with a
  // zero byte inside keeps its full length.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(_statement, column)));
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(_statement, column); }
bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }
// The count belongs to the connection: another INSERT, UPDATE or DELETE run on it replaces the
// number, so read it right after the statement.
int SqliteStatement::Changes() const { return sqlite3_changes(_db); }

SqlitePool::Lease SqlitePool::Borrow() {
  std::unique_ptr<SqliteConnection> connection;
  {
    std::lock_guard lock(_mutex);
    if (!_idle.empty()) {
      connection = std::move(_idle.back());
      _idle.pop_back();
    }
  }
  // Opened outside the lock, so a slow open doesn't hold up other borrowers. Nothing caps the
  // number of connections.
  if (!connection) connection = std::make_unique<SqliteConnection>(_file);
  return Lease(*this, std::move(connection));
}

void SqlitePool::Return(std::unique_ptr<SqliteConnection> connection) {
  if (!connection) return;
  std::lock_guard lock(_mutex);
  _idle.push_back(std::move(connection));
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, bool write) : _connection(connection) {
  // A writer takes the write lock at the start, so two writers never meet half-way.
  _connection.Execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
  if (!_open) return;
  try {
    _connection.Execute("ROLLBACK");
  } catch (const SqliteError&) {
    // The transaction is gone already (SQLite rolls back on some failures itself).
  }
}

void SqliteTransaction::Commit() {
  // If COMMIT throws, `_open` stays true and the destructor still attempts the rollback.
  _connection.Execute("COMMIT");
  _open = false;
}

}  // namespace tools
