// The toasts of channels on a real store and the stand-in notification server, the service's
// lookups faked: levels × mentions, stacking and counts, bot labels and readable mentions, edits
// and deletions, a toast of an earlier session taken down, secret channels, viewing, blocked
// senders, replies and their retries, and everything forgotten at stop.
#include <QJsonObject>

#include "features/notifications/desktop_channel_listener.h"
#include "notifier_fixture.h"

namespace ravok::notifications::test {
namespace {

using Level = network::NotificationLevel;

// Compared as a whole list against what the send part received. An empty replyTo means the text
// went out without a quote.
struct SentChannelReply {
  QString channelId;
  QString text;
  std::optional<qint64> replyTo;
  bool operator==(const SentChannelReply&) const = default;
};

// The listener's lookups are lambdas over the fixture's fields, read at the time of each call, so
// a test changes levels, focus or roster simply by assigning. Events enter through the sink the
// listener handed to subscribe, and the counters show how often it subscribed, built its channel
// index or fetched the roster.
class ChannelListenerTest : public NotifierFixture {
 protected:
  void SetUp() override {
    NotifierFixture::SetUp();
    DesktopChannelNotificationListener::Parts parts;
    parts.database = database.get();
    parts.signedIn = &signedIn;
    parts.texts = texts();
    parts.previewsOn = [this]() -> QCoro::Task<bool> { co_return previews; };
    // The latest sink replaces the one before, so after a stop and a new start event() reaches the
    // new subscription.
    parts.subscribe = [this](QObject*, DesktopChannelNotificationListener::EventSink sink) {
      ++subscriptions;
      sinkOf = std::move(sink);
    };
    parts.channels = [this]() -> QCoro::Task<QHash<QString, DesktopChannelNotificationListener::ChannelEntry>> {
      ++indexBuilds;
      QHash<QString, DesktopChannelNotificationListener::ChannelEntry> index;
      // The nine numbered channels give each level case one of its own; "sec" stands in for the
      // secret channel and is the one named "vault".
      for (const QString& id : QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "sec"}) {
        index.insert(id, {id == "sec" ? "vault" : "general", "s1", "Guild"});
      }
      co_return index;
    };
    parts.level = [this](QString channelId) -> QCoro::Task<Level> {
      co_return levels.value(channelId, Level::inherit);
    };
    parts.members = [this](QString) -> QCoro::Task<QList<network::ServerMember>> {
      ++rosterFetches;
      co_return members;
    };
    parts.cachedRoles = [](QString) -> QCoro::Task<QList<network::Role>> {
      network::Role role;
      role.id = "r1";
      role.name = "mods";
      co_return QList<network::Role>{role};
    };
    parts.viewing = [this](const QString& channelId) { return channelId == onScreen; };
    parts.focused = [this]() -> QCoro::Task<bool> { co_return focused; };
    // Dropping the returned Subscription empties screenChanged, which lets a test see that stop()
    // let go of it.
    parts.screenChanges = [this](std::function<void()> changed) {
      screenChanged = std::move(changed);
      return Subscription([this] { screenChanged = nullptr; });
    };
    parts.send = [this](QString channelId, QString, QString text, std::optional<qint64> replyTo) {
      // Stands for a refused send: the listener has to catch this and hold the reply.
      if (!sendOk) throw std::runtime_error("not connected");
      channelSent << SentChannelReply{channelId, text, replyTo};
    };
    parts.newId = [this] { return QString("id-%1").arg(++ids); };
    listener = std::make_unique<DesktopChannelNotificationListener>(parts, *gateway);
    await(listener->start());
    // Set after start(), which works because the members part returns the list as it is when
    // asked. "me" holds r1, so a mention of that role counts as one of "me", while r2 does not.
    members = {member("ann", "Ann"), member("me", "Me", {"r1"}), member("hook", "Helper")};
    members.last().isBot = true;
    name("ann", "Ann");
    name("hook", "Helper");
  }
  void TearDown() override {
    listener.reset();
    NotifierFixture::TearDown();
  }
  static network::ServerMember member(const QString& id, const QString& name, QStringList roles = {}) {
    network::ServerMember m;
    m.userId = id;
    m.displayName = name;
    m.roleIds = roles;
    return m;
  }
  void event(const QString& type, QJsonObject payload) { sinkOf(network::WsEvent{type, payload}); }
  void message(const QString& channel, qint64 id, const QString& from, const QString& text,
               std::optional<QString> quotedAuthor = std::nullopt) {
    QJsonObject o{
        {"id", id}, {"channel_id", channel}, {"from_user", from}, {"text", text}, {"server_ts", 1700000000000.0}};
    if (quotedAuthor) o.insert("reply_to", QJsonObject{{"id", 1}, {"from_user", *quotedAuthor}, {"text", "q"}});
    event("channel_message", o);
  }
  // Waits for the toast count to reach `n`, then a moment more so a stray toast would show.
  bool drawn(qsizetype n) {
    // Waiting for at least n ends early when there are too many toasts, and the exact comparison
    // below then fails. With n = 0 the condition holds at once and only the settling time does the
    // checking.
    const bool reached = ravok::test::waitUntil([&] { return server.notified.size() >= n; }, 3000);
    settle();
    return reached && server.notified.size() == n;
  }
  void settle() {
    ravok::test::waitUntil([] { return false; }, 150);
  }

