#pragma once
// What the people screens' tests stand on: a real database with the friends tables, the friend
// verbs and friends sync as fakes that record and can be held, the presence store, and the stage,
// presenter and env of a view test.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "core/base/completer.h"
#include "core/network/api_exception.h"
#include "core/storage/people_queries.h"
#include "core/sync/presence.h"
#include "features/people/friends_cubit.h"
#include "features/people/people_env.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::people::test {

inline std::exception_ptr apiError(int status, const char* code, const QByteArray& details = "{}") {
  return std::make_exception_ptr(network::ApiException::fromReply(
      status, QByteArray(R"({"message":"x","code":")") + code + R"(","details":)" + details + "}", QString()));
}

class FakeVerbs final : public FriendVerbs {
 public:
  QCoro::Task<QString> sendRequest(QString username) override {
    calls << "send " + username;
    co_await hold();
    co_return QStringLiteral("pending");
  }
  QCoro::Task<QString> sendRequestById(QString userId) override {
    calls << "send-id " + userId;
    co_await hold();
    co_return QStringLiteral("pending");
  }
  QCoro::Task<void> accept(QString id) override { co_await run("accept " + id); }
  QCoro::Task<void> decline(QString id) override { co_await run("decline " + id); }
  QCoro::Task<void> cancel(QString id) override { co_await run("cancel " + id); }
  QCoro::Task<void> unfriend(QString id) override { co_await run("unfriend " + id); }

  QStringList calls;
  std::exception_ptr failure;
  // While set, calls wait for it.
  std::optional<Completer<void>> gate;

 private:
  QCoro::Task<void> hold() {
    if (gate) {
      Completer<void> wait = *gate;
      co_await wait.wait();
    }
    if (failure) std::rethrow_exception(failure);
  }
  QCoro::Task<void> run(QString call) {
    calls << call;
    co_await hold();
  }
};

class FakeSync final : public FriendsSyncing {
 public:
  bool hasSettled() const override { return settledOnce; }
  QCoro::Task<void> settled() override {
    Completer<void> wait = settling;
    co_await wait.wait();
  }
  QCoro::Task<void> refresh() override {
    ++refreshes;
    if (onRefresh) co_await onRefresh();
  }
  Subscription stops(std::function<void()> listener) override {
    return stopSignal.listen([listener = std::move(listener)](const int&) { listener(); });
  }
  void settle() {
    settledOnce = true;
    settling.complete();
  }
  // A stop (sign-out); a wait that began before it still ends when `settle` completes it.
  void stop() {
    settledOnce = false;
    stopSignal.publish(0);
  }

  bool settledOnce = false;
  Completer<void> settling;
  int refreshes = 0;
  std::function<QCoro::Task<void>()> onRefresh;
  Broadcast<int> stopSignal;
};

// The friends tables as friends sync would leave them.
inline void storeFriends(storage::AppDatabase& db, std::vector<std::pair<QString, QString>> friends,
                         std::vector<std::tuple<QString, QString, QString>> requests = {}) {
  auto write = [friends, requests](storage::Connection& c) {
    std::vector<storage::FriendsCompanion> rows;
    for (const auto& [id, name] : friends) {
      storage::FriendsCompanion row;
      row.userId = id;
      row.username = std::optional<QString>(name);
      rows.push_back(row);
    }
    storage::replaceFriends(c, rows);
    std::vector<storage::FriendRequestsCompanion> asks;
    qint64 second = 1'700'000'000;
    for (const auto& [id, name, direction] : requests) {
      asks.push_back(storage::FriendRequestsCompanion::insert(id, direction, std::optional<QString>(name), {},
                                                              QDateTime::fromSecsSinceEpoch(second--, Qt::UTC)));
    }
    storage::replaceFriendRequests(c, asks);
  };
  ravok::test::await(db.transaction(std::move(write)));
}

using ravok::test::click;
using ravok::test::shown;
using ravok::test::textOf;
// Lets queued moves, watch deliveries and detached tasks run.
inline void settle(int ms = 60) {
  ravok::test::sleepUntil([] { return false; }, ms);
}

// The QML presenter that views closing themselves reach (`OverlayPresenter.close`); nothing shows.
struct InstalledPresenter {
  explicit InstalledPresenter(Clock& clock) : presenter(clock) { design::QmlOverlayPresenter::install(&presenter); }
  ~InstalledPresenter() { design::QmlOverlayPresenter::install(nullptr); }
  design::QmlOverlayPresenter presenter;
};

// A view's surroundings: the stage, the presenter, the env over a window size the test sets.
struct PeopleScreen {
  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  InstalledPresenter qmlOverlays{stage.clock};
  bool wide = true;
  PeopleEnv env{stage.clock, stage.translations, overlays, [this] { return wide; }};
};

}  // namespace ravok::people::test
