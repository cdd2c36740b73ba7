/*
 * Passes the current limit to the storage watches and resolves jumps in two stages. reveal answers
 * at once where it can; otherwise it raises limit_ and leaves the id in pending_. It starts no
 * watch itself: the caller feeds later snapshots to revealIn, which completes the jump.
 */
#include "shared/chat/thread_window.h"

#include <algorithm>

#include "core/storage/message_queries.h"

namespace ravok::chats {

storage::WatchHandle ThreadWindow::watch(std::function<void(const std::vector<storage::Message>&)> onResult) {
  return storage::watchMessagesByConversation(database_, conversationId_, limit_, std::move(onResult));
}

storage::WatchHandle ThreadWindow::watchReactions(std::function<void(const storage::ReactionsByMessage&)> onResult) {
  return storage::watchReactions(database_, conversationId_, limit_, std::move(onResult));
}

// The arguments are taken by value because the coroutine may suspend after the caller's own are
// gone. The window must outlive the task, since its members are written after the wait.
QCoro::Task<std::optional<MessageReveal>> ThreadWindow::reveal(QString messageId,
                                                               std::vector<storage::Message> current) {
  const bool held =
      std::any_of(current.begin(), current.end(), [&](const storage::Message& m) { return m.id == messageId; });
  if (held) co_return std::optional<MessageReveal>(MessageReveal{messageId, true});
  // Copied so that the query, which runs on the database's worker, does not reach into this
  // object.
  const QString conversationId = conversationId_;
  auto depthQuery = [conversationId, messageId](storage::Connection& c) {
    return storage::threadDepthOf(c, conversationId, messageId);
  };
  const std::optional<int> depth = co_await database_.run(std::move(depthQuery));
  if (!depth) co_return std::optional<MessageReveal>(MessageReveal{messageId, false});
  // At a limit of 500, depth 620 gives 670, while depth 500 changes nothing. The reveal becomes
  // pending either way, replacing an earlier one.
  if (limit_ < *depth) limit_ = *depth + kRevealMargin;
  pending_ = messageId;
  co_return std::optional<MessageReveal>();
}

std::optional<MessageReveal> ThreadWindow::revealIn(const std::vector<storage::Message>& messages) {
  if (!pending_) return std::nullopt;
  const QString id = *pending_;
  const bool held =
      std::any_of(messages.begin(), messages.end(), [&](const storage::Message& m) { return m.id == id; });
  if (!held) return std::nullopt;
  // Cleared so that later snapshots holding the same message do not report the jump again.
  pending_.reset();
  return MessageReveal{id, true};
}

bool sameReactions(const storage::ReactionsByMessage& a, const storage::ReactionsByMessage& b) {
  // With equal sizes and unique keys, finding each key of a in b is enough; no reverse pass is
  // needed.
  if (a.size() != b.size()) return false;
  for (auto it = a.cbegin(); it != a.cend(); ++it) {
    const auto other = b.constFind(it.key());
    if (other == b.cend()) return false;
    const storage::ReactionTallies& x = it.value();
    const storage::ReactionTallies& y = other.value();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].emoji != y[i].emoji || x[i].reactorIds != y[i].reactorIds) return false;
    }
  }
  return true;
}

}  // namespace ravok::chats
