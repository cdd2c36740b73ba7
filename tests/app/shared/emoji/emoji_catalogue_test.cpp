/*
 * Checks the emoji catalogue from both ends: the real asset as the app loads it, and small
 * hand-made assets that isolate one rule at a time. The helpers build JSON in the shape the parser
 * accepts, and parse turns it into a catalogue without touching a file. Lookups by emoji, names by
 * language and ranked search then run on that catalogue. The last test drives the loader with a
 * read it controls, to pin when a read is shared, repeated or remembered.
 */
#include "shared/emoji/emoji_catalogue.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotimer.h>

#include "support/task_helpers.h"

namespace ravok::emoji {
namespace {

using namespace Qt::Literals::StringLiterals;

// Builds the JSON of one emoji. The first English word serves as its name and the rest as
// keywords. The tone list is left out when empty, as an emoji without tones has no such key.
QJsonObject entry(const QString& e, const QStringList& en, const QStringList& tones = {}) {
  QJsonObject object{{"e", e}, {"en", QJsonArray::fromStringList(en)}};
  if (!tones.isEmpty()) object.insert("t", QJsonArray::fromStringList(tones));
  return object;
}

// Wraps the emoji in a single group with the outer fields the parser insists on, so a test can
// spoil one emoji and keep everything around it valid.
QByteArray asset(const QJsonArray& emoji) {
  const QJsonObject group{{"id", "symbols"}, {"emoji", emoji}};
  return QJsonDocument(QJsonObject{{"unicode", "15.0"}, {"groups", QJsonArray{group}}}).toJson();
}

// The real asset is loaded once, on the first call, and shared by the tests that use it.
std::shared_ptr<const EmojiCatalogue> appCatalogue() {
  static const auto catalogue = test::await(EmojiCatalogue::load());
  return catalogue;
}

// Search hands out pointers to entries, so they are turned into their emoji for a readable
// comparison of order.
QStringList emojiOf(const QList<const EmojiEntry*>& entries) {
  QStringList list;
  for (const EmojiEntry* entry : entries) list.append(entry->e);
  return list;
}

TEST(EmojiCatalogueTest, TheGeneratedAssetPassesTheParserWithNineGroupsAndTheQuickReactions) {
  const auto catalogue = appCatalogue();
  QStringList ids;
  for (const EmojiGroup& group : catalogue->groups()) ids.append(group.id);
  // The order counts as well as the set of ids, because the lists are compared position by
  // position.
  EXPECT_EQ(ids, QStringList({"smileys_emotion", "people_body", "animals_nature", "food_drink", "travel_places",
                              "activities", "objects", "symbols", "flags"}));
  // A lower bound rather than an exact count, so an asset with more emoji still passes.
  EXPECT_GT(catalogue->entries().size(), 1800u);
  for (const QString& quick : {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s}) {
    const EmojiEntry* found = catalogue->entryFor(quick);
    ASSERT_NE(found, nullptr) << quick.toStdString();
    // The entry keeps the full form, including the variation selector of the red heart, even
    // though lookups ignore it.
    EXPECT_EQ(found->e, quick);
  }
  // Turkish names where CLDR has them; a skin-tone modifier alone (the Component group) is no entry.
  EXPECT_EQ(catalogue->entryFor(u"😂"_s)->nameIn("tr"), u"sevinç gözyaşları"_s);
  EXPECT_EQ(catalogue->entryFor(u"🏽"_s), nullptr);
  // After a load, the catalogue can be had without waiting, and it is the same object, not a
  // second copy.
  EXPECT_EQ(EmojiCatalogue::loaded(), catalogue);
}

TEST(EmojiCatalogueTest, KeysIgnoreVariationSelectorsAndTonesFindTheirBase) {
  const auto catalogue = appCatalogue();
  const EmojiEntry* heart = catalogue->entryFor(u"❤️"_s);
  ASSERT_NE(heart, nullptr);
  // Pointers are compared: the heart with and without its selector must lead to one entry.
  EXPECT_EQ(catalogue->entryFor(u"❤"_s), heart);
  const EmojiEntry* up = catalogue->entryFor(u"☝️"_s);
  ASSERT_NE(up, nullptr);
  // The tone takes the place of the selector in this sequence, so removing the tone alone would
  // not give the stored form. The match works because the selector is ignored too.
  EXPECT_EQ(catalogue->entryFor(u"☝🏾"_s), up);
  EXPECT_EQ(catalogue->entryFor(u"👍🏽"_s)->e, u"👍"_s);
  EXPECT_EQ(catalogue->entryFor(u"not an emoji"_s), nullptr);
}

TEST(EmojiCatalogueTest, TonesAndLanguageFallback) {
  const auto catalogue = EmojiCatalogue::parse(
      asset({entry("✋", {"raised hand", "high five"}, {"1", "2", "3", "4", "5"}), entry("❤️", {"red heart"})}));
  // The reference points into the catalogue, which has to stay alive as long as the entry is used.
  const EmojiEntry& hand = catalogue->entries()[0];
  EXPECT_EQ(hand.inTone(SkinTone::none), u"✋"_s);
  EXPECT_EQ(hand.inTone(SkinTone::light), u"1"_s);
  // Tones are stored from light to dark, so medium dark is the fourth of the five.
  EXPECT_EQ(hand.inTone(SkinTone::mediumDark), u"4"_s);
  // An emoji without tones answers with itself, so callers can ask for a tone without checking
  // first.
  EXPECT_EQ(catalogue->entries()[1].inTone(SkinTone::dark), u"❤️"_s);
  // A language with no words of its own falls back to the English list as a whole, and the name is
  // then the first of those words.
  EXPECT_EQ(hand.wordsIn("de"), QStringList({"raised hand", "high five"}));
  EXPECT_EQ(hand.nameIn("tr"), u"raised hand"_s);
}

TEST(EmojiCatalogueTest, SearchRanksWholeNameThenNameWordThenKeywords) {
  // Every query word has to begin some word of the entry, or the entry is left out. The rank then
  // looks at the name, and equal ranks keep catalogue order. For "red heart", C has rank 0, B rank
  // 1, and A and E rank 2, while D and F each lack one of the words.
  const auto catalogue = EmojiCatalogue::parse(asset({
      entry("A", {"love letter", "red", "heart"}),  // keywords only: 2
      entry("B", {"reddish heart"}),                // a name word begins with "red": 1
      entry("C", {"red heart"}),                    // the name begins with the query: 0
      entry("D", {"red apple"}),                    // no word begins with "heart"
      entry("E", {"heart", "red"}),                 // later name words only: 2
      entry("F", {":heart: box"}),
  }));
  struct Case {
    const char* query;
    QStringList expected;
  };
  const Case cases[] = {
      {"red heart", {"C", "B", "A", "E"}},
      {"heart red", {"B", "C", "E", "A"}},       // a name word begins with "heart": rank 1, in catalogue order
      {"  RED   heart ", {"B", "C", "A", "E"}},  // the inner spaces count for rank 0
      {":heart:", {"F", "B", "C", "E", "A"}},    // only a name that begins with the colon ranks 0
      {"heart:", {"B", "C", "E", "F", "A"}},
      {" ,: ", {}},
      {"", {}},
      {"purple", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emojiOf(catalogue->search(c.query, "en")), c.expected) << c.query;
  }
}

TEST(EmojiCatalogueTest, DottedAndDotlessIMatchOneAnother) {
  // The word is stored as English and searched as English, so the match cannot come from Turkish
  // case rules. Lower-casing alone would keep ı and i apart, so both sides need the same folding.
  const auto catalogue = EmojiCatalogue::parse(asset({entry("🇹🇷", {"İstanbul ışığı"})}));
  for (const char* query : {"istanbul", "ISTANBUL", "ıstanbul", "İSTANBUL IŞIĞI", "IŞI"}) {
    EXPECT_EQ(catalogue->search(QString::fromUtf8(query), "en").size(), 1) << query;
  }
}

TEST(EmojiCatalogueTest, MalformedAssetsAreRefused) {
  // The sound entry from which the broken ones are made. It is parsed by itself at the end, which
  // shows that the refusals come from the defects and not from the helpers.
  const QJsonObject good = entry("x", {"x"});
  // Works on a copy and replaces or adds one key, so a case made this way has a single defect.
  auto with = [&](const char* key, const QJsonValue& value) {
    QJsonObject object = good;
    object.insert(key, value);
    return asset({object});
  };
  const std::pair<const char*, QByteArray> cases[] = {
      {"no English words", asset({QJsonObject{{"e", "x"}, {"tr", QJsonArray{"x"}}}})},
      {"empty English list", with("en", QJsonArray{})},
      {"four tones", with("t", QJsonArray{"1", "2", "3", "4"})},
      {"tones not a list", with("t", "12345")},
      {"a language not a list", with("tr", "x")},
      {"a word not a string", with("tr", QJsonArray{1})},
      {"no e", asset({QJsonObject{{"en", QJsonArray{"x"}}}})},
      {"no unicode", R"({"groups": []})"},
      {"no groups", R"({"unicode": "15.0"})"},
      {"a group without id", R"({"unicode": "15.0", "groups": [{"emoji": []}]})"},
      {"bad UTF-8", "{\"unicode\": \"\xff\xfe\", \"groups\": []}"},
      {"not JSON", "emoji"},
  };
  for (const auto& [why, bytes] : cases) {
    // One exception type covers broken bytes, broken JSON and broken structure, so a caller needs
    // a single handler.
    EXPECT_THROW(EmojiCatalogue::parse(bytes), EmojiAssetError) << why;
  }
  EXPECT_NO_THROW(EmojiCatalogue::parse(asset({good})));
}

TEST(EmojiCatalogueTest, AFailedLoadIsForgottenAndTheNextLoadReadsAgain) {
  int reads = 0;
  bool fail = true;
  // The coroutine uses the two variables by reference, so they are declared before the loader and
  // outlive it.
  EmojiCatalogueLoader loader([&]() -> QCoro::Task<QByteArray> {
    ++reads;
    // The pause keeps the first read unfinished while the second caller arrives. Without it the
    // read could end inside the first call and nothing would be shared.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return fail ? QByteArray("broken") : asset({entry("x", {"x"})});
  });
  // Two callers while the read runs share it, and its failure.
  auto first = loader.load();
  auto second = loader.load();
  // A task can be moved but not copied, so it is handed over to the wait.
  EXPECT_THROW(test::await(std::move(first)), EmojiAssetError);
  EXPECT_THROW(test::await(std::move(second)), EmojiAssetError);
  EXPECT_EQ(reads, 1);
  // A failure leaves nothing behind: a remembered one would keep the emoji away until a restart.
  EXPECT_EQ(loader.loaded(), nullptr);

  fail = false;
  const auto catalogue = test::await(loader.load());
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(loader.loaded(), catalogue);
  EXPECT_EQ(test::await(loader.load()), catalogue);
  // The count stays at 2: once a load has succeeded, later calls get the same catalogue without
  // reading.
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace ravok::emoji
