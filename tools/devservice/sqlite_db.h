#pragma once
// A thin layer over the SQLite C API for the loopback service: one connection, prepared statements
// with positional parameters only, and failures raised as exceptions so that a handler cannot
// carry on with a half-done write.

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace ravok::devservice {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1 in the order of their "?" in the SQL.
  Statement& bind(int index, qint64 value);
  Statement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
  Statement& bind(int index, const QString& value);
  Statement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
  Statement& bindBlob(int index, const QByteArray& value);
  Statement& bindNull(int index);
  Statement& bind(int index, const std::optional<QString>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }
  Statement& bind(int index, const std::optional<qint64>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }
  // Ready to run again with new parameters (the old ones are cleared).
  void reset();

  // Steps once: true while a row is available.
  bool next();
  // Runs a statement that returns no rows.
  void run();
  // Number of rows the last run changed.
  int changes() const;

  qint64 integer(int column) const;
  QString text(int column) const;
  QByteArray blob(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  // ":memory:" keeps everything in memory; any other path is a file, created when missing.
  explicit SqliteDb(const QString& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // For schema scripts and transaction control only: no parameters.
  void exec(const char* sql);
  Statement prepare(const char* sql) { return Statement(db_, sql); }

  // Runs `body` inside one transaction; an exception rolls everything back and propagates.
  template <typename Body>
  auto transaction(Body&& body) {
    exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        exec("COMMIT");
      } else {
        auto result = body();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      exec("ROLLBACK");
      throw;
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace ravok::devservice
