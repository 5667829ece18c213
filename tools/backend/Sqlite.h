#pragma once
// A thin layer over SQLite for the backend stand-in: connections with the settings it needs,
// and prepared statements that take their values only as bound parameters.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteConnection {
 public:
  // WAL journal, a busy wait instead of a failure when another connection writes.
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void Execute(const char* sql);  // statements without parameters (schema, transactions)
  sqlite3* handle() const { return _db; }

 private:
  sqlite3* _db = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteConnection& connection, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1, as SQLite's do.
  SqliteStatement& Bind(int index, const std::string& text);
  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& BindNull(int index);
  // True while a row is there; false when done.
  bool Step();
  // Runs a statement that returns no rows.
  void Run() {
    while (Step()) {
    }
  }
  std::string Text(int column) const;
  std::int64_t Int(int column) const;
  bool IsNull(int column) const;
  int Changes() const;

 private:
  sqlite3* _db;
  sqlite3_stmt* _statement = nullptr;
};

// Connections to one database file, lent out one per request.
class SqlitePool {
 public:
  explicit SqlitePool(std::filesystem::path file) : _file(std::move(file)) {}

  class Lease {
   public:
    Lease(SqlitePool& pool, std::unique_ptr<SqliteConnection> connection)
        : _pool(pool), _connection(std::move(connection)) {}
    ~Lease() { _pool.Return(std::move(_connection)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqliteConnection& operator*() const { return *_connection; }
    SqliteConnection* operator->() const { return _connection.get(); }

   private:
    SqlitePool& _pool;
    std::unique_ptr<SqliteConnection> _connection;
  };

  Lease Borrow();

 private:
  void Return(std::unique_ptr<SqliteConnection> connection);

  std::filesystem::path _file;
  std::mutex _mutex;
  std::vector<std::unique_ptr<SqliteConnection>> _idle;
};

// One transaction: committed by Commit, rolled back when left without it.
class SqliteTransaction {
 public:
  SqliteTransaction(SqliteConnection& connection, bool write);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void Commit();

 private:
  SqliteConnection& _connection;
  bool _open = true;
};

}  // namespace tools
