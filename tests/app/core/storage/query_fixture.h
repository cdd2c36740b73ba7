#pragma once
// An open database and short ways to write the rows the query tests start from.

#include <QDateTime>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "support/database_fixture.h"

namespace ravok::storage::test {

class QueryTest : public DatabaseTest {
 protected:
  void SetUp() override { ravok::test::await(database().open()); }

  AppDatabase& db() { return *DatabaseTest::db; }

  // Runs `fn(Connection&)` as one job and gives its result.
  template <typename F>
  auto on(F fn) {
    return ravok::test::await(db().run(std::move(fn)));
  }

  static QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

  static MessagesCompanion message(const QString& id, const QString& conversation, const QString& sender, qint64 atMs,
                                   qint64 status = 2) {
    return MessagesCompanion::insert(id, conversation, sender, "text " + id, 10, status, at(atMs));
  }

  void insertMessages(std::vector<MessagesCompanion> rows) {
    on([rows = std::move(rows)](Connection& c) {
      for (const auto& row : rows) c.insert(row);
    });
  }

  void sql(QString text) {
    on([text](Connection& c) { c.executeScript(text); });
  }
};

inline QStringList idsOf(const std::vector<Message>& rows) {
  QStringList ids;
  for (const auto& m : rows) ids << m.id;
  return ids;
}

}  // namespace ravok::storage::test
