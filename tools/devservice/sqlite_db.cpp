/*
 * Wraps SQLite's C interface so that a failed open, prepare, bind, step or exec arrives as a
 * SqliteError. A Statement is prepared on construction, takes its values through chained binds,
 * and is then stepped; columns are read while next() has returned true. Statements borrow the
 * connection, so they must be destroyed before the SqliteDb, as sqlite3_close refuses while one is
 * unfinalized.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

namespace ravok::devservice {
namespace {

// Reads the connection's latest error, so call it before anything else uses that connection.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw SqliteError(
      QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db_, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameter indexes start at 1, whereas the column indexes of the readers below start at 0.
Statement& Statement::bind(int index, qint64 value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
  // returns.
  if (sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

// An empty array is stored as a zero-length blob, not as NULL; bindNull() is for that.
Statement& Statement::bindBlob(int index, const QByteArray& value) {
  if (sqlite3_bind_blob(stmt_, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (next()) {
  }
}

// The result of sqlite3_reset only repeats a step's error, which next() has already thrown.
// Cleared parameters read as NULL until bound again.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Counts for the connection's latest INSERT, UPDATE or DELETE, so read it before another statement
// writes.
int Statement::changes() const { return sqlite3_changes(db_); }

qint64 Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

QString Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column)) : QString();
}

// SQLite returns a null pointer for a zero-length blob too, so only isNull() tells it from NULL.
QByteArray Statement::blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return data ? QByteArray(data, sqlite3_column_bytes(stmt_, column)) : QByteArray();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

SqliteDb::SqliteDb(const QString& path) {
  const QByteArray name = path.toUtf8();
  // NOMUTEX drops the connection's own locking: two threads must not use it at once.
  if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed
    // after reading it.
    const QString error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(QStringLiteral("cannot open %1: %2").arg(path, error).toStdString());
  }
  // SQLite sets foreign key enforcement per connection, so it is requested on each open.
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA busy_timeout = 5000");
  // A commit appends to the write-ahead log and waits for no disk flush: with the rollback journal
  // each one flushed four times, and a sign-in or a token refresh waited on every flush. The file
  // stays whole through a crash (a power cut can lose the last commits). An in-memory database
  // keeps its own journal.
  exec("PRAGMA journal_mode = WAL");
  exec("PRAGMA synchronous = NORMAL");
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const QString text = QString::fromUtf8(error ? error : "unknown error");
    sqlite3_free(error);
    throw SqliteError(QStringLiteral("exec: %1").arg(text).toStdString());
  }
}

}  // namespace ravok::devservice
