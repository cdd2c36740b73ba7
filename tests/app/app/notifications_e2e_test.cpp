// Desktop notifications between two app processes against the loopback service, under Xvfb. This
// process runs Bea, whose session bus is the test's own, served by a stand-in notification server;
// her window is hidden. The other app (Ada) is this program again in peer mode, driven over its
// standard input. Ada's direct message draws one toast with her name and the text; its click shows
// Bea's window with that chat on top (pictures light and dark, English and Turkish); a reply typed
// into the toast reaches Ada; at sign-out every toast Bea drew closes and nothing more is drawn.
// In a server of Bea's, posts of seated members (controls of the service) draw nothing in a channel
// at "never" or from a blocked sender, and a toast in a channel at "every message". Friend requests
// of two more apps (Ada and Cem) share one toast, the later replacing the earlier; its click shows
// Bea's window on the friends page, and nothing is drawn while her window is focused. Ada's call
// rings Bea's doorbell while her window is hidden: the incoming-call toast, silent itself, while
// the app's ring plays at her speaker (a null sink of a PulseAudio daemon of the test's own); its
// click shows the ring screen, where she answers, and the toast goes without a missed-call one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include "app/desktop_app.h"
#include "app_driver.h"
#include "core/navigation/router.h"
#include "core/network/friend_api.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/sync/block_list.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/notifications/notification_router.h"
#include "pulse_devices.h"
#include "support/fake_notification_server.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "tone_fit.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;

// A peer's process: "signup", "sees <text>", "open", "say <text>", "befriend <username>" (its user
// id as the value), "withdraw <user id>", "call" (from the open chat's header), "answered" (the
// call is up), "hangup", "quit".
TEST(NotifyPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver ada(base, QStringLiteral("ada"));
  ASSERT_TRUE(ada.ok);
  test::servePeer(ada, [&ada](test::PeerCommand& command) {
    if (command.name == QLatin1String("say")) return ada.say(command.rest);
    if (command.name == QLatin1String("sees")) {
      return waitUntil([&] { return ada.status(QStringLiteral("content = '%1'").arg(command.rest)) >= 0; });
    }
    if (command.name == QLatin1String("open")) return ada.chat() != nullptr;
    auto& callBloc = ada.app->registry().ref<callscreens::CallBloc>(QStringLiteral("CallBloc"));
    if (command.name == QLatin1String("call")) {
      return ada.click(QStringLiteral("chat-call")) && ada.await(QStringLiteral("outgoing-call-page"), 20000);
    }
    if (command.name == QLatin1String("answered")) {
      return waitUntil([&] { return callBloc.state().session.state == calls::CallState::active; }, 30000);
    }
    if (command.name == QLatin1String("hangup")) return ada.click(QStringLiteral("call-hangup"));
    auto& friends = ada.app->registry().ref<network::FriendApi>(QStringLiteral("FriendApi"));
    if (command.name == QLatin1String("befriend")) {
      command.value = ravok::test::await(friends.sendRequest(command.rest));
      return true;
    }
    if (command.name == QLatin1String("withdraw")) {
      ravok::test::await(friends.cancel(command.rest));
      return true;
    }
    return false;
  });
}

class NotificationsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
  }
  void TearDown() override {
    cem.stop();
    peer.stop();
    bea.reset();
    service.stop();
  }
  // Bea's folders, and a session bus whose notification server is the test's.
  void useBeaFolderAndBus() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(beaData.path()).filePath(QString::fromLatin1(name)).toUtf8());
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(server.serveOn(bus));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
  }
  // A control of the service: its value, "-" without one.
  QString control(const QString& line) {
    const QString value = service.control(line);
    EXPECT_FALSE(value.isEmpty()) << "control refused or unanswered: " << line.toStdString();
    return value;
  }
  template <typename T>
  T& registered(const char* name) {
    return bea->app->registry().ref<T>(QString::fromLatin1(name));
  }
  QString top() { return navigation::topLocationOf(bea->app->registry().ref<navigation::Router>("Router")); }
  QString conversationId() {
    auto& database = bea->app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    auto query = [](storage::Connection& c) {
      return c.selectFirst("SELECT id FROM conversations", [](const storage::Row& r) { return r.value<QString>(0); });
    };
    return ravok::test::await(database.run(std::move(query))).value_or(QString());
  }
  // The window in both themes and languages; it ends light and in English.
  void looks(const QString& name) {
    auto& theme = bea->app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
    auto& language = bea->app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
    bea->picture(name + QStringLiteral("-light-en"));
    ravok::test::await(theme.setMode(settings::ThemeMode::dark));
    bea->picture(name + QStringLiteral("-dark-en"));
    ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
    bea->picture(name + QStringLiteral("-dark-tr"), 600);
    ravok::test::await(theme.setMode(settings::ThemeMode::light));
    bea->picture(name + QStringLiteral("-light-tr"));
    ravok::test::await(language.setChoice(settings::LanguageChoice::en));
  }

  // Bea signed up in a hidden window on the test's bus.
  void bea_(const QString& shots) {
    ASSERT_NO_FATAL_FAILURE(useBeaFolderAndBus());
    bea = std::make_unique<Driver>(service.base(), shots);
    ASSERT_TRUE(bea->ok);
    ASSERT_TRUE(bea->signUp(QStringLiteral("bea@example.com"), QStringLiteral("bea"), QStringLiteral("bea-password-1"),
                            [&](const QString& email) { return service.mailedCode(email); }));
  }

  ravok::test::PrivateBus bus;
  ravok::test::FakeNotificationServer server;
  ravok::test::TempDir beaData;
  ravok::test::TempDir adaData;
  ravok::test::TempDir cemData;
  test::DevServiceProcess service;
  test::PeerProcess peer;
  test::PeerProcess cem;
  std::unique_ptr<Driver> bea;
};

TEST_F(NotificationsE2eTest, MessageDrawsAToastWhoseClickOpensTheChatAndWhoseReplyIsSent) {
  // Ada's process starts before the bus is set: her toasts go nowhere.
  ASSERT_TRUE(peer.start(QStringLiteral("NotifyPeer.Run"), service.base(), adaData.path()));
  ASSERT_TRUE(
      peer.signUp(service, QStringLiteral("ada@example.com"), QStringLiteral("ada"), QStringLiteral("ada-password-1")));
  ASSERT_NO_FATAL_FAILURE(useBeaFolderAndBus());
  bea = std::make_unique<Driver>(service.base(), QStringLiteral("notify"));
  ASSERT_TRUE(bea->ok);
  ASSERT_TRUE(bea->signUp(QStringLiteral("bea@example.com"), QStringLiteral("bea"), QStringLiteral("bea-password-1"),
                          [&](const QString& email) { return service.mailedCode(email); }));

  // Bea starts the chat; then she looks elsewhere and hides the window.
  ASSERT_TRUE(bea->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(bea->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(bea->type(QStringLiteral("start-chat-field"), QStringLiteral("ada")));
  ASSERT_TRUE(bea->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(bea->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(bea->say(QStringLiteral("Selam Ada")));
  ASSERT_TRUE(peer.tell(QStringLiteral("sees Selam Ada")));
  const QString chat = conversationId();
  ASSERT_FALSE(chat.isEmpty());
  bea->app->registry().ref<navigation::Router>("Router").go(QStringLiteral("/friends"));
  bea->app->window()->hide();
  EXPECT_TRUE(server.notified.isEmpty()) << "nothing for her own message";

  // Ada's message: one toast with her name and the text.
  ASSERT_TRUE(peer.tell(QStringLiteral("open")));
  ASSERT_TRUE(peer.tell(QStringLiteral("say Hello Bea")));
  ASSERT_TRUE(waitUntil([&] { return !server.notified.isEmpty(); }, 20000)) << "no toast was drawn";
  QTest::qWait(500);
  ASSERT_EQ(server.notified.size(), 1);
  const auto toast = server.last();
  EXPECT_EQ(toast.app, "Ravok");
  EXPECT_EQ(toast.summary, "ada");
  EXPECT_EQ(toast.body, "Hello Bea");
  EXPECT_TRUE(toast.actionKeys().contains("inline-reply"));

  // Its click shows the window with the chat on top.
  server.emitAction(toast.id, QStringLiteral("default"));
  const auto& screens = bea->app->registry().ref<notifications::NotificationRouter>("NotificationRouter");
  ASSERT_TRUE(waitUntil([&] { return bea->app->window()->isVisible() && screens.isViewingConversation(chat); }, 10000))
      << top().toStdString();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(bea->app->window()));
  EXPECT_NE(bea->await(QStringLiteral("chat-view")), nullptr);
  looks(QStringLiteral("1-opened-from-toast"));

  // A reply typed into the toast reaches Ada.
  server.emitReplied(toast.id, QStringLiteral("Typed in the toast"));
  EXPECT_TRUE(peer.tell(QStringLiteral("sees Typed in the toast")));

  // Sign-out: every toast Bea drew closes, and nothing more is drawn.
  bea->app->window()->hide();
  ASSERT_TRUE(peer.tell(QStringLiteral("say Second")));
  ASSERT_TRUE(waitUntil([&] { return server.notified.size() >= 2; }, 20000));
  auto& owner = bea->app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc"));
  owner.add(auth::SignOutRequested{});
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<auth::SignedOut>(owner.state()); }, 30000));
  EXPECT_TRUE(waitUntil([&] { return server.open.isEmpty(); }, 10000)) << "a toast stayed after sign-out";
  EXPECT_TRUE(server.closed.contains(toast.id));
  const qsizetype drawn = server.notified.size();
  ASSERT_TRUE(peer.tell(QStringLiteral("say After")));
  QTest::qWait(2000);
  EXPECT_EQ(server.notified.size(), drawn);
}

