// The exceptions body and form and the invite dialog on screen: the rows with their summaries and
// locks, Save handing the working copy back, the invite's code, buttons and friends; and their
// pictures.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/channel_overrides_views.h"
#include "features/servers/pages/invite_view_model.h"
#include "features/servers/pages/server_route_pages.h"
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

// A signed-in device with fixed answers. The user id "me" has to match the "me" entry in the
// members reply below, since that entry's role_ids are what place the caller at the height of
// Mods.
class Session final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(QStringLiteral("me")); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
};

// The ids end up in the view: a friend's send button is keyed by "invite-send-" plus the user id,
// and a presence event finds a friend by the same id. Renaming one here means renaming it in the
// tests too.
QCoro::Task<std::vector<storage::Friend>> twoFriends() {
  storage::Friend bora;
  bora.userId = QStringLiteral("u-bora");
  bora.username = QStringLiteral("bora");
  storage::Friend cem;
  cem.userId = QStringLiteral("u-cem");
  cem.username = QStringLiteral("cem");
  co_return std::vector<storage::Friend>{bora, cem};
}
// An empty set stands for a server that neither friend has joined yet.
QCoro::Task<QSet<QString>> noMembers() { co_return QSet<QString>(); }
// The id is taken by value because a coroutine copies its parameters into its own frame. A
// reference could dangle once the caller's temporary is gone.
QCoro::Task<QString> directWith(QString userId) { co_return QStringLiteral("dm-") + userId; }
// Every send succeeds, which is what lets a friend's button reach "Sent".
QCoro::Task<sync::MessageSendResult> sent() { co_return sync::MessageSendSuccess{}; }

class OverridesInviteViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare against English text, so the language is set before any model reads a
    // string.
    stage.translations.install(QStringLiteral("en"));
    // The service has to be up before the two APIs are built, because both are made from
    // `*service.api`. An ASSERT that fails in SetUp also keeps the test body from running.
    ASSERT_TRUE(service.start(stage.clock));
    serverApi = std::make_unique<network::ServerApi>(*service.api);
    inviteApi = std::make_unique<network::ServerInviteApi>(*service.api);
    // Requests are matched on method and path together, for example "GET /v1/servers/s1/roles".
    // The ids s1 and c1 are fixed in these paths, so a model built with other ids would get the
    // empty fallback reply instead of this data.
    service.responder.setHandler([this](const HttpRequest& r) {
      const QString key = QString::fromLatin1(r.method) + u' ' + r.path;
      // Three exceptions, one for each kind of summary: @everyone denies one permission, Mods
      // allows two and denies one, and the member b has an exception with nothing in it. The tests
      // rely on this order when they index `targets()` and call `edit(0)`.
      if (key == "GET /v1/channels/c1/overrides") {
        const QJsonArray list{
            QJsonObject{{"target_kind", "role"},
                        {"target_id", "ev"},
                        {"allow", QJsonArray{}},
                        {"deny", QJsonArray{"view_channel"}}},
            QJsonObject{{"target_kind", "role"},
                        {"target_id", "mods"},
                        {"allow", QJsonArray{"view_channel", "connect"}},
                        {"deny", QJsonArray{"attach_files"}}},
            QJsonObject{
                {"target_kind", "member"}, {"target_id", "b"}, {"allow", QJsonArray{}}, {"deny", QJsonArray{}}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"overrides", list}}));
      }
      // Positions decide who may edit what. With the caller at 2 through Mods, Admins at 3 is
      // above, Mods is level and everyone at 0 is below.
      if (key == "GET /v1/servers/s1/roles") {
        const QJsonArray roles{QJsonObject{{"id", "admins"}, {"name", "Admins"}, {"position", 3}, {"color", 0xE67E22}},
                               QJsonObject{{"id", "mods"}, {"name", "Mods"}, {"position", 2}, {"color", 0x5865F2}},
                               QJsonObject{{"id", "ev"}, {"name", "everyone"}, {"position", 0}, {"is_everyone", true}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"roles", roles}}));
      }
      // "me" holds Mods and so ranks at position 2. Bora has no role_ids, which leaves that member
      // below the caller and the exception editable.
      if (key == "GET /v1/servers/s1/members") {
        const QJsonArray members{
            QJsonObject{{"user_id", "me"}, {"role", "member"}, {"role_ids", QJsonArray{"mods"}}},
            QJsonObject{{"user_id", "b"}, {"role", "member"}, {"username", "bora"}, {"display_name", "Bora"}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", members}}));
      }
      if (key == "GET /v1/servers/s1/invites") {
        return HttpResponse::json(
            200, QJsonDocument(QJsonObject{{"code", "K7QX2M"}, {"invite_url", "https://ravok.example/i/K7QX2M"}}));
      }
      // Any request not matched above is recorded as "METHOD path body" and answered with an empty
      // object. A GET without a branch of its own would land here too and upset the tests that
      // count `writes`.
      writes << key + u' ' + QString::fromUtf8(r.body);
      return HttpResponse::json(200, QJsonDocument(QJsonObject{}));
    });
  }
  // The view goes first because it is bound to `body`, then `body` because it holds a raw pointer
  // to `bloc`, and only then is the bloc closed. The null check covers the tests that never call
  // showBody and so leave `bloc` empty.
  void TearDown() override {
    harness.reset();
    body.reset();
    if (bloc) bloc->close();
  }
  // The last field answers whether the window is a desktop one. Here it says yes; tests of compact
  // windows build their own ServersEnv with a callback that returns false.
  ServersEnv env() {
    return ServersEnv{stage.translations, overlays, [] { return true; }};
  }
  // Fills `bloc`, `body` and `harness` in the order they depend on each other, and returns once
  // the rows can be looked up. Tests that read `bloc->state()` must call this first.
  void showBody() {
    bloc = std::make_unique<ChannelOverridesBloc>(*serverApi, session, QStringLiteral("c1"), nudge,
                                                  network::ServerRole::member, QStringLiteral("s1"));
    body = std::make_unique<ChannelOverridesBodyModel>(env(), bloc.get(), true);
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ChannelOverridesBody.qml"),
                            {{"viewModel", QVariant::fromValue(body.get())}}, QSize(360, 480)),
              nullptr);
    // The data arrives over the loopback service after the view has loaded, so the rows exist only
    // once the status has turned to "ready".
    ASSERT_TRUE(waitUntil([this] { return body->status() == "ready"; }));
    settle();
  }
  // A page of the room over `model`, at a compact window's size.
  std::unique_ptr<QmlHarness> page(const char* file, QObject* model) {
    // The harness gets only a raw pointer to the model. The caller must keep the model alive for
    // as long as the returned harness, and drop the harness first.
    auto loaded = std::make_unique<QmlHarness>();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns one.
    EXPECT_NE(loaded->load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file)),
                           {{"viewModel", QVariant::fromValue(model)}}, QSize(400, 700)),
              nullptr);
    return loaded;
  }
  // The exceptions page of #general over a new holder.
  std::unique_ptr<ChannelOverridesPageModel> overridesPage(const ServersEnv& at, navigation::Router* router) {
    // The page model takes ownership of a bloc of its own, separate from the fixture's `bloc`. It
    // still shares the fixture's API, session and nudge, so it must not outlive the fixture.
    return std::make_unique<ChannelOverridesPageModel>(
        at, router,
        navigation::ChannelRouteArgs{"s1", "c1", "general", network::ServerRole::member, ChannelKind::text, {}, {}},
        std::make_unique<ChannelOverridesBloc>(*serverApi, session, QStringLiteral("c1"), nudge,
                                               network::ServerRole::member, QStringLiteral("s1")));
  }
  // Each call builds a new InviteFriends over the coroutines above. Presence is the exception: it
  // is passed as a pointer to the fixture's store, so a test can change a friend's state later
  // through `presence`.
  std::shared_ptr<const InviteFriends> friends() {
    InviteFriendsPorts ports;
    ports.friends = [] { return twoFriends(); };
    ports.memberIds = [](QString) { return noMembers(); };
    ports.ensureDirectConversation = [](QString id) { return directWith(std::move(id)); };
    ports.sendText = [](QString, QString) { return sent(); };
    ports.presence = &presence;
    return std::make_shared<const InviteFriends>(std::move(ports));
  }

  // Members are destroyed in reverse order, and the order here follows the dependencies: the
  // service before the APIs built on it, those and the session and nudge before `bloc`, then
  // `body`, then `harness`. Moving one up or down can leave a reference to something already gone.
  ravok::test::ViewStage stage;
  ravok::test::LoopbackService service;
  std::unique_ptr<network::ServerApi> serverApi;
  std::unique_ptr<network::ServerInviteApi> inviteApi;
  Session session;
  sync::ServerPermissionsNudge nudge;
  sync::FriendPresenceStore presence;
  ravok::test::FakeOverlayPresenter overlays;
  std::unique_ptr<ChannelOverridesBloc> bloc;
  std::unique_ptr<ChannelOverridesBodyModel> body;
  std::unique_ptr<QmlHarness> harness;
  QStringList writes;
};

