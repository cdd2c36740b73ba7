/*
 * Wraps SQLite in prepared statements, typed row reads and a connection with nested transactions.
 * SQL text goes through a statement cache, and column-wise inserts through a second cache keyed by
 * table, mode and column set. A finished write reports its table, and the reports wait until the
 * outermost transaction ends. Beside this, hooks on each open handle count updated rows, deleted
 * rows and rollbacks, from which a caller gets a stamp to compare later. Failures of SQLite are
 * thrown as SqliteError, except in rollback(), which swallows them.
 */
#include "core/storage/sql.h"

#include "core/storage/row_rewrites.h"

#include <sqlite3.h>
#include <QAnyStringView>
#include <QDateTime>
#include <QUtf8StringView>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace ravok::storage {

namespace {

// Prefers the connection's extended code when its low byte agrees with `code`: for code 5 and an
// extended code of 261 (5 + 256), 261 is reported; had the connection last seen 19, plain 5 would
// be.
[[noreturn]] void throwSqlite(sqlite3* db, int code, const std::string& sql = {}) {
  const int extended = db ? sqlite3_extended_errcode(db) : code;
  // The connection's last error may belong to an earlier call when `code` came from elsewhere.
  const int reported = (extended & 0xff) == (code & 0xff) ? extended : code;
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
  throw SqliteError(reported, message, QString::fromStdString(sql));
}

// The savepoint of nesting level `level`. Appended, not concatenated: g++ 12 warns falsely about
// `"s" + std::to_string(n)` when optimising.
std::string savepointSql(const char* verb, int level) {
  std::string sql(verb);
  sql.append(1, 's');
  sql.append(std::to_string(level));
  return sql;
}

std::string joinColumns(const std::vector<const char*>& names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ", ";
    out += '"';
    out += n;
    out += '"';
  }
  return out;
}

}  // namespace

SqliteError::SqliteError(int extendedCode, const QString& message, const QString& sql)
    : std::runtime_error(QStringLiteral("SqliteError(%1): %2%3")
                             .arg(extendedCode)
                             .arg(message, sql.isEmpty() ? QString() : QStringLiteral(" (while running: %1)").arg(sql))
                             .toStdString()),
      code_(extendedCode),
      message_(message) {}

// Looks through nested exceptions until one settles the answer. An error that is itself a
// SqliteError is judged by its own code, even if it wraps another. The pointer passed in must not
// be null, which is why the nested one is tested before the recursion.
bool isBusyError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& e) {
    return e.resultCode() == SQLITE_BUSY;
  } catch (const std::nested_exception& wrapper) {
    return wrapper.nested_ptr() && isBusyError(wrapper.nested_ptr());
  } catch (...) {
    return false;
  }
}

// Each column ends in a comma because the primary key clause follows, so a table needs at least
// one key column. Column "a" with definition "TEXT" and key "a" gives ("a" TEXT, PRIMARY KEY
// ("a")).
QString TableInfo::createSql(const QString& as) const {
  QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (").arg(as.isEmpty() ? QString::fromUtf8(name) : as);
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += QStringLiteral("\"%1\" %2, ").arg(QString::fromUtf8(columns[i]), QString::fromUtf8(definitions[i]));
  }
  sql += QStringLiteral("PRIMARY KEY (%1))").arg(QString::fromStdString(joinColumns(primaryKey)));
  return sql;
}

QString TableInfo::addColumnSql(const char* column) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (std::strcmp(columns[i], column) == 0) {
      return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3")
          .arg(QString::fromUtf8(name), QString::fromUtf8(column), QString::fromUtf8(definitions[i]));
    }
  }
  throw std::logic_error(std::string("no column ") + column + " in " + name);
}

// --- Statement ---

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db), sql_(sql) {
  // The persistent flag tells SQLite that the statement will be kept and run many times. No tail
  // pointer is asked for, so text after the first statement is ignored.
  const int rc =
      sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throwSqlite(db, rc, sql);
  }
  // SQLite reports success but hands back no statement for text that is blank or only a comment.
  if (!stmt_) throw SqliteError(SQLITE_MISUSE, QStringLiteral("empty statement"), QString::fromStdString(sql));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::indexOf(const QString& name) {
  // SQLite prepares a statement again after a schema change, and "SELECT *" may then give other
  // columns: what was resolved for the old shape is dropped.
  const int count = sqlite3_column_count(stmt_);
  if (count != columnCount_) {
    names_.reset();
    columnMaps_.clear();
    columnCount_ = count;
  }
  if (!names_) {
    names_ = std::make_unique<QHash<QString, int>>();
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
      const QString column = QString::fromUtf8(sqlite3_column_name(stmt_, i));
      // When a join yields the same name twice, the leftmost column wins.
      if (!names_->contains(column)) names_->insert(column, i);
    }
  }
  return names_->value(name, -1);
}

