/*
 * Defines the tables and indexes of the store and brings an opened file to the current schema
 * version. migrate reads the version stored in the file and picks one path: create everything,
 * wipe and create again, climb the upgrade steps, or just see to the indexes. New files come from
 * createSchema and older ones from upgradeLadder, so a schema change has to be made in both.
 * Creation of a new file and the climb each commit together with the new version number, so a
 * failure leaves the old number and the next run starts over.
 */
#include "core/storage/schema.h"

#include <QSet>

#include "core/storage/store_keys.h"
#include "core/storage/tables.h"

namespace ravok::storage::schema {
namespace {

// Raw tables and indexes, as the app creates them.
constexpr char kDeviceHighWater[] =
    "CREATE TABLE IF NOT EXISTS device_high_water (user_id TEXT NOT NULL PRIMARY KEY, highest INTEGER NOT NULL)";
// The table is a plain set: a conversation is in it or not, and there is nothing else to store.
constexpr char kPredateConversations[] =
    "CREATE TABLE IF NOT EXISTS predate_conversations (conversation_id TEXT NOT NULL PRIMARY KEY)";
constexpr char kAppFlags[] =
    "CREATE TABLE IF NOT EXISTS app_flags (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)";
constexpr char kKnownDevices[] =
    "CREATE TABLE IF NOT EXISTS known_devices (user_id TEXT NOT NULL, device_id INTEGER NOT NULL, "
    "PRIMARY KEY (user_id, device_id))";
constexpr char kServers[] =
    "CREATE TABLE IF NOT EXISTS servers (id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, permissions TEXT)";
// IF NOT EXISTS leaves a stored table as it is, so a column added here reaches older files only
// through a step in upgradeLadder, as moderators does.
constexpr char kServerChannels[] =
    "CREATE TABLE IF NOT EXISTS server_channels (id TEXT NOT NULL PRIMARY KEY, server_id TEXT NOT NULL, "
    "kind TEXT NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL, permissions TEXT, readers TEXT, "
    "reader_revision INTEGER, is_reader INTEGER, moderators TEXT)";
// Lets the channels of one server be read already sorted by position.
constexpr char kServerChannelsIndex[] =
    "CREATE INDEX IF NOT EXISTS server_channels_server_idx ON server_channels (server_id, position)";
constexpr char kServerRoles[] =
    "CREATE TABLE IF NOT EXISTS server_roles (id TEXT NOT NULL PRIMARY KEY, server_id TEXT NOT NULL, "
    "name TEXT NOT NULL, color INTEGER, position INTEGER NOT NULL, permissions TEXT NOT NULL, "
    "display_separately INTEGER NOT NULL, mentionable INTEGER NOT NULL, is_everyone INTEGER NOT NULL)";
constexpr char kServerRolesIndex[] =
    "CREATE INDEX IF NOT EXISTS server_roles_server_idx ON server_roles (server_id, position)";
// Both counters default to 0, so a row can be started with the channel id alone.
constexpr char kSecretChannelUnread[] =
    "CREATE TABLE IF NOT EXISTS secret_channel_unread (channel_id TEXT NOT NULL PRIMARY KEY, "
    "unread_count INTEGER NOT NULL DEFAULT 0, mention_count INTEGER NOT NULL DEFAULT 0)";
constexpr char kConsumedMessages[] =
    "CREATE TABLE IF NOT EXISTS consumed_messages (message_id TEXT NOT NULL PRIMARY KEY, "
    "consumed_at INTEGER NOT NULL)";
// Every opened message prunes the ids older than 60 days; without the index each prune read the
// whole table, so a backlog of n messages cost n squared row reads.
constexpr char kConsumedMessagesAtIndex[] =
    "CREATE INDEX IF NOT EXISTS consumed_messages_at_idx ON consumed_messages (consumed_at)";
// Changes are keyed by their own note id, so several can be held for one target row.
constexpr char kHeldChanges[] =
    "CREATE TABLE IF NOT EXISTS held_changes (note_id TEXT NOT NULL PRIMARY KEY, scope_id TEXT NOT NULL, "
    "target_row_id TEXT NOT NULL, sender_user_id TEXT NOT NULL, server_ts INTEGER NOT NULL, note BLOB NOT NULL, "
    "held_at INTEGER NOT NULL)";
// Finds the changes held for one row of one scope without reading the others.
constexpr char kHeldChangesIndex[] =
    "CREATE INDEX IF NOT EXISTS held_changes_target_idx ON held_changes (scope_id, target_row_id)";
// The kind is part of the key, so the same id can have one entry per kind.
constexpr char kAvatarCache[] =
    "CREATE TABLE IF NOT EXISTS avatar_cache (kind TEXT NOT NULL DEFAULT 'user', id TEXT NOT NULL, "
    "hash TEXT NOT NULL, PRIMARY KEY (kind, id))";
constexpr char kFaceDirectory[] =
    "CREATE TABLE IF NOT EXISTS face_directory (kind TEXT NOT NULL, id TEXT NOT NULL, stamp TEXT, "
    "source TEXT NOT NULL, looked_up_at INTEGER, username TEXT, display_name TEXT, "
    "deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, id))";
// A peer device may have several sessions, told apart by base_key; the index below limits how many
// are active.
constexpr char kRatchetSessions[] =
    "CREATE TABLE IF NOT EXISTS ratchet_sessions (peer_user_id TEXT NOT NULL, peer_device_id INTEGER NOT NULL, "
    "base_key BLOB NOT NULL, active INTEGER NOT NULL CHECK (active IN (0, 1)), root_key BLOB NOT NULL, "
    "own_ratchet_public_key BLOB NOT NULL, own_ratchet_private_key BLOB NOT NULL, peer_ratchet_key BLOB, "
    "sending_chain_key BLOB, sending_number INTEGER NOT NULL, receiving_chain_key BLOB, "
    "receiving_number INTEGER NOT NULL, previous_chain_length INTEGER NOT NULL, associated_data BLOB NOT NULL, "
    "first_message_prefix BLOB, last_used_at INTEGER NOT NULL, "
    "PRIMARY KEY (peer_user_id, peer_device_id, base_key))";
// At most one session per peer device has active = 1, while inactive ones are not limited. When
// switching sessions, the old row must be set to 0 before the new one becomes 1, or the write
// fails.
constexpr char kRatchetSessionsActiveIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS ratchet_sessions_active_idx ON ratchet_sessions "
    "(peer_user_id, peer_device_id) WHERE active = 1";
// One table holds two kinds of row: keys of a session, named by base_key and ratchet_key, and keys
// of a scope, named by scope_id and key_id. The CHECK demands exactly one complete pair. Since the
// other pair is null, there is no common primary key, and the two partial indexes below keep each
// kind unique.
constexpr char kSkippedMessageKeys[] =
    "CREATE TABLE IF NOT EXISTS skipped_message_keys (user_id TEXT NOT NULL, device_id INTEGER NOT NULL, "
    "base_key BLOB, ratchet_key BLOB, scope_id TEXT, key_id BLOB, number INTEGER NOT NULL, "
    "message_key BLOB NOT NULL, kept_at INTEGER NOT NULL, "
    "CHECK ((base_key IS NOT NULL AND ratchet_key IS NOT NULL AND scope_id IS NULL AND key_id IS NULL) OR "
    "(base_key IS NULL AND ratchet_key IS NULL AND scope_id IS NOT NULL AND key_id IS NOT NULL)))";
// Covers just the session rows, where these columns are not null; SQLite treats nulls in a unique
// index as distinct and would let duplicates through.
constexpr char kSkippedSessionIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS skipped_message_keys_session_idx ON skipped_message_keys "
    "(user_id, device_id, base_key, ratchet_key, number) WHERE base_key IS NOT NULL";
constexpr char kSkippedSenderKeyIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS skipped_message_keys_sender_key_idx ON skipped_message_keys "
    "(scope_id, user_id, device_id, key_id, number) WHERE scope_id IS NOT NULL";
// Ids are unique within a kind, so 'classic' 1 and 'post_quantum' 1 can stand side by side.
constexpr char kWeeklyPrekeys[] =
    "CREATE TABLE IF NOT EXISTS weekly_prekeys (kind TEXT NOT NULL CHECK (kind IN ('classic', 'post_quantum')), "
    "id INTEGER NOT NULL, public_key BLOB NOT NULL, private_key BLOB NOT NULL, signature BLOB NOT NULL, "
    "accepted INTEGER NOT NULL CHECK (accepted IN (0, 1)), replaced_at INTEGER, PRIMARY KEY (kind, id))";
// Unlike in weekly_prekeys, the signature may be null here.
constexpr char kOneTimePrekeys[] =
    "CREATE TABLE IF NOT EXISTS one_time_prekeys (kind TEXT NOT NULL CHECK (kind IN ('classic', 'post_quantum')), "
    "id INTEGER NOT NULL, public_key BLOB NOT NULL, private_key BLOB NOT NULL, signature BLOB, "
    "PRIMARY KEY (kind, id))";
constexpr char kKeyPins[] =
    "CREATE TABLE IF NOT EXISTS key_pins (kind TEXT NOT NULL CHECK (kind IN ('device', 'bot')), "
    "user_id TEXT NOT NULL, device_id INTEGER NOT NULL, identity_signing_key BLOB NOT NULL, "
    "identity_agreement_key BLOB NOT NULL, PRIMARY KEY (kind, user_id, device_id))";
// Replaced keys stay as rows with replaced_at set, and key_id in the primary key lets them stand
// beside the current one.
constexpr char kSenderKeys[] =
    "CREATE TABLE IF NOT EXISTS sender_keys (scope_id TEXT NOT NULL, sender_user_id TEXT NOT NULL, "
    "sender_device_id INTEGER NOT NULL, key_id BLOB NOT NULL, chain_key BLOB NOT NULL, "
    "message_number INTEGER NOT NULL, signing_public_key BLOB NOT NULL, signing_private_key BLOB, "
    "created_at INTEGER NOT NULL, must_renew INTEGER NOT NULL DEFAULT 0 CHECK (must_renew IN (0, 1)), "
    "replaced_at INTEGER, PRIMARY KEY (scope_id, sender_user_id, sender_device_id, key_id))";
// Allows one row without replaced_at per scope and sender device. The old key must therefore get
// its replaced_at before a new one is inserted.
constexpr char kSenderKeysCurrentIndex[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS sender_keys_current_idx ON sender_keys "
    "(scope_id, sender_user_id, sender_device_id) WHERE replaced_at IS NULL";
// The whole row is the key, so a handover of one key to one device is recorded once.
constexpr char kSenderKeyHandedTo[] =
    "CREATE TABLE IF NOT EXISTS sender_key_handed_to (scope_id TEXT NOT NULL, key_id BLOB NOT NULL, "
    "user_id TEXT NOT NULL, device_id INTEGER NOT NULL, PRIMARY KEY (scope_id, key_id, user_id, device_id))";
constexpr char kParkedMessages[] =
    "CREATE TABLE IF NOT EXISTS parked_messages (message_id TEXT NOT NULL PRIMARY KEY, "
    "scope_kind INTEGER NOT NULL CHECK (scope_kind IN (1, 2)), scope_id TEXT NOT NULL, "
    "sender_user_id TEXT NOT NULL, sender_device_id INTEGER NOT NULL, key_id BLOB NOT NULL, "
    "ciphertext BLOB NOT NULL, created_at INTEGER NOT NULL, parked_at INTEGER NOT NULL)";
// Finds the messages parked for one sender key, named by the same four columns as the primary key
// of sender_keys.
constexpr char kParkedMessagesIndex[] =
    "CREATE INDEX IF NOT EXISTS parked_messages_key_idx ON parked_messages "
    "(scope_id, sender_user_id, sender_device_id, key_id)";
// weekly_prekey_id is nullable because rows written before the step to 44 get the column without a
// value.
constexpr char kOpenedBotSeals[] =
    "CREATE TABLE IF NOT EXISTS opened_bot_seals (ephemeral_key BLOB NOT NULL PRIMARY KEY, "
    "opened_at INTEGER NOT NULL, weekly_prekey_id INTEGER)";
constexpr char kOpenedFirstMessages[] =
    "CREATE TABLE IF NOT EXISTS opened_first_messages (ephemeral_key BLOB NOT NULL PRIMARY KEY, "
    "weekly_prekey_id INTEGER NOT NULL, opened_at INTEGER NOT NULL)";
// people_queries.cpp names these columns in its own SQL, so a change here has to be made there as
// well.
constexpr char kBlockedUsers[] =
    "CREATE TABLE IF NOT EXISTS blocked_users (user_id TEXT NOT NULL PRIMARY KEY, username TEXT, "
    "display_name TEXT, avatar TEXT, blocked_at INTEGER NOT NULL)";

// Serves reading one conversation in order of time without a separate sort.
constexpr char kMessagesConvCreatedIndex[] =
    "CREATE INDEX IF NOT EXISTS messages_conv_created_idx ON messages (conversation_id, created_at)";
// The reactions still waiting to be seen, by the time they began to wait: a toast reads those
// newer than its conversation's last read.
constexpr char kReactionsWaitingIndex[] =
    "CREATE INDEX IF NOT EXISTS message_reactions_waiting_idx ON message_reactions (waiting_since) "
    "WHERE waiting_since IS NOT NULL";
// Messages that are no reply stay out of the index, which keeps it small.
constexpr char kMessagesReplyToIndex[] =
    "CREATE INDEX IF NOT EXISTS messages_reply_to_idx ON messages (reply_to) WHERE reply_to IS NOT NULL";
// The rows a receipt may still raise, per sender and status: a watermark reaches only those instead
// of every row of the conversation. Rows leave it once read (3) or failed (4). The receipt queries
// repeat its WHERE term word for word, which is what lets SQLite use it. The term is one comparison:
// SQLite evaluates it on every insert, and a list of three or more values ("status IN (0, 1, 2)",
// as earlier builds had it) builds a temporary table each time, which cost an insert more than the
// index itself. Its unary "+" keeps SQLite from taking it as the bound of a query's status range,
// where it would stand in for the query's own, tighter bound.
constexpr char kMessagesReceiptIndexName[] = "messages_receipt_idx";
// addMissingIndexes compares this text with the one stored in the file. Any edit, even of spacing,
// makes existing files drop and build the index again at their next migrate.
constexpr char kMessagesReceiptIndex[] =
    "CREATE INDEX IF NOT EXISTS messages_receipt_idx ON messages (conversation_id, sender_id, status, created_at) "
    "WHERE +status < 3";

void run(Connection& c, const char* sql) { c.executeScript(QString::fromUtf8(sql)); }
void run(Connection& c, const QString& sql) { c.executeScript(sql); }

bool hasColumn(Connection& c, const QString& table, const QString& column) {
  bool found = false;
  c.forEach(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), [&](const Row& r) {
    if (r.value<QString>(QStringLiteral("name")) == column) found = true;
  });
  return found;
}

}  // namespace

// Doubles inner quotes and wraps the name, as SQL asks for identifiers: a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// WAL lets readers go on while one connection writes, and the file remembers it. The other two
// settings belong to the connection and have to be made on each one. secure_delete overwrites
// deleted content with zeros, which matters here because several tables hold private keys.
void configure(Connection& c, int busyTimeoutMs) {
  c.execute("PRAGMA journal_mode = WAL");
  c.execute(SqlText("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs)));
  c.execute("PRAGMA secure_delete = ON");
}

// SQLite reports 0 for a file whose version was never set, which migrate takes as a new file.
int userVersion(Connection& c) {
  return static_cast<int>(
      c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<qint64>(0); }).value_or(0));
}

void setUserVersion(Connection& c, int version) {
  // The number is part of the file's contents, so when set inside a transaction it is rolled back
  // with it.
  c.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Creates the newest form of the schema but leaves the version alone; setting it is up to the
// caller.
void createSchema(Connection& c) {
  // The generated tables come first because the four indexes after them refer to messages and
  // message_reactions.
  for (const TableInfo* table : generatedTables()) run(c, table->createSql());
  run(c, kMessagesConvCreatedIndex);
  run(c, kMessagesReplyToIndex);
  run(c, kMessagesReceiptIndex);
  run(c, kReactionsWaitingIndex);
  // Within the list each table stands before its indexes, since an index cannot be made on a
  // missing table.
  for (const char* sql : {kDeviceHighWater,
                          kPredateConversations,
                          kAppFlags,
                          kKnownDevices,
                          kServers,
                          kServerChannels,
                          kServerChannelsIndex,
                          kServerRoles,
                          kServerRolesIndex,
                          kSecretChannelUnread,
                          kConsumedMessages,
                          kConsumedMessagesAtIndex,
                          kHeldChanges,
                          kHeldChangesIndex,
                          kAvatarCache,
                          kFaceDirectory,
                          kRatchetSessions,
                          kRatchetSessionsActiveIndex,
                          kSkippedMessageKeys,
                          kSkippedSessionIndex,
                          kSkippedSenderKeyIndex,
                          kWeeklyPrekeys,
                          kOneTimePrekeys,
                          kKeyPins,
                          kSenderKeys,
                          kSenderKeysCurrentIndex,
                          kSenderKeyHandedTo,
                          kParkedMessages,
                          kParkedMessagesIndex,
                          kOpenedBotSeals,
                          kOpenedFirstMessages,
                          kBlockedUsers}) {
    run(c, sql);
  }
}

// Each step runs when the file is older than the step's number, so a file climbs from its version
// to the end in order: from 41 it runs the steps for 42, 43, 44 and 45 and skips the rest. A
// repeated ADD COLUMN fails, so a step must not run on a file that already has its column. The
// version is set by migrate.
void upgradeLadder(Connection& c, int from) {
  const TableInfo& messages = Message::table();
  const TableInfo& conversations = Conversation::table();
  if (from < 34) {
    for (const char* sql : {kDeviceHighWater, kPredateConversations, kAppFlags, kKnownDevices}) run(c, sql);
  }
  if (from < 35) {
    for (const char* column : {"reply_to", "quote_author_id", "quote_text", "quote_kind", "quote_file_name"}) {
      // The column definition comes from the current table description, so new and upgraded files
      // declare it alike.
      run(c, messages.addColumnSql(column));
    }
  }
  if (from < 36) {
    run(c, messages.addColumnSql("edited_at"));
    run(c, kHeldChanges);
    run(c, kHeldChangesIndex);
  }
  if (from < 37) {
    run(c, messages.addColumnSql("deleted_by"));
    run(c, messages.addColumnSql("quote_deleted"));
  }
  if (from < 38) {
    run(c, conversations.addColumnSql("group_admin_id"));
    // server_channels has no generated description, so its column is spelled out and must match
    // kServerChannels.
    run(c, "ALTER TABLE server_channels ADD COLUMN moderators TEXT");
  }
  // This creates the table in today's form. A column added to it later must therefore be added
  // only to files that already had the table, as the next step does.
  if (from < 39) run(c, MessageReaction::table().createSql());
  if (from < 40) {
    // Files of 38 and below got the table whole at the step before, column included.
    if (from == 39) run(c, MessageReaction::table().addColumnSql("waiting_since"));
    run(c, conversations.addColumnSql("read_at"));
  }
  // The column is looked for first, because adding one that is already there would fail and undo
  // the whole upgrade.
  if (from < 41 && !hasColumn(c, QStringLiteral("face_directory"), QStringLiteral("deleted"))) {
    run(c, "ALTER TABLE face_directory ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0");
  }
  if (from < 42) rebuildMediaFiles(c);
  if (from < 43) run(c, kMessagesReplyToIndex);
  if (from < 44) {
    run(c, kOpenedFirstMessages);
    // CREATE TABLE IF NOT EXISTS would not add the column to a stored table, so it is added here
    // unless already present.
    if (!hasColumn(c, QStringLiteral("opened_bot_seals"), QStringLiteral("weekly_prekey_id"))) {
      run(c, "ALTER TABLE opened_bot_seals ADD COLUMN weekly_prekey_id INTEGER");
    }
  }
  if (from < 45) run(c, kBlockedUsers);
}

void dropAllTables(Connection& c) {
  // The names are collected before the first drop, so no SELECT is still reading sqlite_master
  // while it changes. Names starting with sqlite_ belong to SQLite, which refuses to drop them.
  // Indexes and triggers go with their tables.
  const auto names = c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                              [](const Row& r) { return r.value<QString>(0); });
  // The names come from the file itself: quoted, so no name can change what the statement does.
  for (const QString& name : names) run(c, QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(name));
}

// Gives media_files its current definition by creating a new table, copying the rows, dropping the
// old table and renaming the new one. This reaches what ALTER TABLE cannot change, such as a
// primary key. When called from upgradeLadder it runs within the transaction migrate has opened.
void rebuildMediaFiles(Connection& c) {
  const TableInfo& table = MediaFile::table();
  const QString name = QString::fromUtf8(table.name);
  const QString temporary = QStringLiteral("tmp_for_copy_media_files");
  c.transaction([&](Connection& c) {
    // Dropping the table also drops its indexes and triggers, so their SQL is saved first. Indexes
    // SQLite makes by itself for keys have null there and come back with the new table.
    const auto remembered = c.select(
        "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger', 'view') "
        "AND sql IS NOT NULL",
        [](const Row& r) { return r.value<QString>(0); }, name);
    QSet<QString> oldColumns;
    c.forEach(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(name)),
              [&](const Row& r) { oldColumns.insert(r.value<QString>(QStringLiteral("name"))); });

    run(c, table.createSql(temporary));
    QStringList targets;
    QStringList sources;
    for (const char* column : table.columns) {
      const QString col = QString::fromUtf8(column);
      QString source;
      // conversation_id is filled from the old channel_id: 'c1' stays 'c1', and null becomes an
      // empty string. A file without channel_id gets the empty string in each row.
      if (col == QLatin1String("conversation_id")) {
        source = oldColumns.contains(QStringLiteral("channel_id")) ? QStringLiteral("COALESCE(\"channel_id\", '')")
                                                                   : QStringLiteral("''");
      } else if (col == QLatin1String("message_id")) {
        source = QStringLiteral("''");
      } else if (oldColumns.contains(col)) {
        source = quoteIdentifier(col);
      } else {
        continue;  // a column the old table never had takes its default
      }
      // Both lists grow together, so the nth source expression fills the nth target column.
      targets << quoteIdentifier(col);
      sources << source;
    }
    // The four texts go into one arg call, which replaces all markers in a single pass; a % sign
    // within an inserted text is then not taken for a marker.
    run(c, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
               .arg(quoteIdentifier(temporary), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                    quoteIdentifier(name)));
    // The old table has to go first, since the rename needs its name to be free.
    run(c, QStringLiteral("DROP TABLE ") + quoteIdentifier(name));
    run(c, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(temporary), quoteIdentifier(name)));
    // The saved statements name the original table, so they can run only after the rename.
    for (const QString& sql : remembered) run(c, sql);
  });
}

