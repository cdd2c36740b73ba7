#pragma once
// The one list of direct and group conversations that the chats screens, the chat page's facts and
// the shell's unread badge read. It brings the stored conversation rows up to date from the service
// (strictly one request after the other: the list, each conversation's members, each direct peer's
// profile once), follows the local database so that every stored message, read, rename or roster
// change redraws the list, turns each stored row into a display row with its latest message, and
// carries the new-device banner flag and the failure of the last sync.
//
// Events are handled concurrently: a refresh from a lifted block may overlap a load. Each emission
// is built from the rows its own event carried; one built from an older event never replaces one
// built from a newer event. The database watches start once: on a load whose sync answered, and on
// a refresh whose sync succeeded (a list whose first load failed keeps following the database
// after "Retry").
//
// Failures: no signed-in user is `ConversationListError{signedOut}`; a first load that fails with
// nothing stored is `ConversationListError{error}`; any other sync failure keeps the stored rows
// and travels in exactly one ready state. A failed profile look-up changes nothing. A failure while
// building rows leaves the previous state shown. Main thread.

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/completer.h"
#include "core/base/state_holder.h"
#include "core/network/conversation_api.h"
#include "core/network/user_api.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/sync_ports.h"
#include "shared/conversations/conversation_row.h"

namespace ravok::conversations {

struct ConversationListInitial {
  bool operator==(const ConversationListInitial&) const = default;
};
struct ConversationListLoading {
  bool operator==(const ConversationListLoading&) const = default;
};
struct ConversationListReady {
  std::vector<ConversationListRow> rows;
  std::exception_ptr failure;
  bool deviceBanner = false;
  bool operator==(const ConversationListReady&) const = default;
};
struct ConversationListError {
  bool signedOut = false;
  std::exception_ptr error;
  bool operator==(const ConversationListError&) const = default;
};
using ConversationListState =
    std::variant<ConversationListInitial, ConversationListLoading, ConversationListReady, ConversationListError>;

struct ConversationListLoadRequested {};
struct ConversationListRefreshRequested {
  std::optional<Completer<void>> completer;
};
struct ConversationListDeviceBannerDismissed {};
// The holder's own: stored rows in list order, to be turned into display rows.
struct ConversationListEmit {
  std::vector<storage::Conversation> conversations;
  quint64 sequence = 0;
};
using ConversationListEvent = std::variant<ConversationListLoadRequested, ConversationListRefreshRequested,
                                           ConversationListDeviceBannerDismissed, ConversationListEmit>;

class ConversationListBloc final : public Bloc<ConversationListState, ConversationListEvent> {
 public:
  ConversationListBloc(network::ConversationApi& conversations, network::UserApi& users, storage::AppDatabase& database,
                       storage::SignedInDevice& session, sync::FaceDirectory& faces, sync::AvatarPictures& avatars,
                       sync::BlockList& blocks, QObject* parent = nullptr);
  ~ConversationListBloc() override;

  // Completes when the refresh handler ends, whatever the sync gave; never with an error.
  QCoro::Task<void> refresh();
  // Stops the lifted-block listener and both watches, then the holder.
  void close() override;

  // The badge: the sum of unread counts of the ready state (0 in any other state).
  int unreadTotal() const;
  bool listening() const { return listening_; }

 protected:
  QCoro::Task<void> handle(ConversationListEvent event) override;
  EventMode modeOf(const ConversationListEvent&) const override { return EventMode::Concurrent; }

 private:
  enum class SyncOutcome { signedOut, failedShown, failedCarried, succeeded };

  QCoro::Task<void> load();
  QCoro::Task<void> refreshRequested(ConversationListRefreshRequested event);
  QCoro::Task<void> emitRows(ConversationListEmit event);
  QCoro::Task<void> dismissBanner();
  QCoro::Task<SyncOutcome> sync(bool showErrors);
  QCoro::Task<void> runSync(QString ownId);
  void ensureListening();
  void addEmit(std::vector<storage::Conversation> conversations);

  network::ConversationApi& conversations_;
  network::UserApi& users_;
  storage::AppDatabase& database_;
  storage::SignedInDevice& session_;
  sync::FaceDirectory& faces_;
  sync::AvatarPictures& avatars_;
  sync::BlockList& blocks_;

  std::exception_ptr pendingFailure_;
  bool listening_ = false;
  Subscription liftedSubscription_;
  storage::WatchHandle conversationsWatch_;
  storage::WatchHandle messagesWatch_;
  quint64 nextSequence_ = 0;
  quint64 emittedSequence_ = 0;
};

}  // namespace ravok::conversations
