// Joining and creating a server: the join holder's steps against the service's answers, the lines
// of failed lookups and joins, one request for a double submit, the body's typed code; the create
// body's checks; the flows on desktop and compact windows (a dialog closed before its answer opens
// nothing, a link's code normalised); and both dialogs on screen over the app's overlay layer.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>

#include "core/deeplink/app_links.h"
#include "core/navigation/router.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "features/servers/server_flows.h"
#include "servers_fakes.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_sync_faces.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::ServerRole;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Flattens a state to one line, so a whole run can be compared as a list of strings. A looked-up
// server reads "ready KTX-492F Atlas 3": the code as it was given, the name and the member count.
// The last std::get throws if the state is a kind not handled above it.
QString describe(const JoinServerState& state) {
  if (const auto* entry = std::get_if<JoinServerEntry>(&state))
    return entry->failure ? QStringLiteral("entry ! ") + entry->failure(english()) : QStringLiteral("entry");
  if (std::holds_alternative<JoinServerChecking>(state)) return QStringLiteral("checking");
  if (const auto* ready = std::get_if<JoinServerReady>(&state))
    return QStringLiteral("ready %1 %2 %3").arg(ready->code, ready->preview.name).arg(ready->preview.memberCount);
  if (std::holds_alternative<JoinServerJoining>(state)) return QStringLiteral("joining");
  const auto& joined = std::get<JoinServerJoined>(state);
  return QStringLiteral("joined %1 %2").arg(joined.result.server.id, joined.result.joined ? "new" : "member");
}

// Shared by the tests that expect a code to be turned down for its form; in the step cases below
// such a code reaches no service call.
const QString kNotACode = QStringLiteral("That doesn't look like an invite code.");

