// The gateway and the desktop's notification service on the test's own bus, against a stand-in
// server that records every call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include "features/notifications/linux/freedesktop_notifications.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/toast_payload.h"
#include "support/fake_clock.h"
#include "support/fake_notification_server.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::notifications {
namespace {

using test::await;
using test::FakeNotificationServer;

// The mask keeps only the permission bits, so a result compares directly with 0700 or 0600. A path
// that cannot be read gives -1, which no expected mode equals, so a missing file fails its check.
int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class GatewayTest : public ::testing::Test {
 protected:
  // The server is on the bus before the client connects, and a failed assertion here keeps the
  // test body from running against null pointers.
  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(server.serveOn(bus));
    client = std::make_unique<QDBusConnection>(bus.connect("client"));
    service = std::make_unique<FreedesktopNotifications>(*client, folder());
    gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  }
  // Taken down from the user to the used: the gateway works through the service, and the service
  // through the connection.
  void TearDown() override {
    gateway.reset();
    service.reset();
    client.reset();
  }
  // The lookup runs on each call. The lambda keeps the pointer and not a copy of the text, so pass
  // a literal or something else that outlives the gateway.
  static NotificationGateway::Texts texts(const char* locale) {
    return [locale] { return l10n::AppLocalizations::lookup(QString::fromLatin1(locale)); };
  }
  // Nothing in the fixture creates this folder; the service does, which is why its mode can be
  // checked.
  QString folder() const { return dir.filePath("notifications"); }
  // The fixed parts show up in later checks: the subtitle makes the body "first\nsecond" for
  // "first", and the reply target m1 makes the reply payload "act:reply:c1:m1". The clock is not
  // moved here, so a second call for one conversation counts as a rapid draw.
  void message(const QString& conversation, const QString& body, std::optional<QString> picture = std::nullopt) {
    MessageToastContent content{body, conversation, ToastPayloadCodec::message(conversation), "Ada"};
    content.subtitle = QString("second");
    content.picturePath = picture;
    content.replyTo = QString("m1");
    await(gateway->showDesktopMessage(content));
  }
  // The activations that reach the gateway's callback, after the signals crossed the bus.
  QList<ToastActivation> activations;
  // The callback belongs to the gateway that exists now, so a test that rebuilds the gateway has
  // to call this afterwards. Activations are kept in the order they arrive, which lets tests check
  // them by index.
  void listen() {
    gateway->initialize([this](ToastActivation a) -> QCoro::Task<void> {
      activations << a;
      co_return;
    });
  }

  test::TempDir dir;
  test::FakeClock clock{1'700'000'000'000};
  test::PrivateBus bus;
  FakeNotificationServer server;
  std::unique_ptr<QDBusConnection> client;
  std::unique_ptr<FreedesktopNotifications> service;
  std::unique_ptr<NotificationGateway> gateway;
};