TEST_F(NotificationsE2eTest, ChannelsDrawAtEveryMessageAndNothingAtNeverOrFromABlockedSender) {
  ASSERT_NO_FATAL_FAILURE(useBeaFolderAndBus());
  bea = std::make_unique<Driver>(service.base(), QStringLiteral("notify-channels"));
  ASSERT_TRUE(bea->ok);
  ASSERT_TRUE(bea->signUp(QStringLiteral("bea@example.com"), QStringLiteral("bea"), QStringLiteral("bea-password-1"),
                          [&](const QString& email) { return service.mailedCode(email); }));

  // Bea's server with two channels, a quiet one at "never" and one at "every message"; Ada and
  // Bob are seated in it.
  auto& servers = registered<network::ServerApi>("ServerApi");
  const network::ServerSummary nook = ravok::test::await(servers.createServer(QStringLiteral("Nook")));
  ASSERT_FALSE(nook.id.isEmpty());
  const QString quiet = control(QStringLiteral("channel %1 text quiet").arg(nook.id));
  const QString news = control(QStringLiteral("channel %1 text news").arg(nook.id));
  ASSERT_FALSE(quiet.isEmpty());
  ASSERT_FALSE(news.isEmpty());
  ASSERT_EQ(control(QStringLiteral("seat %1 1 ada").arg(nook.id)), "1");
  ASSERT_EQ(control(QStringLiteral("seat %1 1 bob").arg(nook.id)), "1");
  auto& levels = registered<network::NotificationLevelApi>("NotificationLevelApi");
  ravok::test::await(levels.setChannelLevel(quiet, network::NotificationLevel::never));
  ravok::test::await(levels.setChannelLevel(news, network::NotificationLevel::everyMessage));
  bea->app->registry().ref<navigation::Router>("Router").go(QStringLiteral("/friends"));
  bea->app->window()->hide();

  // Nothing for the channel at "never"; "every message" draws.
  const QString ada = QStringLiteral("ada0001@seated.invalid");
  const QString bob = QStringLiteral("bob0001@seated.invalid");
  ASSERT_NE(control(QStringLiteral("post %1 %2 Hush").arg(ada, quiet)), "");
  ASSERT_NE(control(QStringLiteral("post %1 %2 Hello news").arg(ada, news)), "");
  ASSERT_TRUE(waitUntil([&] { return !server.notified.isEmpty(); }, 20000)) << "no toast was drawn";
  QTest::qWait(1000);
  ASSERT_EQ(server.notified.size(), 1) << "only the channel at every message";
  EXPECT_EQ(server.last().summary, "Nook · #news");
  EXPECT_EQ(server.last().body, "Ada 1: Hello news");
  EXPECT_TRUE(server.last().actionKeys().contains("inline-reply"));

  // Once Bea blocks Ada, her posts draw nothing; Bob's still do, stacked without hers.
  const QList<network::ServerMember> members = ravok::test::await(servers.listMembers(nook.id));
  QString adaId;
  for (const network::ServerMember& m : members) {
    if (m.username == QStringLiteral("ada0001")) adaId = m.userId;
  }
  ASSERT_FALSE(adaId.isEmpty());
  auto& blocks = registered<sync::BlockList>("BlockList");
  ravok::test::await(blocks.block(adaId, QStringLiteral("ada0001")));
  ASSERT_TRUE(blocks.isBlocked(adaId));
  ASSERT_NE(control(QStringLiteral("post %1 %2 Blocked words").arg(ada, news)), "");
  QTest::qWait(2000);
  EXPECT_EQ(server.notified.size(), 1) << "nothing for a blocked sender";
  ASSERT_NE(control(QStringLiteral("post %1 %2 Still here").arg(bob, news)), "");
  ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }, 20000));
  EXPECT_EQ(server.last().body, "Ada 1: Hello news\nBob 1: Still here");
  EXPECT_EQ(server.last().replaces, server.notified.first().id) << "one toast per channel";
}

