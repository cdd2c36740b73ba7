// Making a secret channel: who is offered, the count against the cap for an owner and for another
// creator, the summary lines in both languages, the Turkish folding of the search, and the one
// request with its order and failures (a full channel sends the user back to the readers); the
// dialog on screen through both steps.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "core/navigation/router.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/secret_channels/secret_channel_creation.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::ServerMember;
using network::ServerRole;
using ravok::test::QmlHarness;

// Tests the making of a secret channel at two levels. The form tests feed a member list and ticks
// into the form by hand, step it with forward and back, and read its counts, lines and step; where
// a request matters, a fake create coroutine writes it down as "name: id,id", so one string shows
// the trimmed name, the readers and their order. The view tests start the flow coroutine, wait for
// its dialog or page, act on it through the form, clicks and keys, and await the flow last.
ServerMember member(const QString& id, const QString& name, ServerRole role = ServerRole::member, bool bot = false) {
  ServerMember m;
  m.userId = id;
  m.displayName = name;
  m.role = role;
  m.isBot = bot;
  return m;
}

// A ready state with a known user. A default ServerMembersState stands for the time before the
// list has come, and the form must cope with both.
ServerMembersState loaded(QList<ServerMember> members, const QString& self) {
  ServerMembersState state;
  state.status = ServerMembersStatus::ready;
  state.members = std::move(members);
  state.selfUserId = self;
  return state;
}

// Comparing ids checks membership and order in one go, and still works for an account whose name
// is empty.
QStringList idsOf(const QList<ServerMember>& members) {
  QStringList out;
  for (const ServerMember& m : members) out << m.userId;
  return out;
}

// The result keeps the order of the input list. Of u3, b1, u1, u4, u2 the bot b1 falls out by
// itself and u1 and u2 by exclusion, which leaves u3, u4.
TEST(SecretChannelCreationTest, CandidatesSkipBotsAndTheExcludedInOrderKeepingDeletedAccounts) {
  // The empty name goes with the deleted flag: neither may be taken as a reason to drop the row.
  ServerMember gone = member("u4", "");
  gone.deleted = true;
  const QList<ServerMember> members{member("u3", "Cem"), member("b1", "Dice", ServerRole::member, true),
                                    member("u1", "Ayşe", ServerRole::owner), gone, member("u2", "Bora")};
  EXPECT_EQ(idsOf(readerCandidates(members, {"u1", "u2"})), (QStringList{"u3", "u4"}));
  // With nothing excluded the owner u1 is still offered, so a caller that wants the owner or the
  // user left out has to pass their ids.
  EXPECT_EQ(idsOf(readerCandidates(members, {})), (QStringList{"u3", "u1", "u4", "u2"}));
}

// A form over fifty-two plain members, the owner and a bot, for the user `self`.
struct Form {
  // The form already exists when this body runs, since member initialisers come first. With load
  // false it gets a default state, as before the members arrive. Fifty-two plain members are
  // enough to tick 51, one past the cap.
  explicit Form(const QString& self, bool load = true) {
    QList<ServerMember> members{member("owner", "Ayşe", ServerRole::owner),
                                member("bot", "Dice", ServerRole::member, true)};
    for (int i = 0; i < 52; ++i) members << member(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i));
    members << member("me", "Me");
    form.setMembers(load ? loaded(members, self) : ServerMembersState{});
  }
  // Ticks m0 to m(n-1) by id, so n must stay within the 52 plain members.
  void tick(int n) {
    for (int i = 0; i < n; ++i) form.setChosen(QStringLiteral("m%1").arg(i), true);
  }
  l10n::Translations translations;
  QStringList sent;
  // Null means the service accepts. When set, the create call throws it, but after the request has
  // been recorded.
  std::exception_ptr refuse;
  int refreshes = 0;
  // Keep the form as the last member: it is built from the ones above and destroyed before them,
  // and its lambdas reach them through `this`. The coroutine takes name and readers by value, so
  // they live in its frame for as long as it runs.
  CreateSecretChannelForm form{
      [this](QString name, QStringList readers) -> QCoro::Task<std::optional<network::ChannelSummary>> {
        // Recording comes before the throw, so refused requests count in `sent` too.
        sent << name + ": " + readers.join(',');
        if (refuse) std::rethrow_exception(refuse);
        co_return network::ChannelSummary{};
      },
      [this] { ++refreshes; }, true, translations};
};