  std::unique_ptr<DesktopChannelNotificationListener> listener;
  DesktopChannelNotificationListener::EventSink sinkOf;
  QHash<QString, Level> levels;
  QList<network::ServerMember> members;
  QList<SentChannelReply> channelSent;
  QString onScreen;
  // Focus alone does not hold a channel's toast back; the channel must be on screen as well. With
  // onScreen empty, toasts are drawn despite this default.
  bool focused = true;
  std::function<void()> screenChanged;
  int subscriptions = 0;
  int indexBuilds = 0;
  int rosterFetches = 0;
};

TEST_F(ChannelListenerTest, LevelsAndMentionsDecideTheToast) {
  struct Case {
    Level level;
    QString text;
    std::optional<QString> quoted;
    bool draws;
  };
  const QList<Case> cases = {
      {Level::everyMessage, "hi", {}, true},
      {Level::inherit, "hi", {}, true},
      {Level::never, "<@me> hi", {}, false},
      {Level::mentionsOnly, "hi", {}, false},
      {Level::mentionsOnly, "<@me> hi", {}, true},
      {Level::mentionsOnly, "@everyone look", {}, true},
      {Level::mentionsOnly, "<@&r1> look", {}, true},
      {Level::mentionsOnly, "<@&r2> look", {}, false},
      {Level::mentionsOnly, "hi", QString("me"), true},
  };
  int n = 0;
  qsizetype expected = 0;
  for (const Case& c : cases) {
    // A channel for each case keeps one case's level and stack out of the next.
    const QString channel = QString("c%1").arg(++n);
    levels.insert(channel, c.level);
    message(channel, 100 + n, "ann", c.text, c.quoted);
    // The total stands still for cases that draw nothing: it runs 1, 2, 2, 2, 3, 4, 5, 5, 6 over
    // the nine cases.
    if (c.draws) ++expected;
    ASSERT_TRUE(drawn(expected)) << n;
    EXPECT_EQ(listener->countOf(channel), 1) << "recorded whether or not it draws: " << n;
  }
  EXPECT_EQ(indexBuilds, 1);
  // Toasts are indexed by what was drawn, not by case: the third and fourth cases drew nothing, so
  // index 2 is the fifth case and index 4 the seventh.
  EXPECT_EQ(server.notified[2].body, "Ann: @Me hi") << "mentions read as names";
  EXPECT_EQ(server.notified[4].body, "Ann: @mods look");
  EXPECT_EQ(server.notified[0].summary, "Guild · #general");
  EXPECT_TRUE(server.notified[0].actions.contains("inline-reply"));
}

TEST_F(ChannelListenerTest, StacksCountsAndLabelsBotsAndAMentionOnlyToastShowsWhatCameBefore) {
  levels.insert("c1", Level::mentionsOnly);
  // No mention, so no toast yet, but the line is kept and appears above the mention that follows.
  message("c1", 1, "ann", "first");
  message("c1", 2, "hook", "<@me> second");
  ASSERT_TRUE(drawn(1));
  EXPECT_EQ(server.last().body, "Ann: first\nHelper (bot): @Me second");
  message("c2", 3, "ann", "a");
  ASSERT_TRUE(drawn(2));
  message("c2", 4, "ann", "b");
  ASSERT_TRUE(drawn(3));
  message("c2", 5, "ann", "c");
  ASSERT_TRUE(drawn(4));
  message("c2", 6, "ann", "d");
  ASSERT_TRUE(drawn(5));
  // Four messages are held: the newest is written out and the other 4 - 1 = 3 are counted.
  EXPECT_EQ(server.last().body, "Ann: d\n+3 more messages");
  // Index 0 is the toast of c1, so index 1 is the first one drawn for c2.
  EXPECT_EQ(server.last().replaces, server.notified[1].id) << "one toast per channel";
  // A sender missing from the roster makes one refetch, and only one.
  const int fetches = rosterFetches;
  message("c2", 7, "stranger", "x");
  ASSERT_TRUE(drawn(6));
  message("c2", 8, "stranger", "y");
  ASSERT_TRUE(drawn(7));
  // The refetch does not find the stranger either, and the second message from them does not ask
  // again.
  EXPECT_EQ(rosterFetches, fetches + 1);

  listener->markChannelViewed("c2");
  message("c2", 9, "ann", "fresh");
  ASSERT_TRUE(drawn(8));
  EXPECT_EQ(server.last().body, "Ann: fresh") << "a viewed channel starts a new stack";
}

TEST_F(ChannelListenerTest, EditsAndDeletionsRedrawAndAnEarlierSessionsToastGoesDown) {
  message("c1", 1, "ann", "one");
  message("c1", 2, "ann", "two");
  ASSERT_TRUE(drawn(2));
  // Edits and deletions name the message as "message_id", while a new message carries its own as
  // "id".
  event("channel_message_edited", {{"channel_id", "c1"}, {"message_id", 2}, {"text", "<@me> two!"}});
  ASSERT_TRUE(drawn(3));
  EXPECT_EQ(server.last().body, "Ann: one\nAnn: @Me two!");
  event("channel_message_deleted", {{"channel_id", "c1"}, {"message_id", 1}});
  ASSERT_TRUE(drawn(4));
  EXPECT_EQ(server.last().body, "Ann: @Me two!");
  EXPECT_EQ(listener->countOf("c1"), 1);
  // With its last line gone the toast is closed rather than redrawn empty.
  event("channel_message_deleted", {{"channel_id", "c1"}, {"message_id", 2}});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return server.closed.size() == 1; }));
  // Each redraw replaced the toast under the same id, so closing the first one's id takes down the
  // current one.
  const uint firstToast = server.notified[0].id;
  EXPECT_EQ(server.closed, QList<uint>{firstToast});

  message("c3", 5, "ann", "before sign-out");
  ASSERT_TRUE(drawn(5));
  const uint earlier = server.last().id;
  await(listener->stop());
  await(listener->start());
  EXPECT_EQ(subscriptions, 2);
  // The toast showed message 5 and the edit names 99. After the restart no lines of c3 are held,
  // so the channel alone is enough to take the toast down.
  event("channel_message_edited", {{"channel_id", "c3"}, {"message_id", 99}, {"text", "x"}});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return server.closed.contains(earlier); }));
  EXPECT_TRUE(drawn(5)) << "nothing redrawn for a toast that cannot be brought up to date";
}