TEST_F(OverridesInviteViewTest, RowsWithSummariesAndLocksAndAFormThatSavesItsCopy) {
  showBody();
  // A row's key is "override-row-", the target's kind and the target's id, so the role and the
  // member rows cannot clash even if they shared an id.
  EXPECT_TRUE(ravok::test::shown(*harness, "override-row-role-ev"));
  EXPECT_EQ(ravok::test::textOf(*harness, "override-row-role-mods", "subtitle"),
            QString::fromUtf8("2 allowed · 1 denied"));
  EXPECT_EQ(ravok::test::textOf(*harness, "override-row-member-b", "subtitle"), "Nothing set");
  // Mods is the caller's own height: read-only; @everyone and Bora are below it.
  EXPECT_TRUE(ravok::test::shown(*harness, "override-row-role-mods-lock"));
  EXPECT_FALSE(ravok::test::shown(*harness, "override-row-member-b-lock"));
  // Worked through: of the roles, everyone and Mods already have an exception and Admins at 3 is
  // above the caller at 2. Of the members, Bora has one and "me" is the caller. That leaves
  // nothing to offer.
  EXPECT_FALSE(body->addShown()) << "nothing below the caller lacks an exception";

  // The form: read-only has no Save; an editable one saves the copy it was changed into.
  OverrideFormModel locked(env(), "Mods", bloc->state().targets()[1].override_, true);
  // The first number is the permission's place in the form and the second the setting: 2 is
  // view_channel and 7 is connect, while 0 allows and 1 inherits. Reordering the form's
  // permissions would shift these indexes.
  locked.choose(2, 0);
  EXPECT_EQ(settingOf(locked.draft(), network::Permission::viewChannel), network::OverrideSetting::allow);
  OverrideFormModel form(env(), "Everyone", bloc->state().targets()[0].override_, false);
  // Declared after `form`, so it is destroyed before the model it shows.
  QmlHarness dialog;
  ASSERT_NE(dialog.load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/OverrideFormDialog.qml"),
                        {{"viewModel", QVariant::fromValue(&form)}}, QSize(480, 720)),
            nullptr);
  EXPECT_TRUE(ravok::test::shown(dialog, "override-form-save"));
  EXPECT_TRUE(ravok::test::shown(dialog, "override-view_channel"));
  form.choose(2, 1);  // view_channel back to inherit
  form.choose(7, 0);  // connect allowed
  // The copy began with view_channel denied and nothing allowed. The first choice empties the deny
  // set and the second puts connect into the allow set, and `draft()` shows both without Save
  // being pressed.
  EXPECT_EQ(form.draft().allow, network::Permissions{network::Permission::connect});
  EXPECT_TRUE(form.draft().deny.isEmpty());
}