TEST(SecretChannelCreationTest, TheCountAtTheCapForAnOwnerAndForAnotherCreator) {
  // `ticked` is the number of rows ticked and `count` what the form makes of it: a creator who is
  // not the owner takes a seat too, while the owner takes none.
  struct Case {
    const char* self;
    bool load;
    int ticked;
    int count;
    bool full;
  };
  // Full means past the cap, not at it. The owner's 50 ticks count 50 and may go on, and 51 are
  // too many. For "me" 49 ticks already count 50, so the 50th tick makes 51 and blocks Next.
  const Case cases[] = {
      {"owner", true, 0, 0, false}, {"owner", true, 50, 50, false}, {"owner", true, 51, 51, true},
      {"me", true, 0, 1, false},    {"me", true, 49, 50, false},    {"me", true, 50, 51, true},
      {"me", false, 0, 1, false},  // members not in yet: nobody is the owner
  };
  for (const Case& c : cases) {
    // A new form for each case, because ticks and step would carry over.
    Form f(c.self, c.load);
    f.tick(c.ticked);
    SCOPED_TRACE(QStringLiteral("%1 ticks %2").arg(c.self).arg(c.ticked).toStdString());
    EXPECT_EQ(f.form.chosenCount(), c.count);
    EXPECT_EQ(f.form.full(), c.full);
    EXPECT_EQ(f.form.capLineShown(), c.full);
    EXPECT_EQ(f.form.mayGoForward(), !c.full);
    EXPECT_EQ(f.form.countLine(), QStringLiteral("%1 of 50 chosen").arg(c.count));
    // The name is empty here on purpose: the readers step does not ask for one, so a form that is
    // not full still moves to step 1.
    f.form.forward({});
    EXPECT_EQ(f.form.step(), c.full ? 0 : 1) << "Next works unless full";
  }
  // Unticking one below the cap opens the way again.
  Form f("me");
  // 50 ticks and the creator make 51. Without m0 the count is 50, which is allowed again.
  f.tick(50);
  f.form.setChosen("m0", false);
  EXPECT_FALSE(f.form.full());
}

TEST(SecretChannelCreationTest, RuleLineAndOwnerFollowWhoOwnsTheServer) {
  Form mine("owner");
  EXPECT_EQ(mine.form.ruleLine(), "Pick who's in. You, the owner, are always a reader.");
  EXPECT_EQ(mine.form.ownerLabel(), std::nullopt);
  Form theirs("me");
  EXPECT_EQ(theirs.form.ruleLine(), "Pick who's in. You and Ayşe, the owner, are always readers.");
  EXPECT_EQ(theirs.form.ownerLabel(), "Ayşe");
  // With no members there is no owner to name, so the line falls back to the owner's wording. The
  // count does not follow it: in the table above an unloaded form with no ticks still counts the
  // user as 1.
  Form unloaded("me", false);
  EXPECT_EQ(unloaded.form.ruleLine(), "Pick who's in. You, the owner, are always a reader.");
  // Neither the user, the owner nor a bot is ever a row.
  const QStringList shown = idsOf(theirs.form.shownCandidates());
  // 55 members less the user, the owner and the bot.
  EXPECT_EQ(shown.size(), 52);
  for (const char* never : {"me", "owner", "bot"}) EXPECT_FALSE(shown.contains(never)) << never;
}

