/*
 * Reads the id, deletion state and text from either kind of thread row, and answers lookups over a
 * list of rows by comparing those ids. It also carries the one-shot answer: copies of a completion
 * share one State, whose callback is called by the first complete() or, failing that, by State's
 * destructor.
 */
#include "shared/composer/composer_ports.h"

#include <algorithm>

namespace ravok::composer {

std::optional<QString> threadItemId(const ThreadItem& item) {
  if (const auto* message = std::get_if<storage::Message>(&item)) {
    if (message->id.isEmpty()) return std::nullopt;
    return message->id;
  }
  const auto& row = std::get<ChannelComposerRow>(item);
  if (!row.serverId) return std::nullopt;
  return QString::number(*row.serverId);
}

bool threadItemDeleted(const ThreadItem& item) {
  if (const auto* message = std::get_if<storage::Message>(&item)) return message->deletedBy.has_value();
  return std::get<ChannelComposerRow>(item).deleted;
}

QString threadItemText(const ThreadItem& item) {
  if (const auto* message = std::get_if<storage::Message>(&item)) return message->content;
  return std::get<ChannelComposerRow>(item).text;
}

std::optional<ThreadItem> ThreadItemList::find(const QString& id) const {
  for (const ThreadItem& item : items_) {
    // A row without an id yields nullopt, which equals no QString, so it is never found, not even
    // by an empty id.
    if (threadItemId(item) == id) return item;
  }
  return std::nullopt;
}

bool ThreadItemList::deleted(const QString& id) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const ThreadItem& item) { return threadItemId(item) == id && threadItemDeleted(item); });
}

std::optional<ThreadItem> ThreadItemList::newest(const std::function<bool(const ThreadItem&)>& accept) const {
  for (auto it = items_.crbegin(); it != items_.crend(); ++it) {
    if (accept(*it)) return *it;
  }
  return std::nullopt;
}

struct SendCompletion::State {
  std::function<void(bool)> onAnswer;
  ~State() {
    if (onAnswer) onAnswer(false);
  }
};

SendCompletion::SendCompletion(std::function<void(bool accepted)> onAnswer) : state_(std::make_shared<State>()) {
  state_->onAnswer = std::move(onAnswer);
}

void SendCompletion::complete(bool accepted) const {
  // The callback is taken out before it is called, so a second complete() from inside it, or the
  // destructor later, finds nothing left to call.
  if (auto answer = std::exchange(state_->onAnswer, nullptr)) answer(accepted);
}

}  // namespace ravok::composer