TEST_F(OverridesInviteViewTest, TheInviteDialogShowsTheCodeAndTheFriends) {
  design::SystemClipboard clipboard;
  CopyingShareSheet share(clipboard, env());
  // Takes raw pointers to the clipboard and the share sheet, which is why both are declared before
  // it and outlive it.
  CommunityInviteViewModel invite(env(), InvitePorts{inviteApi.get(), friends(), &clipboard, &share}, "s1", "Atlas",
                                  true, true);
  invite.start();
  ASSERT_TRUE(waitUntil([&] { return !invite.busy(); }));
  QmlHarness view;
  ASSERT_NE(view.load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/CommunityInviteView.qml"),
                      {{"viewModel", QVariant::fromValue(&invite)}}, QSize(420, 640)),
            nullptr);
  // `friends()` can still be null at this point, so it is tested before `loading()` is asked.
  ASSERT_TRUE(waitUntil([&] { return invite.friends() && !invite.friends()->loading(); }));
  settle();
  EXPECT_EQ(ravok::test::textOf(view, "invite-code"), "K7QX2M");
  EXPECT_EQ(ravok::test::textOf(view, "invite-title"), "Invite to Atlas");
  EXPECT_TRUE(ravok::test::shown(view, "invite-regenerate"));
  EXPECT_TRUE(ravok::test::shown(view, "invite-send-u-bora"));
  // The click starts an asynchronous send, through the fakes that open the direct conversation and
  // deliver the text. The button's label is therefore polled and not read straight away.
  ravok::test::click(view, "invite-send-u-bora");
  ASSERT_TRUE(waitUntil([&] { return ravok::test::textOf(view, "invite-send-u-bora") == "Sent"; }));
}