// Resolves the table's columns to result positions once per table and alias; the array follows the
// order of table.columns. It may be used until indexOf() notices another column count and drops
// the maps. Tables are told apart by address, so a TableInfo has to stay where it is.
const int* Statement::columnsOf(const TableInfo& table, const QString& alias) {
  if (sqlite3_column_count(stmt_) == columnCount_) {
    for (const ColumnMap& map : columnMaps_) {
      if (map.table == &table && map.alias == alias) return map.positions.data();
    }
  }
  std::vector<int> positions;
  positions.reserve(table.columns.size());
  for (const char* column : table.columns) {
    const QString name = QString::fromUtf8(column);
    // With alias "m", column "id" is looked for as "m.id" first and then as plain "id".
    int i = alias.isEmpty() ? -1 : indexOf(alias + QLatin1Char('.') + name);
    if (i < 0) i = indexOf(name);
    if (i < 0) throw InvalidDataError(QStringLiteral("no column \"%1\" in the result").arg(name));
    positions.push_back(i);
  }
  columnMaps_.push_back(ColumnMap{&table, alias, std::move(positions)});
  return columnMaps_.back().positions.data();
}

void Statement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }

void Statement::bind(int index, qint64 value) { sqlite3_bind_int64(stmt_, index, value); }

void Statement::bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

void Statement::bind(int index, const QString& value) {
  // A null QString is still text: SQLite would bind NULL for a null data pointer.
  static const char16_t empty[] = u"";
  const void* data = value.isEmpty() ? static_cast<const void*>(empty) : static_cast<const void*>(value.utf16());
  // The length is in bytes, two for each UTF-16 unit, so "abc" passes 6. SQLITE_TRANSIENT makes
  // SQLite copy the data, so the string may go after this call.
  const int rc = sqlite3_bind_text16(stmt_, index, data, static_cast<int>(value.size() * 2), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throwSqlite(db_, rc, sql_);
}

void Statement::bind(int index, const QByteArray& value) {
  // Same for bytes: an empty value is a zero-length blob, never NULL.
  const int rc = value.isEmpty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                                 : sqlite3_bind_blob(stmt_, index, value.constData(), static_cast<int>(value.size()),
                                                     SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throwSqlite(db_, rc, sql_);
}

void Statement::bind(int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Only the nullptr alternative becomes NULL; the others choose their overload by type, so
        // a null QString inside the variant is still bound as text.
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          bindNull(index);
        } else {
          bind(index, v);
        }
      },
      value);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throwSqlite(db_, rc, sql_);
}

// The result of sqlite3_reset is not checked because it only repeats the failure of the last step,
// which step() has thrown already. Clearing the bindings makes a parameter left unbound in the
// next run NULL instead of its old value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  recentTexts_.clear();
}

// Lets equal texts of one column share a QString instead of converting each again. Values a, b, a
// count two changes and one repeat, and the third row gets the kept copy of a. A single repeat
// keeps the comparison on until reset().
QString Statement::text(int i, const char* utf8, int size) {
  if (i >= int(recentTexts_.size())) recentTexts_.resize(std::size_t(i) + 1);
  RecentText& recent = recentTexts_[std::size_t(i)];
  // A column whose value changed on every row so far (an id, a message's text) is only converted.
  if (recent.changes >= kChangesBeforeGivingUp && recent.repeats == 0) return QString::fromUtf8(utf8, size);
  const QUtf8StringView bytes(utf8, size);
  for (int k = 0; k < recent.kept; ++k) {
    if (QAnyStringView::equal(bytes, recent.texts[std::size_t(k)])) {
      ++recent.repeats;
      return recent.texts[std::size_t(k)];
    }
  }
  ++recent.changes;
  QString& slot = recent.texts[std::size_t(recent.next)];
  recent.next = (recent.next + 1) % kKeptTexts;
  // While the ring fills, `next` equals the number of used slots; back at 0, all are used. With
  // four slots, say, the fourth text gives 4, and the maximum keeps it at 4 when the fifth moves
  // `next` to 1.
  recent.kept = std::max(recent.kept, recent.next == 0 ? kKeptTexts : recent.next);
  slot = QString::fromUtf8(utf8, size);
  return slot;
}

