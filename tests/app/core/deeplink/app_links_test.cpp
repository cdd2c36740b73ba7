#include <gtest/gtest.h>

#include <QUrl>

#include "core/deeplink/app_links.h"
#include "support/task_helpers.h"

using namespace ravok::deeplink;

namespace {

const QString kUuid = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");

TEST(InviteCode, Normalisation) {
  struct Case {
    QString input;
    std::optional<QString> shown;
  };
  const Case cases[] = {
      {"abc-defg", "ABC-DEFG"},  {"abcdefg", "ABC-DEFG"},     {"  ABC DEFG  ", "ABC-DEFG"},
      {"IOL-1234", "101-1234"},  {"ABU-DEFG", std::nullopt},  {QString::fromUtf8("ABC–DEFG"), std::nullopt},  // en dash
      {"ABC-DEF", std::nullopt}, {"ABC-DEFGH", std::nullopt}, {"ABC_DEFG", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeServerInviteCode(c.input), c.shown) << c.input.toStdString();
  EXPECT_TRUE(isConversationInviteToken(" " + kUuid.toUpper() + " "));
  EXPECT_FALSE(isConversationInviteToken(kUuid + "0"));
}

TEST(AppLinks, ReadsInvitesAndBotsFromUris) {
  const QString site = webInviteHosts().first();
  struct Case {
    QString uri;
    std::optional<QString> invite;
    std::optional<QString> bot;
    bool opensAScreen;
  };
  const Case cases[] = {
      {"https://" + site + "/i/ABC-DEFG/", "ABC-DEFG", {}, true},
      {"https://www." + site + "/i/abcdefg", "abcdefg", {}, true},
      {"https://" + site + "/i/ABC-DEFG/more", {}, {}, false},
      {"https://" + site + ":8443/i/ABC-DEFG", {}, {}, false},
      {"http://" + site + "/i/ABC-DEFG", {}, {}, false},
      {"https://elsewhere.example/i/ABC-DEFG", {}, {}, false},
      {"https://" + site + "/i/" + kUuid, {}, {}, false},
      {"ravok://invite/ABC-DEFG", "ABC-DEFG", {}, true},
      {"ravok://invite/" + kUuid, kUuid, {}, false},
      {"ravok://invite/not-a-code", {}, {}, false},
      {"ravok://invite", {}, {}, false},
      {"ravok://bot/@helper", {}, "helper", true},
      {"ravok://bot//weather", {}, "weather", true},
      {"ravok://bot/@", {}, {}, false},
      {"ravok://other/ABC-DEFG", {}, {}, false},
  };
  for (const Case& c : cases) {
    const QUrl uri(c.uri);
    EXPECT_EQ(inviteTokenFromUri(uri), c.invite) << c.uri.toStdString();
    EXPECT_EQ(botNameFromUri(uri), c.bot) << c.uri.toStdString();
    EXPECT_EQ(isAppLink(uri), c.invite || c.bot) << c.uri.toStdString();
    EXPECT_EQ(opensAScreen(uri), c.opensAScreen) << c.uri.toStdString();
  }
  EXPECT_EQ(addLinkLocation(*botNameFromTyped("  @ my bot ")), "/servers/add-bot/my%20bot");
  EXPECT_EQ(joinServerLocation("ABC-DEFG"), "/servers/join/ABC-DEFG");
}

struct FakeOwner : LinkSessionOwner {
  std::vector<LinkEvent> events;
  std::optional<QString> account;
  void hand(LinkEvent e) override { events.push_back(std::move(e)); }
  std::optional<QString> signedInAccount() const override { return account; }
};

struct FakeContext : LinkContext {
  QStringList pushed;
  QList<std::optional<QString>> joins;
  bool holdJoin = false;
  std::function<void()> releaseJoin;
  void push(const QString& l) override { pushed << l; }
  QCoro::Task<void> showJoinServer(std::optional<QString> code) override {
    joins << code;
    co_return;
  }
};

struct FakeRouter : LinkRouter {
  QString top = "/home";
  QStringList log;
  FakeContext context;
  QString topLocation() const override { return top; }
  void go(const QString& l) override {
    log << "go " + l;
    top = l;
  }
  void push(const QString& l) override {
    log << "push " + l;
    top = l;
  }
  QCoro::Task<void> nextFrame() override {
    log << "frame";
    co_return;
  }
  QCoro::Task<void> afterCurrentTask() override {
    log << "after";
    co_return;
  }
  LinkContext* mountedContext() override { return &context; }
};

TEST(AppLinkDoor, DispatchesByKindAndOrigin) {
  FakeOwner owner;
  AppLinkDoor door(owner);
  FakeContext here;

  EXPECT_FALSE(door.open(QUrl("https://example.com/x")));
  EXPECT_TRUE(door.open(QUrl("ravok://bot/@helper")));
  EXPECT_TRUE(door.open(QUrl("ravok://invite/abc-defg")));
  EXPECT_TRUE(door.open(QUrl("ravok://invite/" + kUuid)));  // from outside: ignored
  ASSERT_EQ(owner.events.size(), 2u);
  EXPECT_EQ(std::get<ExternalAddLinkReceived>(owner.events[0]).botName, "helper");
  EXPECT_EQ(std::get<ExternalInviteTokenReceived>(owner.events[1]).value, "abc-defg");

  EXPECT_TRUE(door.open(QUrl("ravok://bot/helper"), &here));
  EXPECT_TRUE(door.open(QUrl("ravok://invite/ABC-DEFG"), &here));
  EXPECT_TRUE(door.open(QUrl("ravok://invite/" + kUuid), &here));  // not confirmed: nothing
  EXPECT_EQ(here.pushed, QStringList{"/servers/add-bot/helper"});
  EXPECT_TRUE(ravok::test::waitUntil([&] { return here.joins.size() == 1; }));
  EXPECT_EQ(here.joins[0], "ABC-DEFG");
  EXPECT_EQ(owner.events.size(), 2u);

  EXPECT_TRUE(door.open(QUrl("ravok://invite/" + kUuid), &here, QStringLiteral("me")));
  ASSERT_EQ(owner.events.size(), 3u);
  const auto& join = std::get<ConversationInviteJoinConfirmed>(owner.events[2]);
  EXPECT_EQ(join.token, kUuid);
  EXPECT_EQ(join.confirmedBy, "me");
}

TEST(PendingLinks, InviteOpensOnceOnTheServersPage) {
  FakeRouter router;
  PendingInvite pending(router);
  pending.hold("abcdefg");
  EXPECT_EQ(pending.take(), "abcdefg");
  EXPECT_EQ(pending.take(), std::nullopt);

  ravok::test::await(pending.open("abc defg"));
  EXPECT_EQ(router.log, (QStringList{"go /servers", "frame"}));
  EXPECT_EQ(router.context.joins, (QList<std::optional<QString>>{QStringLiteral("ABC-DEFG")}));
  EXPECT_EQ(pending.opening(), std::nullopt);

  // Already on the join page of that code: nothing happens.
  router.top = joinServerLocation("ABC-DEFG");
  router.log.clear();
  ravok::test::await(pending.open("ABC-DEFG"));
  EXPECT_TRUE(router.log.isEmpty());
}

TEST(PendingLinks, AddLinkGoesHomeThenPushes) {
  FakeRouter router;
  PendingAddLink pending(router);
  ravok::test::await(pending.open("helper"));
  EXPECT_EQ(router.log, (QStringList{"go /home", "after", "push /servers/add-bot/helper"}));
  router.log.clear();
  ravok::test::await(pending.open("helper"));
  EXPECT_TRUE(router.log.isEmpty());
}

}  // namespace
