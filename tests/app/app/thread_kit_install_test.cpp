// The thread kit as the composition installs it: over the root view's overlays with the real
// launcher, clipboard and emoji preferences, and app links through the app-link door, on the
// mounted screen or else through the router and the session owner, failures as the service's line.

#include <gtest/gtest.h>

#include "app/root_view_model.h"
#include "app/thread_kit_install.h"
#include "core/network/api_exception.h"
#include "support/fake_clock.h"

namespace ravok::app {
namespace {

// Opens app links through the port that the thread kit uses and reads where they ended up.
// FakeLinks decides the path by the screen it reports as mounted: with one, FakeContext records
// the push or join; without one, the route lands in FakeLinks or an event in FakeOwner. The
// fixture's open gathers failure lines beside them. The last test builds a RootViewModel instead
// and looks at the kit that is current while it lives.
struct FakeOwner final : deeplink::LinkSessionOwner {
  std::optional<QString> account = QString("u-me");
  QList<deeplink::LinkEvent> events;
  void hand(deeplink::LinkEvent event) override { events << std::move(event); }
  std::optional<QString> signedInAccount() const override { return account; }
};

// Routes and join requests share one list, so a single comparison checks both kinds and their
// order. A join without a code would read "join -".
struct FakeContext final : deeplink::LinkContext {
  QStringList pushed;
  void push(const QString& location) override { pushed << location; }
  QCoro::Task<void> showJoinServer(std::optional<QString> code) override {
    pushed << "join " + code.value_or("-");
    co_return;
  }
};

// No screen is mounted until a test sets one. go is recorded with a "go " prefix, so replacing the
// location cannot pass for pushing onto it. Both waits finish at once, which lets a test check the
// result right after open.
struct FakeLinks final : deeplink::LinkRouter {
  FakeContext* mounted = nullptr;
  QStringList pushed;
  QString topLocation() const override { return "/home"; }
  void go(const QString& location) override { pushed << "go " + location; }
  void push(const QString& location) override { pushed << location; }
  QCoro::Task<void> nextFrame() override { co_return; }
  QCoro::Task<void> afterCurrentTask() override { co_return; }
  deeplink::LinkContext* mountedContext() override { return mounted; }
};

const QUrl kBot("ravok://bot/helper_bot");
const QUrl kServer("ravok://invite/ABC2345");
// Same path as kServer but with a UUID as token, and that shape makes it a conversation invite
// instead of a server one.
const QUrl kGroup("ravok://invite/123e4567-e89b-12d3-a456-426614174000");

// Member order matters: door refers to owner, and port to door, links and translations, so each is
// built after what it uses and destroyed before it.
struct LinkDoorPortTest : ::testing::Test {
  FakeOwner owner;
  deeplink::AppLinkDoor door{owner};
  FakeLinks links;
  FakeContext screen;
  l10n::Translations translations;
  AppLinkDoorPort port{door, &links, &translations};
  QStringList failures;

  // The callback appends to this fixture's failures and may run long after open returns, when a
  // join reports its failure.
  void open(const QUrl& uri, std::optional<QString> confirmedBy = std::nullopt) {
    port.open(uri, nullptr, std::move(confirmedBy), [this](const QString& line) { failures << line; });
  }
};

TEST_F(LinkDoorPortTest, ScreenLinksOpenOnTheMountedScreenElseThroughTheRouterAndTheOwner) {
  links.mounted = &screen;
  open(kBot);
  open(kServer);
  EXPECT_EQ(screen.pushed, (QStringList{"/servers/add-bot/helper_bot", "join ABC2345"}));
  links.mounted = nullptr;
  open(kBot);
  EXPECT_EQ(links.pushed, QStringList{"/servers/add-bot/helper_bot"});
  open(kServer);
  // Exactly one event: neither the bot link nor the links opened on the mounted screen reached the
  // owner.
  ASSERT_EQ(owner.events.size(), 1);
  EXPECT_EQ(std::get<deeplink::ExternalInviteTokenReceived>(owner.events[0]).value, "ABC2345");
}

TEST_F(LinkDoorPortTest, AJoinCarriesTheAccountThatConfirmedAndFailsWithTheServicesLine) {
  EXPECT_EQ(port.signedInAccount(), "u-me");
  open(kGroup, QString("u-me"));
  ASSERT_EQ(owner.events.size(), 1);
  auto& join = std::get<deeplink::ConversationInviteJoinConfirmed>(owner.events[0]);
  EXPECT_EQ(join.token, "123e4567-e89b-12d3-a456-426614174000");
  EXPECT_EQ(join.confirmedBy, "u-me");
  const auto refused = std::make_exception_ptr(network::ApiException::fromCode("INVITE_INVALID"));
  // The language is installed after the link was opened, so a line that matches each time shows
  // the text is looked up when the join fails, not when it starts.
  for (const char* language : {"en", "tr"}) {
    translations.install(language);
    join.onJoinFailed(refused);
    EXPECT_EQ(failures.last(), network::apiFailureLine(l10n::AppLocalizations::lookup(language), refused));
  }
  // Guards the loop above: if both languages gave the same line, its comparisons would prove
  // nothing about the language.
  EXPECT_NE(failures[0], failures[1]);
  // Not confirmed: nothing joins.
  open(kGroup);
  // Still the one event from the confirmed open.
  EXPECT_EQ(owner.events.size(), 1);
}

TEST(ThreadKitInstallationTest, TheRootViewInstallsTheKitOverItsOverlaysWhileItLives) {
  test::FakeClock clock;
  FakeOwner owner;
  deeplink::AppLinkDoor door{owner};
  RootViewParts parts;
  parts.clock = &clock;
  parts.threadKit.door = &door;
  {
    RootViewModel root(std::move(parts));
    design::ThreadKit* kit = design::ThreadKit::current();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->ports().overlays, &root.overlays());
    EXPECT_NE(kit->ports().launcher, nullptr);
    EXPECT_NE(kit->ports().clipboard, nullptr);
    ASSERT_NE(kit->ports().door, nullptr);
    EXPECT_EQ(kit->ports().door->signedInAccount(), "u-me");
  }
  // The root view ended with the block above, and its kit went with it.
  EXPECT_EQ(design::ThreadKit::current(), nullptr);
  // Before the session's services exist: no door, and app links open nothing.
  RootViewModel early{RootViewParts{}};
  EXPECT_EQ(design::ThreadKit::current()->ports().door, nullptr);
}

}  // namespace
}  // namespace ravok::app
