#pragma once
// The window of a conversation's newest messages that a thread watches (500 at first), and the
// jump to an older message: a message in the window is found at once; one deeper in the thread
// grows the window to its depth plus 50 and is reported by the first snapshot that holds it; one
// the conversation does not hold is not found. The window only grows. The secret-channel thread
// uses it with the same limits.
//
// Main thread. Watch results arrive on the main thread; the query runs on the database's worker.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/storage/reaction_queries.h"
#include "core/storage/tables.h"
#include "shared/chat/message_reveal.h"

namespace ravok::chats {

class ThreadWindow {
 public:
  static constexpr int kInitialLimit = 500;
  static constexpr int kRevealMargin = 50;

  ThreadWindow(storage::AppDatabase& database, QString conversationId)
      : database_(database), conversationId_(std::move(conversationId)) {}

  int limit() const { return limit_; }
  const std::optional<QString>& pendingReveal() const { return pending_; }

  // The newest `limit` rows, oldest first, now and after every change of messages.
  storage::WatchHandle watch(std::function<void(const std::vector<storage::Message>&)> onResult);
  storage::WatchHandle watchReactions(std::function<void(const storage::ReactionsByMessage&)> onResult);

  // Found or not found; none when the window grew and the next snapshots will tell.
  QCoro::Task<std::optional<MessageReveal>> reveal(QString messageId, std::vector<storage::Message> current);
  // The pending reveal, cleared, once `messages` holds it.
  std::optional<MessageReveal> revealIn(const std::vector<storage::Message>& messages);

 private:
  storage::AppDatabase& database_;
  QString conversationId_;
  int limit_ = kInitialLimit;
  std::optional<QString> pending_;
};

// Equal maps: the same message ids, each with pairwise equal tallies (emoji and reactors in order).
bool sameReactions(const storage::ReactionsByMessage& a, const storage::ReactionsByMessage& b);

}  // namespace ravok::chats
