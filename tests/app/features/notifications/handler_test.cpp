// What an activated toast does, from the server's signal to the screen or the send: clicks raise
// and open, typed replies and retries reach the notifier that drew the toast, and sign-out takes
// every toast down.
#include "features/notifications/notification_handler.h"
#include "notifier_fixture.h"
#include "support/log_capture.h"

namespace ravok::notifications::test {
namespace {

const QString kChat = "0a1b2c3d-0000-4000-8000-00000000abcd";

// Counts the raises, as the tests have no window to bring to the front.
class RecordingRaiser final : public WindowRaiser {
 public:
  QCoro::Task<void> raiseToFront() override {
    ++raised;
    co_return;
  }
  int raised = 0;
};

// Only replies and retries are recorded, as those are the calls a toast can lead to; the rest
// finish at once.
class RecordingChannels final : public ChannelNotificationListener {
 public:
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
  QCoro::Task<void> notifySecret(QString, bool, QString, QString, QString) override { co_return; }
  QCoro::Task<void> secretChanged(QString) override { co_return; }
  void markChannelViewed(const QString&) override {}
  QCoro::Task<void> handleReply(QString channelId, QString text, std::optional<qint64> replyTo) override {
    // A reply becomes one line, such as "reply ch1 hey 5" for channel ch1, text "hey" and message
    // 5; -1 stands for no message to reply to.
    calls << QString("reply %1 %2 %3").arg(channelId, text).arg(replyTo.value_or(-1));
    co_return;
  }
  QCoro::Task<void> handleRetry(QString retryId) override {
    calls << "retry " + retryId;
    co_return;
  }
  QStringList calls;
};

// Puts the real handler and router on top of the fixture's gateway, service and notifier, so a
// signal from the server can be followed to a route, a send or a recorded call.
class HandlerTest : public NotifierFixture {
 protected:
  void SetUp() override {
    // The base comes first: the parts below point into what it makes.
    NotifierFixture::SetUp();
    router = std::make_unique<NotificationRouter>(
        NotificationRouter::Parts{[this] { return &appRouter; }, &panes, [] { return false; }, {}});
    // The parts are plain pointers to members of the fixture, which therefore has to keep them
    // alive as long as the handler. The last one is a function, so a test can change "resumed"
    // later and the handler sees it.
    NotificationHandler::Parts parts{router.get(), &raiser,   notifier.get(),
                                     &channels,    &targets,  service.get(),
                                     texts(),      &signedIn, [this] { return resumed; }};
    handler = std::make_unique<NotificationHandler>(parts);
    // From here on activations reach the handler; without it the click in the first test would go
    // nowhere.
    handler->initialize();
  }
  void TearDown() override {
    // The handler goes before the base destroys the notifier and service it points to.
    handler.reset();
    NotifierFixture::TearDown();
  }
  QString top() const { return navigation::topLocationOf(appRouter); }
  // Skips the server and the bus and hands the activation straight to the handler. Events are
  // processed afterwards so that navigation still queued is done before a test looks at the route.
  void handle(const QString& payload, bool button = false, QVariantMap input = {}) {
    await(handler->handleNotificationResponse(ToastActivation{payload, button, {}, input}));
    QCoreApplication::processEvents();
  }

  navigation::Router appRouter{[] { return navigation::RouteSession{true, false}; }};
  navigation::ContentPanes panes;
  std::unique_ptr<NotificationRouter> router;
  RecordingRaiser raiser;
  RecordingChannels channels;
  // One server, s1, with one channel, ch1. This is what turns the bare "chan:ch1" into
  // "/servers/s1/channels/ch1", and leaves any other channel id without a target.
  ChannelTargets targets{[]() -> QCoro::Task<QList<network::ServerSummary>> {
                           network::ServerSummary crew;
                           crew.id = "s1";
                           crew.name = "Crew";
                           co_return QList{crew};
                         },
                         [](QString) -> QCoro::Task<QList<network::ChannelSummary>> {
                           network::ChannelSummary general;
                           general.id = "ch1";
                           general.name = "general";
                           co_return QList{general};
                         }};
  bool resumed = true;
  std::unique_ptr<NotificationHandler> handler;
};

TEST_F(HandlerTest, AClickOnAConversationsToastRaisesTheWindowAndOpensTheChat) {
  conversation(kChat, "direct", 1);
  message("m", kChat, "ann", "hi", 1000);
  stored(kChat);
  // Starts on another page, so reaching the chat can only be the click's doing.
  appRouter.go("/friends");
  server.emitAction(server.last().id, "default");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return top() == "/chat/" + kChat; }, 5000));
  EXPECT_EQ(raiser.raised, 1);
  // Again while it is on top: only the raise.
  handle("msg:" + kChat);
  EXPECT_EQ(raiser.raised, 2);
  EXPECT_EQ(top(), "/chat/" + kChat);
}