TEST_F(GatewayTest, ReplacesByKeyWithTwoBodyLinesAndACircledPicture) {
  // Twice as wide as it is high on purpose: 40 by 20 has to come out as 128 by 128.
  QImage square(40, 20, QImage::Format_RGB32);
  square.fill(Qt::red);
  // JPEG has no transparency, so the clear corner checked below can only come from the service's
  // own rounding.
  ASSERT_TRUE(square.save(dir.filePath("face.jpg")));
  message("c1", "first", dir.filePath("face.jpg"));
  message("c1", "again");
  message("c2", "other");
  ASSERT_EQ(server.notified.size(), 3);
  const auto& first = server.notified[0];
  EXPECT_EQ(first.app, "Ravok");
  EXPECT_EQ(first.summary, "Ada");
  EXPECT_EQ(first.body, "first\nsecond");
  // In the desktop's notification protocol 0 means "replace nothing", so the first draw for a key
  // asks for a new toast.
  EXPECT_EQ(first.replaces, 0u);
  // Actions are a flat list of key, label, key, label, so the first two entries are the click on
  // the body and its label.
  EXPECT_EQ(first.actions.mid(0, 2), (QStringList{"default", "Ada"}));
  // The second draw for c1 names the first toast's id and gets the same id back, while c2 has its
  // own key and starts again from 0.
  EXPECT_EQ(server.notified[1].replaces, first.id);
  EXPECT_EQ(server.notified[1].id, first.id);
  EXPECT_EQ(server.notified[2].replaces, 0u);
  EXPECT_TRUE(gateway->showsConversation("c1"));
  EXPECT_FALSE(gateway->showsConversation("c3"));

  const QString picture = first.hints.value("image-path").toString();
  QImage round(picture);
  ASSERT_FALSE(round.isNull());
  EXPECT_EQ(round.size(), QSize(128, 128));
  // The corner lies outside the circle and must be clear; the centre is only asked to be above 240
  // because JPEG does not keep 255 exactly.
  EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);
  EXPECT_GT(qRed(round.pixel(64, 64)), 240);
  // The second draw had no picture, and the one from the toast it replaces must not be carried
  // over.
  EXPECT_FALSE(server.notified[1].hints.contains("image-path"));
  EXPECT_EQ(modeOf(folder()), 0700);
  EXPECT_EQ(modeOf(folder() + "/pictures"), 0700);
  // The map is written off the main thread.
  ASSERT_TRUE(test::sleepUntil([&] { return QFile::exists(folder() + "/ids.json"); }, 5000));
  EXPECT_EQ(modeOf(folder() + "/ids.json"), 0600);
  QFile ids(folder() + "/ids.json");
  ASSERT_TRUE(ids.open(QIODevice::ReadOnly));
  const QByteArray kept = ids.readAll();
  // Keys and payloads are needed to replace and answer toasts after a restart; the message text
  // and the sender's name must stay off the disk.
  EXPECT_TRUE(kept.contains("msg:c1"));
  EXPECT_FALSE(kept.contains("first")) << "no text in the id map";
  EXPECT_FALSE(kept.contains("Ada"));
}

// Made with the app's services at start, the service connects only when first asked (connecting
// holds the thread until the bus answers), and follows what it draws from then on.
TEST_F(GatewayTest, TheBusIsAskedForAtTheFirstCallAndItsToastsAreFollowed) {
  // The gateway goes before the service it was built from is replaced.
  gateway.reset();
  int asked = 0;
  service = std::make_unique<FreedesktopNotifications>(
      [&] {
        // The count shows when the connection is fetched, and that it is fetched once.
        ++asked;
        return *client;
      },
      folder());
  gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  listen();
  // Neither building the two objects nor registering the callback may touch the bus.
  EXPECT_EQ(asked, 0);
  message("c1", "first");
  message("c1", "again");
  EXPECT_EQ(asked, 1);
  // This arrives only if the late connection was also subscribed to the server's signals.
  server.emitAction(server.last().id, "default");
  ASSERT_TRUE(test::sleepUntil([&] { return !activations.isEmpty(); }, 5000));
  EXPECT_EQ(activations[0].payload, "msg:c1");
}