TEST_F(OverridesInviteViewTest, RoutedPagesOfTheInviteAndTheExceptions) {
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  // Gives the router a page below the invite, so that Back has somewhere to return to. The test
  // later expects exactly this location.
  router.go(QStringLiteral("/servers"));
  // The caller is a plain member who holds manageServer, and the id s1 is the one the invites
  // reply is registered under.
  const navigation::ServerRouteArgs atlas{"s1", "Atlas", network::ServerRole::member,
                                          network::Permissions{network::Permission::manageServer}};
  design::SystemClipboard clipboard;
  CopyingShareSheet share(clipboard, env());
  const InvitePorts ports{inviteApi.get(), friends(), &clipboard, &share};
  // A compact window pushes the invite's route; a desktop one opens the dialog.
  const ServersEnv compact{stage.translations, overlays, [] { return false; }};
  // The await finishes while the invite's route is still on top, as the next line checks; it does
  // not wait for the page to be closed.
  ravok::test::await(showServerInvite(compact, ports, atlas, &router));
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1/invite");
  EXPECT_FALSE(overlays.calls.contains("sheet"));

  // The router only tracks locations here, so the test builds the page's model itself. It shares
  // the router, which is how Back can pop the route pushed above. Unlike the dialog's model, it
  // needs no `start()` from the test.
  ServerInvitePageModel invitePage(compact, ports, &router, atlas);
  ASSERT_TRUE(waitUntil([&] { return !invitePage.invite()->busy(); }));
  auto shown = page("ServerInvitePage.qml", &invitePage);
  settle();
  EXPECT_EQ(ravok::test::textOf(*shown, "invite-title"), "Invite to this server");
  EXPECT_TRUE(ravok::test::shown(*shown, "invite-regenerate-action"));
  EXPECT_FALSE(ravok::test::shown(*shown, "invite-regenerate")) << "the page's Regenerate is in its top bar";
  EXPECT_EQ(ravok::test::textOf(*shown, "invite-code"), "K7QX2M");
  ravok::test::click(*shown, "invite-page-back");
  ASSERT_TRUE(waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  // The old view is dropped here so that the same variable can hold the next page.
  shown.reset();

  // The exceptions page: a new holder that loads when the body shows; compact is not dense.
  const auto exceptions = overridesPage(compact, &router);
  // Both values are read before the view is loaded, while the holder has not fetched anything yet.
  EXPECT_FALSE(exceptions->dense());
  EXPECT_EQ(exceptions->body()->skeletonRows(), 4);
  shown = page("ChannelOverridesPage.qml", exceptions.get());
  ASSERT_TRUE(waitUntil([&] { return exceptions->body()->status() == "ready"; }));
  settle();
  EXPECT_TRUE(ravok::test::shown(*shown, "override-row-role-ev"));
  // `exceptions` was declared after `shown` and would be destroyed first at the end of the test.
  // Resetting the view here keeps it from outliving its model.
  shown.reset();
}

TEST_F(OverridesInviteViewTest, OnACompactWindowTheFormIsAPushedPageThatAnswersOnce) {
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  router.go(QStringLiteral("/servers"));
  const ServersEnv compact{stage.translations, overlays, [] { return false; }};
  const auto exceptions = overridesPage(compact, &router);
  auto list = page("ChannelOverridesPage.qml", exceptions.get());
  ASSERT_TRUE(waitUntil([&] { return exceptions->body()->status() == "ready"; }));
  // The page the router shows over the form that `editOverride` pushed with it.
  auto openForm = [&] {
    // Waits for the push, then takes from the route's extra the form and whatever came with it,
    // and wraps them in a new page model as the router's page would. Each call pushes again, so
    // the previous form page must have left first.
    exceptions->body()->edit(0);  // @everyone, below the caller
    EXPECT_TRUE(waitUntil([&] { return navigation::topLocationOf(router) == "/override-form"; }));
    const auto push = router.topPage()->route.extra.value<navigation::SheetPagePush>();
    EXPECT_NE(qobject_cast<OverrideFormModel*>(push.form), nullptr);
    return std::make_unique<OverrideFormPageModel>(&router, push);
  };

  auto formPage = openForm();
  auto shown = page("OverrideFormPage.qml", formPage.get());
  settle();
  EXPECT_FALSE(overlays.calls.contains("sheet")) << "no sheet on a compact window";
  // The title is compared with the label of row 0 in the list, so the check holds whatever text
  // that label has.
  EXPECT_EQ(ravok::test::textOf(*shown, "override-form-header", "title"),
            exceptions->body()->data(exceptions->body()->index(0), ChannelOverridesBodyModel::LabelRole).toString());
  ravok::test::click(*shown, "override-connect-allow");
  ravok::test::click(*shown, "override-form-save");
  // Leaving the page and storing the change are two separate effects and may finish in either
  // order, so the wait needs both.
  ASSERT_TRUE(waitUntil([&] { return navigation::topLocationOf(router) == "/servers" && writes.size() == 1; }));
  // The match runs over the whole recorded line. Connect comes from the click, and view_channel
  // from the deny that @everyone's exception started with.
  EXPECT_TRUE(writes[0].contains("connect")) << writes[0].toStdString();
  EXPECT_TRUE(writes[0].contains("view_channel")) << "the working copy keeps what it started with";
  shown.reset();
  formPage.reset();

  // Back hands nothing back: the page leaves and nothing is stored.
  formPage = openForm();
  shown = page("OverrideFormPage.qml", formPage.get());
  settle();
  // Changes the copy first, so that there is something that could be stored by mistake when Back
  // is pressed.
  ravok::test::click(*shown, "override-connect-deny");
  ravok::test::click(*shown, "override-form-back");
  ASSERT_TRUE(waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  shown.reset();
  formPage.reset();  // as the page stack drops the page's model
  settle();
  // Counted after the page's model is gone and the view has settled, so that a write set off by
  // dropping the model would show up. The one entry is from the earlier Save.
  EXPECT_EQ(writes.size(), 1);
  list.reset();
}

TEST_F(OverridesInviteViewTest, Shots) {
  // Besides the first picture, this provides the `bloc` whose `targets()` the forms below copy
  // their exceptions from.
  showBody();
  stage.shoot(*harness, "servers-overrides-body");
  OverrideFormModel form(env(), "Mods", bloc->state().targets()[1].override_, false);
  auto dialog = std::make_unique<QmlHarness>();
  ASSERT_NE(dialog->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/OverrideFormDialog.qml"),
                         {{"viewModel", QVariant::fromValue(&form)}}, QSize(480, 760)),
            nullptr);
  settle();
  stage.shoot(*dialog, "servers-overrides-form");
  // The title is just a string given to the form: this one says Admins but shows the exception of
  // Mods, locked.
  OverrideFormModel locked(env(), "Admins", bloc->state().targets()[1].override_, true);
  dialog = std::make_unique<QmlHarness>();
  ASSERT_NE(dialog->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/OverrideFormDialog.qml"),
                         {{"viewModel", QVariant::fromValue(&locked)}}, QSize(480, 760)),
            nullptr);
  settle();
  stage.shoot(*dialog, "servers-overrides-form-read-only");
  // `locked` is declared after `dialog` and would be destroyed before it, so the view has to be
  // released by hand.
  dialog.reset();

  design::SystemClipboard clipboard;
  CopyingShareSheet share(clipboard, env());
  CommunityInviteViewModel invite(env(), InvitePorts{inviteApi.get(), friends(), &clipboard, &share}, "s1", "Atlas",
                                  true, true);
  invite.start();
  ASSERT_TRUE(waitUntil([&] { return !invite.busy(); }));
  ASSERT_TRUE(waitUntil([&] { return invite.friends() && !invite.friends()->loading(); }));
  // Puts Cem online before the view loads, while Bora gets no presence at all, so the picture
  // shows both kinds of friend.
  presence.apply(QJsonObject{{"user_id", "u-cem"}, {"state", "online"}});
  QmlHarness view;
  ASSERT_NE(view.load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/CommunityInviteView.qml"),
                      {{"viewModel", QVariant::fromValue(&invite)}}, QSize(420, 640)),
            nullptr);
  settle();
  stage.shoot(view, "servers-invite-dialog");

  // The routed pages of compact windows.
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  const ServersEnv compact{stage.translations, overlays, [] { return false; }};
  ServerInvitePageModel invitePage(
      compact, InvitePorts{inviteApi.get(), friends(), &clipboard, &share}, &router,
      navigation::ServerRouteArgs{"s1", "Atlas", network::ServerRole::member,
                                  network::Permissions{network::Permission::manageServer}});
  ASSERT_TRUE(waitUntil([&] { return !invitePage.invite()->busy(); }));
  ASSERT_TRUE(waitUntil([&] { return invitePage.invite()->friends() && !invitePage.invite()->friends()->loading(); }));
  auto shown = page("ServerInvitePage.qml", &invitePage);
  settle();
  stage.shoot(*shown, "servers-invite-page");
  shown.reset();
  const auto exceptions = overridesPage(compact, &router);
  shown = page("ChannelOverridesPage.qml", exceptions.get());
  ASSERT_TRUE(waitUntil([&] { return exceptions->body()->status() == "ready"; }));
  settle();
  stage.shoot(*shown, "servers-overrides-page");
  // `exceptions` was declared later than `shown`, so the view must be gone before the test ends
  // and its model is destroyed.
  shown.reset();
  OverrideFormModel compactForm(compact, "Mods", bloc->state().targets()[1].override_, false);
  // The push is put together by hand, with null as its second field. No button is pressed here;
  // the page is only drawn.
  OverrideFormPageModel formPage(&router, navigation::SheetPagePush{&compactForm, nullptr});
  shown = page("OverrideFormPage.qml", &formPage);
  settle();
  stage.shoot(*shown, "servers-overrides-form-page");
  shown.reset();
}

}  // namespace
}  // namespace ravok::servers::test
