/*
 * Gives the people tests scriptable collaborators: public fields preset what a call returns,
 * throws or waits for, and string lists keep what was asked in an order a test can compare. A gate
 * is a Completer the test holds; the coroutine awaits a copy of it, so the state in between can be
 * looked at before the test completes it. HeldPresenter applies the same idea to sheets and
 * dialogs, stacked with the newest on top. fakeServices joins the fakes and a BlockStage through
 * raw pointers, so they must outlive whatever uses the PeopleServices it returns.
 */
#pragma once
// What the profiles, reports and blocks tests stand on: the profile resource, the face directory's
// knowledge, the report client, the call and the doors as fakes that record (and can be held), a
// presenter whose sheets and dialogs stay open until the test answers them, and the real block list
// over a real store and the block client talking to a loopback responder.

#include <QJsonArray>
#include <deque>

#include "app/core/network/api_test_support.h"
#include "core/base/completer.h"
#include "core/network/friend_api.h"
#include "core/sync/block_list.h"
#include "features/people/open_user_profile.h"
#include "features/people/people_services.h"
#include "people_fakes.h"
#include "support/temp_dir.h"

namespace ravok::people::test {

// Answers by user id in a fixed order: note the call, wait at the gate, throw the failure, hand
// out the profile.
class FakeProfiles final : public ProfileLookup {
 public:
  QCoro::Task<network::ProfileDoor> getProfile(QString userId) override {
    calls << "profile " + userId;
    if (auto gate = gates.find(userId); gate != gates.end()) {
      // The Completer is copied because the iterator into the hash would not survive a test that
      // changes the gates while this request is suspended.
      Completer<void> wait = *gate;
      co_await wait.wait();
    }
    // Looked up only after the gate, so a test may still decide on a failure while the request is
    // held. A null exception_ptr under the id counts as no failure.
    if (auto failure = failures.find(userId); failure != failures.end() && *failure) std::rethrow_exception(*failure);
    network::ProfileDoor profile = profiles.value(userId);
    // An id nobody prepared yields a default profile; it still has to carry the id that was asked
    // for.
    if (profile.userId.isEmpty()) profile.userId = userId;
    co_return profile;
  }
  QCoro::Task<std::optional<QString>> ownUserId() override { co_return ownId; }

  QHash<QString, network::ProfileDoor> profiles;
  QHash<QString, std::exception_ptr> failures;
  // While a gate is set for an id, its request waits for it.
  QHash<QString, Completer<void>> gates;
  std::optional<QString> ownId = QStringLiteral("u-me");
  QStringList calls;
};

class RecordingFaces final : public ProfileFaces {
 public:
  // Having no entry and having an empty handle are different answers: the first is nullopt, the
  // second an empty string.
  std::optional<QString> knownHandle(const QString& userId) const override {
    return handles.contains(userId) ? std::optional<QString>(handles.value(userId)) : std::nullopt;
  }
  bool knownDeleted(const QString& userId) const override { return deleted.contains(userId); }
  QCoro::Task<void> markDeleted(QString userId) override {
    writes << "deleted " + userId;
    co_return;
  }
  QCoro::Task<void> upsertStamped(network::FaceKind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> displayName, std::optional<QString> username) override {
    // The kind is not recorded and a missing value becomes a dash: id u-bo with stamp p1, name
    // Bora and no username reads "user u-bo p1 Bora -". The arg call with several values fills all
    // places in one pass, so a percent sign in a name is not taken for a place.
    writes << QStringLiteral("user %1 %2 %3 %4")
                  .arg(id, stamp.value_or("-"), displayName.value_or("-"), username.value_or("-"));
    co_return;
  }
  QCoro::Task<void> upsertManyStamped(
      network::FaceKind kind, std::vector<std::pair<QString, std::optional<QString>>> stamps,
      QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names) override {
    // One line per batch, in the order of the stamps. An id u-cy with stamp p2 and the names Cem
    // and cy gives "u-cy=p2/Cem/cy"; without stamp and names it gives "u-cy=-".
    QStringList entries;
    for (const auto& [id, stamp] : stamps) {
      QString entry = id + "=" + stamp.value_or("-");
      if (names.contains(id))
        entry += "/" + names.value(id).first.value_or("-") + "/" + names.value(id).second.value_or("-");
      entries << entry;
    }
    writes << (kind == network::FaceKind::server ? "servers " : "friends ") + entries.join(' ');
    co_return;
  }