// The join holder from a typed code to its last step: a lookup, and "Join" when the preview shows.
TEST(JoinServerBlocTest, Steps) {
  // A null exception_ptr lets that call succeed. states leaves out the initial entry, since only
  // changes are recorded, and calls holds what reached the service.
  struct Case {
    const char* name;
    QString code;
    std::exception_ptr previewError;
    std::exception_ptr redeemError;
    std::optional<QString> memberOf;  // the server the user is in; "throw": the check fails
    QStringList states;
    QStringList calls;
  };
  const QJsonObject in30{{"retry_after_seconds", 30}};
  const QJsonObject in90{{"retry_after_seconds", 90}};
  // The ready state keeps the code as typed, and only the service gets the normalised form: "ktx
  // 492f" is looked up as KTX-492F and ILO-492F as 110-492F. A code that does not normalise (the U
  // in KTU, or six or eight characters where seven are needed) still passes through checking but
  // makes no call. A refused redeem leads back to the entry, not to the preview.
  const Case cases[] = {
      {"lower case with a blank for the dash",
       "ktx 492f",
       {},
       {},
       {},
       {"checking", "ready ktx 492f Atlas 3", "joining", "joined s9 new"},
       {"preview KTX-492F", "redeem KTX-492F"}},
      {"I, L and O read as 1, 1 and 0",
       "ILO-492F",
       {},
       {},
       {},
       {"checking", "ready ILO-492F Atlas 3", "joining", "joined s9 new"},
       {"preview 110-492F", "redeem 110-492F"}},
      {"a letter outside the alphabet", "KTU-492F", {}, {}, {}, {"checking", "entry ! " + kNotACode}, {}},
      {"six characters", "KTX-492", {}, {}, {}, {"checking", "entry ! " + kNotACode}, {}},
      {"eight characters", "KTX-492FF", {}, {}, {}, {"checking", "entry ! " + kNotACode}, {}},
      {"a server the user is in already: no redeem",
       "KTX-492F",
       {},
       {},
       QStringLiteral("s9"),
       {"checking", "joined s9 member"},
       {"preview KTX-492F"}},
      {"a membership check that fails counts as none",
       "KTX-492F",
       {},
       {},
       QStringLiteral("throw"),
       {"checking", "ready KTX-492F Atlas 3", "joining", "joined s9 new"},
       {"preview KTX-492F", "redeem KTX-492F"}},
      {"an unknown invite",
       "KTX-492F",
       refusal(404, "INVITE_INVALID"),
       {},
       {},
       {"checking", "entry ! That invite isn't valid. Ask for a fresh code."},
       {"preview KTX-492F"}},
      {"an unreachable service",
       "KTX-492F",
       unreachable(),
       {},
       {},
       {"checking", "entry ! Couldn't reach the server. Check your connection."},
       {"preview KTX-492F"}},
      {"a redeem refused for 30 s: back to the entry",
       "KTX-492F",
       {},
       refusal(429, "INVITE_BLOCKED", in30),
       {},
       {"checking", "ready KTX-492F Atlas 3", "joining", "entry ! Too many invite attempts. Try again in 30 seconds."},
       {"preview KTX-492F", "redeem KTX-492F"}},
      {"a redeem refused for 90 s: 2 minutes",
       "KTX-492F",
       {},
       refusal(429, "INVITE_BLOCKED", in90),
       {},
       {"checking", "ready KTX-492F Atlas 3", "joining", "entry ! Too many invite attempts. Try again in 2 minutes."},
       {"preview KTX-492F", "redeem KTX-492F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInvites invites;
    invites.previewError = c.previewError;
    invites.redeemError = c.redeemError;
    const std::optional<QString> member = c.memberOf;
    // An empty member is unequal to any id, so the answer is nullopt and the preview follows.
    // "throw" fails with a plain runtime_error, not an API error.
    MemberOf memberOf = [member](QString id) -> QCoro::Task<std::optional<network::ServerSummary>> {
      if (member == QStringLiteral("throw")) throw std::runtime_error("offline");
      if (member == id) co_return summary(id, QStringLiteral("Atlas"));
      co_return std::nullopt;
    };
    JoinServerBloc bloc(invites, memberOf);
    QStringList states;
    // Records first, then confirms from inside the notification, as soon as the preview is there.
    // After a refused redeem the state is an entry, so no second confirm is sent.
    QObject::connect(&bloc, &StateHolderBase::stateChanged, [&] {
      states << describe(bloc.state());
      if (std::holds_alternative<JoinServerReady>(bloc.state())) bloc.add(JoinConfirmed{});
    });
    bloc.add(JoinPreviewRequested{c.code});
    // The result is not checked, because on a timeout the comparison below shows which states are
    // lacking. The settle after it leaves time for a surplus state or call, which would otherwise
    // go unnoticed.
    waitUntil([&] { return states.size() >= c.states.size(); }, 2000);
    settle();
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(invites.calls, c.calls);
  }
}

TEST(JoinServerBlocTest, ConfirmOutsideThePreviewAndRestart) {
  FakeInvites invites;
  JoinServerBloc bloc(invites, {});
  bloc.add(JoinConfirmed{});
  settle();
  EXPECT_TRUE(invites.calls.isEmpty()) << "nothing to join before a preview";
  invites.previewError = refusal(404, "INVITE_INVALID");
  bloc.add(JoinPreviewRequested{QStringLiteral("KTX-492F")});
  settle();
  // ASSERT, because the restart proves nothing unless there is a failure line to clear.
  ASSERT_EQ(describe(bloc.state()), "entry ! That invite isn't valid. Ask for a fresh code.");
  bloc.add(JoinRestarted{});
  settle();
  EXPECT_EQ(describe(bloc.state()), "entry") << "no failure line after a restart";
}

// Checks the wording on its own, without a bloc. A refusal without seconds reads "a few minutes";
// 30 stays in seconds, 60 becomes 1 minute, and 90, one and a half minutes, reads 2. An error that
// is not from the service gets the general line.
TEST(JoinFailureMessageTest, Lines) {
  struct Case {
    std::exception_ptr error;
    QString english;
    QString turkish;
  };
  const Case cases[] = {
      {std::make_exception_ptr(network::InvalidInviteCode()), kNotACode,
       QString::fromUtf8("Bu bir davet kodu gibi görünmüyor.")},
      {refusal(404, "INVITE_INVALID"), "That invite isn't valid. Ask for a fresh code.",
       QString::fromUtf8("Bu davet geçerli değil. Yeni bir kod iste.")},
      {refusal(429, "INVITE_BLOCKED"), "Too many invite attempts. Try again in a few minutes.", {}},
      {refusal(429, "INVITE_BLOCKED", {{"retry_after_seconds", 30}}),
       "Too many invite attempts. Try again in 30 seconds.",
       {}},
      {refusal(429, "INVITE_BLOCKED", {{"retry_after_seconds", 60}}),
       "Too many invite attempts. Try again in 1 minute.",
       {}},
      {refusal(429, "INVITE_BLOCKED", {{"retry_after_seconds", 90}}),
       "Too many invite attempts. Try again in 2 minutes.",
       {}},
      {unreachable(), "Couldn't reach the server. Check your connection.", {}},
      {std::make_exception_ptr(std::runtime_error("parse")), "Something went wrong. Try again.",
       QString::fromUtf8("Bir şeyler ters gitti. Tekrar dene.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joinFailureMessage(english(), c.error), c.english);
    // An empty Turkish text means the case does not check it, not that the line is empty.
    if (!c.turkish.isEmpty()) {
      EXPECT_EQ(joinFailureMessage(turkish(), c.error), c.turkish);
    }
  }
}

// Drives the join view model without QML. The results it hands over land in joined, so a test can
// check both the result and how often it came.
struct JoinBodyTest : ::testing::Test {
  l10n::Translations translations;
  FakeInvites invites;
  QList<network::ServerJoinResult> joined;
  // The code goes to the bloc and to the view model alike, and a given code starts the lookup
  // without submit. No membership check is passed, so a found server shows its preview. The
  // callback holds this, so a body must not outlive the fixture; the tests keep it as a local.
  std::unique_ptr<JoinServerViewModel> make(std::optional<QString> code = std::nullopt) {
    return std::make_unique<JoinServerViewModel>(joinServerBloc(invites, {}, code), code, true, translations,
                                                 [this](const network::ServerJoinResult& r) { joined << r; });
  }
};

TEST_F(JoinBodyTest, TheCodeIsUpperCasedAndSurvivesEveryStep) {
  auto body = make();
  // Typing only changes the case; the blank stays in the field until the lookup turns "KTX 492F"
  // into KTX-492F.
  EXPECT_EQ(body->typed("ktx 492f"), "KTX 492F");
  body->submit();
  settle();
  EXPECT_EQ(body->step(), "preview");
  EXPECT_EQ(body->previewName(), "Atlas");
  EXPECT_EQ(body->previewSubtitle(), "3 members");
  body->notThisOne();
  settle();
  EXPECT_EQ(body->step(), "entry");
  EXPECT_EQ(body->code(), "KTX 492F") << "the looked-up code stays in the field";
  EXPECT_EQ(body->failureLine(), "");

  body->typed("   ");
  body->submit();
  settle();
  EXPECT_EQ(invites.calls, QStringList{"preview KTX-492F"}) << "a blank field sends nothing";
  EXPECT_EQ(body->failureLine(), "");
}

TEST_F(JoinBodyTest, ADoubleSubmitOrJoinSendsOneRequestAndHandsTheResultOverOnce) {
  // Keeps each service call open until the test completes its answer, so the second submit and the
  // second join come while the first request is still running.
  invites.holding = true;
  auto body = make();
  body->typed("KTX-492F");
  body->submit();
  body->submit();
  settle();
  EXPECT_TRUE(body->busy());
  // ASSERT, since the next line indexes the list; it also shows that the second submit sent
  // nothing.
  ASSERT_EQ(invites.previews.size(), 1);
  invites.previews[0]->answer.complete(invites.found);
  settle();
  body->join();
  body->join();
  settle();
  EXPECT_EQ(body->step(), "preview") << "the preview stays while joining";
  ASSERT_EQ(invites.redeems.size(), 1);
  invites.redeems[0]->answer.complete(network::ServerJoinResult{summary("s9", "Atlas"), true});
  settle();
  EXPECT_EQ(invites.calls, (QStringList{"preview KTX-492F", "redeem KTX-492F"}));
  ASSERT_EQ(joined.size(), 1);
  EXPECT_EQ(joined[0].server.id, "s9");
}

TEST_F(JoinBodyTest, AServerTheUserIsInShowsProgressAndOpens) {
  // Built by hand because make passes no membership check, and this test needs one that says yes
  // to any id.
  auto body = std::make_unique<JoinServerViewModel>(
      joinServerBloc(
          invites,
          [](QString id) -> QCoro::Task<std::optional<network::ServerSummary>> {
            co_return summary(id, QStringLiteral("Atlas"));
          },
          QStringLiteral("KTX-492F")),
      QStringLiteral("KTX-492F"), true, translations, [this](const network::ServerJoinResult& r) { joined << r; });
  settle();
  // The lookup ran without a submit, as the code was there from the start. The result carries
  // joined false: the check found the server, and no redeem was sent.
  EXPECT_EQ(body->step(), "progress");
  ASSERT_EQ(joined.size(), 1);
  EXPECT_FALSE(joined[0].joined);
  EXPECT_EQ(invites.calls, QStringList{"preview KTX-492F"});
}

// Creating: the checks of the body, the one request and its failure line.
TEST(CreateServerBodyTest, NameChecksOneRequestAndTheFailureLine) {
  l10n::Translations translations;
  QStringList sent;
  std::exception_ptr refuse;
  std::shared_ptr<Completer<network::ServerSummary>> held;
  // Notes the name before it decides, so a refused request counts in sent too. Then it throws if
  // refuse is set, or waits on held, a new completer for each call.
  CreateServerViewModel::Create create = [&](QString name) -> QCoro::Task<network::ServerSummary> {
    sent << name;
    if (refuse) std::rethrow_exception(refuse);
    held = std::make_shared<Completer<network::ServerSummary>>();
    co_return co_await held->wait();
  };
  QStringList created;
  CreateServerViewModel body(create, true, translations,
                             [&](const network::ServerSummary& s) { created << s.id + " " + s.name; });

  body.submit("   ");
  EXPECT_EQ(body.nameError(), "Give the server a name.");
  EXPECT_TRUE(sent.isEmpty());
  body.edited();
  EXPECT_EQ(body.nameError(), "");

  refuse = refusal(429, "SERVER_CREATES_LIMITED");
  body.submit("Atlas");
  settle();
  EXPECT_FALSE(body.busy());
  // Without this, two empty lines would pass the comparison below. That one asks apiFailureLine
  // itself, so a new wording there does not break the test.
  EXPECT_FALSE(body.failure().isEmpty());
  EXPECT_EQ(body.failure(), network::apiFailureLine(english(), refuse));
  body.edited();
  EXPECT_EQ(body.failure(), "") << "typing clears the line";

  refuse = nullptr;
  body.submit("  Atlas  North ");
  body.submit("  Atlas  North ");
  settle();
  // The first entry is the refused try from above. "  Atlas  North " adds only one more, although
  // it was submitted twice.
  EXPECT_EQ(sent, (QStringList{"Atlas", "Atlas  North"})) << "trimmed, inner blanks kept, one request";
  EXPECT_TRUE(body.busy());
  held->complete(summary("s5", "Atlas  North", ServerRole::owner));
  settle();
  EXPECT_EQ(created, QStringList{"s5 Atlas  North"});
  EXPECT_TRUE(body.busy()) << "the opener closes it";
}

// The flows over a real router, store and server list.
struct ServerFlowsTest : storage::test::DatabaseTest {
  // The base goes first, because the list takes database() from it; that is also why the list is
  // made here and not where it is declared. Each test starts on /home, so "nothing opened" can be
  // checked as still being there.
  void SetUp() override {
    storage::test::DatabaseTest::SetUp();
    list = std::make_unique<ServerListBloc>(
        ServerListServices{directory, database(), faces, pictures, media, nudge, sweep, unread});
    router.go(QStringLiteral("/home"));
  }
  // One flag feeds both parts: ServersEnv gets it as it is and ServerOpeners its opposite, so the
  // two must change together. With true the flows open dialogs, with false they push pages.
  ServerFlows flows(bool desktop) {
    return ServerFlows{ServersEnv{translations, sheets, [desktop] { return desktop; }},
                       ServerOpeners{&router, &workspace, list.get(), [desktop] { return !desktop; }}, invites};
  }
  QString top() const { return navigation::topLocationOf(router); }

  l10n::Translations translations;
  HeldOverlays sheets;
  FakeInvites invites;
  FakeDirectory directory;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  RecordingMedia media;
  RecordingSweep sweep;
  sync::ServerPermissionsNudge nudge;
  sync::CommunityUnreadStore unread;
  // Declared after the services it is given, so it is destroyed before them.
  std::unique_ptr<ServerListBloc> list;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  ServerWorkspaceCubit workspace;
};

TEST_F(ServerFlowsTest, CompactWindowsPushPagesWithOnlyNormalisedCodes) {
  QObject context;
  // On compact windows the flow ends once the page is pushed, so it can be awaited at once; a
  // dialog's flow stays open until its sheet is answered.
  ravok::test::await(showJoinServer(flows(false), &context, QStringLiteral("ktx 492f")));
  EXPECT_EQ(top(), "/servers/join/KTX-492F");
  ravok::test::await(showJoinServer(flows(false), &context, QStringLiteral("../../settings")));
  EXPECT_EQ(top(), "/servers/join") << "a code that does not normalise reaches no path";
  ravok::test::await(showCreateServer(flows(false), &context));
  EXPECT_EQ(top(), "/servers/create");
  EXPECT_TRUE(sheets.sheets.isEmpty());
}

TEST_F(ServerFlowsTest, ALinksCodeStartsTheDialogCheckingItsNormalisedForm) {
  QObject context;
  // Holds the lookup, so the dialog can be closed while it is still running.
  invites.holding = true;
  auto flow = showJoinServer(flows(true), &context, QStringLiteral("ktx 492f"));
  settle();
  ASSERT_EQ(sheets.sheets.size(), 1);
  EXPECT_EQ(sheets.sheets[0].maxWidth, 380);
  auto* body = sheets.sheetModel<JoinServerViewModel>();
  ASSERT_TRUE(body);
  // A link's code is shown normalised, with its dash, unlike typed text, which keeps its blank.
  EXPECT_EQ(body->code(), "KTX-492F");
  EXPECT_TRUE(body->busy()) << "already checking";
  EXPECT_EQ(invites.calls, QStringList{"preview KTX-492F"});

  // Closed during the lookup: the answer that comes later opens nothing.
  sheets.sheetAnswer.complete(std::nullopt);
  ravok::test::await(std::move(flow));
  invites.previews[0]->answer.complete(invites.found);
  settle();
  EXPECT_EQ(top(), "/home");
  EXPECT_FALSE(workspace.state().server);
}

TEST_F(ServerFlowsTest, AJoinedDialogOpensTheServerOnlyWhileItsScreenIsThere) {
  // Makes the user a member through the server list, so the lookup alone finishes the join and the
  // body goes straight to its progress step.
  directory.servers = {summary("s9", "Atlas")};
  // The order matters: router and workspace carry over between the passes, and only the true pass
  // changes them. Run first, it would leave /servers and a chosen server behind, and the false
  // pass would fail.
  for (const bool screenStays : {false, true}) {
    SCOPED_TRACE(screenStays);
    // On the heap, so the test can destroy the screen while the flow waits for its sheet.
    auto context = std::make_unique<QObject>();
    auto flow = showJoinServer(flows(true), context.get(), std::nullopt);
    settle();
    auto* body = sheets.sheetModel<JoinServerViewModel>();
    body->typed("KTX-492F");
    body->submit();
    settle();
    ASSERT_EQ(body->step(), "progress") << "the list has s9: a member already";
    // Goes before the answer is given: the flow then wakes up with its screen gone and must open
    // nothing.
    if (!screenStays) context.reset();
    // true is the answer of a dialog that did its work; the other tests use nullopt for one closed
    // early.
    sheets.sheetAnswer.complete(QVariant(true));
    ravok::test::await(std::move(flow));
    settle();
    EXPECT_EQ(top(), screenStays ? "/servers" : "/home");
    EXPECT_EQ(workspace.state().server.has_value(), screenStays);
  }
}

TEST_F(ServerFlowsTest, ACreatedServerIsChosenInTheWorkspace) {
  QObject context;
  auto flow = showCreateServer(flows(true), &context);
  settle();
  ASSERT_EQ(sheets.sheets.size(), 1);
  EXPECT_EQ(sheets.sheets[0].maxWidth, 560);
  auto* body = sheets.sheetModel<CreateServerViewModel>();
  ASSERT_TRUE(body);
  body->submit(" Atlas ");
  settle();
  EXPECT_TRUE(directory.calls.contains("create Atlas"));
  sheets.sheetAnswer.complete(QVariant(true));
  ravok::test::await(std::move(flow));
  ASSERT_TRUE(workspace.state().server);
  EXPECT_EQ(workspace.state().server->serverId, "new");
  EXPECT_EQ(workspace.state().server->role, ServerRole::owner);
  EXPECT_EQ(top(), "/servers");

  // Closed without creating: nothing opens.
  router.go(QStringLiteral("/home"));
  // Without this the server created above would still be chosen, and the last check would fail for
  // the wrong reason.
  workspace.clearServer();
  auto closed = showCreateServer(flows(true), &context);
  settle();
  sheets.sheetAnswer.complete(std::nullopt);
  ravok::test::await(std::move(closed));
  EXPECT_EQ(top(), "/home");
  EXPECT_FALSE(workspace.state().server);
}

// The two dialogs as the flows open them, over the app's real overlay layer.
struct ServerDialogsTest : ::testing::Test {
  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  FakeInvites invites;
  std::exception_ptr createError;
  QStringList created;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  ServerWorkspaceCubit workspace;
  // Held by pointer, so the destructor can end the window ahead of the other members.
  std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
  QObject context;

  // Reduced motion and a flash time of 0, which stops the text cursor from blinking, keep the
  // shots the same from run to run. The presenter is installed before a test loads the overlay
  // layer.
  ServerDialogsTest() {
    stage.theme.setReducedMotion(true);
    design::QmlOverlayPresenter::install(&presenter);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  // The order matters: the window with its overlay layer goes first, then events still posted are
  // delivered, both while the presenter is installed. It is uninstalled last, yet before the
  // member itself is destroyed, so no pointer to it stays behind.
  ~ServerDialogsTest() override {
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
  // No server list is passed, so the user counts as a member of nothing and a lookup ends in the
  // preview with its join button.
  ServerFlows flows() {
    return ServerFlows{ServersEnv{stage.translations, presenter, [] { return true; }},
                       ServerOpeners{&router, &workspace, nullptr, [] { return false; }}, invites};
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The window has to be
  // active, or the keys the tests send may not reach the focused field.
  void showLayer() {
    ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Design\nItem { OverlayLayer { anchors.fill: parent } }",
                                  {}, QSize(900, 640)),
              nullptr);
    harness->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  }
  QString text(const char* name, const char* property = "text") {
    return ravok::test::textOf(*harness, QString::fromLatin1(name), property);
  }
};

TEST_F(ServerDialogsTest, TheJoinFieldTakesTypingAtOnceUpperCasedAndEnterLooksUp) {
  showLayer();
  // Kept and not awaited: the flow ends only when the dialog closes, and the test has to act on
  // the open dialog.
  auto flow = showJoinServer(flows(), &context, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "join-server-code"); }));
  settle();
  // No click comes first, so this passes only if the dialog gave the field the focus by itself.
  ravok::test::typeKeys(harness->window(), u"ktx 492f");
  EXPECT_EQ(text("join-server-code"), "KTX 492F");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "join-server-join"); }));
  EXPECT_EQ(invites.calls, QStringList{"preview KTX-492F"});
  // Closes the dialog, which lets the flow end; without it the await below would have nothing to
  // finish it.
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(flow));
  EXPECT_TRUE(invites.calls.size() == 1) << "closed: no redeem";
}

