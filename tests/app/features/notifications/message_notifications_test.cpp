// The phone's conversation and secret-channel notifications on a real database, drawn through the
// gateway's phone forms onto the stand-in server.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "core/storage/community_cache.h"
#include "features/notifications/message_notifications.h"
#include "notifier_fixture.h"

namespace ravok::notifications::test {
namespace {

// The time is built as UTC explicitly, because the contents compare that flag too.
StackedMessage line(const QString& sender, const QString& label, const QString& text, qint64 ms) {
  return {sender, label, text, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), std::nullopt};
}

TEST(MessagingBuilderTest, TitlesBodiesAndTheLastEightLines) {
  const l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
  std::vector<StackedMessage> twelve;
  // Message i has the text "m" plus i and the time i ms, so a check on the text also checks the
  // order.
  for (int i = 1; i <= 12; ++i) twelve.push_back(line("u", "Ada", QString("m%1").arg(i), i));
  // The group's name is two spaces, which counts as having none, so the title falls back to "Group
  // chat".
  const auto group =
      MessagingNotificationBuilder::build(en, twelve, "group", "Ada", QString("  "), QString("/g.png"), true);
  ASSERT_TRUE(group);
  // Of twelve lines the last eight stay, m5 to m12, while the count still tells of all twelve.
  EXPECT_EQ(group->messages.size(), 8u);
  EXPECT_EQ(group->messages.front().text, "m5");
  EXPECT_EQ(group->messages.back().text, "m12");
  EXPECT_EQ(group->count, 12);
  EXPECT_EQ(group->title, "Group chat");
  EXPECT_EQ(group->groupName, QString("Group chat"));
  // In a group the body names the sender of the newest line; the direct chat below shows the bare
  // text.
  EXPECT_EQ(group->body, "Ada: m12");
  EXPECT_EQ(group->picture, QString("/g.png"));
  EXPECT_TRUE(group->isGroup && group->previews);

  const std::vector<StackedMessage> one{line("u", " ", "hi", 1)};
  const auto direct = MessagingNotificationBuilder::build(en, one, "direct", " ", std::nullopt, std::nullopt, true);
  EXPECT_EQ(direct->title, "New message") << "a blank label";
  EXPECT_EQ(direct->body, "hi");
  EXPECT_EQ(direct->groupName, std::nullopt);

  // Previews off: the placeholder and nothing else, for groups and direct chats alike.
  for (const char* kind : {"group", "direct"}) {
    // Given a name, a group name and a picture on purpose, to show that none of them gets through
    // with previews off. The count and the kind of chat remain.
    const auto off = MessagingNotificationBuilder::build(en, twelve, kind, "Ada", QString("G"), QString("/g"), false);
    EXPECT_EQ(off->title, "New message");
    EXPECT_EQ(off->body, "Open app to read your message");
    EXPECT_TRUE(off->messages.empty());
    EXPECT_EQ(off->count, 12);
    EXPECT_EQ(off->picture, std::nullopt);
    EXPECT_EQ(off->groupName, std::nullopt);
    EXPECT_EQ(off->isGroup, QString(kind) == "group");
  }
  // No lines give no content at all, rather than an empty notification the caller would have to
  // recognise.
  EXPECT_EQ(MessagingNotificationBuilder::build(en, {}, "direct", "", std::nullopt, std::nullopt, true), std::nullopt);
}

TEST(MessagingBuilderTest, ContentsCompareTheirLinesTimesWithTheirUtcFlag) {
  MessagingNotificationContent a;
  a.messages.push_back(line("u", "Ada", "hi", 5));
  MessagingNotificationContent b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // Qt's own comparison of two times looks at the instant and would call these equal, so the
  // content has to compare the flag itself.
  b.messages.front().at = QDateTime::fromMSecsSinceEpoch(5, QTimeZone(0));
  EXPECT_NE(a, b) << "the same instant without the UTC flag";
  b = a;
  b.messages.front().picturePath = QString("/p");
  EXPECT_NE(a, b);
}

// Adds the conversation and secret-channel notifications to the shared fixture, with rows written
// straight into its database as their input.
class MessageNotificationsTest : public NotifierFixture {
 protected:
  void SetUp() override {
    NotifierFixture::SetUp();
    // Asked on each call, so a test can name a shown message halfway through; while it is empty,
    // no message is known.
    notes = std::make_unique<MessageNotifications>(*gateway, texts(), *database,
                                                   [this](const QString&) { return shownMessage; });
  }
  // The payload is not in what the server recorded as the click's key, which is just "default". So
  // this clicks the toast and takes what the gateway hands back. It replaces the gateway's
  // callback each time.
  QString payloadOf(uint id) {
    QString payload;
    gateway->initialize([&payload](ToastActivation a) -> QCoro::Task<void> {
      payload = a.payload;
      co_return;
    });
    server.emitAction(id, "default");
    ravok::test::waitUntil([&] { return !payload.isEmpty(); });
    return payload;
  }
  std::optional<QString> shownMessage;
  std::unique_ptr<MessageNotifications> notes;
};

TEST_F(MessageNotificationsTest, AConversationStacksItsLinesWithTheSendersNames) {
  conversation("c1", "group", 3, "Crew");
  name("u-ada", "Ada");
  // A face marked deleted, with no name, gives "Deleted account"; u-who has no row at all and
  // gives the placeholder's title.
  sql("INSERT INTO face_directory (kind, id, source, deleted) VALUES ('user', 'u-gone', 'stamped', 1)");
  message("m1", "c1", "u-ada", "one", 1000);
  message("m2", "c1", "u-gone", "two", 2000);
  message("m3", "c1", "u-who", "three", 3000);
  await(notes->showConversation("c1", true, "me"));
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "Crew");
  EXPECT_EQ(server.last().body, "Ada: one\nDeleted account: two\nNew message: three")
      << "an unknown sender takes the placeholder's title";
  EXPECT_FALSE(server.last().hints.value("suppress-sound").toBool());
  // The phone form carries JSON with the conversation id, unlike the desktop's "msg:" payloads.
  EXPECT_EQ(QJsonDocument::fromJson(payloadOf(server.last().id).toUtf8()).object().value("conv_id").toString(), "c1");

