#pragma once
// The call screens' surroundings over the call holder's: the router's moves written down (with a
// page that can be covered by another and uncovered again), the caller's names and the overlays.

#include <QStringList>

#include "call_bloc_fixture.h"
#include "features/calls/call_screen_env.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::callscreens::test {

class FakeCallerNames final : public CallerNames {
 public:
  QCoro::Task<std::optional<QString>> faceName(QString) override { co_return std::optional<QString>(face); }
  QCoro::Task<std::optional<QString>> conversationName(QString) override {
    co_return std::optional<QString>(conversation);
  }
  std::optional<QString> face;
  std::optional<QString> conversation;
};

struct RecordedMoves {
  QStringList done;
  bool top = true;
  bool poppable = true;
  QString location = QStringLiteral("/calls/active");
  Broadcast<std::monostate> changes;

  CallScreenMoves moves() {
    CallScreenMoves m;
    m.onTop = [this] { return top; };
    m.canPop = [this] { return poppable; };
    m.pop = [this] { done << QStringLiteral("pop"); };
    m.go = [this](const QString& to) { done << QStringLiteral("go ") + to; };
    m.replace = [this](const QString& to) { done << QStringLiteral("replace ") + to; };
    m.push = [this](const QString& to) { done << QStringLiteral("push ") + to; };
    m.routerChanges = [this](std::function<void()> changed) {
      return changes.listen([changed](const std::monostate&) { changed(); });
    };
    return m;
  }
  // A dialog over the page goes.
  void uncover() {
    top = true;
    changes.publish(std::monostate{});
  }
};

class CallScreensFixture : public CallBlocFixture {
 public:
  CallScreenEnv env() {
    CallScreenEnv e;
    e.bloc = bloc.get();
    e.clock = &clock;
    e.translations = &translations;
    e.overlays = &overlays;
    e.moves = router.moves();
    e.names = &names;
    return e;
  }
  // The next turn of the event loop, where the screens hand over and leave.
  void turn() { clock.flush(); }
  QStringList toasts() const { return overlays.calls.filter(QStringLiteral("toast ")); }
  // The first call's room as its screens read it.
  StagedRoomView& room() { return media.viewOf(QStringLiteral("call-1")); }
  void peerShares(bool sound = false) {
    calls::RemoteShare share;
    share.soundOn = sound;
    share.identity = QStringLiteral("b:7");
    share.width = 1920;
    share.height = 1080;
    room().shares = {share};
    room().shareChanges.publish(room().shares);
  }
  void peerCamera(bool on) {
    room().presence.participants = {calls::RoomParticipant{}};
    room().presence.participants[0].identity = QStringLiteral("b:7");
    room().presence.participants[0].cameraOn = on;
    room().presences.publish(room().presence);
  }

  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
  RecordedMoves router;
  FakeCallerNames names;
};

}  // namespace ravok::callscreens::test