TEST_F(NotificationsE2eTest, FriendRequestsShareOneToastWhoseClickOpensTheFriendsPage) {
  ASSERT_TRUE(peer.start(QStringLiteral("NotifyPeer.Run"), service.base(), adaData.path()));
  ASSERT_TRUE(cem.start(QStringLiteral("NotifyPeer.Run"), service.base(), cemData.path()));
  QString adaId, cemId;
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("ada@example.com"), QStringLiteral("ada"),
                          QStringLiteral("ada-password-1"), &adaId));
  ASSERT_TRUE(cem.signUp(service, QStringLiteral("cem@example.com"), QStringLiteral("cem"),
                         QStringLiteral("cem-password-1"), &cemId));
  ASSERT_NO_FATAL_FAILURE(bea_(QStringLiteral("notify-friends")));
  const QString beaId = bea->userId();
  bea->app->registry().ref<navigation::Router>("Router").go(QStringLiteral("/home"));
  bea->app->window()->hide();

  // Ada's request: one toast naming her with the request phrase.
  ASSERT_TRUE(peer.tell(QStringLiteral("befriend bea")));
  ASSERT_TRUE(waitUntil([&] { return !server.notified.isEmpty(); }, 20000)) << "no toast was drawn";
  QTest::qWait(500);
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "ada");
  EXPECT_EQ(server.last().body, "sent you a friend request");
  const uint id = server.last().id;

  // Cem's replaces it.
  ASSERT_TRUE(cem.tell(QStringLiteral("befriend bea")));
  ASSERT_TRUE(waitUntil([&] { return server.notified.size() == 2; }, 20000));
  EXPECT_EQ(server.last().summary, "cem");
  EXPECT_EQ(server.last().replaces, id);
  EXPECT_EQ(server.last().id, id) << "one toast for every request";

  // Its click shows the window on the friends page.
  server.emitAction(id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return bea->app->window()->isVisible() && top() == "/friends"; }, 10000))
      << top().toStdString();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(bea->app->window()));
  EXPECT_NE(bea->await(QStringLiteral("friend-request-in-") + adaId), nullptr);
  EXPECT_NE(bea->await(QStringLiteral("friend-request-in-") + cemId), nullptr);
  looks(QStringLiteral("2-friends-from-toast"));

  // With the window focused, a new request reaches Bea's list and draws nothing.
  bea->app->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(bea->app->window()));
  ASSERT_TRUE(peer.tell(QStringLiteral("withdraw ") + beaId));
  ASSERT_TRUE(
      waitUntil([&] { return bea->count(QStringLiteral("friend_requests WHERE direction = 'in'")) == 1; }, 20000));
  ASSERT_TRUE(peer.tell(QStringLiteral("befriend bea")));
  ASSERT_TRUE(
      waitUntil([&] { return bea->count(QStringLiteral("friend_requests WHERE direction = 'in'")) == 2; }, 20000));
  QTest::qWait(1000);
  EXPECT_EQ(server.notified.size(), 2) << "nothing while the window is focused";
}