TEST(SecretChannelCreationTest, SummaryLinesInBothLanguages) {
  struct Case {
    // No owner name means that the user owns the server, so the line speaks of "you" alone. `n`
    // leaves out both the user and the owner.
    std::optional<QString> owner;
    int n;
    const char* en;
    const char* tr;
  };
  // English needs a singular and a plural form, while the Turkish noun stays the same after a
  // number. With n at 0 the reader part drops out, and the "and" moves to the owner or goes too.
  const Case cases[] = {
      {std::nullopt, 0, "Secret · you", "Gizli · sen"},
      {std::nullopt, 1, "Secret · you and 1 reader", "Gizli · sen ve 1 okuyucu"},
      {std::nullopt, 3, "Secret · you and 3 readers", "Gizli · sen ve 3 okuyucu"},
      {"Ayşe", 0, "Secret · you and Ayşe", "Gizli · sen ve Ayşe"},
      {"Ayşe", 1, "Secret · you, Ayşe and 1 reader", "Gizli · sen, Ayşe ve 1 okuyucu"},
      {"Ayşe", 12, "Secret · you, Ayşe and 12 readers", "Gizli · sen, Ayşe ve 12 okuyucu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(secretChannelSummaryLine(english(), c.owner, c.n), QString::fromUtf8(c.en));
    EXPECT_EQ(secretChannelSummaryLine(turkish(), c.owner, c.n), QString::fromUtf8(c.tr));
  }
}

TEST(SecretChannelCreationTest, SearchFoldsTurkishLetters) {
  // Nothing is submitted in this test, so this coroutine just fills the parameter.
  CreateSecretChannelForm::Create never =
      [](QString, QStringList) -> QCoro::Task<std::optional<network::ChannelSummary>> { co_return std::nullopt; };
  l10n::Translations translations;
  CreateSecretChannelForm form(never, {}, false, translations);
  // Self is the owner and no candidate, which leaves four. Oya has no kind of i in the name and
  // shows that the filter really filters.
  form.setMembers(loaded({member("me", "Me", ServerRole::owner), member("a", "Işık"), member("b", "İpek"),
                          member("c", "irem"), member("d", "Oya")},
                         "me"));
  // Plain Unicode case folding keeps ı and i apart, so a simple case-insensitive match for ı would
  // find Işık alone. All four letters have to fold to one, and the spaces around " I " have to go.
  for (const char* query : {" I ", "i", "ı", "İ"}) {
    form.setQuery(QString::fromUtf8(query));
    EXPECT_EQ(idsOf(form.shownCandidates()), (QStringList{"a", "b", "c"})) << query;
  }
  form.setQuery("  ");
  EXPECT_EQ(form.shownCandidates().size(), 4) << "a blank query keeps every candidate";
}

TEST(SecretChannelCreationTest, OneRequestInTickOrderAndItsFailures) {
  Form f("me");
  for (const char* id : {"m7", "m2", "m9"}) f.form.setChosen(id, true);
  // Unticking gives up the place in the order and ticking again goes to the end: m7, m2, m9
  // becomes m7, m9 and then m7, m9, m2.
  f.form.setChosen("m2", false);
  f.form.setChosen("m2", true);
  // This query hides m7 and m2, which must stay chosen and be sent all the same.
  f.form.setQuery("Member 9");
  f.form.forward({});
  f.form.back();
  EXPECT_EQ(f.form.step(), 0);
  EXPECT_EQ(f.form.chosen(), (QStringList{"m7", "m9", "m2"})) << "back keeps the readers";
  EXPECT_EQ(f.form.query(), "Member 9");
  f.form.forward({});

  f.form.forward("   ");
  EXPECT_EQ(f.form.errorLine(), "Channel name required");
  EXPECT_TRUE(f.sent.isEmpty()) << "an empty name never reaches the service";

  // A failure that has nothing to do with the readers stays on the name step and ends busy, so the
  // user can send again from there.
  f.refuse = unreachable();
  f.form.forward(" plans ");
  settle();
  EXPECT_EQ(f.sent, QStringList{"plans: m7,m9,m2"}) << "trimmed, ticked order, neither the user nor the owner";
  EXPECT_EQ(f.form.step(), 1);
  EXPECT_FALSE(f.form.busy());
  EXPECT_EQ(f.form.errorLine(), network::apiFailureLine(english(), f.refuse));

  // This refusal can be cured by unticking someone, and that is done on step 0, so the form goes
  // back there and takes the line along.
  f.refuse = refusal(409, "SECRET_CHANNEL_FULL");
  f.form.forward("plans");
  settle();
  EXPECT_EQ(f.form.step(), 0) << "a full channel goes back to the readers";
  EXPECT_EQ(f.form.errorLine(), "This Secret channel is full (50 readers max).");
  f.form.forward({});
  EXPECT_EQ(f.form.errorLine(), "") << "Next clears the line";

  f.refuse = nullptr;
  int created = 0;
  QObject::connect(&f.form, &CreateSecretChannelForm::created, [&] { ++created; });
  // The second call comes before settle and must add nothing. The 3 requests below are the two
  // refused ones and this one.
  f.form.forward("plans");
  f.form.forward("plans");
  settle();
  EXPECT_EQ(f.sent.size(), 3) << "one request while busy";
  // One refresh after three requests: the refused ones asked for none.
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace ravok::servers::test

namespace ravok::servers::test {
namespace {

using network::ServerMember;
using network::ServerRole;
using ravok::test::QmlHarness;

// The dialog as the flow opens it over the app's overlay layer, driven by clicks and keys.
struct SecretChannelDialogTest : ::testing::Test {
  // The stage comes first because the presenter is built from its clock.
  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  // Held by pointer so that the destructor can close the window before the presenter goes.
  std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();

  // Without animations and with the text cursor's blinking off, a picture does not depend on the
  // moment it is taken. The presenter is installed before a test loads its overlay layer.
  SecretChannelDialogTest() {
    stage.theme.setReducedMotion(true);
    design::QmlOverlayPresenter::install(&presenter);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  // The order matters: the window goes first, events it left behind are delivered while the
  // presenter is still installed, and then the global pointer is cleared before the presenter
  // itself is destroyed.
  ~SecretChannelDialogTest() override {
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
};

// Both steps on screen, the readers at the cap, and a create by Enter.
TEST_F(SecretChannelDialogTest, Shots) {
  LoadedMembers members;
  QList<ServerMember> roster{member("owner", "Ayşe Yılmaz", ServerRole::owner),
                             member("bot", "Dice", ServerRole::member, true), member("me", "Me")};
  // Nine names serve 52 members, so the number is added to tell them apart, as in "Bora 0" and
  // "Bora 9".
  const char* names[] = {"Bora", "Cem", "Deniz", "Ece", "Fırat", "Gül", "Hakan", "Işıl", "İpek"};
  for (int i = 0; i < 52; ++i)
    roster << member(QStringLiteral("m%1").arg(i), QString::fromUtf8(names[i % 9]) + QStringLiteral(" %1").arg(i));
  ASSERT_TRUE(members.load(roster));
  // The dialog needs an OverlayLayer in the scene to appear in, so this has to be loaded before
  // the flow starts.
  ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Design\nItem { OverlayLayer { anchors.fill: parent } }",
                                {}, QSize(900, 760)),
            nullptr);
  // The keys typed later reach a field with focus, and that needs an active window.
  harness->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  QStringList sent;
  // The env's callable answers true here and the flow opens a dialog; the page test answers false
  // and gets a pushed page. The flow runs on while the test acts, and `sent` is captured by
  // reference, so it must outlive the flow.
  auto flow = showCreateSecretChannel(
      ServersEnv{stage.translations, presenter, [] { return true; }}, {}, members.bloc.get(),
      [&](QString name, QStringList readers) -> QCoro::Task<std::optional<network::ChannelSummary>> {
        sent << name + ": " + readers.join(',');
        co_return network::ChannelSummary{};
      });
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*harness, "secret-readers-search"); }));
  auto* dialog = harness->find("create-secret-channel-dialog");
  ASSERT_TRUE(dialog);
  // Taking the form from the dialog lets the test tick fifty rows without fifty clicks, while the
  // screen still follows.
  auto* form = dialog->property("viewModel").value<CreateSecretChannelForm*>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->ownerLabel(), QString::fromUtf8("Ayşe Yılmaz"));

  // The user is not the owner, so 50 ticks count 51: the cap line shows and Next is off.
  for (int i = 0; i < 50; ++i) form->setChosen(QStringLiteral("m%1").arg(i), true);
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "secret-channel-cap"));
  EXPECT_FALSE(harness->find<QQuickItem>("secret-channel-forward")->isEnabled());
  stage.shoot(*harness, "secret-create-readers-full");

  // Unticking m49 and m10 to m48 leaves m0 to m9, the 10 readers of the summary line, which leaves
  // out the user and the owner.
  form->setChosen("m49", false);
  for (int i = 10; i < 49; ++i) form->setChosen(QStringLiteral("m%1").arg(i), false);
  settle();
  ravok::test::click(*harness, "secret-channel-forward");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*harness, "secret-channel-name"); }));
  EXPECT_EQ(ravok::test::textOf(*harness, "secret-channel-summary"),
            QString::fromUtf8("Secret · you, Ayşe Yılmaz and 10 readers"));
  // The keys go to the window, not to the field, so the text arrives only if the name step took
  // the focus itself.
  ravok::test::typeKeys(harness->window(), u"plans");
  EXPECT_EQ(ravok::test::textOf(*harness, "secret-channel-name"), "plans") << "the name field has the keys at once";
  stage.shoot(*harness, "secret-create-name");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  ravok::test::await(std::move(flow));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(sent[0].startsWith("plans: m0,m1,m2,")) << sent[0].toStdString();
}

