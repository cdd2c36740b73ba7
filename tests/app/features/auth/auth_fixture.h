#pragma once
// An AuthBloc over fakes of every service it starts and asks, real stores (database, secure store,
// token storage, eraser) in a temporary folder, and step clocks on a fake clock whose lines the
// test reads.

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "app/core/session/session_fixture.h"
#include "auth_fakes.h"
#include "features/auth/bloc/auth_bloc.h"
#include "support/task_helpers.h"

namespace ravok::auth::test {

class AuthBlocTest : public ::testing::Test {
 protected:
  AuthBlocTest()
      : socket("socket", calls),
        router("router", calls),
        channels("channels", calls),
        outbox("outbox", calls),
        friends("friends", calls),
        presence("presence", calls),
        unread("unread", calls),
        ownPresence("own presence", calls),
        uploads("uploads", calls),
        lifecycle(calls),
        pickup(calls),
        notifications(calls),
        callPush(calls),
        prekeys(calls),
        invite(links),
        addLink(links) {}

  AuthBloc& bloc() {
    if (!bloc_) {
      AuthBloc::Collaborators c;
      c.tokens = &s.tokens;
      c.api = &api;
      c.pendingInvite = &invite;
      c.pendingAddLink = &addLink;
      c.sessionSignals = &sessionSignals;
      c.eraser = nextEraser ? nextEraser.get() : &s.eraser;
      c.services =
          session::RealtimeServices{&lifecycle, &pickup, &socket,      &router,  &channels,      &outbox,   &friends,
                                    &presence,  &unread, &ownPresence, &uploads, &notifications, &callPush, &prekeys};
      if (withVoiceRoom) c.services.voiceRoom = &voiceRoom;
      c.timing = session::StepTiming{&s.clock, [this] { return s.clock.nowMs() * 1000; },
                                     [this](const QString& line) { lines << line; }};
      bloc_ = std::make_unique<AuthBloc>(std::move(c));
    }
    return *bloc_;
  }

  // A stored session as a sign-in leaves it.
  void storeSession(const QString& userId = QStringLiteral("u1"), qint64 deviceId = 7) {
    ravok::test::await(s.tokens.saveTokens(QStringLiteral("access"), QStringLiteral("refresh"), userId, deviceId));
    ravok::test::await(s.tokens.saveOwnerMarker(QStringLiteral("ada@example.com"), userId));
  }

  // The process ends and a new one starts over the same stores: the next core gets an eraser of
  // its own, and whatever the old one had under way never goes on.
  void restartProcess() {
    bloc_.reset();
    s.shown.hold.reset();
    nextEraser = std::make_unique<session::LocalDataEraser>(s.database, s.tokens, &s.drafts, s.keys, nullptr, s.shown,
                                                            s.secrets);
  }

  bool settle(std::function<bool()> done) { return ravok::test::waitUntil(std::move(done), 5000); }
  const AuthState& state() { return bloc().state(); }

  void signInAs(const QString& userId = QStringLiteral("u1"), qint64 deviceId = 7) {
    storeSession(userId, deviceId);
    auto admitted = bloc().admit(userId, deviceId, QStringLiteral("ada"));
    ASSERT_TRUE(settle([&] { return admitted.isReady(); }));
    ASSERT_TRUE(isSignedIn(state()));
  }

  // The labels of the summary line of `operation`, in order ("turn", "socket", ...).
  QStringList summaryLabels(const QString& operation) const {
    for (const QString& line : lines) {
      if (!line.startsWith(operation + QStringLiteral(": ")) || line.contains(QStringLiteral("still running")))
        continue;
      const QString inside = line.section(QLatin1Char('('), 1).chopped(1);
      QStringList labels;
      static const QRegularExpression step(QStringLiteral("^(.*) (\\d+ ms|unfinished)$"));
      for (const QString& part : inside.split(QStringLiteral(", "))) labels << step.match(part).captured(1);
      return labels;
    }
    return {};
  }

  session::test::SessionStores s;
  Calls calls;
  FakeAwaited socket, router, channels;
  FakeBackground outbox, friends, presence, unread, ownPresence, uploads;
  FakeLifecycle lifecycle;
  FakePickup pickup;
  FakeNotifications notifications;
  FakeCallPush callPush;
  FakePrekeys prekeys;
  FakeVoiceRoomExit voiceRoom{calls};
  bool withVoiceRoom = false;
  FakeAccountApi api;
  FakeLinkRouter links;
  deeplink::PendingInvite invite;
  deeplink::PendingAddLink addLink;
  session::SessionSignals sessionSignals;
  QStringList lines;
  std::unique_ptr<session::LocalDataEraser> nextEraser;
  std::unique_ptr<AuthBloc> bloc_;
};

// The start order of the realtime services, as the fakes record it.
inline const QStringList kStartCalls{"lifecycle start", "pickup collect",     "router start",  "socket start",
                                     "channels start",  "outbox start",       "friends start", "presence start",
                                     "unread start",    "own presence start", "uploads start", "notifications start",
                                     "VoIP register",   "prekeys top up"};

// The stop order without logout (a refused refresh, an overtaken start).
inline const QStringList kStopCalls{"lifecycle stop",   "ring end",       "router stop",          "channels stop",
                                    "socket stop",      "outbox dispose", "uploads dispose",      "friends dispose",
                                    "presence dispose", "unread dispose", "own presence dispose", "notifications stop"};

}  // namespace ravok::auth::test
