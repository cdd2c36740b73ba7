// When one channel message notifies at the channel's level.

#include <gtest/gtest.h>

#include "shared/mentions/channel_notify.h"

using namespace ravok::mentions;
using ravok::network::NotificationLevel;

namespace {

// The level decides first. Never silences everything, every message and inherit ignore the text,
// and mentions only needs a reply to the user or a token that reaches them.
TEST(ChannelMessageShouldNotify, ByLevelQuoteAndMention) {
  const MentionIdentity me{"u1", {"mods"}};
  struct Case {
    const char* name;
    // Empty while it is not known who the user is; then no token in the text can be matched.
    std::optional<MentionIdentity> me;
    NotificationLevel level;
    bool quotesMe;
    const char* text;
    bool notifies;
  };
  // The text "<@u1>" notifies u1 but nobody without an identity. A reply still does, because
  // quotesMe is already an answer and needs no identity. With never, a mention and a reply
  // together change nothing.
  const Case cases[] = {
      {"every message", me, NotificationLevel::everyMessage, false, "hello", true},
      {"inherited reads as every message", std::nullopt, NotificationLevel::inherit, false, "hello", true},
      {"muted, even a mention", me, NotificationLevel::never, true, "<@u1>", false},
      {"mentions only: no mention", me, NotificationLevel::mentionsOnly, false, "hello <@u2>", false},
      {"mentions only: the user", me, NotificationLevel::mentionsOnly, false, "hi <@u1>", true},
      {"mentions only: a role the user holds", me, NotificationLevel::mentionsOnly, false, "<@&mods> look", true},
      {"mentions only: everyone", me, NotificationLevel::mentionsOnly, false, "@everyone lunch", true},
      {"mentions only: a reply to the user, no token", me, NotificationLevel::mentionsOnly, true, "sure", true},
      {"mentions only: a reply without an identity", std::nullopt, NotificationLevel::mentionsOnly, true, "ok", true},
      {"mentions only: no identity, no quote", std::nullopt, NotificationLevel::mentionsOnly, false, "<@u1>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(channelMessageShouldNotify(c.me, c.level, c.quotesMe, QString::fromUtf8(c.text)), c.notifies) << c.name;
  }
}

}  // namespace
