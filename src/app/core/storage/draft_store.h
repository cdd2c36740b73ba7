#pragma once
// Unsent composer text per thread (conversation or channel id), in memory only. A composer works
// through a DraftSlot, which goes stale as soon as its thread's draft is forgotten or the whole
// store is cleared, so a composer still on screen can neither read nor bring back a dropped draft.

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace ravok::storage {

struct Draft {
  QString text;
  // The composer's mention picks and slash-command draft, held as the composer gives them: the
  // store never looks inside. An invalid commandDraft means none.
  QVariantList mentions;
  QVariant commandDraft;

  bool hasCommandDraft() const { return commandDraft.isValid(); }
  bool operator==(const Draft&) const = default;
};

class DraftStore;

class DraftSlot {
 public:
  const QString& threadKey() const { return key_; }
  bool isOpen() const;
  // The stored draft while the slot is open; nullopt when there is none or the slot is stale.
  std::optional<Draft> draft() const;
  // Stores the draft (text or a command draft), or removes the thread's draft when it has
  // neither. Does nothing through a stale slot.
  void keep(const Draft& draft) const;

 private:
  friend class DraftStore;
  DraftSlot(DraftStore* store, QString key, int storeGeneration, int keyGeneration)
      : store_(store), key_(std::move(key)), storeGeneration_(storeGeneration), keyGeneration_(keyGeneration) {}

  DraftStore* store_;
  QString key_;
  int storeGeneration_;
  int keyGeneration_;
};

class DraftStore {
 public:
  DraftSlot open(const QString& threadKey);
  // Drops the thread's draft and makes every slot opened for it stale.
  void forget(const QString& threadKey);
  // Drops every draft and makes every slot stale.
  void clear();

 private:
  friend class DraftSlot;
  QHash<QString, Draft> drafts_;
  QHash<QString, int> generations_;
  int storeGeneration_ = 0;
};

}  // namespace ravok::storage