// --- Row ---

int Row::columnCount() const { return sqlite3_column_count(statement_.handle()); }

QString Row::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(statement_.handle(), i)); }

int Row::indexOf(const QString& name) const { return statement_.indexOf(name); }

int Row::requireIndex(const QString& name) const {
  const int i = statement_.indexOf(name);
  if (i < 0) throw InvalidDataError(QStringLiteral("no column \"%1\" in the result").arg(name));
  return i;
}

const int* Row::columnsOf(const TableInfo& table, const QString& alias) const {
  return statement_.columnsOf(table, alias);
}

bool Row::isNull(int i) const { return sqlite3_column_type(statement_.handle(), i) == SQLITE_NULL; }

// Each column is taken from the result row once, as SQLite holds it: its type and its value come
// from that one value without a further call on the statement.
std::optional<qint64> Row::readInteger(int i) const {
  sqlite3_value* v = sqlite3_column_value(statement_.handle(), i);
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  return sqlite3_value_int64(v);
}

std::optional<double> Row::readReal(int i) const {
  sqlite3_value* v = sqlite3_column_value(statement_.handle(), i);
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  return sqlite3_value_double(v);
}

std::optional<QString> Row::readText(int i) const {
  sqlite3_value* v = sqlite3_column_value(statement_.handle(), i);
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  // The type had to be read before this, since a conversion can change it. The text is fetched
  // before its size so that sqlite3_value_bytes counts the UTF-8 form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  if (!text) return QString();
  return statement_.text(i, text, sqlite3_value_bytes(v));
}

std::optional<QByteArray> Row::readBlob(int i) const {
  sqlite3_value* v = sqlite3_column_value(statement_.handle(), i);
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  const void* data = sqlite3_value_blob(v);
  const int size = sqlite3_value_bytes(v);
  // SQLite gives a null pointer for an empty blob; QByteArray("") is empty but not null, which
  // keeps it apart from the nullopt of a NULL column.
  return size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray("");
}

void Row::throwNull(int i) const { throw InvalidDataError(QStringLiteral("column \"%1\" is NULL").arg(columnName(i))); }

// --- Connection ---

namespace {

// What SQLite's hooks saw on one open connection; the hooks are handed it, the registry finds it
// by the connection's handle.
struct Rewrites {
  // Drawn from a process-wide counter, so a handle address that SQLite uses again still gives a
  // different stamp.
  quint64 opening = 0;
  std::vector<std::pair<std::string, quint64>> rows;  // by table
  quint64 rollbacks = 0;
};

// Guards the map, not the counts inside an entry. Those are raised and read without it, so
// rewritesOf() belongs on the thread that uses the connection.
std::mutex rewritesMutex;
std::unordered_map<sqlite3*, std::unique_ptr<Rewrites>>& rewritesByHandle() {
  static std::unordered_map<sqlite3*, std::unique_ptr<Rewrites>> all;
  return all;
}

// Inserts are skipped because they leave existing rows as they were. Two updates and one delete in
// the same table raise its count by 3.
void noteRowWritten(void* seen, int op, const char*, const char* table, sqlite3_int64) {
  if (op == SQLITE_INSERT) return;
  auto& rows = static_cast<Rewrites*>(seen)->rows;
  for (auto& [name, count] : rows) {
    if (name == table) {
      ++count;
      return;
    }
  }
  rows.emplace_back(table, 1);
}

void noteRollback(void* seen) { ++static_cast<Rewrites*>(seen)->rollbacks; }

Rewrites* rewritesOfHandle(sqlite3* db) {
  const std::lock_guard<std::mutex> lock(rewritesMutex);
  const auto it = rewritesByHandle().find(db);
  return it == rewritesByHandle().end() ? nullptr : it->second.get();
}

}  // namespace

// Stamps are meant to be compared: the counts only grow while a connection is open, and a rollback
// changes the stamp of every table because it can bring back old rows without reporting them. A
// closed connection gives the empty stamp.
RewriteStamp rewritesOf(const Connection& connection, std::string_view table) {
  const Rewrites* seen = rewritesOfHandle(connection.handle());
  if (!seen) return {};
  RewriteStamp stamp{seen->opening, seen->rollbacks};
  for (const auto& [name, count] : seen->rows) {
    if (name == table) stamp.rows += count;
  }
  return stamp;
}

Connection::Connection() : nowMs_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