TEST_F(ServerDialogsTest, Shots) {
  showLayer();
  // Join: the entry with a failure line, then the preview.
  auto join = showJoinServer(flows(), &context, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "join-server-code"); }));
  settle();
  stage.shoot(*harness, "servers-join-entry");
  // U is not a letter of invite codes, so the failure comes without a service call and a settle is
  // enough to see it.
  ravok::test::typeKeys(harness->window(), u"ktu 492f");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(text("join-server-code", "errorText"), kNotACode);
  stage.shoot(*harness, "servers-join-failure");
  // "KTU 492F" has eight characters, seven of the code and the blank, so eight backspaces empty
  // the field.
  for (int i = 0; i < 8; ++i) QTest::keyClick(harness->window(), Qt::Key_Backspace);
  ravok::test::typeKeys(harness->window(), u"KTX-492F");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "join-server-join"); }));
  settle();
  stage.shoot(*harness, "servers-join-preview");
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(join));
  settle();

  // Create: empty, then refused.
  auto create = showCreateServer(flows(), &context);
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "create-server-name"); }));
  settle();
  stage.shoot(*harness, "servers-create");
  // Enter on the empty field submits a blank name, which the body turns down by itself, without a
  // request.
  QTest::keyClick(harness->window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(text("create-server-name", "errorText"), "Give the server a name.");
  ravok::test::typeKeys(harness->window(), u"Atlas");
  QTest::keyClick(harness->window(), Qt::Key_Return);
  // Waits for some failure text, whatever it says; the create body's own test compares the
  // wording.
  ASSERT_TRUE(waitUntil([&] { return !text("create-server-failure").isEmpty(); }));
  stage.shoot(*harness, "servers-create-failure");
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(create));
}

