#pragma once
// What the key code needs of the database: statements inside one database transaction. The app's
// database implements it; the tests use an in-memory SQLite database.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::crypto {

// One row of a result: NULL as an invalid QVariant, integers as qint64, BLOBs as QByteArray.
using SqlRow = QVariantList;

// The statements of a running transaction. Synchronous: the body runs whole on the database's
// own thread, so it never awaits anything.
class SqlStatements {
 public:
  virtual ~SqlStatements() = default;
  virtual QList<SqlRow> select(const QString& sql, const QVariantList& arguments = {}) = 0;
  virtual void execute(const QString& sql, const QVariantList& arguments = {}) = 0;
  // One statement for many argument rows.
  virtual void executeBatch(const QString& sql, const QList<QVariantList>& rows) {
    for (const QVariantList& row : rows) execute(sql, row);
  }
};

class CryptoDatabase {
 public:
  virtual ~CryptoDatabase() = default;
  // Runs `body` in one transaction (joining a running one); an error rolls it back and reaches
  // the caller.
  virtual QCoro::Task<void> transaction(std::function<void(SqlStatements&)> body) = 0;
};

}  // namespace ravok::crypto