void addMissingIndexes(Connection& c) {
  // An index of the same name made by an earlier build with another definition is made again.
  QString current = QString::fromUtf8(kMessagesReceiptIndex);
  // SQLite stores the statement without IF NOT EXISTS, so the words are taken out before the two
  // texts are compared.
  current.replace(QStringLiteral("IF NOT EXISTS "), QString());
  const std::optional<QString> stored = c.selectFirst(
      "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?",
      [](const Row& r) { return r.value<QString>(0); }, QString::fromUtf8(kMessagesReceiptIndexName));
  // No stored index means nothing to drop, and an equal one stays. An index with the older "status
  // IN (0, 1, 2)" term differs and is dropped, so that the CREATE below does not pass over it.
  if (stored && *stored != current) {
    run(c, QStringLiteral("DROP INDEX ") + quoteIdentifier(QString::fromUtf8(kMessagesReceiptIndexName)));
  }
  run(c, kMessagesReceiptIndex);
  run(c, kConsumedMessagesAtIndex);
  run(c, kReactionsWaitingIndex);
}

// The result carries the version found at the start, not the one reached, and tells whether the
// tables were wiped.
MigrationResult migrate(Connection& c) {
  const int from = userVersion(c);
  MigrationResult result{from, false};
  if (from == kVersion) {
    // Files of the current version are checked too, so an index can be added or redefined without
    // raising the version.
    addMissingIndexes(c);
    return result;
  }
  if (from == 0) {
    // Tables and version are committed together; a failure leaves the version at 0, and the next
    // run creates the schema afresh.
    c.transaction([](Connection& c) {
      createSchema(c);
      setUserVersion(c, kVersion);
    });
  } else if (from > kVersion) {
    // Written by a newer build: its data stay as they are.
    setUserVersion(c, kVersion);
    // With the number lowered to kVersion, the next run takes the branch for a current file.
    addMissingIndexes(c);
  } else if (from <= kLastWipedVersion) {
    // Files this old are not converted: their tables are dropped and made empty in one
    // transaction. The stored version is not raised here, so until it is, another migrate wipes
    // the file again.
    c.transaction([](Connection& c) {
      dropAllTables(c);
      createSchema(c);
    });
    // Tells the caller that the tables are gone; upgradeWipeKeys lists the stored keys that go
    // with such a wipe.
    result.wipePending = true;
  } else {
    // A table rebuild must not trip foreign keys; the setting cannot change inside a transaction.
    const bool foreignKeys =
        c.selectFirst("PRAGMA foreign_keys", [](const Row& r) { return r.value<qint64>(0); }).value_or(0) != 0;
    // Dropping media_files with foreign keys on would first delete its rows and act on those that
    // refer to them. The setting is touched only if it was on, so a connection that had it off
    // keeps it off.
    if (foreignKeys) c.execute("PRAGMA foreign_keys = OFF");
    try {
      // The steps, the indexes and the number commit as one. If a step fails, the file is back at
      // `from` with its data, and the next run tries the whole climb again.
      c.transaction([from](Connection& c) {
        upgradeLadder(c, from);
        addMissingIndexes(c);
        setUserVersion(c, kVersion);
      });
    } catch (...) {
      // The connection outlives the failure, so its setting is restored before the error goes on
      // to the caller.
      if (foreignKeys) c.execute("PRAGMA foreign_keys = ON");
      throw;
    }
    if (foreignKeys) c.execute("PRAGMA foreign_keys = ON");
  }
  return result;
}

