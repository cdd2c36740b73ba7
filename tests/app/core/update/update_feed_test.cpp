// The signed update feed: which documents carry a signed feed, how items are read, how versions
// compare and which release is chosen; the installer check.

#include <gtest/gtest.h>

#include "core/update/installer_check.h"
#include "core/update/update_feed.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "update_keys.h"

using namespace ravok;
using namespace ravok::update;
using namespace ravok::test;

namespace {

// Checks the path from a downloaded feed document to a chosen, verified installer. signedFeed()
// yields the signed bytes or nothing, readAppcast() turns feed text into items or throws,
// compareVersionNames() and newestAbove() pick a release, and installerVerifies() holds a file
// against its item. Most tests are tables of inputs with the expected result, sharing one key pair
// and one signed sample feed.
const ReleaseKeys keys;
const QByteArray kSigned = feedOf(feedItem("1.2.0", "https://dl.example/setup.exe", 10, "c2ln"));

// Appends the signature comment directly after `part`. Signature and length are passed separately
// so that a case can make either of them disagree with the bytes.
QByteArray withComment(const QByteArray& part, const QString& signature, qint64 length, const char* eol = "\n") {
  return part + "<!-- sparkle-signatures:\nedSignature: " + signature.toLatin1() + eol +
         "length: " + QByteArray::number(length) + eol + "-->";
}

TEST(SignedFeedTest, OnlyADocumentWhoseCommentNamesAndSignsItsBytesCarriesAFeed) {
  const QString sig = keys.sign(kSigned);
  QByteArray altered = withComment(kSigned, sig, kSigned.size());
  // Flips one bit inside the feed part, leaving the length and the comment intact, so only the
  // signature can tell.
  altered[10] = altered[10] ^ 1;
  // The comment in `first` signs other bytes and would be refused alone. `twice` adds a valid
  // comment over all of `first`, so the feed returned is `first` whole, bad comment included.
  const QByteArray first = withComment(kSigned, keys.sign("other"), kSigned.size());
  const QByteArray twice = withComment(first, keys.sign(first), first.size());
  struct Case {
    const char* name;
    QByteArray document;
    // nullopt means the document carries no feed; a refusal is an answer here and not an
    // exception.
    std::optional<QByteArray> feed;
  };
  const Case cases[] = {
      {"signed", withComment(kSigned, sig, kSigned.size()), kSigned},
      {"carriageReturnsBeforeLineFeeds", withComment(kSigned, sig, kSigned.size(), "\r\n"), kSigned},
      {"bytesAfterTheCommentAreIgnored", withComment(kSigned, sig, kSigned.size()) + "\n<!-- trailing -->", kSigned},
      {"twoCommentsAreJudgedByTheLast", twice, first},
      {"lengthOneByteOff", withComment(kSigned, sig, kSigned.size() - 1), std::nullopt},
      {"oneByteChanged", altered, std::nullopt},
      {"signedByAnotherKey", withComment(kSigned, ReleaseKeys().sign(kSigned), kSigned.size()), std::nullopt},
      {"signatureNotBase64", withComment(kSigned, "not base64!", kSigned.size()), std::nullopt},
      {"noLength", kSigned + "<!-- sparkle-signatures:\nedSignature: " + sig.toLatin1() + "\n-->", std::nullopt},
      {"notClosed", kSigned + "<!-- sparkle-signatures:\nedSignature: " + sig.toLatin1(), std::nullopt},
      {"noComment", kSigned, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(signedFeed(c.document, keys.publicKey), c.feed) << c.name;
}

TEST(ReadAppcastTest, ReadsEveryItemWithItsEntitiesReplaced) {
  const QString feed = QStringLiteral(
      "<item>\n <sparkle:version> 130 &quot;&apos;&gt;&lt;&amp;lt; </sparkle:version><sparkle:shortVersionString> "
      "1.3.0 "
      "</sparkle:shortVersionString>\n<enclosure sparkle:edSignature=\"c2ln\"\n length=\"42\" "
      "url=\"https://dl.example/get?v=1.3.0&amp;os=win\"/></item><item><sparkle:version>2</sparkle:version>"
      "<sparkle:shortVersionString>1.4</sparkle:shortVersionString><enclosure url=\"https://b/x\" length=\"7\" "
      "sparkle:edSignature=\"x\"/></item>");
  const QList<FeedItem> items = readAppcast(feed);
  ASSERT_EQ(items.size(), 2);
  // Outer spaces are trimmed and entities are replaced once only: &amp;lt; becomes the text &lt;
  // and not a further <.
  EXPECT_EQ(items[0], (FeedItem{"1.3.0", "130 \"'><&lt;", "https://dl.example/get?v=1.3.0&os=win", 42, "c2ln"}));
  EXPECT_EQ(items[0].toString(),
            QStringLiteral("1.3.0 (130 \"'><&lt;) at https://dl.example/get?v=1.3.0&os=win, 42 bytes"));
  // The second item has its attributes in another order and follows on the same line, so neither
  // order nor line breaks may matter.
  EXPECT_EQ(items[1].shortVersionString, QStringLiteral("1.4"));
}

TEST(ReadAppcastTest, OneItemWithoutARequiredValueFailsTheFeed) {
  const QString good = QString::fromUtf8(feedItem("1.0.0", "https://a/b", 1, "s"));
  struct Case {
    QString item;
    QString message;
  };
  // Each row breaks one value of a good item. "1e3" shows that a length must be plain digits, and
  // "setup.exe" that an address must be a full one. Where a value is absent, the message quotes
  // the pattern that found nothing.
  const Case cases[] = {
      {QString(good).replace(QStringLiteral(" length=\"1\""), QString()),
       QStringLiteral(R"re(a feed item without <enclosure\s(?:[^>]*\s)?length="([^"]*)")re")},
      {QString(good).replace(QStringLiteral("length=\"1\""), QStringLiteral("length=\"1e3\"")),
       QStringLiteral("a feed item whose file has no length")},
      {QString(good).replace(QStringLiteral("https://a/b"), QStringLiteral("setup.exe")),
       QStringLiteral("a feed item whose file has no address")},
      {QString(good).replace(QStringLiteral("sparkle:shortVersionString>"), QStringLiteral("short>")),
       QStringLiteral("a feed item without <sparkle:shortVersionString>([^<]*)</sparkle:shortVersionString>")},
      {QString(good).replace(QStringLiteral(" sparkle:edSignature=\"s\""), QString()),
       QStringLiteral(R"re(a feed item without <enclosure\s(?:[^>]*\s)?sparkle:edSignature="([^"]*)")re")},
  };
  for (const Case& c : cases) {
    try {
      // The good item comes first, so the exception shows that one bad item fails the whole feed
      // and is not skipped.
      readAppcast(good + c.item);
      ADD_FAILURE() << "accepted " << c.item.toStdString();
    } catch (const FeedFormatError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
      EXPECT_TRUE(e.source().contains(QLatin1String("<sparkle:version>")));
    }
  }
}

TEST(VersionTest, NamesCompareByTheirThreeNumbers) {
  struct Case {
    const char* a;
    const char* b;
    // nullopt means the two cannot be compared, which is different from 0 for equal.
    std::optional<int> sign;
  };
  // A build suffix, outer spaces and leading zeros do not count. The 20-digit numbers exceed 64
  // bits, so a comparison through a fixed-width integer would fail that row.
  const Case cases[] = {
      {"1.0.10", "1.0.9", 1},
      {"1.0.9+41", "1.0.9", 0},
      {" 2.0.0 ", "2.0.0+x", 0},
      {"01.002.0003", "1.2.3", 0},
      {"1.2.3", "1.3.0", -1},
      {"99999999999999999999.0.0", "99999999999999999998.9.9", 1},
      {"1.4", "1.4.0", std::nullopt},
      {"1.2.3-beta", "1.2.3", std::nullopt},
      {"v1.2.3", "1.2.3", std::nullopt},
      {"\xef\xbc\x91.0.0", "1.0.0", std::nullopt},  // a full-width digit
  };
  for (const Case& c : cases) {
    const std::optional<int> got = compareVersionNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Stops at a mismatch before the value is read below.
    ASSERT_EQ(got.has_value(), c.sign.has_value()) << c.a << " " << c.b;
    if (got) {
      // Reduces the result to -1, 0 or 1, since only its sign is promised.
      EXPECT_EQ((*got > 0) - (*got < 0), *c.sign) << c.a << " " << c.b;
    }
  }
}

TEST(NewestAboveTest, ChoosesTheEarliestOfTheHighestAboveTheRunningVersion) {
  auto item = [](const char* v) {
    return FeedItem{QString::fromUtf8(v), "1", "https://a/" + QString::number(qHash(v)), 1, "s"};
  };
  // 1.3.0 and 1.3.0+7 tie for highest, so the earlier one wins; 1.4 has only two numbers and is
  // passed over.
  const QList<FeedItem> feed{item("1.2.0"), item("1.3.0"), item("1.3.0+7"), item("1.4")};
  EXPECT_EQ(newestAbove(feed, "1.2.5"), feed[1]);
  // The suffix does not count, so 1.3.0 is equal to the running version and not above it.
  EXPECT_EQ(newestAbove(feed, "1.3.0+44"), std::nullopt);
  EXPECT_EQ(newestAbove(feed, "not a version"), std::nullopt);

  // Feed text beyond a plain version never becomes part of a file name.
  const QList<FeedItem> hostile{item("9.0.0+/../../evil"), item("9.0.0+..\\x"), item("9.0.0+c:x"), item("9.0.0+a b"),
                                item("1.5.0+build_7-rc.1")};
  // The four 9.0.0 items are higher but carry a slash, backslash, colon or space. Letters, digits,
  // dots, underscores and hyphens are accepted, which leaves 1.5.0.
  EXPECT_EQ(newestAbove(hostile, "1.2.5"), hostile[4]);
}

TEST(InstallerCheckTest, TheSizeAndTheSignatureMustMatchTheItem) {
  TempDir dir;
  const QByteArray installer = crypto::randomBytes(100'000);
  const QString file = dir.filePath("setup-1.3.0.exe");
  // The file is closed when the lambda returns, so all bytes are on disk before the check opens
  // it.
  auto write = [&](const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  };
  const FeedItem item{"1.3.0", "130", "https://a/b", installer.size(), keys.sign(installer)};
  write(installer);
  EXPECT_TRUE(await(installerVerifies(file, item, keys.publicKey)));
  // One byte short: the size no longer matches the item.
  write(installer.left(installer.size() - 1));
  EXPECT_FALSE(await(installerVerifies(file, item, keys.publicKey)));
  QByteArray altered = installer;
  // Same size with one bit flipped, so this one rests on the signature.
  altered[500] = altered[500] ^ 1;
  write(altered);
  EXPECT_FALSE(await(installerVerifies(file, item, keys.publicKey)));
  write(installer);
  FeedItem unsigned_ = item;
  // A signature that cannot be decoded counts as a failed check and does not throw.
  unsigned_.edSignature = QStringLiteral("not base64!");
  EXPECT_FALSE(await(installerVerifies(file, unsigned_, keys.publicKey)));
  QFile::remove(file);
  // A file that cannot be read is an exception, kept apart from a file that was read and did not
  // verify.
  EXPECT_THROW(await(installerVerifies(file, item, keys.publicKey)), std::runtime_error);
}

}  // namespace
