/*
 * Checks StoredMessageOutbox on a test database, with a broadcast in place of the sync side that
 * hands sends back. Hand-backs are filtered by conversation, while the pending count follows the
 * outbox table across conversations and reply targets are read from the messages table. The last
 * test covers the line shown to the user for a hold reason.
 */
#include "shared/composer/message_outbox.h"

#include <gtest/gtest.h>

#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "l10n/app_localizations.h"
#include "support/database_fixture.h"

namespace ravok::composer {
namespace {

using storage::Connection;

// The outbox's hand-backs as the message sync publishes them: to every listener of a conversation.
class Returns final : public OutboxReturns {
 public:
  // Notes the id it was asked for but filters nothing, so a listener also hears sends of other
  // conversations. Keeping those out is left to the outbox under test.
  Subscription returnedSends(const QString& conversationId,
                             std::function<void(const ReturnedSend&)> listener) override {
    asked << conversationId;
    return all.listen(std::move(listener));
  }
  QStringList asked;
  Broadcast<ReturnedSend> all;
};

class MessageOutboxTest : public storage::test::DatabaseTest {};

TEST_F(MessageOutboxTest, OwnHandBacksPendingCountAndReplyTargets) {
  // The fixture owns the database, so the deleter does nothing; the default one would delete it a
  // second time.
  auto db = std::shared_ptr<storage::AppDatabase>(&database(), [](storage::AppDatabase*) {});
  Returns returns;
  StoredMessageOutbox outbox("c1", db, &returns);
  QList<ReturnedSend> got;
  Subscription listening = outbox.returned([&](const ReturnedSend& send) { got << send; });
  EXPECT_EQ(returns.asked, QStringList{"c1"});
  returns.all.publish(ReturnedSend{"c2", "theirs", std::nullopt, SendHoldReason::tryAgain});
  returns.all.publish(ReturnedSend{"c1", "mine", std::nullopt, SendHoldReason::tryAgain});
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].text, "mine");

  QList<int> counts;
  Subscription counting = outbox.pendingCount([&](int count) { counts << count; });
  // The first count arrives asynchronously. Waiting for 0 before writing makes the sequence 0, 1
  // certain; otherwise the first report might already include the new row.
  ASSERT_TRUE(test::waitUntil([&] { return counts == QList<int>{0}; }));
  // The outbox row belongs to c2 although this outbox serves c1. The message r1 adds nothing to
  // the count and is there for the reply lookup below.
  test::await(db->run([](Connection& c) {
    storage::enqueueOutbox(c, storage::OutboxCompanion::insert("m1", "c2", "x", "[]"));
    storage::insertMessage(c, storage::MessagesCompanion::insert("r1", "c1", "u1", "question", 0, 1));
  }));
  EXPECT_TRUE(test::waitUntil([&] { return counts == QList<int>({0, 1}); }));  // every conversation counts

  EXPECT_EQ(test::await(outbox.replyTarget("r1"))->content, "question");
  EXPECT_FALSE(test::await(outbox.replyTarget("gone")));

  // Without an outbox manager nothing is ever handed back.
  StoredMessageOutbox alone("c1", db, nullptr);
  EXPECT_FALSE(alone.returned([](const ReturnedSend&) {}).isActive());
}

TEST(HandedBackLineTest, PerReason) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(handedBackLine(en, SendHoldReason::rateLimited), "Slow down — try again in a few seconds.");
  EXPECT_EQ(handedBackLine(tr, SendHoldReason::tryAgain), "Bu şu anda gönderilemedi — birazdan tekrar dene.");
  // No hold reason gives an empty line, so a caller can pass on the session's optional reason as
  // it is.
  EXPECT_EQ(handedBackLine(en, std::nullopt), "");
}

}  // namespace
}  // namespace ravok::composer