// The pages of compact windows: a link's code already looked up, and the joined server opened as
// its page; the create page.
struct ServerPagesTest : ::testing::Test {
  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  FakeInvites invites;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  ServerWorkspaceCubit workspace;
  // Built from the members above it, so it has to stay below them. The flags are the opposite of
  // the dialog fixture's: not desktop, but compact.
  ServerFlows flows{ServersEnv{stage.translations, overlays, [] { return false; }},
                    ServerOpeners{&router, &workspace, nullptr, [] { return true; }}, invites};
  QObject parent;
  // Below parent, which is handed to the page models, so the loaded QML is destroyed before parent
  // is.
  QmlHarness harness;
};

TEST_F(ServerPagesTest, AJoinPageOpensTheJoinedServersPage) {
  router.go(QStringLiteral("/servers"));
  // The model starts the lookup from its code, so after a settle the page is at the preview
  // without a submit.
  JoinServerViewModel* page = joinServerPageModel(flows, QStringLiteral("KTX-492F"), &parent);
  settle();
  ASSERT_EQ(page->step(), "preview");
  page->join();
  settle();
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s9");
  EXPECT_FALSE(workspace.state().server) << "compact: a page, not the workspace";
}

TEST_F(ServerPagesTest, Shots) {
  JoinServerViewModel* join = joinServerPageModel(flows, QStringLiteral("KTX-492F"), &parent);
  settle();
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/JoinServerPage.qml"),
                         {{"viewModel", QVariant::fromValue(join)}}, QSize(400, 640)),
            nullptr);
  stage.shoot(harness, "servers-join-page");
  CreateServerViewModel* create = createServerPageModel(flows, &parent);
  // A second harness, so loading this page leaves the join page above as it is.
  QmlHarness createHarness;
  ASSERT_NE(createHarness.load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/CreateServerPage.qml"),
                               {{"viewModel", QVariant::fromValue(create)}}, QSize(400, 640)),
            nullptr);
  // A blank name is checked at once, inside submit, so the shot shows the name error with no
  // settle in between.
  create->submit(" ");
  stage.shoot(createHarness, "servers-create-page");
}

}  // namespace
}  // namespace ravok::servers::test