  // Previews off: the placeholder; a redraw is silent.
  await(notes->redrawConversation("c1", false, "me"));
  EXPECT_EQ(server.last().summary, "New message");
  EXPECT_EQ(server.last().body, "Open app to read your message");
  EXPECT_TRUE(server.last().hints.value("suppress-sound").toBool());

  // Every line gone: the redraw takes it down; with none shown, a redraw does nothing.
  sql("UPDATE messages SET deleted_by = 'x'");
  const uint id = server.last().id;
  // Previews are on again, so it is the missing lines and not the setting that take the toast
  // down.
  await(notes->redrawConversation("c1", true, "me"));
  EXPECT_TRUE(server.closed.contains(id));
  // Counted after the toast has gone: a redraw changes what is shown and must not bring anything
  // back.
  const qsizetype drawn = server.notified.size();
  await(notes->redrawConversation("c1", true, "me"));
  EXPECT_EQ(server.notified.size(), drawn);
}

TEST_F(MessageNotificationsTest, BlockedSendersAreWithheldAndNothingNewDrawsThePlaceholder) {
  conversation("c1", "direct", 1);
  message("m1", "c1", "u-spam", "buy", 1000);
  // The only sender is blocked, so the chat has news but none that may be shown. That differs from
  // c2 below, which has no messages stored and still gets the placeholder.
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('u-spam', 1)");
  await(notes->showConversation("c1", true, "me"));
  EXPECT_TRUE(server.notified.isEmpty()) << "withheld: taken down, not drawn";
  conversation("c2", "direct", 0);
  await(notes->showConversation("c2", true, "me"));
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "New message");
}

TEST_F(MessageNotificationsTest, ASecretChannelShowsItsNewestMessageWithMentionsNamed) {
  // The title is put together from the cached server and channel names, so both must be in the
  // database before the draw.
  await(database->run([](storage::Connection& c) {
    storage::replaceServers(c, {storage::CachedServer{"s1", "member", QDateTime::currentDateTimeUtc(), "Nook", {}}});
    storage::CachedChannel channel;
    channel.id = "ch1";
    channel.kind = "secret";
    channel.name = "plans";
    storage::replaceChannels(c, "s1", {channel});
  }));
  name("u-ada", "Ada");
  name("u-bob", "Bob");
  // The mention is stored as an id, "<@u-bob>", and is shown as "@Bob" through the same names that
  // give the sender's.
  sync::SecretStoredMessage stored{"ch1", "row1", "u-ada", "hi <@u-bob>", false, false, false};
  await(notes->showSecretChannel(stored, true));
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "Nook · #plans");
  EXPECT_EQ(server.last().body, "Ada: hi @Bob");
  EXPECT_EQ(payloadOf(server.last().id), "chan:ch1");
  // This build's service names no shown message: a redraw does nothing.
  await(notes->redrawSecretChannel("ch1", true));
  EXPECT_EQ(server.notified.size(), 1);
  // Where one is named, a message deleted meanwhile takes the notification down.
  shownMessage = QString("row-gone");
  await(notes->redrawSecretChannel("ch1", true));
  // Taking it down draws nothing, so the last recorded toast is still the one that was closed.
  EXPECT_EQ(server.closed, QList<uint>{server.last().id});
}

}  // namespace
}  // namespace ravok::notifications::test