TEST_F(GatewayTest, TheInlineReplyWaitsEightSecondsAfterADraw) {
  // The time is the gap since the previous step, not since the start. A gap of 7999 ms withholds
  // the reply button and one of 8000 ms offers it, so the limit itself counts as waited out.
  struct Step {
    qint64 afterMs;
    bool replyable;
    bool reply;
  };
  // Message toasts: 0 s, 3 s (rapid), 12 s (9 s after the last), 19.9 s (rapid again).
  for (const Step& step : {Step{0, true, true}, Step{3000, true, false}, Step{9000, true, true},
                           Step{7999, true, false}, Step{8000, true, true}}) {
    clock.advance(Millis(step.afterMs));
    message("c1", "x");
    EXPECT_EQ(server.last().actionKeys().contains("inline-reply"), step.reply) << step.afterMs;
  }
  // The label follows its key in the flat list, so two entries from the key's position give the
  // pair.
  const QStringList reply = server.last().actions.mid(server.last().actions.indexOf("inline-reply"), 2);
  EXPECT_EQ(reply, (QStringList{"inline-reply", "Reply"}));
  EXPECT_EQ(server.last().hints.value("x-kde-reply-placeholder-text").toString(), "Reply");
  // A channel that is not replyable never offers it; a replyable one follows the same clock.
  for (const bool replyable : {false, true}) {
    // A minute is well past the eight seconds, so only the replyable flag can decide here.
    clock.advance(Millis(60'000));
    // The flag becomes part of the id, "ch0" and then "ch1", so the second toast is new and does
    // not replace the first.
    ChannelToastContent channel{replyable, "b", "ch" + QString::number(replyable), "chan:x", "t"};
    await(gateway->showDesktopChannel(channel));
    EXPECT_EQ(server.last().actionKeys().contains("inline-reply"), replyable);
  }
}

// The caller learns from the result whether there was still a toast to change. False has to mean
// that nothing was drawn, or an edit would bring back a toast the user had dismissed.
TEST_F(GatewayTest, ARedrawIsQuietAndFalseOnceTheToastWasClosed) {
  message("c1", "first");
  const uint id = server.last().id;
  EXPECT_TRUE(await(gateway->redrawDesktopMessage("edited", "c1", std::nullopt, "Ada B")));
  ASSERT_EQ(server.notified.size(), 2);
  EXPECT_EQ(server.last().replaces, id);
  // A redraw has no subtitle, so the second line of the first draw is gone.
  EXPECT_EQ(server.last().body, "edited");
  EXPECT_EQ(server.last().summary, "Ada B");
  EXPECT_TRUE(server.last().hints.value("suppress-sound").toBool());
  // The clock has not moved since the first draw, so a redraw is not held to the eight seconds.
  EXPECT_TRUE(server.last().actionKeys().contains("inline-reply")) << "the buttons stay";
  server.emitClosed(id);
  // The close crosses the bus first; asking at once could still find the toast shown.
  ASSERT_TRUE(test::sleepUntil([&] { return !gateway->showsConversation("c1"); }, 5000));
  EXPECT_FALSE(await(gateway->redrawDesktopMessage("again", "c1", std::nullopt, "Ada")));
  EXPECT_EQ(server.notified.size(), 2);
  EXPECT_FALSE(await(gateway->redrawDesktopChannel("x", "never-drawn", std::nullopt, "t")));
}

TEST_F(GatewayTest, AToastTheServerDroppedUnannouncedIsStillOursAfterARedraw) {
  message("c1", "first");
  const uint old = server.last().id;
  server.open.remove(old);  // gone without a NotificationClosed
  // The service still believes the toast is up and asks to replace the old id, but the server
  // answers with a new one. The new id has to be stored, or the click and the cancel below would
  // go by an id that no longer exists.
  EXPECT_TRUE(await(gateway->redrawDesktopMessage("edited", "c1", std::nullopt, "Ada")));
  const uint fresh = server.last().id;
  EXPECT_NE(fresh, old);
  listen();
  server.emitAction(fresh, "default");
  ASSERT_TRUE(test::sleepUntil([&] { return !activations.isEmpty(); }, 5000));
  EXPECT_EQ(activations[0].payload, "msg:c1");
  await(gateway->cancelConversation("c1"));
  // The old id is not closed as well, so it was really dropped from the map.
  EXPECT_EQ(server.closed, QList<uint>{fresh});
}

TEST_F(GatewayTest, PeerTextIsEscapedOnlyWhereTheServerRendersMarkup) {
  message("c1", "<b>hi</b> & <a href='x'>");
  // A server that shows plain text would print the entities literally, so here the text goes out
  // as it came.
  EXPECT_EQ(server.last().body, "<b>hi</b> & <a href='x'>\nsecond");
  // Set after the first service has already drawn, so it takes the rebuilt one to notice it.
  server.bodyMarkup = true;
  // A fresh service asks for the capabilities again.
  service = std::make_unique<FreedesktopNotifications>(*client, folder());
  gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  message("c1", "<b>hi</b> & <a href='x'>");
  // Only the ampersand and the angle brackets change; the quotes and the line break between the
  // two body lines stay.
  EXPECT_EQ(server.last().body, "&lt;b&gt;hi&lt;/b&gt; &amp; &lt;a href='x'&gt;\nsecond");
  EXPECT_EQ(server.last().summary, "Ada");
}

TEST_F(GatewayTest, WithoutInlineReplyTheToastOffersNone) {
  // Set before the first draw, because a service that has asked for the capabilities does not ask
  // again. As a first draw for c1, the toast would otherwise offer a reply.
  server.inlineReply = false;
  message("c1", "x");
  EXPECT_EQ(server.last().actionKeys(), QStringList{"default"});
}

// Signals on the bus reach every listener, so the service has to pick out the ids it drew itself,
// and for those only the actions it knows.
TEST_F(GatewayTest, ActivationsCarryPayloadsAndForeignIdsAreIgnored) {
  listen();
  message("c1", "x");
  const uint id = server.last().id;
  await(gateway->showDesktopRetry("unsent", "r1"));
  const auto& retry = server.last();
  EXPECT_EQ(retry.summary, "Couldn't send");
  EXPECT_EQ(retry.body, "unsent");
  // The retry button's key is the payload itself, so the server hands it back unchanged when the
  // button is pressed.
  EXPECT_EQ(retry.actions, (QStringList{"default", "Couldn't send", "act:retry:r1", "Retry"}));
  server.emitAction(id + 1000, "default");  // another program's toast
  server.emitReplied(id + 1000, "not ours");
  server.emitAction(id, "default");
  // A typed reply comes out as "act:reply:c1:m1": c1 is the conversation, m1 the message the toast
  // was drawn for, and the text travels separately in the input.
  server.emitReplied(id, "typed");
  server.emitAction(retry.id, "act:retry:r1");
  // The id is ours but the action was never offered on this toast, so it has to be dropped too.
  server.emitAction(id, "act:unknown");
  ASSERT_TRUE(test::sleepUntil([&] { return activations.size() >= 3; }, 5000));
  // The condition is never true, so this simply waits 100 ms. Without it, a signal that should
  // have been ignored could arrive after the count and go unnoticed.
  test::sleepUntil([] { return false; }, 100);
  ASSERT_EQ(activations.size(), 3);
  EXPECT_EQ(activations[0].payload, "msg:c1");
  EXPECT_FALSE(activations[0].button);
  EXPECT_EQ(activations[1].payload, "act:reply:c1:m1");
  EXPECT_TRUE(activations[1].button);
  EXPECT_EQ(ToastPayloadCodec::replyText(activations[1].input), QString("typed"));
  EXPECT_EQ(activations[2].payload, "act:retry:r1");
  EXPECT_TRUE(activations[2].button);
  // Clicks that arrive while the app runs go to the callback and do not count as what launched it.
  EXPECT_EQ(gateway->launchResponse(), std::nullopt);
}

TEST_F(GatewayTest, WithoutAServerADrawIsOneLogLineAndTheCallerGoesOn) {
  // A bus of its own with no notification server on it, so calls to the server fail.
  test::PrivateBus empty;
  QDBusConnection lonely = empty.connect("lonely");
  FreedesktopNotifications none(lonely, dir.filePath("none"));
  NotificationGateway quiet(texts("en"), none, clock);
  test::LogCapture log;
  MessageToastContent content{"b", "c1", "msg:c1", "t"};
  await(quiet.showDesktopMessage(content));
  await(quiet.cancelConversation("c1"));
  // The one line is from the draw. The cancel finds no toast for c1, as none was drawn, and so has
  // nothing to fail at.
  ASSERT_EQ(log.lines.size(), 1) << log.lines.join("\n").toStdString();
  EXPECT_TRUE(log.lines[0].startsWith(QString("drawing toast %1 failed: ").arg(notificationId("c1"))))
      << log.lines[0].toStdString();
  // A failed draw must not leave an entry behind, or the conversation would count as shown.
  EXPECT_FALSE(quiet.showsConversation("c1"));
  // The tray notice alone reaches its caller.
  EXPECT_THROW(await(quiet.showDesktopTrayNotice()), std::exception);
}

TEST_F(GatewayTest, TheTrayNoticeSpeaksTheLanguage) {
  // Both gateways share one service, so the language can only come from the texts given to the
  // gateway.
  NotificationGateway turkish(texts("tr"), *service, clock);
  await(turkish.showDesktopTrayNotice());
  EXPECT_EQ(server.last().summary, "Ravok çalışmaya devam ediyor");
  EXPECT_EQ(server.last().actionKeys(), QStringList{"default"});
}

TEST_F(GatewayTest, ClearingAfterARestartClosesTheEarlierRunsToasts) {
  message("c1", "x");
  await(gateway->showDesktopChannel({true, "b", "ch1", "chan:ch1", "t"}));
  // The server stays up through the restart, so both toasts are still open when the second run
  // starts.
  const uint first = server.notified[0].id, second = server.notified[1].id;
  gateway.reset();
  service = std::make_unique<FreedesktopNotifications>(*client, folder());
  gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  // An earlier run's toast is replaced by key.
  message("c1", "y");
  EXPECT_EQ(server.last().replaces, first);
  await(service->cancelAll());
  // The second run never draws ch1, so it can know that id only from the saved map. Compared as
  // sets because the order of closing does not matter.
  EXPECT_EQ(QSet<uint>(server.closed.begin(), server.closed.end()), (QSet<uint>{first, second}));
  EXPECT_FALSE(gateway->showsConversation("c1"));
  QFile ids(folder() + "/ids.json");
  ASSERT_TRUE(ids.open(QIODevice::ReadOnly));
  // Read without polling: by the time clearing returns, the emptied map must already be on the
  // disk.
  EXPECT_EQ(ids.readAll().trimmed(), "{}");
}

// The map is written off the main thread: the quit and the service's end wait for the last write,
// so the next run replaces the toasts drawn just before.
TEST_F(GatewayTest, TheIdMapIsWrittenAtQuitAndAtTheServicesEnd) {
  const auto draw = [&](const QString& conversation, const QString& replyTo) {
    clock.advance(Millis(9000));  // not rapid: each draw offers a reply to its newest message
    MessageToastContent content{"b", conversation, ToastPayloadCodec::message(conversation), "Ada"};
    content.replyTo = replyTo;
    await(gateway->showDesktopMessage(content));
    return server.last().id;
  };
  // A missing file reads as empty, so the checks for a payload fail instead of stopping the test.
  const auto keptMap = [&] {
    QFile ids(folder() + "/ids.json");
    return ids.open(QIODevice::ReadOnly) ? ids.readAll() : QByteArray();
  };

  // Three draws in quick succession leave writes waiting behind each other; the one that counts is
  // the last.
  for (const char* newest : {"m1", "m2", "m3"}) draw("c1", QString(newest));
  const uint c1 = server.last().id;
  // The app quits: the map is on the disk when the loop ends, nothing waited for.
  QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
  const QByteArray atQuit = keptMap();
  // Having m3 without m2 shows that the newest map was written and that no older one landed after
  // it.
  EXPECT_TRUE(atQuit.contains(ToastPayloadCodec::reply("c1", QString("m3")).toUtf8())) << atQuit.toStdString();
  EXPECT_FALSE(atQuit.contains(ToastPayloadCodec::reply("c1", QString("m2")).toUtf8()));

  // A service that goes (a restart without a quit) writes what waits; the next run replaces both.
  const uint c2 = draw("c2", "n1");
  gateway.reset();
  // Reset by itself and not by assigning over it: an assignment builds the new service first,
  // which could then read the map before the old service had finished writing it.
  service.reset();
  service = std::make_unique<FreedesktopNotifications>(*client, folder());
  gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  // c1 was last drawn before the quit signal and c2 after it, so the two cover both ways of
  // saving.
  for (const auto& [conversation, earlier] : {std::pair{"c1", c1}, std::pair{"c2", c2}}) {
    draw(QString(conversation), "again");
    EXPECT_EQ(server.last().replaces, earlier) << conversation;
  }
}

// The map is swapped with a spare written beside it: a spare left half written by a crash, longer
// than any map, is never read, and the next map written through it is whole.
TEST_F(GatewayTest, AHalfWrittenSpareLeavesTheMapWhole) {
  const auto draw = [&](const QString& conversation, const QString& replyTo) {
    clock.advance(Millis(9000));  // each draw offers a reply to its newest message
    // The body is a marker, looked for in the saved map at the end.
    MessageToastContent content{"secret body", conversation, ToastPayloadCodec::message(conversation), "Ada"};
    content.replyTo = replyTo;
    await(gateway->showDesktopMessage(content));
    return server.last().id;
  };
  const auto restart = [&] {
    gateway.reset();
    // The old service must end before the next line builds a new one on the same folder.
    service.reset();  // waits for the last write
    service = std::make_unique<FreedesktopNotifications>(*client, folder());
    gateway = std::make_unique<NotificationGateway>(texts("en"), *service, clock);
  };
  const auto kept = [&] {
    QFile map(folder() + "/ids.json");
    return map.open(QIODevice::ReadOnly) ? map.readAll() : QByteArray();
  };
  draw("c1", "m1");
  // Waiting until m1 is on the disk makes m2 a second, separate write. Otherwise the two could
  // merge, and the spare would not hold the m1 map checked below.
  ASSERT_TRUE(test::sleepUntil([&] { return kept().contains("act:reply:c1:m1"); }, 5000));
  const uint c1 = draw("c1", "m2");
  restart();
  const QString spare = folder() + "/.ids.json.spare";
  QFile earlier(spare);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_TRUE(earlier.readAll().contains("act:reply:c1:m1")) << "the spare holds the map before";
  earlier.close();
  EXPECT_EQ(modeOf(spare), 0600);

  QFile torn(spare);
  // Opening for writing empties the file, so the spare holds only the start of an entry followed
  // by 8192 bytes of filler.
  ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
  torn.write("{\"1\": {\"server\": 7" + QByteArray(8192, 'x'));
  torn.close();
  // Nothing was drawn since the tear, so this start has the whole map beside a broken spare.
  restart();
  // The id comes from the real map, not from the torn text.
  EXPECT_EQ(draw("c1", "m3"), c1);
  EXPECT_EQ(server.last().replaces, c1);
  // This write goes through the torn spare; the restart after it shows that the result can be read
  // back, as c2 is found again.
  const uint c2 = draw("c2", "n1");
  restart();
  draw("c2", "n2");
  EXPECT_EQ(server.last().replaces, c2);
  const QByteArray map = kept();
  // Writing a short map over the long spare without cutting it off would leave the filler behind
  // the JSON.
  EXPECT_LT(map.size(), 8192) << "nothing of the torn spare is left after the map";
  EXPECT_FALSE(map.contains("secret body"));
  EXPECT_EQ(modeOf(folder() + "/ids.json"), 0600);
}

TEST_F(GatewayTest, CancellingTakesAConversationsToastDown) {
  message("c1", "x");
  const uint id = server.last().id;
  await(gateway->cancelConversation("c1"));
  EXPECT_EQ(server.closed, QList<uint>{id});
  EXPECT_FALSE(gateway->showsConversation("c1"));
  // A channel with no toast makes no call to the server, so the count stays at one.
  await(gateway->cancelChannel("unknown"));
  EXPECT_EQ(server.closed.size(), 1);
}

}  // namespace
}  // namespace ravok::notifications
