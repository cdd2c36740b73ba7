#pragma once
// The thin typed layer over the SQLite C API. A Connection lives on the database worker thread
// and is used only there: query methods take a `Connection&` and run synchronously, whether they
// are called inside a transaction body or as a job of their own (see app_database.h).

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ravok::storage {

// A failed SQLite call, with SQLite's extended result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int extendedCode, const QString& message, const QString& sql = {});
  int extendedCode() const { return code_; }
  // The primary result code: the low eight bits of the extended one.
  int resultCode() const { return code_ & 0xff; }
  const QString& message() const { return message_; }

 private:
  int code_;
  QString message_;
};

// A value that does not suit its column, a required column missing on insert, or a NULL where the
// column may not hold one.
class InvalidDataError : public std::runtime_error {
 public:
  explicit InvalidDataError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// True when `error` is SQLite reporting a busy database (result code 5 in any extended form), also
// when it arrives wrapped: an exception thrown with std::throw_with_nested is judged by its cause.
bool isBusyError(const std::exception_ptr& error);

using SqlValue = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;

enum class UpdateKind { Insert, Update, Delete };

// One table change report: which table changed and how.
struct TableUpdate {
  QString table;
  UpdateKind kind = UpdateKind::Update;
  bool operator==(const TableUpdate&) const = default;
};
inline size_t qHash(const TableUpdate& u, size_t seed = 0) {
  return ::qHash(u.table, seed) ^ static_cast<size_t>(u.kind);
}
using TableUpdates = QSet<TableUpdate>;

// SQL text of a statement. Literals and QStrings both convert; the text is the statement cache key.
class SqlText {
 public:
  SqlText(const char* text) : text_(text) {}
  SqlText(std::string text) : text_(std::move(text)) {}
  SqlText(const QString& text) : text_(text.toStdString()) {}
  SqlText(const QByteArray& text) : text_(text.toStdString()) {}
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

class Statement;
struct TableInfo;

// The current result row of a running statement; valid only inside the row callback.
class Row {
 public:
  explicit Row(Statement& statement) : statement_(statement) {}

  int columnCount() const;
  QString columnName(int i) const;
  // Index of the column with this result name, or -1.
  int indexOf(const QString& name) const;
  bool isNull(int i) const;

  // Reads column `i` as T: qint64, int, bool, double, QString, QByteArray, or std::optional of
  // one of them. A NULL where T is not optional throws InvalidDataError. The column is taken once:
  // its type and its value in the form asked for come from it.
  template <typename T>
  T value(int i) const;
  // The same by result column name; a missing column throws InvalidDataError.
  template <typename T>
  T value(const QString& name) const {
    return value<T>(requireIndex(name));
  }
  int requireIndex(const QString& name) const;

  // Positions of `table`'s columns in the result, in declaration order: "alias.column" when the
  // result has it, else "column". Resolved on the statement's first row and kept with it, so a
  // record is read without looking a name up per row. A missing column throws InvalidDataError.
  const int* columnsOf(const TableInfo& table, const QString& alias) const;

 private:
  std::optional<qint64> readInteger(int i) const;
  std::optional<double> readReal(int i) const;
  std::optional<QString> readText(int i) const;
  std::optional<QByteArray> readBlob(int i) const;
  [[noreturn]] void throwNull(int i) const;

  Statement& statement_;
};

// A prepared statement of a connection's cache.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* handle() const { return stmt_; }
  bool inUse() const { return inUse_; }
  void setInUse(bool inUse) { inUse_ = inUse; }
  const std::string& sql() const { return sql_; }
  int indexOf(const QString& name);
  const int* columnsOf(const TableInfo& table, const QString& alias);

  void bindNull(int index);
  void bind(int index, qint64 value);
  void bind(int index, double value);
  void bind(int index, const QString& value);
  void bind(int index, const QByteArray& value);
  void bind(int index, const SqlValue& value);