Connection::~Connection() { close(); }

// Does nothing when already open, even for another path. SQLITE_OPEN_NOMUTEX turns off SQLite's
// own locking of the connection, so only one thread at a time may use it.
void Connection::open(const QString& path) {
  if (db_) return;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. SQLite may return a
    // handle even from a failed open, and that one has to be closed too.
    const SqliteError error(db ? sqlite3_extended_errcode(db) : rc,
                            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  {
    static std::atomic<quint64> openings{0};
    auto seen = std::make_unique<Rewrites>();
    seen->opening = ++openings;
    sqlite3_update_hook(db, &noteRowWritten, seen.get());
    sqlite3_rollback_hook(db, &noteRollback, seen.get());
    const std::lock_guard<std::mutex> lock(rewritesMutex);
    rewritesByHandle()[db] = std::move(seen);
  }
  db_ = db;
}

void Connection::close() {
  // Statements go before the handle, because sqlite3_close_v2 leaves the connection half alive
  // until its last statement is finalised.
  cache_.clear();
  insertCache_.clear();
  if (db_) {
    sqlite3_close_v2(db_);
    const std::lock_guard<std::mutex> lock(rewritesMutex);
    rewritesByHandle().erase(db_);
  }
  db_ = nullptr;
  depth_ = 0;
}

// Returns the cached statement, or, when that one is still running the same SQL further up the
// call stack, a second one that the caller holds through `owned`.
Statement& Connection::acquire(const std::string& sql, std::unique_ptr<Statement>& owned) {
  if (!db_) throw SqliteError(SQLITE_MISUSE, QStringLiteral("the database is not open"), QString::fromStdString(sql));
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    if (!it->second->inUse()) return *it->second;
    owned = std::make_unique<Statement>(db_, sql);
    return *owned;
  }
  if (cache_.size() >= kMaxCachedStatements) {
    // A full cache drops its idle statements in one go. Those in use stay, since running calls
    // refer to them, so the cache can exceed the limit for a while.
    std::erase_if(cache_, [](const auto& entry) { return !entry.second->inUse(); });
  }
  return *cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first->second;
}

// Runs several statements in a row and stops at the first failure; without a surrounding
// transaction, the earlier ones stay done. It reports no table as changed.
void Connection::executeScript(const QString& sql) {
  if (!db_) throw SqliteError(SQLITE_MISUSE, QStringLiteral("the database is not open"));
  char* error = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(error);
    throw SqliteError(sqlite3_extended_errcode(db_), message, sql);
  }
}

qint64 Connection::changes() const { return sqlite3_changes64(db_); }

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::inAutocommit() const { return db_ && sqlite3_get_autocommit(db_) != 0; }

void Connection::flushReports() {
  if (depth_ > 0 || pending_.isEmpty()) return;
  TableUpdates updates;
  // Emptied before the sink runs, so a write made from within the sink starts a fresh set.
  updates.swap(pending_);
  if (sink_) sink_(std::move(updates));
}

// Two begins and two commits run BEGIN, SAVEPOINT s1, RELEASE s1, COMMIT. The depth rises only
// after the statement succeeded, so a failed begin leaves no level to undo.
void Connection::begin() {
  if (depth_ == 0) {
    execute("BEGIN");
  } else {
    execute(SqlText(savepointSql("SAVEPOINT ", depth_)));
  }
  ++depth_;
}

void Connection::beginShared() {
  if (depth_ != 0) throw std::logic_error("a shared transaction opens only outside any transaction");
  // IMMEDIATE takes the write lock here, so a busy database shows up now and not at the first
  // write.
  execute("BEGIN IMMEDIATE");
  depth_ = 1;
}

