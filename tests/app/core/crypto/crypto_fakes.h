#pragma once
// Stand-ins for the database and the key resource in the crypto tests: the crypto tables in an
// in-memory SQLite database and a scriptable key API.

#include <QMap>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include <qcoro/qcorotimer.h>
#include <stdexcept>

#include "core/crypto/crypto_store.h"
#include "core/crypto/prekey_top_up.h"
#include "core/storage/secure_store.h"

namespace ravok::crypto::test {

class SqliteStatements : public SqlStatements {
 public:
  explicit SqliteStatements(sqlite3* db) : db_(db) {}

  QList<SqlRow> select(const QString& sql, const QVariantList& arguments) override {
    sqlite3_stmt* statement = prepare(sql, arguments);
    QList<SqlRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      SqlRow row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_NULL: row.append(QVariant()); break;
          case SQLITE_INTEGER: row.append(qint64(sqlite3_column_int64(statement, i))); break;
          case SQLITE_BLOB:
            row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                  sqlite3_column_bytes(statement, i)));
            break;
          default:
            row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        }
      }
      rows.append(row);
    }
    finish(statement, rc);
    return rows;
  }

  void execute(const QString& sql, const QVariantList& arguments) override {
    sqlite3_stmt* statement = prepare(sql, arguments);
    finish(statement, sqlite3_step(statement));
  }

 private:
  sqlite3_stmt* prepare(const QString& sql, const QVariantList& arguments) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    for (int i = 0; i < arguments.size(); ++i) {
      const QVariant& value = arguments[i];
      if (value.isNull()) {
        sqlite3_bind_null(statement, i + 1);
      } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
      } else if (value.typeId() == QMetaType::QString) {
        sqlite3_bind_text(statement, i + 1, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(statement, i + 1, value.toLongLong());
      }
    }
    return statement;
  }

  void finish(sqlite3_stmt* statement, int rc) {
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  sqlite3* db_;
};

class FakeCryptoDatabase : public CryptoDatabase {
 public:
  FakeCryptoDatabase() {
    sqlite3_open(":memory:", &db_);
    SqliteStatements sql(db_);
    for (const char* create : {
             "CREATE TABLE weekly_prekeys (kind TEXT NOT NULL, id INTEGER NOT NULL, public_key BLOB NOT NULL, "
             "private_key BLOB NOT NULL, signature BLOB NOT NULL, accepted INTEGER NOT NULL DEFAULT 0, "
             "replaced_at INTEGER, PRIMARY KEY (kind, id))",
             "CREATE TABLE one_time_prekeys (kind TEXT NOT NULL, id INTEGER NOT NULL, public_key BLOB NOT NULL, "
             "private_key BLOB NOT NULL, signature BLOB, PRIMARY KEY (kind, id))",
             "CREATE TABLE key_pins (kind TEXT NOT NULL, user_id TEXT NOT NULL, device_id INTEGER NOT NULL, "
             "identity_signing_key BLOB NOT NULL, identity_agreement_key BLOB NOT NULL, "
             "PRIMARY KEY (kind, user_id, device_id))",
             "CREATE TABLE skipped_message_keys (id INTEGER PRIMARY KEY, base_key BLOB, scope_id TEXT)",
             "CREATE TABLE ratchet_sessions (id INTEGER PRIMARY KEY)",
             "CREATE TABLE sender_key_handed_to (id INTEGER PRIMARY KEY)",
             "CREATE TABLE sender_keys (id INTEGER PRIMARY KEY, signing_private_key BLOB)"}) {
      sql.execute(create, {});
    }
  }
  ~FakeCryptoDatabase() override { sqlite3_close(db_); }

  QCoro::Task<void> transaction(std::function<void(SqlStatements&)> body) override {
    ++transactions;
    if (failNext) {
      failNext = false;
      throw std::runtime_error("disk I/O error");
    }
    SqliteStatements sql(db_);
    sql.execute("BEGIN", {});
    try {
      body(sql);
    } catch (...) {
      sql.execute("ROLLBACK", {});
      throw;
    }
    sql.execute("COMMIT", {});
    co_return;
  }

  // Direct access for arranging and inspecting rows.
  QList<SqlRow> rows(const QString& query, const QVariantList& arguments = {}) {
    return SqliteStatements(db_).select(query, arguments);
  }
  void run(const QString& statement, const QVariantList& arguments = {}) { SqliteStatements(db_).execute(statement, arguments); }
  qint64 count(const QString& table) { return rows("SELECT COUNT(*) FROM " + table).first().first().toLongLong(); }

  int transactions = 0;
  bool failNext = false;

 private:
  sqlite3* db_ = nullptr;
};

// A secure store whose every call first yields to the event loop, so that operations overlap.
class SlowSecureStore : public storage::SecureStore {
 public:
  explicit SlowSecureStore(storage::SecureStore& inner) : inner_(inner) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return co_await inner_.read(key);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await inner_.write(key, value);
  }
  QCoro::Task<void> remove(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await inner_.remove(key);
  }

 private:
  storage::SecureStore& inner_;
};

class ServiceError : public std::runtime_error {
 public:
  explicit ServiceError(QString code) : std::runtime_error(code.toStdString()), code(std::move(code)) {}
  QString code;
};

class FakePrekeyApi : public PrekeyApi {
 public:
  struct Upload {
    QList<Prekey> pq, classic;
    std::optional<WeeklyPair> weekly;
  };

  QCoro::Task<PrekeyCounts> prekeyCounts() override {
    ++countCalls;
    if (slow) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (countsError) throw ServiceError(*countsError);
    co_return counts;
  }
  QCoro::Task<PrekeyCounts> uploadBundle(QList<Prekey> pq, QList<Prekey> classic,
                                         std::optional<WeeklyPair> weekly) override {
    uploads.append(Upload{pq, classic, weekly});
    if (!uploadErrors.isEmpty()) throw ServiceError(uploadErrors.takeFirst());
    co_return PrekeyCounts{int(classic.size()), int(pq.size())};
  }
  std::optional<QString> errorCode(const std::exception_ptr& error) const override {
    try {
      std::rethrow_exception(error);
    } catch (const ServiceError& e) {
      return e.code;
    } catch (...) {
      return std::nullopt;
    }
  }

  PrekeyCounts counts{100, 100};
  std::optional<QString> countsError;
  QStringList uploadErrors;
  QList<Upload> uploads;
  int countCalls = 0;
  bool slow = false;  // answer from the event loop, so that calls overlap
};

}  // namespace ravok::crypto::test
