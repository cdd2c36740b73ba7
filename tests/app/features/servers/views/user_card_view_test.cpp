// A server's user cards on screen: the card host over a real members holder opens a member's card
// as a menu at the pointer (header with roles, the friend verb drawn as a row, the audio slot of a
// shared voice channel) or as a touch sheet on a compact window; the header's door closes the card
// and opens the profile; a deleted account shows its line and nothing else. The friend verb's
// model: its face follows the friends state, a request runs once at a time and tells its refusal,
// the icon button of a friend asks to unfriend.

#include <gtest/gtest.h>
#include <QtTest/QTest>

#include <QScopeGuard>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "core/base/completer.h"
#include "features/servers/views/server_user_cards.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;
using network::ServerRole;
using ravok::test::waitUntil;

// The friends holder: a state the test sets, and requests that wait until released.
class FakeFriends final : public FriendVerbScope {
 public:
  FriendsView view() const override { return state; }
  QCoro::Task<TextLine> sendRequestById(QString userId) override { return held("send " + userId); }
  QCoro::Task<TextLine> accept(QString userId) override { return held("accept " + userId); }
  QCoro::Task<TextLine> cancel(QString userId) override { return held("cancel " + userId); }
  QCoro::Task<void> confirmUnfriend(QString name, QString userId) override {
    calls << "unfriend " + name + " " + userId;
    co_return;
  }
  void set(FriendsView next) {
    state = std::move(next);
    emit changed();
  }
  QCoro::Task<TextLine> held(QString call) {
    calls << call;
    Completer<TextLine> answer;
    pending << answer;
    co_return co_await answer.wait();
  }
  FriendsView state{true, {}, {}, {}};
  QStringList calls;
  QList<Completer<TextLine>> pending;
};

class InVoice final : public VoiceChannels {
 public:
  VoiceChannelView voiceState() const override {
    return VoiceChannelView{lifecycle::VoiceStatus::inChannel, QStringLiteral("v1")};
  }
  void join(const VoiceChannelJoinRequested&) override {}
  void leave() override {}
  void channelsNarrowed(const QString&, const QHash<QString, QString>&) override {}
  roommedia::RoomView* roomOf(const QString&) override { return nullptr; }
  Subscription changes(std::function<void()>) override { return {}; }
};

TEST(FriendVerbTest, FacesFollowTheStateAndARequestRunsOnceAtATime) {
  l10n::Translations translations;
  translations.install(QStringLiteral("en"));
  FakeFriends friends;
  friends.state.loaded = false;
  QList<std::optional<QString>> done;
  FriendVerbModel verb(translations, &friends, "ada", "Ada", [&](std::optional<QString> m) { done << m; });
  EXPECT_FALSE(verb.shown()) << "nothing before the friends state has loaded";
  verb.tapRow();
  EXPECT_TRUE(friends.calls.isEmpty());

  friends.set(FriendsView{true, {}, {}, {}});
  ASSERT_TRUE(verb.shown());
  EXPECT_EQ(verb.label(), "Add friend");
  verb.tapRow();
  EXPECT_TRUE(verb.busy());
  EXPECT_FALSE(verb.rowTappable());
  verb.tapRow();
  verb.tapIcon();
  EXPECT_EQ(friends.calls, QStringList{"send ada"}) << "a second tap while it runs does nothing";
  friends.pending.takeFirst().complete([](const l10n::AppLocalizations&) { return QStringLiteral("Not now."); });
  ASSERT_TRUE(waitUntil([&] { return !verb.busy(); }));
  EXPECT_EQ(verb.message(), "Not now.");
  EXPECT_EQ(verb.label(), "Add friend") << "a refusal leaves the face as it was";
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done[0], "Not now.");

  // The face comes from the state: "Pending" withdraws, and the next tap clears the line.
  friends.set(FriendsView{true, {}, {}, {"ada"}});
  EXPECT_EQ(verb.label(), "Pending");
  verb.tapRow();
  EXPECT_EQ(verb.message(), "");
  EXPECT_EQ(friends.calls.last(), "cancel ada");
  friends.pending.takeFirst().complete(TextLine());
  ASSERT_TRUE(waitUntil([&] { return !verb.busy(); }));
  friends.set(FriendsView{true, {}, {"ada"}, {"ada"}});
  EXPECT_EQ(verb.label(), "Accept friend request");

  // "Friends": a disabled row; the icon button asks to unfriend instead.
  friends.set(FriendsView{true, {"ada"}, {}, {}});
  EXPECT_EQ(verb.label(), "Friends");
  EXPECT_FALSE(verb.rowTappable());
  verb.tapRow();
  EXPECT_EQ(friends.calls.size(), 2);
  verb.tapIcon();
  ASSERT_TRUE(waitUntil([&] { return friends.calls.size() == 3; }));
  EXPECT_EQ(friends.calls.last(), "unfriend Ada ada");
  EXPECT_EQ(done.last(), std::nullopt);
}

