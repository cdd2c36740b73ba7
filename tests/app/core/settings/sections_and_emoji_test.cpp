/*
 * Runs the collapsed-sections and emoji services against an in-memory FakeSecureStore. Each test
 * puts raw text under a setting key, loads a service from it and compares what the service then
 * holds. The change tests go on to call setters and read back both the stored text and the store's
 * list of changes, so a needless write shows up as well as a wrong value. Tasks are awaited one at
 * a time through test::await, and each service works on the store it was constructed with, so two
 * services on different stores share nothing.
 */
#include "core/settings/sections_and_emoji.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Sits in the global namespace because QString does: GoogleTest finds PrintTo by
// argument-dependent lookup. Without it a failed comparison would show the string as a sequence of
// characters.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::settings {
namespace {

using test::FakeSecureStore;

TEST(CollapsedSections, Loading) {
  struct Case {
    QString stored;
    CollapsedSections expected;
  };
  const QSet<ChannelKind> none;
  // An unknown kind such as "forum" is skipped and the rest of its list is kept. A wrong JSON type
  // anywhere, such as the 3 in the list or a string in place of a list, discards the whole map,
  // even the valid s1 beside it. An empty list loads as a server with an empty set.
  const std::vector<Case> cases = {
      {R"({"s1":["text","forum"],"s2":[]})", {{"s1", {ChannelKind::text}}, {"s2", none}}},
      {R"({"s1":["voice","secret"]})", {{"s1", {ChannelKind::voice, ChannelKind::secret}}}},
      {R"({"s1":["text"],"s2":"voice"})", {}},
      {R"({"s1":["text",3]})", {}},
      {R"(["s1"])", {}},
      {"nope", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    FakeSecureStore store;
    store.set(storage::setting_keys::collapsedSections, c.stored);
    CollapsedSectionsService sections(store);
    test::await(sections.load());
    EXPECT_EQ(sections.sections(), c.expected) << c.stored.toStdString();
  }
}

TEST(CollapsedSections, ChangesWriteOnlyRealChangesAndDropEmptyServers) {
  FakeSecureStore store;
  store.set(storage::setting_keys::collapsedSections, QStringLiteral(R"({"s1":["text"],"s2":[]})"));
  CollapsedSectionsService sections(store);
  test::await(sections.load());
  // Attached after the load, so the count at the end covers the setter calls alone.
  QSignalSpy changed(&sections, &SettingsService::changed);
  EXPECT_TRUE(sections.isCollapsed(QStringLiteral("s1"), ChannelKind::text));
  EXPECT_FALSE(sections.isCollapsed(QStringLiteral("s2"), ChannelKind::text));
  EXPECT_FALSE(sections.isCollapsed(QStringLiteral("s9"), ChannelKind::voice));

  test::await(sections.setCollapsed(QStringLiteral("s1"), ChannelKind::text, true));  // already
  EXPECT_TRUE(store.changes().isEmpty());

  test::await(sections.setCollapsed(QStringLiteral("s2"), ChannelKind::voice, true));
  EXPECT_EQ(store.value(storage::setting_keys::collapsedSections), QStringLiteral(R"({"s1":["text"],"s2":["voice"]})"));
  // Text was the last collapsed kind of s1, so the server's key goes too instead of staying as an
  // empty list.
  test::await(sections.setCollapsed(QStringLiteral("s1"), ChannelKind::text, false));
  EXPECT_EQ(store.value(storage::setting_keys::collapsedSections), QStringLiteral(R"({"s2":["voice"]})"));
  test::await(sections.setCollapsed(QStringLiteral("s2"), ChannelKind::voice, false));
  EXPECT_EQ(store.value(storage::setting_keys::collapsedSections), QStringLiteral("{}"));
  // One signal each for adding voice to s2, removing text from s1 and removing voice from s2. The
  // repeated call on s1 gave none.
  EXPECT_EQ(changed.count(), 3);
}

TEST(EmojiPrefs, RecentListAndTone) {
  FakeSecureStore store;
  QStringList thirty;
  for (int i = 0; i < 30; ++i) thirty << QStringLiteral("e%1").arg(i);
  store.set(storage::setting_keys::emojiRecent,
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(thirty)).toJson()));
  store.set(storage::setting_keys::emojiSkinTone, QStringLiteral("mediumDark"));
  EmojiPrefsService emoji(store);
  test::await(emoji.load());
  // Loading keeps an overlong list as it is; the limit of 24 is applied when a use is recorded.
  EXPECT_EQ(emoji.recent().size(), 30);
  EXPECT_EQ(emoji.tone(), SkinTone::mediumDark);

  // e5 moves from its old place to the front and the list is then cut: e5, e0 to e4 and e6 to e23
  // make 1 + 5 + 18 = 24, so e23 is last.
  test::await(emoji.recordUse(QStringLiteral("e5")));
  EXPECT_EQ(emoji.recent().size(), 24);
  EXPECT_EQ(emoji.recent().first(), QStringLiteral("e5"));
  EXPECT_EQ(emoji.recent().count(QStringLiteral("e5")), 1);
  EXPECT_EQ(emoji.recent().last(), QStringLiteral("e23"));
  EXPECT_EQ(QJsonDocument::fromJson(store.value(storage::setting_keys::emojiRecent)->toUtf8()).array().size(), 24);

  // The 25th distinct emoji pushes the oldest out.
  FakeSecureStore fresh;
  EmojiPrefsService picker(fresh);
  // The newest goes first, so after x0 to x24 the list runs from x24 down to x1.
  for (int i = 0; i < 25; ++i) test::await(picker.recordUse(QStringLiteral("x%1").arg(i)));
  EXPECT_EQ(picker.recent().size(), 24);
  EXPECT_EQ(picker.recent().first(), QStringLiteral("x24"));
  EXPECT_FALSE(picker.recent().contains(QStringLiteral("x0")));

  test::await(picker.setTone(SkinTone::light));
  // Setting the same tone again still writes, hence the two writes counted below.
  test::await(picker.setTone(SkinTone::light));
  EXPECT_EQ(fresh.value(storage::setting_keys::emojiSkinTone), QStringLiteral("light"));
  EXPECT_EQ(fresh.changes().count(QStringLiteral("write:emoji_skin_tone")), 2);
}

TEST(EmojiPrefs, MalformedStoredValuesGiveTheDefaults) {
  // A list with one non-string entry is dropped whole, not filtered down to "a". Tone words must
  // match exactly: "None" and "purple" both give none.
  const std::vector<std::pair<QString, QString>> cases = {
      {R"(["a",1])", "purple"}, {R"({"a":1})", ""}, {"not json", "None"}};
  for (const auto& [recent, tone] : cases) {
    FakeSecureStore store;
    store.set(storage::setting_keys::emojiRecent, recent);
    store.set(storage::setting_keys::emojiSkinTone, tone);
    EmojiPrefsService emoji(store);
    test::await(emoji.load());
    EXPECT_TRUE(emoji.recent().isEmpty()) << recent.toStdString();
    EXPECT_EQ(emoji.tone(), SkinTone::none);
  }
}

}  // namespace
}  // namespace ravok::settings