  QHash<QString, QString> handles;
  QSet<QString> deleted;
  QStringList writes;
};

// Ending the call changes neither state nor peer; each of the three ways out leaves its own word,
// which shows the one that was picked for the state.
class FakeCall final : public CallEnding {
 public:
  calls::CallState callState() const override { return state; }
  std::optional<QString> peerUserId() const override { return peer; }
  void cancelOutgoing() override { ended << "cancel"; }
  void declineIncoming() override { ended << "decline"; }
  void hangUp() override { ended << "hang up"; }

  calls::CallState state = calls::CallState::idle;
  std::optional<QString> peer;
  QStringList ended;
};

class FakeReports final : public ReportSender {
 public:
  struct Sent {
    network::ReportTarget target;
    QList<network::ReportEvidenceItem> evidence;
    network::ReportReason reason;
    QString words;
    // What the client puts on the wire for it.
    QJsonObject body() const { return network::reportBody(target, evidence, reason, words); }
  };
  QCoro::Task<void> report(network::ReportTarget target, QList<network::ReportEvidenceItem> evidence,
                           network::ReportReason reason, QString words) override {
    // Noted before the gate, so a test can read the report while its sending still hangs; the
    // failure comes after the gate.
    sent.push_back(Sent{target, evidence, reason, words});
    if (gate) {
      Completer<void> wait = *gate;
      co_await wait.wait();
    }
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<Sent> sent;
  std::exception_ptr failure;
  std::optional<Completer<void>> gate;
};

class FakeDoors final : public PeopleDoors {
 public:
  void showNewChat(QPointer<QObject> context, QString userId) override {
    // The QPointer is null once its object is gone, and the suffix makes that visible: a living
    // context gives "new chat u-bo".
    opened << QStringLiteral("new chat %1%2").arg(userId, context ? QString() : QStringLiteral(" (no context)"));
  }
  QCoro::Task<QString> ensureDirectConversation(QString userId) override { co_return "c-" + userId; }
  void openConversation(QString conversationId) override { opened << "conversation " + conversationId; }
  QCoro::Task<void> placeCallFromConversation(QPointer<QObject>, QString, bool) override { co_return; }
  QStringList opened;
};

class FakeServerSelection final : public ServerSelection {
 public:
  void selectServer(const navigation::ServerRouteArgs& server) override {
    selected << server.serverId + " " + server.name + (server.role == network::ServerRole::member ? " member" : "");
  }
  QStringList selected;
};

// Sheets and dialogs wait for the test's answer; confirmations and row actions answer at once as
// the fake presenter's do; toasts are recorded.
class HeldPresenter final : public design::OverlayPresenter {
 public:
  struct Surface {
    QString kind;
    design::OverlayContent content;
    Completer<std::optional<QVariant>> answer;
  };
  QCoro::Task<std::optional<QVariant>> showAdaptiveSheet(design::SheetSpec request) override {
    return hold("sheet", request.content);
  }
  QCoro::Task<std::optional<QVariant>> showDesignDialog(design::DialogSpec request) override {
    return hold("dialog", request.content);
  }
  QCoro::Task<std::optional<QVariant>> showAnchoredPopover(design::PopoverSpec) override {
    calls << "popover";
    co_return std::nullopt;
  }
  QCoro::Task<bool> showConfirm(design::ConfirmSpec request) override {
    calls << "confirm " + request.title;
    lastConfirm = request;
    co_return confirmAnswer;
  }
  QCoro::Task<std::optional<bool>> showNotice(design::NoticeSpec) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> showNameForm(design::NameFormSpec) override { co_return std::nullopt; }
  QCoro::Task<void> showRowActions(design::RowActionsSpec request) override {
    calls << "actions";
    // Holds the keys of the latest menu alone. They are all listed before a choice runs, since the
    // chosen callback may itself open a menu and refill the list.
    menu.clear();
    for (const design::RowAction& action : request.actions) menu << action.key;
    for (const design::RowAction& action : request.actions) {
      if (action.key == chooseKey && action.onSelected) action.onSelected();
    }
    co_return;
  }
  QCoro::Task<void> showActionsMenu(design::RowActionsSpec request) override {
    return showRowActions(std::move(request));
  }
  QCoro::Task<void> showSubmenuSheet(QPointer<QQuickItem>, design::RowAction) override { co_return; }
  void showToast(const QString& message, bool failure, const QString&) override {
    calls << "toast " + message + (failure ? " failure" : "");
  }