class UserCardViewTest : public storage::test::DatabaseTest {
 protected:
  UserCardViewTest() {
    stage.translations.install(QStringLiteral("en"));
    stage.theme.setReducedMotion(true);
    design::QmlOverlayPresenter::install(&presenter);
    network::Role mods = role("mods", 2);
    mods.name = QStringLiteral("Moderators");
    mods.color = 0x1ABC9C;
    network::Role crew = role("crew", 1);
    crew.name = QStringLiteral("Crew");
    network::ServerMember ada = member("ada", ServerRole::member, {"mods", "crew"});
    ada.displayName = QStringLiteral("Ada Lovelace");
    network::ServerMember gone = member("gone");
    gone.deleted = true;
    network::ServerMember helper = member("helper");
    helper.isBot = true;
    helper.readAll = true;
    helper.switchedOff = true;
    network::ServerMember mute = member("mute");
    mute.isBot = true;
    network::ServerMember oldBot = member("oldbot");
    oldBot.isBot = true;
    oldBot.deleted = true;
    oldBot.switchedOff = true;
    EXPECT_TRUE(loaded.load({member("me", ServerRole::owner), ada, gone, helper, mute, oldBot},
                            {mods, crew, role("everyone", 0, true)},
                            Permissions{Permission::kickMembers, Permission::banMembers, Permission::muteMembers}));
    ravok::test::await(audio.load());
  }
  ~UserCardViewTest() override {
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
  std::unique_ptr<ServerUserCards> host(bool desktop) {
    UserCardPorts ports;
    ports.showUserProfile = [this](QObject*, navigation::UserProfileArgs args) {
      opened << "profile " + args.userId + (args.server ? " in " + args.server->serverName : QString());
    };
    ports.friends = &friends;
    // "helper" lists six commands; "mute"'s profile cannot be read.
    ports.botProfiles = [this](QString id) -> QCoro::Task<network::ProfileDoor> {
      profileReads << id;
      if (id != QLatin1String("helper")) throw network::ApiException("no", 404, QStringLiteral("NOT_FOUND"));
      network::ProfileDoor profile;
      for (int i = 1; i <= 6; ++i) {
        profile.commands.append(
            QJsonObject{{"name", QString("c%1").arg(i)}, {"description", QString("Does %1").arg(i)}});
      }
      co_return profile;
    };
    ports.audio = &audio;
    ports.voice = &voice;
    UserCardHostSetup setup;
    setup.serverName = QStringLiteral("Atlas");
    setup.permissions = loaded.bloc->permissions();
    setup.channelName = [](const QString& id) -> std::optional<QString> {
      return id == QLatin1String("v1") ? std::optional<QString>(QStringLiteral("Lounge")) : std::nullopt;
    };
    return std::make_unique<ServerUserCards>(ServersEnv{stage.translations, presenter, [desktop] { return desktop; }},
                                             ports, loaded.bloc.get(), std::move(setup));
  }
  void showLayer(QSize size) {
    harness = std::make_unique<ravok::test::QmlHarness>();
    harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nItem {\n"
        "  Rectangle { objectName: 'row'; x: 40; y: 40; width: 240; height: 32; color: AppTheme.colors.surface }\n"
        "  OverlayLayer { anchors.fill: parent }\n}",
        {}, size);
    harness->window()->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  }
  QQuickItem* row() { return harness->find<QQuickItem>("row"); }
  void close() {
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return !ravok::test::shown(*harness, "user-card-top"); }));
  }

  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  LoadedMembers loaded;
  FakeFriends friends;
  storage::LocalAudioPrefs audio{database()};
  InVoice voice;
  QStringList opened;
  QStringList profileReads;
  std::unique_ptr<ravok::test::QmlHarness> harness;
};