TEST_F(HandlerTest, EveryPayloadGoesWhereItBelongs) {
  // A row gives the activation and all it may cause, so a payload that does too much fails as
  // surely as one that does too little.
  struct Case {
    QString payload;
    bool button;
    QVariantMap input;
    int raises;
    QString top;
    QStringList channelCalls;
    QList<SentReply> sends;
  };
  // The same payload means two things: "act:reply:" from a click on the body raises the window and
  // opens the chat, but from the button it sends the typed text and leaves the window alone. An
  // empty reply sends nothing. A retry the message notifier does not know goes on to the channels.
  // A JSON object without a conversation still raises the window, while an array or an empty
  // payload does nothing.
  const QList<Case> cases = {
      {"tray:", false, {}, 1, "/home", {}, {}},
      {"call:k", false, {}, 1, "/home", {}, {}},
      {"friend:", false, {}, 1, "/friends", {}, {}},
      {"chan:ch1", false, {}, 1, "/servers/s1/channels/ch1", {}, {}},
      {"chan:unknown", false, {}, 1, "/home", {}, {}},
      {"act:reply:" + kChat + ":m", false, {}, 1, "/chat/" + kChat, {}, {}},  // a body click opens
      {"act:chreply:ch1:5", false, {}, 1, "/servers/s1/channels/ch1", {}, {}},
      {"act:reply:" + kChat + ":m", true, {{"reply", "yo"}}, 0, "/home", {}, {{kChat, "yo", std::nullopt}}},
      {"act:reply:" + kChat, true, {{"reply", ""}}, 0, "/home", {}, {}},
      {"act:chreply:ch1:5", true, {{"reply", "hey"}}, 0, "/home", {"reply ch1 hey 5"}, {}},
      {"act:retry:nobody", true, {}, 0, "/home", {"retry nobody"}, {}},
      {"{\"conv_id\":\"" + kChat + "\"}", false, {}, 1, "/chat/" + kChat, {}, {}},
      {"{\"other\":1}", false, {}, 1, "/home", {}, {}},
      {"[1]", false, {}, 0, "/home", {}, {}},
      {"", false, {}, 0, "/home", {}, {}},
  };
  for (const Case& c : cases) {
    // Router and recorders are shared by all rows, so each starts from "/home" with nothing
    // recorded; "/home" in a row thus means that no page was opened.
    appRouter.go("/home");
    raiser.raised = 0;
    channels.calls.clear();
    sent.clear();
    handle(c.payload, c.button, c.input);
    EXPECT_EQ(raiser.raised, c.raises) << c.payload.toStdString();
    EXPECT_EQ(top(), c.top) << c.payload.toStdString();
    EXPECT_EQ(channels.calls, c.channelCalls) << c.payload.toStdString();
    EXPECT_EQ(sent, c.sends) << c.payload.toStdString();
  }
}