  // The view model of the newest surface still open.
  template <typename Model>
  Model* model() const {
    if (open.empty()) return nullptr;
    // Null as well when the newest surface carries a view model of another type, so the result
    // also tells which surface is on top.
    return qobject_cast<Model*>(open.back().content.properties.value("viewModel").value<QObject*>());
  }
  // Closes the newest surface with `value` (none: dismissed).
  void answer(std::optional<QVariant> value) {
    if (open.empty()) return;
    // Taken off the deque before it is completed: the code that resumes may open a further
    // surface, and a later pop would remove that one instead.
    Surface surface = open.back();
    open.pop_back();
    surface.answer.complete(std::move(value));
  }

  QStringList calls;
  QStringList menu;
  QString chooseKey;
  bool confirmAnswer = true;
  design::ConfirmSpec lastConfirm;
  std::deque<Surface> open;

 private:
  // The parameters are taken by value because the callers are plain functions whose request is
  // gone when they return, while this coroutine goes on waiting.
  QCoro::Task<std::optional<QVariant>> hold(QString kind, design::OverlayContent content) {
    calls << kind;
    open.push_back(Surface{kind, content, {}});
    // A copy of its own, as answer removes the surface from the deque before this wait ends.
    Completer<std::optional<QVariant>> answer = open.back().answer;
    co_return co_await answer.wait();
  }
};

// The real block list over a real store, its client talking to a loopback responder that refuses
// blocking "u-me" with "BLOCK_SELF" and anything while `refuse` is set.
struct BlockStage {
  explicit BlockStage(ravok::test::FakeClock& clock) : database(storage::test::testDatabaseSetup(dir, clock)) {
    EXPECT_TRUE(service.start(clock));
    api = std::make_unique<network::BlockApi>(*service.api);
    list = std::make_unique<sync::BlockList>(database, *api, clock);
    // The handler reads served and refuse at the time of each request, so tests can change them
    // after construction. It captures this, so a BlockStage must stay where it was built.
    service.responder.setHandler([this](const ravok::test::HttpRequest& r) {
      if (r.method == "GET" && r.path == "/v1/users/me/blocks") {
        return ravok::test::HttpResponse::json(200, QJsonDocument(QJsonObject{{"blocks", served}}));
      }
      if (r.path.startsWith("/v1/users/me/blocks/")) {
        requests << QString::fromUtf8(r.method) + " " + r.path;
        // Checked before refuse, so blocking oneself gets 400 even while everything else under
        // this path gets 403. The slash keeps ids that merely end in u-me out.
        if (r.path.endsWith("/u-me")) return ravok::test::HttpResponse::error(400, "BLOCK_SELF");
        if (refuse) return ravok::test::HttpResponse::error(403, "FORBIDDEN");
        return ravok::test::HttpResponse::json(200, "{}");
      }
      return ravok::test::HttpResponse::error(404, "NOT_FOUND");
    });
  }
  // Blocked on another device of the account: the service's event.
  void blockedElsewhere(const QString& userId, std::optional<QString> username) {
    // Awaited, so the list has taken in the event when this returns.
    ravok::test::await(list->apply(sync::BlockChangedEnvelope{userId, std::move(username), true}));
  }

  // First, because the database is built from it, and so also the last to be destroyed, after the
  // list, the client and the database.
  ravok::test::TempDir dir;
  storage::AppDatabase database;
  ravok::test::LoopbackService service;
  std::unique_ptr<network::BlockApi> api;
  std::unique_ptr<sync::BlockList> list;
  QJsonArray served;
  QStringList requests;
  bool refuse = false;
};

// The services a profile or a report stands on, over these fakes and the real block list.
inline PeopleServices fakeServices(BlockStage& blocks, FakeReports& reports, RecordingFaces& faces,
                                   FakeProfiles& profiles, const design::FaceServices* pictures) {
  // Fields not set below keep their defaults; a test that needs navigation sets it on its own
  // copy.
  PeopleServices s;
  s.blocks = blocks.list.get();
  s.reports = &reports;
  s.faces = &faces;
  s.profiles = &profiles;
  s.pictures = pictures;
  s.database = &blocks.database;
  return s;
}

inline network::ProfileDoor personProfile(const QString& id, const QString& name, const QString& username) {
  network::ProfileDoor p;
  p.userId = id;
  p.displayName = name;
  p.username = username;
  return p;
}

}  // namespace ravok::people::test