// The service's message id is outside input: one past qint64 is read within range (a cast would be
// undefined) and names no line shown here.
TEST_F(ChannelListenerTest, AnEditOrDeletionOfAnIdPastTheRangeChangesNothing) {
  message("c1", 1, "ann", "one");
  ASSERT_TRUE(drawn(1));
  // The largest qint64 is about 9.2e18, so 1e19 lies above the range and -1e19 below it.
  event("channel_message_edited", {{"channel_id", "c1"}, {"message_id", 1e19}, {"text", "x"}});
  event("channel_message_deleted", {{"channel_id", "c1"}, {"message_id", -1e19}});
  EXPECT_TRUE(drawn(1));
  EXPECT_EQ(server.last().body, "Ann: one");
}

TEST_F(ChannelListenerTest, SecretChannelsTakeNoReplyAndFollowTheirMentionFlag) {
  levels.insert("sec", Level::mentionsOnly);
  // The flag decides here, not the text: "quiet" and "loud" both lack a mention, yet under
  // mentionsOnly just the flagged one draws.
  await(listener->notifySecret("sec", false, "row1", "ann", "quiet"));
  EXPECT_TRUE(drawn(0));
  // The row has to exist before secretChanged(), which compares the lines shown with what is
  // stored under their ids.
  sql("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, status, created_at) "
      "VALUES ('row2', 'sec', 'ann', 'loud', 0, 0, 1)");
  await(listener->notifySecret("sec", true, "row2", "ann", "loud"));
  ASSERT_TRUE(drawn(1));
  EXPECT_EQ(server.last().summary, "Guild · #vault");
  EXPECT_EQ(server.last().body, "Ann: quiet\nAnn: loud");
  EXPECT_FALSE(server.last().actions.contains("inline-reply"));
  // row1 was never stored here: it reads as deleted; row2 was edited.
  sql("UPDATE messages SET content = 'louder' WHERE id = 'row2'");
  await(listener->secretChanged("sec"));
  ASSERT_TRUE(drawn(2));
  EXPECT_EQ(server.last().body, "Ann: louder");
}