TEST_F(HandlerTest, OpenedAndForegroundPushesGoWhereTheyBelongOrAreSuppressed) {
  // Opened: the friends page, the push's channel, else its conversation.
  struct Opened {
    // The push is the raw key and value data; the type is looked at first, and without one the
    // conversation id decides. The server s9 is not among the known ones, so that push falls back
    // to "/home", as does an empty one.
    PushData push;
    QString top;
  };
  for (const Opened& o :
       {Opened{{{"type", "friend"}}, "/friends"},
        Opened{{{"type", "channel_msg"}, {"channel_id", "ch1"}, {"server_id", "s1"}}, "/servers/s1/channels/ch1"},
        Opened{{{"type", "secret_msg"}, {"channel_id", "ch1"}, {"server_id", "s9"}}, "/home"},
        Opened{{{"conv_id", kChat}}, "/chat/" + kChat}, Opened{{}, "/home"}}) {
    appRouter.go("/home");
    await(handler->handleMessageOpen(o.push));
    QCoreApplication::processEvents();
    EXPECT_EQ(top(), o.top) << o.push.value("type").toStdString();
  }
  // In front: the placeholder for a chat push, unless it is the own user's or its chat is on screen.
  const PushData chat{{"conv_id", kChat}, {"sender_id", "ann"}};
  // The second argument is the signed-in user. The same push from ann is shown to "me" and
  // suppressed for "ann", who sent it.
  EXPECT_FALSE(handler->shouldSuppress(chat, "me"));
  EXPECT_TRUE(handler->shouldSuppress(chat, "ann"));
  EXPECT_FALSE(handler->shouldSuppress({{"conv_id", kChat}}, "")) << "no sender is not the own user, signed out";
  appRouter.go("/chat/" + kChat);
  EXPECT_TRUE(handler->shouldSuppress(chat, "me"));
  resumed = false;
  EXPECT_FALSE(handler->shouldSuppress(chat, "me")) << "not resumed: the screen does not count";
  resumed = true;
  await(handler->handleForeground(chat));
  // The chat is on top and the app resumed, so the suppression also holds for the drawing itself.
  EXPECT_TRUE(server.notified.isEmpty());
  appRouter.go("/home");
  await(handler->handleForeground({{"type", "friend"}, {"conv_id", kChat}}));
  // Addressed to a certain recipient and device that are not this install, so it must not draw
  // even though it names a chat.
  await(handler->handleForeground({{"conv_id", kChat}, {"recipient_id", "x"}, {"recipient_device_id", "1"}}));
  EXPECT_TRUE(server.notified.isEmpty()) << "only a chat push for this install";
  // The same push that was suppressed before: only the route has changed.
  await(handler->handleForeground(chat));
  ASSERT_EQ(server.notified.size(), 1);
  // Just the placeholder, since this path shows neither the sender nor any text.
  EXPECT_EQ(server.last().summary, "New message");
  EXPECT_EQ(server.last().body, "Open app to read your message");
}

TEST_F(HandlerTest, ClearingAtSignOutTakesEveryToastDownAndNeverFails) {
  conversation(kChat, "direct", 1);
  message("m", kChat, "ann", "hi", 1000);
  stored(kChat);
  const uint id = server.last().id;
  int setUps = 0;
  // The second argument is the set-up that runs before the clearing; the counter shows that it
  // runs once.
  DesktopShownNotifications shown(*service, [&]() -> QCoro::Task<void> {
    ++setUps;
    co_return;
  });
  await(shown.clearAll());
  EXPECT_EQ(setUps, 1);
  EXPECT_EQ(server.closed, QList<uint>{id});
  EXPECT_FALSE(gateway->showsConversation(kChat));

  // Without a server both failures are logged and swallowed.
  stored(kChat);
  ravok::test::PrivateBus empty;
  QDBusConnection lonely = empty.connect("lonely");
  FreedesktopNotifications none(lonely, dir.filePath("notifications"));
  // Both steps fail here: the set-up throws, and the bus has no server to close anything.
  DesktopShownNotifications failing(none, []() -> QCoro::Task<void> { throw std::runtime_error("no service"); });
  ravok::test::LogCapture log;
  await(failing.clearAll());
  // Two lines in this order show that a failed set-up does not keep the clearing from being tried,
  // and that neither error reaches the sign-out.
  ASSERT_EQ(log.lines.size(), 2) << log.lines.join("\n").toStdString();
  EXPECT_TRUE(log.lines[0].contains("setting notifications up to clear them failed: no service"));
  EXPECT_TRUE(log.lines[1].contains("clearing the shown notifications failed: "));
}

}  // namespace
}  // namespace ravok::notifications::test
