#pragma once
// The schema of the local database: its creation, the upgrade ladder from older versions, the
// upgrade wipe of files too old to upgrade, and the connection settings. All of it runs on the
// worker's connection before the app's first statement.

#include <QStringList>

#include "core/storage/sql.h"

namespace ravok::storage::schema {

inline constexpr int kVersion = 45;
// Files at this version or below are wiped instead of upgraded.
inline constexpr int kLastWipedVersion = 32;

// WAL journal, the busy timeout and secure delete, in this order.
void configure(Connection& c, int busyTimeoutMs);

int userVersion(Connection& c);
void setUserVersion(Connection& c, int version);

// Every table and index, each "IF NOT EXISTS", in the creation order.
void createSchema(Connection& c);

// The steps from `from` (33 to 44) up to the current version.
void upgradeLadder(Connection& c, int from);

// Drops every table of the file (names read from the file itself, quoted as identifiers).
void dropAllTables(Connection& c);

// Rebuilds media_files in its current shape, keeping its rows, indexes and triggers.
void rebuildMediaFiles(Connection& c);

struct MigrationResult {
  int from = 0;
  // The tables were dropped and made again; the keys and folders of the old data still have to
  // go before the file is marked with the current version.
  bool wipePending = false;
};

// Indexes that only speed queries up, made on every open where missing or where an earlier build
// made them with another definition, without a version step: builds before and after them read the
// file the same (SQLite keeps an index it does not use).
void addMissingIndexes(Connection& c);

// Brings the file to the current version (and adds the missing indexes); a failure leaves its stored version as it was.
MigrationResult migrate(Connection& c);

// The secure-store keys that an upgrade wipe deletes, in order.
const QStringList& upgradeWipeKeys();

// Quotes an SQL identifier: in double quotes, every embedded double quote doubled.
QString quoteIdentifier(const QString& name);

}  // namespace ravok::storage::schema