// A failed COMMIT can leave the transaction open, so it is rolled back before the error goes on.
// If the sink throws after a successful COMMIT, the depth is already 0 and rollback() does
// nothing.
void Connection::commitShared() {
  if (depth_ != 1) throw std::logic_error("no shared transaction to commit");
  try {
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

// Needs an open level. The depth falls only after success, so the caller can still roll back a
// failed commit.
void Connection::commit() {
  if (depth_ == 1) {
    execute("COMMIT");
  } else {
    execute(SqlText(savepointSql("RELEASE ", depth_ - 1)));
  }
  --depth_;
  if (depth_ == 0) flushReports();
}

void Connection::rollback() noexcept {
  if (depth_ == 0) return;
  // A savepoint's rollback reaches no hook of SQLite's.
  if (Rewrites* seen = rewritesOfHandle(db_)) ++seen->rollbacks;
  const int level = --depth_;
  try {
    if (level == 0) {
      // SQLite may have rolled back by itself already (after some I/O and memory errors).
      if (!inAutocommit()) execute("ROLLBACK");
    } else if (!inAutocommit()) {
      // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack; RELEASE then
      // removes it. From depth 2, both name s1.
      execute(SqlText(savepointSql("ROLLBACK TO ", level)));
      execute(SqlText(savepointSql("RELEASE ", level)));
    }
  } catch (...) {
    // The original failure is what the caller needs to see.
  }
  // Pending reports are delivered after a rollback as well. This runs outside the try block of a
  // noexcept function, so the sink must not throw.
  if (depth_ == 0) flushReports();
}

void Connection::insertColumns(const TableInfo& table, const ColumnValues& values, InsertMode mode) {
  quint64 mask = 0;
  for (const auto& v : values) mask |= quint64(1) << v.slot;
  // Only the presence of the column counts here; a value of NULL passes.
  for (const char* required : table.requiredOnInsert) {
    const bool present = std::any_of(values.begin(), values.end(),
                                     [&](const ColumnValue& v) { return std::strcmp(v.column, required) == 0; });
    if (!present) {
      throw InvalidDataError(QStringLiteral("%1: %2 is required on insert")
                                 .arg(QString::fromUtf8(table.name), QString::fromUtf8(required)));
    }
  }
  // The table index sits in the top 8 bits, the mode in the next 4 and the column set in the low
  // 52, so slots must stay below 52. Slots 0, 2 and 3 give the mask 1 + 4 + 8 = 13. The key holds
  // no column order: the binding below relies on the same set arriving in the same order.
  const quint64 key = (quint64(table.index) << 56) | (quint64(mode) << 52) | mask;
  auto it = insertCache_.find(key);
  if (it == insertCache_.end()) {
    std::string sql = mode == InsertMode::InsertOrReplace  ? "INSERT OR REPLACE INTO \""
                      : mode == InsertMode::InsertOrIgnore ? "INSERT OR IGNORE INTO \""
                                                           : "INSERT INTO \"";
    sql += table.name;
    std::string names;
    std::string marks;
    for (const auto& v : values) {
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += '"';
      names += v.column;
      names += '"';
      marks += '?';
    }
    if (values.empty()) {
      sql += "\" DEFAULT VALUES";
    } else {
      sql += "\" (" + names + ") VALUES (" + marks + ")";
    }
    // Only the given columns are overwritten on a conflict and the rest of the row is kept,
    // whereas INSERT OR REPLACE makes the row anew. Without values there is nothing to set, so it
    // stays a plain insert.
    if (mode == InsertMode::Upsert && !values.empty()) {
      sql += " ON CONFLICT (" + joinColumns(table.primaryKey) + ") DO UPDATE SET ";
      bool first = true;
      for (const auto& v : values) {
        if (!first) sql += ", ";
        first = false;
        sql += std::string("\"") + v.column + "\" = excluded.\"" + v.column + '"';
      }
    }
    // Checking on a cache miss is enough, because close() empties this cache.
    if (!db_) throw SqliteError(SQLITE_MISUSE, QStringLiteral("the database is not open"));
    it = insertCache_.emplace(key, std::make_unique<Statement>(db_, sql)).first;
  }
  Run run(*it->second);
  int i = 1;
  for (const auto& v : values) run.statement.bind(i++, v.value);
  finishWrite(run, table, UpdateKind::Insert);
}

// The SET marks come first, so with two values the first mark in `where` is parameter 3. At least
// one value is needed for valid SQL.
std::string Connection::updateSql(const TableInfo& table, const ColumnValues& values, const SqlText& where) {
  std::string sql = std::string("UPDATE \"") + table.name + "\" SET ";
  bool first = true;
  for (const auto& v : values) {
    if (!first) sql += ", ";
    first = false;
    sql += std::string("\"") + v.column + "\" = ?";
  }
  sql += " WHERE " + where.str();
  return sql;
}

// Steps to the end because the write is complete only then, and changes() is read right after it.
// An ignored insert changes 0 rows and is not reported.
int Connection::finishWrite(Run& run, const TableInfo& table, UpdateKind kind) {
  while (run.statement.step()) {
  }
  const auto changed = static_cast<int>(changes());
  if (changed > 0) notify(QString::fromUtf8(table.name), kind);
  return changed;
}

}  // namespace ravok::storage
