/*
 * Checks how draft slots share a DraftStore and when they go stale. A slot reads and writes the
 * draft of its thread id, so a second slot on the same id sees what the first one kept. Forgetting
 * a thread or clearing the store closes the slots opened earlier; a closed slot reads as no draft
 * and drops what it is given, and a slot opened afterwards works again.
 */
#include "core/storage/draft_store.h"

#include <gtest/gtest.h>

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::storage {
namespace {

Draft textDraft(const QString& text) { return Draft{text, {}, {}}; }

TEST(DraftStore, KeepsTextOrCommandDraftPerThread) {
  DraftStore store;
  const DraftSlot slot = store.open(QStringLiteral("c1"));
  EXPECT_EQ(slot.draft(), std::nullopt);

  const Draft full{QStringLiteral("hi @ada"), QVariantList{QStringLiteral("pick:ada")},
                   QVariant(QStringLiteral("cmd"))};
  slot.keep(full);
  EXPECT_EQ(store.open(QStringLiteral("c1")).draft(), full);
  EXPECT_EQ(store.open(QStringLiteral("c2")).draft(), std::nullopt);

  // Only a command draft: kept. Only mentions: dropped. Nothing: dropped.
  const Draft commandOnly{QString(), {}, QVariant(QStringLiteral("cmd"))};
  slot.keep(commandOnly);
  EXPECT_EQ(slot.draft(), commandOnly);
  // This replaces a kept command draft: a draft not worth keeping erases the earlier one instead
  // of leaving it there.
  slot.keep(Draft{QString(), QVariantList{QStringLiteral("pick")}, {}});
  EXPECT_EQ(slot.draft(), std::nullopt);
  // Gives the empty draft on the next line something to erase.
  slot.keep(textDraft(QStringLiteral("x")));
  slot.keep(Draft{});
  EXPECT_EQ(slot.draft(), std::nullopt);
}

TEST(DraftStore, ForgetMakesOnlyThatThreadsSlotsStale) {
  DraftStore store;
  const DraftSlot old = store.open(QStringLiteral("c1"));
  const DraftSlot other = store.open(QStringLiteral("c2"));
  old.keep(textDraft(QStringLiteral("one")));
  other.keep(textDraft(QStringLiteral("two")));

  store.forget(QStringLiteral("c1"));
  EXPECT_FALSE(old.isOpen());
  EXPECT_EQ(old.draft(), std::nullopt);
  // If this late keep got through, the fresh slot below would read it.
  old.keep(textDraft(QStringLiteral("late")));
  const DraftSlot fresh = store.open(QStringLiteral("c1"));
  EXPECT_EQ(fresh.draft(), std::nullopt);
  fresh.keep(textDraft(QStringLiteral("new")));
  EXPECT_EQ(fresh.draft(), textDraft(QStringLiteral("new")));
  EXPECT_EQ(other.draft(), textDraft(QStringLiteral("two")));
}

TEST(DraftStore, ClearMakesEverySlotStale) {
  DraftStore store;
  // Opened before forget moves the thread's count. If clear did no more than put that count back,
  // this slot could match again and come back to life.
  const DraftSlot before = store.open(QStringLiteral("c1"));
  store.forget(QStringLiteral("c1"));  // per-thread generation 1, reset by clear
  const DraftSlot forgotten = store.open(QStringLiteral("c1"));
  forgotten.keep(textDraft(QStringLiteral("x")));

  store.clear();
  for (const DraftSlot* slot : {&before, &forgotten}) {
    EXPECT_FALSE(slot->isOpen());
    slot->keep(textDraft(QStringLiteral("late")));
    EXPECT_EQ(slot->draft(), std::nullopt);
  }
  const DraftSlot after = store.open(QStringLiteral("c1"));
  EXPECT_EQ(after.draft(), std::nullopt);
  after.keep(textDraft(QStringLiteral("y")));
  EXPECT_EQ(after.draft(), textDraft(QStringLiteral("y")));
}

}  // namespace
}  // namespace ravok::storage