// A member's card as a menu and as a sheet, and a deleted account's.
TEST_F(UserCardViewTest, Shots) {
  showLayer(QSize(720, 560));
  auto cards = host(true);
  sync::VoiceOccupant ada;
  ada.userId = QStringLiteral("ada");
  ada.serverMuted = true;
  cards->open(ada, QStringLiteral("v1"), row(), row()->mapToScene(QPointF(120, 16)));
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-top"); }));
  settle();
  for (const char* key : {"user-card-header-door", "user-card-roles", "user-card-voice-line", "user-card-muted",
                          "user-card-friend", "user-card-volume", "user-card-mute-for-me", "user-card-server-mute"}) {
    EXPECT_TRUE(ravok::test::shown(*harness, key)) << key;
  }
  stage.shoot(*harness, "servers-user-card-menu");
  // The friend verb is its own row: a tap sends the request and leaves the card open.
  ravok::test::click(*harness, "user-card-friend");
  ASSERT_TRUE(waitUntil([this] { return friends.calls == QStringList{"send ada"}; }));
  EXPECT_TRUE(ravok::test::shown(*harness, "user-card-top"));
  friends.pending.takeFirst().complete(TextLine());
  close();

  // A compact window without a pointer: the touch sheet.
  auto compact = host(false);
  compact->open(ada, std::nullopt, row(), std::nullopt);
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-top"); }));
  settle();
  EXPECT_FALSE(ravok::test::shown(*harness, "user-card-volume")) << "no audio slot outside a voice channel";
  stage.shoot(*harness, "servers-user-card-sheet");
  close();

  cards->openFor("gone", row(), true, 120, 16);
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-deleted"); }));
  settle();
  EXPECT_FALSE(ravok::test::shown(*harness, "user-card-header-door"));
  EXPECT_FALSE(ravok::test::shown(*harness, "user-card-view-profile"));
  stage.shoot(*harness, "servers-user-card-deleted");
  close();
}

TEST_F(UserCardViewTest, TheHeadersDoorOpensTheProfileAfterTheCard) {
  showLayer(QSize(720, 480));
  auto cards = host(true);
  cards->openFor("ada", row(), true, 120, 16);
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-header-door"); }));
  settle();
  ravok::test::click(*harness, "user-card-header-door");
  ASSERT_TRUE(waitUntil([this] { return opened == QStringList{"profile ada in Atlas"}; }));
  EXPECT_TRUE(waitUntil([this] { return !ravok::test::shown(*harness, "user-card-top"); }));
}

// A bot's card: its lines under the header and its first five commands at the foot, the link to all
// of them closing the card before the profile opens; a deleted bot's card shows its one line and
// reads no profile; a profile that cannot be read leaves the foot out without an error.
TEST_F(UserCardViewTest, ABotsCardShowsItsLinesAndCommands) {
  showLayer(QSize(720, 640));
  auto cards = host(true);
  cards->openFor("helper", row(), true, 120, 16);
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-all-commands"); }));
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "user-card-commands-heading"));
  EXPECT_EQ(ravok::test::textOf(*harness, "user-card-all-commands"), "All 6 commands");
  EXPECT_EQ(profileReads, QStringList{"helper"});
  stage.shoot(*harness, "servers-user-card-bot");
  ravok::test::click(*harness, "user-card-all-commands");
  ASSERT_TRUE(waitUntil([this] { return opened == QStringList{"profile helper in Atlas"}; }));
  EXPECT_TRUE(waitUntil([this] { return !ravok::test::shown(*harness, "user-card-top"); }));

  cards->openFor("oldbot", row(), true, 120, 16);
  ASSERT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-top"); }));
  settle();
  EXPECT_FALSE(ravok::test::shown(*harness, "user-card-bot-foot"));
  EXPECT_EQ(profileReads, QStringList{"helper"}) << "a deleted bot's card reads no profile";
  close();

  cards->openFor("mute", row(), true, 120, 16);
  ASSERT_TRUE(waitUntil([this] { return profileReads.size() == 2; }));
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "user-card-top"));
  EXPECT_FALSE(ravok::test::shown(*harness, "user-card-commands-heading"));
  close();
}

}  // namespace
}  // namespace ravok::servers::test