// Only names the keys and deletes nothing itself. The list is built on the first call and shared
// afterwards, so the returned reference stays valid. It covers the session, the identity keys and
// the prekey counters, which would otherwise refer to rows the wipe has removed.
const QStringList& upgradeWipeKeys() {
  static const QStringList keys{
      session_keys::accessToken,
      session_keys::refreshToken,
      session_keys::apiBaseUrl,
      session_keys::userId,
      session_keys::deviceId,
      session_keys::username,
      session_keys::ownerMarker,
      session_keys::voipPushToken,
      // Keys of the encryption layer of older builds, which no current code writes.
      QStringLiteral("signal_identity_key_pair_b64"),
      QStringLiteral("signal_registration_id"),
      QStringLiteral("signal_next_pre_key_start"),
      QStringLiteral("signal_next_signed_pre_key_id"),
      QStringLiteral("signal_signed_pre_key_created_ms"),
      secret_keys::identitySigningKey,
      secret_keys::identityAgreementKey,
      secret_keys::nextOneTimePrekeyId,
      secret_keys::nextPqOneTimePrekeyId,
      secret_keys::nextWeeklyPrekeyId,
      secret_keys::weeklyPrekeyCreatedMs,
  };
  return keys;
}

}  // namespace ravok::storage::schema