TEST_F(ChannelListenerTest, BlockedSendersAndAChannelOnScreenDrawNothing) {
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('ann', 1)");
  message("c1", 1, "ann", "hi");
  EXPECT_TRUE(drawn(0));
  // A blocked sender's message is not recorded at all, unlike one silenced by the channel's level,
  // which still counts as 1.
  EXPECT_EQ(listener->countOf("c1"), 0);
  onScreen = "c2";
  message("c2", 2, "bo", "hi");
  EXPECT_TRUE(drawn(0));
  EXPECT_EQ(listener->countOf("c2"), 0) << "viewed as it arrived";
  focused = false;
  message("c2", 3, "bo", "hi");
  EXPECT_TRUE(drawn(1)) << "on screen in a window without focus";
  // c3 is neither on screen nor limited by a level, so the sender being the signed-in user is what
  // keeps this one quiet.
  message("c3", 4, "me", "my own");
  EXPECT_TRUE(drawn(1));
}

TEST_F(ChannelListenerTest, AChannelBackOnScreenInTheFocusedWindowHasBeenSeen) {
  message("c1", 1, "ann", "one");
  message("c1", 2, "ann", "two");
  ASSERT_TRUE(drawn(2));
  ASSERT_TRUE(screenChanged);
  // Back on screen, but the window has no focus: nothing seen yet.
  onScreen = "c1";
  focused = false;
  screenChanged();
  // The focus is asked in a coroutine, so the change needs time to run its course before an
  // unchanged count means anything.
  settle();
  EXPECT_EQ(listener->countOf("c1"), 2);
  focused = true;
  screenChanged();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return listener->countOf("c1") == 0; }, 3000));
  // Off screen again, the next message starts a new stack.
  onScreen.clear();
  message("c1", 3, "ann", "three");
  ASSERT_TRUE(drawn(3));
  EXPECT_EQ(server.last().body, "Ann: three");
  await(listener->stop());
  EXPECT_FALSE(screenChanged) << "no longer listening after stop";
}

TEST_F(ChannelListenerTest, RepliesDropADeletedQuoteAndRefusedOnesAreHeldUntilStop) {
  // Message 7 was never shown here, yet its deletion is remembered for replies that quote it.
  event("channel_message_deleted", {{"channel_id", "c1"}, {"message_id", 7}});
  settle();
  await(listener->handleReply("c1", "to a deleted one", 7));
  await(listener->handleReply("c1", "to a live one", 8));
  EXPECT_EQ(channelSent,
            (QList<SentChannelReply>{{"c1", "to a deleted one", std::nullopt}, {"c1", "to a live one", 8}}));
  sendOk = false;
  // One more than the limit, so the last refusal has to push a held reply out.
  for (int i = 0; i < DesktopChannelNotificationListener::kHeldReplies + 1; ++i) {
    await(listener->handleReply("c1", QString("held %1").arg(i), std::nullopt));
  }
  EXPECT_EQ(listener->heldReplies(), DesktopChannelNotificationListener::kHeldReplies);
  // ids is the number last handed out, so this is the retry action of the newest refused reply.
  EXPECT_TRUE(server.last().actions.contains("act:retry:" + QString("id-%1").arg(ids)));
  sendOk = true;
  await(listener->handleRetry(QString("id-%1").arg(ids)));
  await(listener->handleRetry("unknown"));
  // The loop counts from 0, so the text of the last attempt ends in kHeldReplies itself: the
  // newest reply survived the limit.
  EXPECT_EQ(channelSent.last().text, QString("held %1").arg(DesktopChannelNotificationListener::kHeldReplies));
  // The retry that went through gave up its place; the unknown id changed nothing and sent
  // nothing.
  EXPECT_EQ(listener->heldReplies(), DesktopChannelNotificationListener::kHeldReplies - 1);
  await(listener->stop());
  EXPECT_EQ(listener->heldReplies(), 0);
}

}  // namespace
}  // namespace ravok::notifications::test