  // Steps once: true while a row is ready.
  bool step();
  // Ends the run: resets the statement and clears its bindings and the texts it kept.
  void reset();
  // The text of result column `i` in this row, `size` UTF-8 bytes at `utf8`: the QString of the row
  // before when the text repeats (a thread's conversation, its few senders), so that a repeated
  // value costs no allocation; a column whose text changed on each of its first rows is only
  // converted. The texts are kept until the run ends.
  QString text(int i, const char* utf8, int size);

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  std::unique_ptr<QHash<QString, int>> names_;
  struct ColumnMap {
    const TableInfo* table;
    QString alias;
    std::vector<int> positions;
  };
  std::vector<ColumnMap> columnMaps_;
  int columnCount_ = -1;  // of the result the names and maps were taken from
  bool inUse_ = false;
  // The last few distinct texts of one result column: a direct conversation's two senders take
  // turns, a group's few do, and a single kept text would change on every row.
  static constexpr int kKeptTexts = 4;
  struct RecentText {
    std::array<QString, kKeptTexts> texts;
    int kept = 0;
    int next = 0;  // the one replaced next
    int repeats = 0;
    int changes = 0;
  };
  static constexpr int kChangesBeforeGivingUp = kKeptTexts + 1;
  std::vector<RecentText> recentTexts_;
};

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline void bindOne(Statement& s, int i, std::nullptr_t) { s.bindNull(i); }
inline void bindOne(Statement& s, int i, bool v) { s.bind(i, qint64(v ? 1 : 0)); }
template <std::integral T>
requires(!std::same_as<T, bool>) void bindOne(Statement& s, int i, T v) { s.bind(i, static_cast<qint64>(v)); }
inline void bindOne(Statement& s, int i, double v) { s.bind(i, v); }
inline void bindOne(Statement& s, int i, const QString& v) { s.bind(i, v); }
inline void bindOne(Statement& s, int i, const char* v) { s.bind(i, QString::fromUtf8(v)); }
inline void bindOne(Statement& s, int i, const QByteArray& v) { s.bind(i, v); }
inline void bindOne(Statement& s, int i, const SqlValue& v) { s.bind(i, v); }
template <typename T>
void bindOne(Statement& s, int i, const std::optional<T>& v) {
  if (v) {
    bindOne(s, i, *v);
  } else {
    s.bindNull(i);
  }
}
template <typename T>
void bindOne(Statement& s, int i, const std::vector<T>& v) = delete;  // bind lists item by item

template <typename... Args>
void bindAll(Statement& s, int first, const Args&... args) {
  int i = first;
  (bindOne(s, i++, args), ...);
}
}  // namespace detail

// Present slots of a companion: (slot number, column name, value).
struct ColumnValue {
  int slot;
  const char* column;
  SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

// What the typed operations need to know of a generated table.
struct TableInfo {
  int index;  // position in the declaration order
  const char* name;
  std::vector<const char*> columns;      // in declaration order
  std::vector<const char*> definitions;  // SQL of each column after its name
  std::vector<const char*> primaryKey;
  std::vector<const char*> requiredOnInsert;

  // "CREATE TABLE IF NOT EXISTS" with the current definition, under `as` when given.
  QString createSql(const QString& as = {}) const;
  // "ALTER TABLE ... ADD COLUMN" of one column with its current definition.
  QString addColumnSql(const char* column) const;
};

enum class InsertMode { Insert, InsertOrReplace, InsertOrIgnore, Upsert };

// The one connection. Not thread-safe: it belongs to the database worker.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void open(const QString& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  // Runs a statement to its end, ignoring rows.
  template <typename... Args>
  void execute(const SqlText& sql, const Args&... args) {
    Run run(*this, sql);
    detail::bindAll(run.statement, 1, args...);
    while (run.statement.step()) {
    }
  }

  // Runs a statement and calls `onRow(const Row&)` for each result row.
  template <typename F, typename... Args>
  void forEach(const SqlText& sql, F&& onRow, const Args&... args) {
    Run run(*this, sql);
    detail::bindAll(run.statement, 1, args...);
    Row row(run.statement);
    while (run.statement.step()) onRow(row);
  }

  // Every result row mapped by `map(const Row&) -> T`.
  template <typename F, typename... Args>
  auto select(const SqlText& sql, F&& map, const Args&... args) {
    using T = std::invoke_result_t<F&, const Row&>;
    std::vector<T> out;
    forEach(
        sql, [&](const Row& r) { out.push_back(map(r)); }, args...);
    return out;
  }

  // The first result row mapped, or nullopt.
  template <typename F, typename... Args>
  auto selectFirst(const SqlText& sql, F&& map, const Args&... args) {
    using T = std::invoke_result_t<F&, const Row&>;
    Run run(*this, sql);
    detail::bindAll(run.statement, 1, args...);
    std::optional<T> out;
    if (run.statement.step()) out.emplace(map(Row(run.statement)));
    return out;
  }

  // Runs SQL text of several statements without parameters (schema scripts).
  void executeScript(const QString& sql);

  qint64 changes() const;
  qint64 lastInsertRowId() const;
  bool inAutocommit() const;

  // Change reports. Held until the outermost transaction ends (commit or rollback), or until the
  // job ends for statements outside a transaction, then handed to the report sink.
  void notify(const QString& table, UpdateKind kind) { pending_.insert(TableUpdate{table, kind}); }
  void notify(const TableUpdates& updates) { pending_.unite(updates); }
  void setReportSink(std::function<void(TableUpdates)> sink) { sink_ = std::move(sink); }
  void flushReports();

