// The roles page over a real roles holder and a scripted service: opening a role in the pane or on
// a page of its own by width, the pane's form kept until a save changes the stored role, a new
// role's pane closing at once, a drop and a refused reorder toasted once, the delete confirmation;
// and the pictures of the ladder, the form and a read-only role.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/roles_page_model.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using ravok::test::HttpRequest;
using ravok::test::HttpResponse;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Runs the roles page model, and in three of the four tests its QML page, against a local HTTP
// service. A click or a direct model call goes through the bloc and ServerApi to the handler
// installed in SetUp, which answers three reads from fixture data and records every other request
// in `writes`. The tests then wait on `writes`, on the model's state or on the calls kept by the
// fake overlay presenter. make() has to run before show(), because the view is bound to the page
// that make() creates.
class Session final : public storage::SignedInDevice {
 public:
  // "me" is also the user_id of the first entry in the members reply, which is how the caller
  // comes to hold the admins role.
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(QStringLiteral("me")); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
};

// `more` is inserted last, so it can add a key, as with "bot_id", or replace one of the four
// defaults.
QJsonObject roleJson(const QString& id, const QString& name, int position, const QJsonObject& more = {}) {
  QJsonObject o{{"id", id}, {"name", name}, {"position", position}, {"permissions", QJsonArray{"send_messages"}}};
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

class RolesPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.translations.install(QStringLiteral("en"));
    // A fatal failure here keeps the test body from running, so no test goes on without a service.
    ASSERT_TRUE(service.start(stage.clock));
    api = std::make_unique<network::ServerApi>(*service.api);
    // `roles` is read on each request, so a test that edits the array changes what the next read
    // returns.
    service.responder.setHandler([this](const HttpRequest& r) {
      const QString key = QString::fromLatin1(r.method) + u' ' + r.path;
      if (key == "GET /v1/servers/s1/roles")
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"roles", roles}}));
      if (key == "GET /v1/servers/s1/members") {
        // One member holds mods and one holds admins. The delete confirmation's "held by 1 member"
        // for Mods rests on u2 alone.
        const QJsonArray members{QJsonObject{{"user_id", "me"}, {"role", "member"}, {"role_ids", QJsonArray{"admins"}}},
                                 QJsonObject{{"user_id", "u2"}, {"role", "member"}, {"role_ids", QJsonArray{"mods"}}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", members}}));
      }
      if (key == "GET /v1/servers") {
        const QJsonObject server{{"id", "s1"},
                                 {"name", "Atlas"},
                                 {"created_at", "2024-03-05T10:00:00Z"},
                                 {"permissions", QJsonArray{"manage_roles", "kick_members", "send_messages"}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"servers", QJsonArray{server}}}));
      }
      // Anything not matched above lands here, an unexpected GET included, so comparing `writes`
      // exactly also shows that no other request was sent.
      writes << key;
      // The request is recorded before it is refused, so a refused write still counts in `writes`.
      if (refuseWrites) return HttpResponse::error(403, "FORBIDDEN");
      // The reply is the same whatever was sent, and `roles` is left alone. A test that wants a
      // write to show in later reads has to edit `roles` itself.
      return HttpResponse::json(200, QJsonDocument(roleJson("any", "any", 1)));
    });
  }
  void TearDown() override {
    // The view goes before the page, since its viewModel is a plain pointer to it.
    harness.reset();
    page.reset();
  }

  // Returns only once the roles are read or five seconds have passed, so tests can index rows
  // straight away. The check is an EXPECT because gtest's ASSERT macros need a function that
  // returns void.
  ServerRolesPageModel& make(qreal width) {
    auto bloc = std::make_unique<ServerRolesBloc>(*api, session, nudge, std::nullopt, network::ServerRole::member,
                                                  QStringLiteral("s1"));
    RolesPageParts parts{ServersEnv{stage.translations, overlays, [] { return true; }}, QStringLiteral("Atlas"),
                         [this](RoleFormSetup setup, std::function<void(RoleDraft)> save) {
                           // Stands in for navigation: the title is noted and the save callback
                           // kept, so a test can act as the pushed page and save whenever it
                           // likes.
                           pushed << setup.title;
                           pushedSave = std::move(save);
                         },
                         [this] { ++backs; }};
    page = std::make_unique<ServerRolesPageModel>(std::move(bloc), std::move(parts));
    // The model takes its width from this call, not from the window, so show() should be given the
    // same width.
    page->setWidth(width);
    page->load();
    EXPECT_TRUE(waitUntil([this] { return page->status() == "ready"; }, 5000));
    return *page;
  }
  void show(qreal width, qreal height = 640) {
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerRolesPage.qml"),
                            {{"viewModel", QVariant::fromValue(page.get())}}, QSize(int(width), int(height))),
              nullptr);
    settle();
  }
  // The filter matches the word anywhere in a call, so a "hide toast" entry would be counted too.
  QStringList toasts() const { return overlays.calls.filter(QStringLiteral("toast")); }

  ravok::test::ViewStage stage;
  ravok::test::LoopbackService service;
  std::unique_ptr<network::ServerApi> api;
  Session session;
  sync::ServerPermissionsNudge nudge;
  ravok::test::FakeOverlayPresenter overlays;
  // The caller holds admins (3): mods and the bot's role may be touched, admins and owners not.
  QJsonArray roles{roleJson("owners", "Owners", 4, {{"color", 0xED4245}}),
                   roleJson("admins", "Admins", 3, {{"color", 0xE67E22}}),
                   roleJson("mods", "Mods", 2, {{"color", 0x5865F2}, {"display_separately", true}}),
                   roleJson("helper", "Helper", 1, {{"bot_id", "b1"}}),
                   roleJson("everyone", "everyone", 0, {{"is_everyone", true}})};
  // Method and path of each recorded request, in order of arrival, such as "PATCH
  // /v1/servers/s1/roles/mods".
  QStringList writes;
  bool refuseWrites = false;
  QStringList pushed;
  // Empty until a role has been opened on a page of its own; calling it before that would throw.
  std::function<void(RoleDraft)> pushedSave;
  int backs = 0;
  std::unique_ptr<ServerRolesPageModel> page;
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(RolesPageViewTest, BelowSevenHundredTwentyARoleOpensOnAPageOfItsOwn) {
  make(600);
  show(600);
  EXPECT_FALSE(page->split());
  ravok::test::click(*harness, "role-row-mods");
  EXPECT_EQ(pushed, QStringList{"Mods"});
  // The role went to the opener callback, so the pane's own state must stay untouched.
  EXPECT_EQ(page->detail(), "none");
  RoleDraft draft{"Moderators", 0x5865F2, network::Permissions{network::Permission::kickMembers}, true, false};
  pushedSave(draft);
  ASSERT_TRUE(waitUntil([this] { return writes.size() == 1; }));
  EXPECT_EQ(writes, QStringList{"PATCH /v1/servers/s1/roles/mods"});
  // `writes` grows when the request reaches the service, which is before the model has its answer,
  // so the end of the save is waited for separately.
  ASSERT_TRUE(waitUntil([this] { return !page->saving(); }));
  settle();
  ravok::test::click(*harness, "new-role");
  EXPECT_EQ(pushed.last(), "New role");
  ravok::test::click(*harness, "roles-back");
  EXPECT_EQ(backs, 1);
}

