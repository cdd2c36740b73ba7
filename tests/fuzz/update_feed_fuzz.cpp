// The signed update feed. The first input byte picks what the rest is:
// - 0: a whole feed document, checked against the release key: only a document whose signature
//   comment names and signs its leading bytes yields them, and their items are read;
// - 1: the signed part itself, read as items (the fuzzer cannot sign, so this reaches the item
//   reader directly) and the release to install chosen from them;
// - 2: two version names, compared both ways.
// The release chosen is always above the running version and no lower than any other candidate.

#include <QByteArray>
#include <QRegularExpression>
#include <cstdint>

#include "core/update/update_feed.h"
#include "fuzz_support.h"
#include "update_keys.h"

using namespace ravok;
using namespace ravok::update;

namespace {

const QString running = QStringLiteral("1.0.11");

const test::ReleaseKeys& keys() {
  static const test::ReleaseKeys k;
  return k;
}

void chooseFrom(const QString& feed) {
  QList<FeedItem> items;
  try {
    items = readAppcast(feed);
  } catch (const FeedFormatError&) {
    fuzz::reached("feed-format");
    return;
  }
  fuzz::reached(items.isEmpty() ? "no-items" : "items");
  const std::optional<FeedItem> chosen = newestAbove(items, running);
  if (!chosen) return;
  fuzz::reached("chosen");
  FUZZ_CHECK(items.contains(*chosen));
  FUZZ_CHECK(compareVersionNames(chosen->shortVersionString, running).value_or(0) > 0, chosen->toString());
  for (const QChar c : chosen->shortVersionString) {
    FUZZ_CHECK((c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '+' || c == '-' || c == '_',
               "an installer name with " + QString(c));
  }
  for (const FeedItem& other : items) {
    const std::optional<int> order = compareVersionNames(other.shortVersionString, chosen->shortVersionString);
    FUZZ_CHECK(!order || *order <= 0 || compareVersionNames(other.shortVersionString, running).value_or(0) <= 0 ||
                   other.shortVersionString.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9.+_-]"))),
               "a higher release was passed over: " + other.toString());
  }
}

void writeSeeds() {
  const QByteArray two = test::feedItem("1.2.0", "https://dl.example/setup-1.2.0.exe", 52428800, "c2ln", "120") +
                         test::feedItem("1.10.0+7", "https://dl.example/setup-1.10.0.exe", 7, "c2lnMg==", "1100");
  const QByteArray feed = test::feedOf(two);
  fuzz::writeSeed("document", '\0' + keys().document(feed));
  fuzz::writeSeed("document-unsigned", '\0' + feed + "<!-- sparkle-signatures:\nedSignature: c2ln\nlength: 3\n-->\n");
  fuzz::writeSeed("items", '\1' + feed);
  fuzz::writeSeed("entities", '\1' + test::feedItem("2.0.0", "https://x/a?b=1&amp;c=&quot;2&quot;", 1, "c2ln"));
  fuzz::writeSeed("versions", '\2' + fuzz::piece("1.2.3+build") + "1.10.0");
  fuzz::writeDictionary({"<item>",
                         "</item>",
                         "<sparkle:version>",
                         "</sparkle:version>",
                         "<sparkle:shortVersionString>",
                         "</sparkle:shortVersionString>",
                         "<enclosure ",
                         "url=\"",
                         "length=\"",
                         "sparkle:edSignature=\"",
                         "/>",
                         "&amp;",
                         "&lt;",
                         "&gt;",
                         "&quot;",
                         "&apos;",
                         "<!-- sparkle-signatures:\n",
                         "edSignature: ",
                         "length: ",
                         "-->"});
}

// One input.
void testOne(fuzz::Input& in) {
  switch (in.byte() % 3) {
    case 0: {
      const QByteArray document = in.rest();
      const std::optional<QByteArray> signedPart = signedFeed(document, keys().publicKey);
      if (!signedPart) {
        fuzz::reached("not-signed");
        return;
      }
      FUZZ_CHECK(document.startsWith(*signedPart), "a signed part that the document does not begin with");
      FUZZ_CHECK(signedFeed(*signedPart + "x", keys().publicKey) != signedPart);
      fuzz::reached("signed");
      chooseFrom(QString::fromUtf8(*signedPart));
      break;
    }
    case 1:
      chooseFrom(QString::fromUtf8(in.rest()));
      break;
    default: {
      const QString a = QString::fromUtf8(in.piece());
      const QString b = QString::fromUtf8(in.rest());
      const std::optional<int> ab = compareVersionNames(a, b), ba = compareVersionNames(b, a);
      FUZZ_CHECK(ab.has_value() == ba.has_value());
      if (ab) {
        FUZZ_CHECK((*ab > 0) == (*ba < 0) && (*ab == 0) == (*ba == 0), a + " against " + b);
        FUZZ_CHECK(compareVersionNames(a, a) == 0);
        fuzz::reached("versions");
      }
      break;
    }
  }
}

void setUp() { keys(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