  // Time of the writer, for columns that the writer fills when absent on insert.
  void setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }
  qint64 nowMs() const { return nowMs_(); }

  int transactionDepth() const { return depth_; }

  // A transaction that several jobs share, opened for writing at once (BEGIN IMMEDIATE) so that no
  // job inside it meets a busy lock; the jobs' own transactions inside it are savepoints. Throws
  // when it cannot be opened, busy included. Only outside any transaction.
  void beginShared();
  // Commits it; rolls it back and rethrows when the commit fails. SQLite may also have rolled it
  // back by itself (after some I/O and memory errors): inAutocommit() then tells.
  void commitShared();

  // Runs `body(Connection&)` in a transaction; inside a running one it becomes a savepoint.
  // Commits (or releases) when the body returns; rolls back (to the savepoint) and rethrows when
  // it throws.
  template <typename F>
  auto transaction(F&& body) -> std::invoke_result_t<F&, Connection&> {
    begin();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&, Connection&>>) {
        body(*this);
        commit();
      } else {
        auto result = body(*this);
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  // As transaction(), but reruns the whole body in a new transaction while SQLite reports busy,
  // at most kMaxAttempts times in all. Inside a running transaction it runs once, as a savepoint.
  static constexpr int kMaxAttempts = 5;
  template <typename F>
  auto rerunnableTransaction(F&& body) -> std::invoke_result_t<F&, Connection&> {
    if (depth_ > 0) return transaction(body);
    for (int attempt = 1;; ++attempt) {
      try {
        return transaction(body);
      } catch (...) {
        if (attempt >= kMaxAttempts || !isBusyError(std::current_exception())) throw;
      }
    }
  }

  // Typed writes of the generated tables. Each reports its table when it changed rows.
  template <typename Companion>
  void insert(Companion companion, InsertMode mode = InsertMode::Insert) {
    applyInsertDefaults(companion, nowMs());
    ColumnValues values;
    companion.collect(values);
    insertColumns(Companion::table(), values, mode);
  }
  // Writes the present slots to the rows matching `where`; gives the number of rows changed.
  template <typename Companion, typename... Args>
  int update(const Companion& companion, const SqlText& where, const Args&... args) {
    ColumnValues values;
    companion.collect(values);
    if (values.empty()) return 0;
    Run run(*this, updateSql(Companion::table(), values, where));
    int i = 1;
    for (const auto& v : values) run.statement.bind(i++, v.value);
    detail::bindAll(run.statement, i, args...);
    return finishWrite(run, Companion::table(), UpdateKind::Update);
  }
  // Deletes the rows of the record's table matching `where`; gives the number removed.
  template <typename Record, typename... Args>
  int deleteWhere(const SqlText& where, const Args&... args) {
    Run run(*this, "DELETE FROM \"" + std::string(Record::table().name) + "\" WHERE " + where.str());
    detail::bindAll(run.statement, 1, args...);
    return finishWrite(run, Record::table(), UpdateKind::Delete);
  }
  // Rows of the record's table: "SELECT * FROM <table> " followed by `tail` (WHERE, ORDER BY...).
  template <typename Record, typename... Args>
  std::vector<Record> selectRows(const SqlText& tail, const Args&... args) {
    return select(
        "SELECT * FROM \"" + std::string(Record::table().name) + "\" " + tail.str(),
        [](const Row& r) { return Record::fromRow(r); }, args...);
  }

 private:
  // One use of a statement; resets it when done, even on failure. A statement that is already
  // running (the same SQL issued from a row callback) gets a one-off copy.
  struct Run {
    Run(Connection& c, const SqlText& sql) : statement(c.acquire(sql.str(), owned)) { statement.setInUse(true); }
    explicit Run(Statement& s) : statement(s) { statement.setInUse(true); }
    ~Run() {
      statement.reset();
      statement.setInUse(false);
    }
    std::unique_ptr<Statement> owned;  // declared first: acquire() may fill it
    Statement& statement;
  };

  // Statements kept prepared; beyond this many, the idle ones are dropped.
  static constexpr size_t kMaxCachedStatements = 256;
  Statement& acquire(const std::string& sql, std::unique_ptr<Statement>& owned);
  void begin();
  void commit();
  void rollback() noexcept;
  void insertColumns(const TableInfo& table, const ColumnValues& values, InsertMode mode);
  static std::string updateSql(const TableInfo& table, const ColumnValues& values, const SqlText& where);
  int finishWrite(Run& run, const TableInfo& table, UpdateKind kind);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  std::unordered_map<quint64, std::unique_ptr<Statement>> insertCache_;
  int depth_ = 0;
  TableUpdates pending_;
  std::function<void(TableUpdates)> sink_;
  std::function<qint64()> nowMs_;
};

// Fills what the writer supplies for absent columns on insert; most tables have nothing.
template <typename Companion>
void applyInsertDefaults(Companion&, qint64) {}

template <typename T>
T Row::value(int i) const {
  if constexpr (detail::IsOptional<T>::value) {
    using V = typename T::value_type;
    if constexpr (std::is_same_v<V, bool>) {
      const std::optional<qint64> v = readInteger(i);
      return v ? T(*v != 0) : std::nullopt;
    } else if constexpr (std::is_integral_v<V>) {
      const std::optional<qint64> v = readInteger(i);
      return v ? T(static_cast<V>(*v)) : std::nullopt;
    } else if constexpr (std::is_same_v<V, double>) {
      return readReal(i);
    } else if constexpr (std::is_same_v<V, QString>) {
      return readText(i);
    } else if constexpr (std::is_same_v<V, QByteArray>) {
      return readBlob(i);
    } else {
      static_assert(sizeof(V) == 0, "unsupported column type");
    }
  } else {
    std::optional<T> v = value<std::optional<T>>(i);
    if (!v) throwNull(i);
    return std::move(*v);
  }
}

}  // namespace ravok::storage