TEST_F(RolesPageViewTest, ThePaneKeepsItsDraftUntilTheStoredRoleChanges) {
  make(1000);
  show(1000);
  ravok::test::click(*harness, "role-row-mods");
  ASSERT_EQ(page->detail(), "form");
  // Rows run from the highest position down: Owners 0, Admins 1, Mods 2, Helper 3, everyone 4.
  EXPECT_TRUE(page->rows()[2].toMap().value("selected").toBool());
  const QString key = page->formKey();
  // The key is made of the role's id and its stored values; the colour 0x5865F2 appears in decimal
  // as 5793266. Any stored change therefore gives a new key, while typing in the form does not.
  EXPECT_EQ(key, "role-detail-mods-Mods|5793266|send_messages|true|false");
  ASSERT_NE(harness->find(key), nullptr);
  // The pointer is kept to compare identity later: a rebuilt form with equal values would still
  // have lost the draft.
  RoleFormModel* form = page->form();
  form->setName(QStringLiteral("Moderators"));
  page->bloc().add(ServerRolesLoadRequested{});
  settle();
  EXPECT_EQ(page->form(), form) << "a re-read that changed nothing keeps the working draft";
  EXPECT_EQ(page->form()->name(), "Moderators");

  // The save goes out; the re-read brings the stored change and the form starts afresh.
  roles[2] = roleJson("mods", "Moderators", 2, {{"color", 0x5865F2}, {"display_separately", true}});
  ravok::test::click(*harness, "role-form-save");
  // Only the name differs in the edited role, so the part after the id goes from "Mods|…" to
  // "Moderators|…". The old key is captured by value for the comparison.
  ASSERT_TRUE(waitUntil([this, key] { return page->formKey() != key; }));
  EXPECT_EQ(writes, QStringList{"PATCH /v1/servers/s1/roles/mods"});
  EXPECT_EQ(page->detail(), "form") << "the detail stays open after saving a role";

  // A new role's pane closes at once on save, even when the service refuses it.
  refuseWrites = true;
  ravok::test::click(*harness, "new-role");
  ASSERT_EQ(page->formKey(), "role-detail-new");
  page->form()->setName(QStringLiteral("Guests"));
  page->form()->save();
  // Checked with no wait after save(), so the closing cannot depend on the service's answer. The
  // 403 shows up only afterwards, as the toast.
  EXPECT_EQ(page->detail(), "none");
  ASSERT_TRUE(waitUntil([this] { return toasts().size() == 1; }));
  EXPECT_EQ(toasts(), QStringList{"toast You can't do that here. failure"});
}