TEST_F(NotificationsE2eTest, CallRingsTheDoorbellWhoseClickOpensTheRingScreenToAnswer) {
  // Bea's speaker and Ada's, and a silent microphone for both.
  callmedia::test::PulseDaemon pulse(
      {QStringLiteral("speakerBea"), QStringLiteral("speakerAda"), QStringLiteral("mic")}, QStringLiteral("speakerBea"),
      QStringLiteral("mic.monitor"));
  if (!pulse.start()) GTEST_SKIP() << "no PulseAudio daemon could be started";
  const auto atBea = callmedia::test::PulsePipeline::record("speakerBea.monitor");
  QProcessEnvironment adaDevices;
  adaDevices.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("speakerAda"));
  ASSERT_TRUE(peer.start(QStringLiteral("NotifyPeer.Run"), service.base(), adaData.path(), adaDevices));
  ASSERT_TRUE(
      peer.signUp(service, QStringLiteral("ada@example.com"), QStringLiteral("ada"), QStringLiteral("ada-password-1")));
  ASSERT_NO_FATAL_FAILURE(bea_(QStringLiteral("notify-call")));
  ASSERT_TRUE(bea->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(bea->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(bea->type(QStringLiteral("start-chat-field"), QStringLiteral("ada")));
  ASSERT_TRUE(bea->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(bea->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(bea->say(QStringLiteral("Call me")));
  ASSERT_TRUE(peer.tell(QStringLiteral("sees Call me")));
  bea->app->registry().ref<navigation::Router>("Router").go(QStringLiteral("/friends"));
  bea->app->window()->hide();
  ASSERT_TRUE(peer.tell(QStringLiteral("open")));

  // Ada calls: the doorbell's toast, itself silent, and the app's ring at Bea's speaker.
  const qint64 placedAt = callmedia::test::PulsePipeline::steadyMs();
  ASSERT_TRUE(peer.tell(QStringLiteral("call")));
  ASSERT_TRUE(waitUntil([&] { return !server.notified.isEmpty(); }, 20000)) << "no toast was drawn";
  const auto toast = server.last();
  // Previews are on: the toast names the caller, with her picture as a file when it has one.
  EXPECT_EQ(toast.summary, "ada");
  EXPECT_EQ(toast.body, "Incoming voice call");
  const QString picture = toast.hints.value("image-path").toString();
  if (!picture.isEmpty()) {
    const QUrl url(picture);
    EXPECT_TRUE(QFileInfo(url.isLocalFile() ? url.toLocalFile() : picture).isFile()) << picture.toStdString();
  }
  EXPECT_EQ(toast.hints.value("category").toString(), "call.incoming");
  EXPECT_EQ(toast.hints.value("urgency").toInt(), 2);
  EXPECT_TRUE(toast.hints.value("suppress-sound").toBool()) << "the ring is the app's own sound";
  const auto rings = [&](qint64 fromMs) {
    const QVector<qint16> samples = atBea->samples();
    for (qsizetype at = atBea->firstAtOrAfter(fromMs); at + 4800 <= samples.size(); at += 2400) {
      if (callmedia::test::toneLevel(samples, at, 4800, 440) > 300) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil([&] { return rings(placedAt); }, 10000)) << "no ring at Bea's speaker";

  // Its click shows the window on the ring screen; she answers there.
  server.emitAction(toast.id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return bea->app->window()->isVisible(); }, 10000));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(bea->app->window()));
  ASSERT_NE(bea->await(QStringLiteral("incoming-call-page"), 10000), nullptr);
  looks(QStringLiteral("3-ringing-from-toast"));
  ASSERT_TRUE(bea->click(QStringLiteral("incoming-call-accept")));
  const qint64 answeredAt = callmedia::test::PulsePipeline::steadyMs();
  ASSERT_TRUE(peer.tell(QStringLiteral("answered")));
  auto& beaCall = registered<callscreens::CallBloc>("CallBloc");
  EXPECT_TRUE(waitUntil([&] { return beaCall.state().session.state == calls::CallState::active; }, 20000));
  EXPECT_TRUE(waitUntil([&] { return server.closed.contains(toast.id); }, 10000)) << "the ringing toast stayed";
  EXPECT_EQ(server.notified.size(), 1) << "no missed-call toast for an answered call";
  // The ring stops with the answer (a second for the player to let go).
  ASSERT_TRUE(waitUntil([&] { return atBea->arrivedAtMs(atBea->size() - 1) >= answeredAt + 3000; }, 15000));
  EXPECT_FALSE(rings(answeredAt + 1000)) << "the ring went on after the answer";

  ASSERT_TRUE(peer.tell(QStringLiteral("hangup")));
  EXPECT_TRUE(waitUntil([&] { return beaCall.state().session.state != calls::CallState::active; }, 20000));
  QTest::qWait(1000);
  EXPECT_EQ(server.notified.size(), 1) << "an ended call that was answered draws nothing";
}

}  // namespace
}  // namespace ravok::app
