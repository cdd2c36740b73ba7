#pragma once
// Who may read a secret channel. The service tells every device of a reader about each change of
// the reader list ("secret_readers", with a revision) and that a channel is gone for this user.
// Applying such a notice keeps the cached reader list current (the list the sender key is sealed
// to), forces a fresh own sender key when somebody lost access, forgets cached devices of readers
// who came or went, clears a channel that is gone with all its local data, refreshes the server's
// channel list when the channel is not known yet, and writes notice rows into the channel: who
// joined, left, was added or removed, and by whom. The decision is a pure function of the notice
// and the local state; SecretNotices carries out its effects.
//
// A notice that adds or removes readers without naming who did it writes "joined" and "left"
// rows: a row never carries an empty "by" label.
//
// Threads: the main thread. Notices of one channel change its cached list one at a time, in the
// order they came. Refreshes of a server's channels are single-flight per server, with
// a mark that makes one more run when asked for during a run, so a burst of notices costs at most
// one extra refresh. A local clear raises the channel's clear generation, so rows whose names were
// being looked up at that moment are not written. Failures: a refresh or roster load ends quietly;
// store errors of apply and localClear reach the caller.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/base/shared_flight.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/server_api.h"
#include "core/storage/app_database.h"
#include "core/storage/community_cache.h"
#include "core/storage/draft_store.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/token_storage.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/sync_ports.h"
#include "core/sync/system_notice.h"

namespace ravok::sync {

struct SecretNotice {
  QString channelId;
  QString serverId;
  qint64 revision = 0;
  // Absent for a gone notice.
  std::optional<QStringList> readers;
  std::optional<QString> byUserId;

  // Absent without a non-empty "channel_id" or a text "server_id", or with neither a "readers"
  // list nor "gone" true. Reader entries that are not texts or are empty are dropped; an empty
  // "by_user_id" counts as none.
  static std::optional<SecretNotice> fromJson(const QJsonObject& payload);
};

struct SecretNoticeLocalState {
  std::optional<QString> ownUserId;
  // Absent when the channel is not cached.
  std::optional<QStringList> cachedReaders;
  std::optional<qint64> cachedRevision;
};

struct SecretNoticeRow {
  NoticeKind kind = NoticeKind::joined;
  std::optional<QString> subjectUserId;
  std::optional<QString> byUserId;
  bool operator==(const SecretNoticeRow&) const = default;
};

struct SecretNoticeEffects {
  bool renewOwnSenderKey = false;
  QStringList changedReaders;
  bool clearChannel = false;
  bool refetchChannels = false;
  std::optional<QStringList> newReaders;
  std::optional<qint64> newRevision;
  std::optional<bool> ownUserIsReader;
  QList<SecretNoticeRow> rows;
  bool operator==(const SecretNoticeEffects&) const = default;
};

SecretNoticeEffects handleSecretNotice(const SecretNotice& notice, const SecretNoticeLocalState& state);

// The notice a row shows, with the labels of the users it names.
SystemNotice secretNoticeOf(const SecretNoticeRow& row, const std::function<QString(const QString&)>& label);

class SecretNotices {
 public:
  SecretNotices(storage::AppDatabase& database, crypto::SenderKeyManager& senderKeys, MediaStore& media,
                network::ServerApi& servers, storage::SignedInDevice& signedIn, FaceDirectory& faces,
                storage::DraftStore& drafts, Clock& clock = Clock::system());

  // One "secret_readers" payload.
  QCoro::Task<void> apply(QJsonObject payload);
  // Refreshes the server's channel list; calls during a run share it and cause one more run.
  QCoro::Task<void> refetchChannels(QString serverId);
  // Deletes everything local of a secret channel: drafts, files, messages, notes, keys, counters.
  QCoro::Task<void> localClear(QString channelId);
  // Clears every cached secret channel of the server that is not kept.
  QCoro::Task<void> clearChannelsOutside(QString serverId, QSet<QString> keptChannelIds);
  // Clears every cached secret channel whose server is not kept.
  QCoro::Task<void> clearServersOutside(QSet<QString> keptServerIds);
  // The fresh channels, each secret one keeping the reader list (and revision) that notices set.
  static std::vector<storage::CachedChannel> keepHeldReaderLists(const std::vector<storage::CachedChannel>& cached,
                                                                 const std::vector<storage::CachedChannel>& fresh);

 private:
  // Applies the notice's change of the cached list in the channel's turn; absent once it cleared the channel.
  QCoro::Task<std::optional<SecretNoticeEffects>> changeReaders(SecretNotice notice);
  // Rows of a notice whose handling began at clear `generation` of its channel.
  QCoro::Task<void> writeRows(SecretNotice notice, QList<SecretNoticeRow> rows, quint64 generation);
  QCoro::Task<QHash<QString, storage::FaceNames>> namesFor(QString serverId, QStringList userIds);
  QCoro::Task<QHash<QString, storage::FaceNames>> readNames(QStringList userIds);
  QCoro::Task<void> loadRoster(QString serverId);
  QCoro::Task<void> refetchUntilSettled(QString serverId);
  QCoro::Task<void> fetchChannels(QString serverId);
  SharedFlight<void>& flightOf(std::map<QString, std::unique_ptr<SharedFlight<void>>>& flights,
                               const QString& serverId);

  storage::AppDatabase& database_;
  crypto::SenderKeyManager& senderKeys_;
  MediaStore& media_;
  network::ServerApi& servers_;
  storage::SignedInDevice& signedIn_;
  FaceDirectory& faces_;
  storage::DraftStore& drafts_;
  Clock& clock_;
  std::map<QString, std::unique_ptr<SharedFlight<void>>> refreshes_;  // by server id
  QSet<QString> rerun_;                                               // server ids
  std::map<QString, std::unique_ptr<SharedFlight<void>>> rosters_;    // by server id
  QHash<QString, quint64> clearGenerations_;                          // by channel id
  std::map<QString, std::unique_ptr<SerialGate>> readerTurns_;        // by channel id
};

}  // namespace ravok::sync
