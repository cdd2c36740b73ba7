/*
 * Two counters decide whether a slot may still touch its draft: it copies the store's and its
 * thread's at open, and draft and keep compare them again. Slots hold a plain pointer, so the
 * store must outlive them.
 */
#include "core/storage/draft_store.h"

namespace ravok::storage {

DraftSlot DraftStore::open(const QString& threadKey) {
  return DraftSlot(this, threadKey, storeGeneration_, generations_.value(threadKey, 0));
}

void DraftStore::forget(const QString& threadKey) {
  drafts_.remove(threadKey);
  generations_[threadKey] = generations_.value(threadKey, 0) + 1;
}

void DraftStore::clear() {
  drafts_.clear();
  generations_.clear();
  // The thread counters are back at 0 by now; without this step a slot opened at 0 would count as
  // open again.
  ++storeGeneration_;
}

bool DraftSlot::isOpen() const {
  return store_->storeGeneration_ == storeGeneration_ && store_->generations_.value(key_, 0) == keyGeneration_;
}

std::optional<Draft> DraftSlot::draft() const {
  if (!isOpen()) return std::nullopt;
  const auto it = store_->drafts_.constFind(key_);
  if (it == store_->drafts_.constEnd()) return std::nullopt;
  return *it;
}

void DraftSlot::keep(const Draft& draft) const {
  if (!isOpen()) return;
  if (!draft.text.isEmpty() || draft.hasCommandDraft()) {
    store_->drafts_.insert(key_, draft);
  } else {
    // Mentions without text are not worth keeping.
    store_->drafts_.remove(key_);
  }
}

}  // namespace ravok::storage