TEST_F(RolesPageViewTest, DropsMenusAndRefusals) {
  make(1000);
  // Only the two the caller may touch move: mods below the bot's role.
  page->moveRole(2, 4);
  ASSERT_TRUE(waitUntil([this] { return writes.size() == 1; }));
  EXPECT_EQ(writes, QStringList{"PATCH /v1/servers/s1/roles/order"});
  ASSERT_TRUE(waitUntil([this] { return !page->saving(); }));
  // The target is a gap counted with the dragged row still in place. From 2 to 3 is the gap right
  // below the row itself, so nothing moves, whereas 2 to 4 above went past one neighbour.
  page->moveRole(2, 3);
  settle();
  EXPECT_EQ(writes.size(), 1) << "a drop onto its own place sends nothing";

  // Moving admins (at the caller's own position) is refused without a request, toasted once for
  // two refusals in a row.
  page->moveRole(1, 4);
  page->moveRole(1, 4);
  settle();
  EXPECT_EQ(writes.size(), 1);
  EXPECT_EQ(toasts(), QStringList{"toast You can't move a role to or above your own. failure"});

  // A read-only row offers "View role" and no delete; a bot's role no delete either.
  overlays.calls.clear();
  page->openRowMenu(QStringLiteral("admins"), nullptr);
  settle();
  QStringList labels;
  for (const design::RowAction& a : overlays.lastRowActions.actions) labels << a.label;
  EXPECT_EQ(labels, QStringList{"View role"});
  page->openRowMenu(QStringLiteral("helper"), nullptr);
  settle();
  // The labels are collected afresh, since the presenter keeps only the latest menu.
  labels.clear();
  for (const design::RowAction& a : overlays.lastRowActions.actions) labels << a.label;
  EXPECT_EQ(labels, QStringList{"Edit role"});

  page->openRowMenu(QStringLiteral("mods"), nullptr);
  settle();
  // Fatal on purpose: actions[1] is called below and must exist.
  ASSERT_EQ(overlays.lastRowActions.actions.size(), 2);
  // The fake presenter's answer has to be set before the action runs, because the action asks for
  // confirmation first.
  overlays.confirmAnswer = true;
  overlays.lastRowActions.actions[1].onSelected();
  // The second write after the reorder; the two refused moves and the drop in place added none.
  ASSERT_TRUE(waitUntil([this] { return writes.size() == 2; }));
  EXPECT_EQ(overlays.lastConfirm.message,
            "“Mods” is held by 1 member. They lose it, and every channel exception naming it goes with it.");
  EXPECT_EQ(writes.last(), "DELETE /v1/servers/s1/roles/mods");
}

TEST_F(RolesPageViewTest, Shots) {
  make(1000);
  show(1000);
  stage.shoot(*harness, "servers-roles-ladder");
  ravok::test::click(*harness, "role-row-mods");
  settle();
  stage.shoot(*harness, "servers-roles-form");
  ravok::test::click(*harness, "role-row-admins");
  settle();
  // Admins sits at position 3, the caller's own highest, so its form shows the notice and has no
  // save button.
  EXPECT_TRUE(ravok::test::shown(*harness, "role-form-notice"));
  EXPECT_FALSE(ravok::test::shown(*harness, "role-form-save"));
  stage.shoot(*harness, "servers-roles-read-only");
  ravok::test::click(*harness, "role-row-everyone");
  settle();
  stage.shoot(*harness, "servers-roles-everyone");
  // The same page model is reused at the narrow width, so the old view is taken down before the
  // width changes under it.
  harness.reset();
  page->setWidth(600);
  show(600);
  stage.shoot(*harness, "servers-roles-single");

  // The page a channel route shows without its channel.
  harness = std::make_unique<QmlHarness>();
  // This page is loaded without a viewModel, so it has to draw from its own defaults.
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ChannelPlaceholderPage.qml"), QSize(600, 400)),
            nullptr);
  EXPECT_EQ(ravok::test::textOf(*harness, "channel-placeholder-body"), "Messages arrive here soon.");
  stage.shoot(*harness, "servers-channel-placeholder");
}

}  // namespace
}  // namespace ravok::servers::test
