// The toasts of calls and friend requests on the stand-in server: the doorbell follows sessions as
// the call holder hands them over, with a focus check the test answers; the missed-call notice;
// the friend notifier over the face directory.
#include "features/notifications/call_notifiers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "core/base/completer.h"
#include "features/notifications/toast_payload.h"
#include "notifier_fixture.h"

namespace ravok::notifications::test {
namespace {

using ravok::test::waitUntil;

// An empty conversationId leaves the optional unset instead of storing an empty string. The
// missed-call cases need that difference: with "c1" a click leads to "msg:c1", without a
// conversation to "call:k-1".
calls::CallSession ringing(const QString& callId, const QString& conversationId, bool video = false) {
  calls::CallSession s;
  s.state = calls::CallState::incomingRinging;
  s.callId = callId;
  if (!conversationId.isEmpty()) s.conversationId = conversationId;
  s.peerUserId = QString("peer");
  s.video = video;
  return s;
}

// Takes the session by value, so the caller's ringing copy stays as it was. Call id, conversation
// and video flag carry over, which ties the new state to the same call.
calls::CallSession after(calls::CallSession s, calls::CallState state, calls::CallEndReason reason) {
  s.state = state;
  s.endReason = reason;
  return s;
}

class CallNotifiersTest : public NotifierFixture {
 protected:
  void SetUp() override {
    NotifierFixture::SetUp();
    doorbell = std::make_unique<DesktopCallDoorbell>(
        texts(), *database, [this]() -> QCoro::Task<bool> { co_return previews; }, *gateway);
    // With holdFocus set the answer stays open until the test completes focusAnswer, which leaves
    // room to end the call in the middle of the check.
    follower = std::make_unique<IncomingCallDoorbell>(*doorbell, [this]() -> QCoro::Task<bool> {
      if (holdFocus) co_return co_await focusAnswer->wait();
      co_return focused;
    });
    follower->bind([this](std::function<void(const calls::CallSession&)> l) { return sessions.listen(std::move(l)); },
                   calls::CallSession{});
    gateway->initialize([this](ToastActivation a) -> QCoro::Task<void> {
      activations << a.payload;
      co_return;
    });
  }
  void TearDown() override {
    // The follower was built over the doorbell, and the doorbell over the base fixture's database
    // and gateway, so they are released in the reverse order before the base takes its own parts
    // down.
    follower.reset();
    doorbell.reset();
    NotifierFixture::TearDown();
  }
  // Hands the session over and lets the toast's round trip settle.
  void hand(const calls::CallSession& session, qsizetype drawn = -1) {
    sessions.publish(session);
    // The number is the total of toasts since the test began, not the increase. The default of -1
    // skips the wait, for sessions that should draw nothing. A failed ASSERT here leaves only this
    // helper; the test body goes on.
    if (drawn >= 0) {
      ASSERT_TRUE(waitUntil([&] { return server.notified.size() == drawn; }));
    }
    // The condition is never true, so the wait runs its full length and a stray toast has time to
    // show up before the next check.
    ravok::test::sleepUntil([] { return false; }, 50);
  }
  QString clicked(uint id) {
    activations.clear();
    server.emitAction(id, "default");
    // Without an activation in time the result is an empty string, so the caller's comparison
    // fails instead of first() being called on an empty list.
    if (!waitUntil([&] { return !activations.isEmpty(); })) return {};
    return activations.first();
  }