// On a compact window the flow pushes its page above the server: Back on the name step returns to
// the readers, a create pops the page and ends the flow, and the page's back ends it with nothing
// made. Its pictures are the page's.
using SecretChannelPageTest = SecretChannelDialogTest;
// The flow only pushes a route here. The test plays the page stack: showPage builds model and view
// from the top route, and dropPage destroys them after the pop.
TEST_F(SecretChannelPageTest, Shots) {
  LoadedMembers members;
  QList<ServerMember> roster{member("owner", "Ayşe Yılmaz", ServerRole::owner), member("me", "Me")};
  for (int i = 0; i < 6; ++i) roster << member(QStringLiteral("m%1").arg(i), QStringLiteral("Deniz %1").arg(i));
  ASSERT_TRUE(members.load(roster));
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  router.go(QStringLiteral("/servers"));
  QStringList sent;
  auto create = [&](QString name, QStringList readers) -> QCoro::Task<std::optional<network::ChannelSummary>> {
    sent << name + ": " + readers.join(',');
    co_return network::ChannelSummary{};
  };
  const ServersEnv compact{stage.translations, presenter, [] { return false; }};
  // The view is declared after its model and so goes first, also when an ASSERT returns early.
  std::unique_ptr<CreateSecretChannelPageModel> model;
  std::unique_ptr<QmlHarness> page;
  // The pushed page as the page directory makes it.
  auto showPage = [&] {
    // Any other page on top gives false, so the caller's ASSERT stops the test before a model is
    // built from the wrong route.
    const navigation::StackPage* top = router.topPage();
    if (!top || top->route.page != "CreateSecretChannelPage") return false;
    model =
        std::make_unique<CreateSecretChannelPageModel>(&router, top->route.extra.value<navigation::SheetPagePush>());
    page = std::make_unique<QmlHarness>();
    if (!page->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/CreateSecretChannelPage.qml"),
                    {{"viewModel", QVariant::fromValue(model.get())}}, QSize(400, 760)))
      return false;
    page->window()->requestActivate();
    return QTest::qWaitForWindowActive(page->window());
  };
  // What the page stack does with a popped page.
  auto dropPage = [&] {
    // The view is bound to the model and has to go before it.
    page.reset();
    model.reset();
  };

  auto flow = showCreateSecretChannel(compact, {}, members.bloc.get(), create, "s1", &router);
  // Checked without a wait: the flow pushes its page before it first suspends.
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1/secret-channels/new");
  ASSERT_TRUE(showPage());
  CreateSecretChannelForm* form = model->form();
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->inDialog());
  settle();
  EXPECT_EQ(ravok::test::textOf(*page, "create-secret-channel-page-heading", "title"), form->stepTitle());
  EXPECT_FALSE(ravok::test::shown(*page, "secret-channel-back")) << "Back is the name step's";
  form->setChosen("m0", true);
  form->setChosen("m3", true);
  settle();
  stage.shoot(*page, "secret-create-page-readers");
  ravok::test::click(*page, "secret-channel-forward");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*page, "secret-channel-name"); }));
  // This is the form's own back, which changes the step and leaves the page where it is.
  ravok::test::click(*page, "secret-channel-back");
  EXPECT_EQ(form->step(), 0);
  ravok::test::click(*page, "secret-channel-forward");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return form->step() == 1; }));
  ravok::test::typeKeys(page->window(), u"plans");
  EXPECT_EQ(ravok::test::textOf(*page, "secret-channel-name"), "plans");
  stage.shoot(*page, "secret-create-page-name");
  ravok::test::click(*page, "secret-channel-forward");
  // Wait for the pop before dropping the page, since the model has to live until it has left the
  // router. The flow is awaited after that.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  dropPage();
  ravok::test::await(std::move(flow));
  EXPECT_EQ(sent, QStringList{"plans: m0,m3"});

  // The page's back: nothing is made.
  auto again = showCreateSecretChannel(compact, {}, members.bloc.get(), create, "s1", &router);
  ASSERT_TRUE(showPage());
  settle();
  // Unlike the form's back, this one pops the page and so ends the flow.
  ravok::test::click(*page, "create-secret-channel-page-back");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  dropPage();
  ravok::test::await(std::move(again));
  // Still the one request of the first flow.
  EXPECT_EQ(sent.size(), 1);
}

}  // namespace
}  // namespace ravok::servers::test