  ravok::Broadcast<calls::CallSession> sessions;
  bool focused = false;
  bool holdFocus = false;
  std::shared_ptr<Completer<bool>> focusAnswer = std::make_shared<Completer<bool>>();
  std::unique_ptr<DesktopCallDoorbell> doorbell;
  std::unique_ptr<IncomingCallDoorbell> follower;
  QStringList activations;
};

TEST_F(CallNotifiersTest, ARingingCallDrawsUnlessFocusedAndTheFocusIsAskedAgainAfterItsWait) {
  // The caller gives up while the focus is still being asked: nothing is drawn.
  holdFocus = true;
  const calls::CallSession first = ringing("k1", "c1");
  hand(first);
  hand(after(first, calls::CallState::ended, calls::CallEndReason::hungUp));
  // "Not focused" would allow a toast. That none appears shows the ended call is noticed after the
  // answer, not just before the question.
  focusAnswer->complete(false);
  ravok::test::sleepUntil([] { return false; }, 100);
  EXPECT_TRUE(server.notified.isEmpty());
  // Focused: no toast, and no missed call when it rings out.
  holdFocus = false;
  focused = true;
  const calls::CallSession second = ringing("k2", "c1");
  hand(second);
  // A ring-out turns into a missed call when a ringing toast was drawn; here the focus kept that
  // toast away, so nothing follows it.
  hand(after(second, calls::CallState::ended, calls::CallEndReason::ringTimeout));
  EXPECT_TRUE(server.notified.isEmpty());
  // In the background: the ringing toast, silent and urgent, with the caller's face.
  focused = false;
  hand(ringing("k3", "c1"), 1);
  hand(ringing("k3", "c1"));  // the same ringing state again draws nothing more
  const auto& toast = server.last();
  EXPECT_EQ(toast.summary, "Incoming voice call");
  EXPECT_EQ(toast.body, "Click to open Ravok");
  EXPECT_EQ(toast.hints.value("category").toString(), "call.incoming");
  EXPECT_TRUE(toast.hints.value("suppress-sound").toBool());
  // 2 is the critical level of the desktop notification specification.
  EXPECT_EQ(toast.hints.value("urgency").toInt(), 2);
  EXPECT_EQ(toast.actionKeys(), QStringList{"default"});
  EXPECT_EQ(server.notified.size(), 1);
  // The ringing toast leads to the call even though the session has a conversation.
  EXPECT_EQ(clicked(toast.id), "call:k3");
}

TEST_F(CallNotifiersTest, WithPreviewsTheRingingToastNamesTheCallerWithTheirPicture) {
  name("peer", "Ada");
  QImage face(64, 64, QImage::Format_RGB32);
  face.fill(Qt::blue);
  const QString folder = database->storageRoot() + "/avatars/user";
  QDir().mkpath(folder);
  // The cached file has no suffix from which Qt could tell the format, so it is named here.
  ASSERT_TRUE(face.save(folder + "/peer", "JPEG"));
  await(database->run([](storage::Connection& c) { storage::setAvatarCacheHash(c, "user", "peer", "s1"); }));
  struct Case {
    bool previews;
    QString locale;
    bool video;
    QString title;
    QString body;
    bool picture;
  };
  const QList<Case> cases = {
      {true, "en", false, "Ada", "Incoming voice call", true},
      {true, "tr", true, "Ada", "Gelen görüntülü arama", true},
      {false, "en", false, "Incoming voice call", "Click to open Ravok", false},
  };
  for (int i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    previews = c.previews;
    locale = c.locale;
    const calls::CallSession call = ringing(QString("k-%1").arg(i), "c1", c.video);
    // Each round draws two toasts, the ringing one and the missed call, so round 1 expects 3 here
    // and 4 at its end.
    hand(call, 2 * i + 1);
    const auto toast = server.last();
    EXPECT_EQ(toast.summary, c.title) << i;
    EXPECT_EQ(toast.body, c.body) << i;
    const QString picture = toast.hints.value("image-path").toString();
    EXPECT_EQ(toast.hints.contains("image-path"), c.picture) << i;
    if (c.picture) {
      EXPECT_TRUE(QFileInfo(picture).isFile()) << picture.toStdString();
      // The cached face covers pixels 0 to 63, so (64, 64) exists only in a larger picture made
      // from it. The threshold leaves room for JPEG loss.
      EXPECT_GT(QImage(picture).pixelColor(64, 64).blue(), 200) << "the caller's face";
    }
    hand(after(call, calls::CallState::ended, calls::CallEndReason::hungUp), 2 * i + 2);
  }
}

TEST_F(CallNotifiersTest, ARingOutOrTheCallerGivingUpBecomesTheMissedCallInPlace) {
  struct Case {
    bool video;
    QString conversation;
    calls::CallEndReason reason;
    QString title;
    QString click;
  };
  const QList<Case> cases = {
      {true, "c1", calls::CallEndReason::hungUp, "Missed video call", "msg:c1"},
      {false, "", calls::CallEndReason::ringTimeout, "Missed call", "call:k-1"},
  };
  for (int i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const calls::CallSession call = ringing(QString("k-%1").arg(i), c.conversation, c.video);
    hand(call, 2 * i + 1);
    EXPECT_EQ(server.last().summary, c.video ? "Incoming video call" : "Incoming voice call");
    const uint id = server.last().id;
    hand(after(call, calls::CallState::ended, c.reason), 2 * i + 2);
    EXPECT_EQ(server.last().replaces, id);
    EXPECT_EQ(server.last().id, id) << "the missed call takes the ringing toast's place";
    EXPECT_EQ(server.last().summary, c.title);
    EXPECT_EQ(server.last().body, "Click to open Ravok");
    EXPECT_EQ(clicked(id), c.click);
  }
  // Taking the ringing toast's place is done by replacing it, without a close in between.
  EXPECT_TRUE(server.closed.isEmpty());
}

TEST_F(CallNotifiersTest, AnsweringDecliningAndBusyTakeTheRingingToastDown) {
  const QList<calls::CallSession> ends = {
      after(ringing("a", "c"), calls::CallState::connecting, calls::CallEndReason::none),  // answered
      after(ringing("d", "c"), calls::CallState::ended, calls::CallEndReason::declined),
      after(ringing("b", "c"), calls::CallState::ended, calls::CallEndReason::busy),
  };
  for (const calls::CallSession& end : ends) {
    // The ringing session carries the call id of the prepared end, otherwise the end would belong
    // to another call.
    hand(ringing(*end.callId, "c"), server.notified.size() + 1);
    const uint id = server.last().id;
    hand(end);
    EXPECT_TRUE(waitUntil([&] { return server.closed.contains(id); })) << end.callId->toStdString();
  }
  // Three calls, three ringing toasts: a missed call would have raised the count.
  EXPECT_EQ(server.notified.size(), ends.size()) << "no missed call for any of them";
  // Going away takes a ringing toast down too.
  hand(ringing("gone", "c"), ends.size() + 1);
  const uint id = server.last().id;
  follower->dispose();
  EXPECT_TRUE(waitUntil([&] { return server.closed.contains(id); }));
}

TEST_F(CallNotifiersTest, AnInvitationThatCouldNotBeOpenedIsAMissedCall) {
  DesktopMissedCallNotice notice(texts(), *gateway);
  notice.unknownCaller("", "c1");
  notice.unknownCaller("k1", "c1");
  // Drawn once the service has the server's answer: a click before that is not ours yet.
  ASSERT_TRUE(waitUntil([&] { return service->isShown(notificationId("k1")); }));
  // Two notices were given but one toast is there: the one with the empty call id drew nothing.
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "Missed call");
  EXPECT_EQ(server.last().body, "Click to open Ravok");
  EXPECT_EQ(clicked(server.last().id), "msg:c1");
  locale = "tr";
  notice.unknownCaller("k2", "");
  ASSERT_TRUE(waitUntil([&] { return service->isShown(notificationId("k2")); }));
  ASSERT_EQ(server.notified.size(), 2);
  EXPECT_EQ(server.last().summary, "Cevapsız arama");
  EXPECT_EQ(server.last().body, "Ravok'u açmak için tıkla");
  // Without a conversation the click falls back to the call id.
  EXPECT_EQ(clicked(server.last().id), "call:k2");
}

TEST_F(CallNotifiersTest, FriendRequestsShareOneToastNamedFromTheFaceDirectory) {
  DesktopFriendNotifier friends(
      texts(), [this]() -> QCoro::Task<bool> { co_return focused; }, *database, *gateway);
  name("u-ada", "Ada");
  // The stored name "Ada" wins over the username "ada" passed in.
  await(friends.showIncomingRequest("u-ada", QString("ada")));
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "Ada");
  EXPECT_EQ(server.last().body, "sent you a friend request");
  const uint id = server.last().id;
  // Nobody stored: the given username. The later request replaces the earlier toast.
  locale = "tr";
  await(friends.showIncomingRequest("u-cem", QString("cem")));
  ASSERT_EQ(server.notified.size(), 2);
  EXPECT_EQ(server.last().summary, "cem");
  EXPECT_EQ(server.last().body, "sana arkadaşlık isteği gönderdi");
  EXPECT_EQ(server.last().replaces, id);
  // The payload names no user, as the one toast stands for whichever requests came in. The id is
  // still the first toast's, since the second replaced it.
  EXPECT_EQ(clicked(id), "friend:");
  focused = true;
  await(friends.showIncomingRequest("u-dan", std::nullopt));
  EXPECT_EQ(server.notified.size(), 2) << "nothing while the window is focused";
}

}  // namespace
}  // namespace ravok::notifications::test
