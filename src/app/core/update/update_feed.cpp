/*
 * Checks the signed update feed, reads its items and picks the one to install. Data passes through
 * in a fixed order: signedFeed cuts the document down to the bytes the signature covers,
 * readAppcast parses those bytes as text, and newestAbove compares the parsed versions with the
 * running one. Parsing works with regular expressions rather than an XML parser, so only the exact
 * tag and attribute forms in the patterns are recognised. The functions share no mutable state,
 * and fileVerifies serves the feed as well as any other bytes signed with the key.
 */
#include "core/update/update_feed.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/crypto/building_blocks.h"

namespace ravok::update {
namespace {

const QByteArray kMarker = QByteArrayLiteral("<!-- sparkle-signatures:\n");

// Strict decoding: one character outside the base64 alphabet gives nothing instead of being
// skipped. Empty text also gives nothing, though it would decode to zero bytes.
std::optional<QByteArray> decodeBase64(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || text.isEmpty()) return std::nullopt;
  return *decoded;
}

// The value of the first line "<name>:<value>", without surrounding white space.
std::optional<QByteArray> lineValue(const QList<QByteArray>& lines, const QByteArray& name) {
  for (const QByteArray& line : lines) {
    if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed();
  }
  return std::nullopt;
}

// The ampersand goes last. "&amp;lt;" must become the text "&lt;"; were "&amp;" replaced first,
// the "&lt;" pass would turn the result into "<".
QString unescapeEntities(QString text) {
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  text.replace(QLatin1String("&apos;"), QLatin1String("'"));
  text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return text;
}

// The search patterns, whose source text names a missing value in the format error.
const QString kLengthPattern = QStringLiteral(R"re(<enclosure\s(?:[^>]*\s)?length="([^"]*)")re");
// The optional group ends in white space, so the attribute name must stand on its own:
// data-url="..." does not match. Since [^>]* stops at ">", the search stays within one tag.
const QString kUrlPattern = QStringLiteral(R"re(<enclosure\s(?:[^>]*\s)?url="([^"]*)")re");
const QString kSignaturePattern = QStringLiteral(R"re(<enclosure\s(?:[^>]*\s)?sparkle:edSignature="([^"]*)")re");
const QString kShortVersionPattern =
    QStringLiteral(R"re(<sparkle:shortVersionString>([^<]*)</sparkle:shortVersionString>)re");
const QString kVersionPattern = QStringLiteral(R"re(<sparkle:version>([\s\S]*?)</sparkle:version>)re");

// Takes the first match only and unescapes its captured value. An attribute that is present but
// empty still counts as found, so callers check the content themselves.
QString required(const QString& item, const QString& pattern) {
  const QRegularExpressionMatch match = QRegularExpression(pattern).match(item);
  if (!match.hasMatch()) throw FeedFormatError(QStringLiteral("a feed item without ") + pattern, item);
  return unescapeEntities(match.captured(1));
}

bool hasAuthority(const QString& address) {
  const QUrl url(address);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return address.mid(url.scheme().size()).startsWith(QLatin1String("://")) && !url.host().isEmpty();
}

struct VersionName {
  QString major, minor, patch;
};

// Needs exactly three numbers: "1.2" and "1.2.3-beta" give nothing, "1.2.3+7" gives 1, 2 and 3.
// The parts stay text so that long numbers cannot overflow.
std::optional<VersionName> versionName(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]+)\.([0-9]+)\.([0-9]+)(?:\+.*)?$)"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return VersionName{m.captured(1), m.captured(2), m.captured(3)};
}

// Unbounded non-negative integers written in ASCII digits.
int compareNumbers(QString a, QString b) {
  // Keeps the last digit, so "000" becomes "0" and not an empty string.
  auto strip = [](QString& s) {
    qsizetype zeros = 0;
    while (zeros + 1 < s.size() && s[zeros] == QLatin1Char('0')) ++zeros;
    s.remove(0, zeros);
  };
  strip(a);
  strip(b);
  // Without leading zeros the longer number is the larger: "9" against "10" is 1 digit against 2,
  // so -1. At equal length, text order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Allows no slash, backslash, colon or space, because the text becomes part of a file name. Empty
// text is refused too.
bool safeFileNamePart(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
                    u == u'+' || u == u'-' || u == u'_';
    if (!ok) return false;
  }
  return !text.isEmpty();
}

}  // namespace

QString FeedItem::toString() const {
  return QStringLiteral("%1 (%2) at %3, %4 bytes").arg(shortVersionString, version, url).arg(length);
}

std::optional<QByteArray> signedFeed(const QByteArray& document, const QString& publicKeyBase64) {
  // The last marker counts, so an earlier one is simply part of the signed bytes.
  const qsizetype marker = document.lastIndexOf(kMarker);
  if (marker < 0) return std::nullopt;
  const qsizetype start = marker + kMarker.size();
  const qsizetype close = document.indexOf("-->", start);
  if (close < 0) return std::nullopt;
  const QList<QByteArray> lines = document.mid(start, close - start).split('\n');
  const std::optional<QByteArray> signature = lineValue(lines, "edSignature");
  const std::optional<QByteArray> length = lineValue(lines, "length");
  if (!signature || !length) return std::nullopt;
  bool ok = false;
  const qlonglong declared = length->toLongLong(&ok);
  // The signed part starts at byte 0, so its length equals the marker's offset: with the marker at
  // 5000, only "length: 5000" is accepted.
  if (!ok || declared != marker) return std::nullopt;
  const QByteArray signedPart = document.left(marker);
  if (!fileVerifies(signedPart, publicKeyBase64, QString::fromLatin1(*signature))) return std::nullopt;
  return signedPart;
}

QList<FeedItem> readAppcast(const QString& feed) {
  static const QRegularExpression itemPattern(QStringLiteral(R"(<item>([\s\S]*?)</item>)"));
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  QList<FeedItem> items;
  // A feed without any item gives an empty list, not an error.
  for (auto it = itemPattern.globalMatch(feed); it.hasNext();) {
    const QString item = it.next().captured(1);
    FeedItem out;
    const QString lengthText = required(item, kLengthPattern);
    // The digit test refuses signs, as in "-5" or "+5", which toLongLong alone would take.
    // toLongLong then clears ok for a number too large for 64 bits.
    bool ok = digits.match(lengthText).hasMatch();
    out.length = ok ? lengthText.toLongLong(&ok) : 0;
    if (!ok) throw FeedFormatError(QStringLiteral("a feed item whose file has no length"), item);
    out.url = required(item, kUrlPattern);
    if (!hasAuthority(out.url)) throw FeedFormatError(QStringLiteral("a feed item whose file has no address"), item);
    out.shortVersionString = required(item, kShortVersionPattern).trimmed();
    out.version = required(item, kVersionPattern).trimmed();
    out.edSignature = required(item, kSignaturePattern);
    items.append(out);
  }
  return items;
}

std::optional<int> compareVersionNames(const QString& a, const QString& b) {
  const auto x = versionName(a);
  const auto y = versionName(b);
  if (!x || !y) return std::nullopt;
  if (int c = compareNumbers(x->major, y->major)) return c;
  if (int c = compareNumbers(x->minor, y->minor)) return c;
  return compareNumbers(x->patch, y->patch);
}

// Gives nothing when the running version cannot be read, since nothing can then be called newer.
// Running 1.2.0 with items 1.9.0 and 1.10.0 picks 1.10.0, because 10 and 9 are compared as
// numbers.
std::optional<FeedItem> newestAbove(const QList<FeedItem>& items, const QString& runningVersion) {
  if (!versionName(runningVersion)) return std::nullopt;
  std::optional<FeedItem> chosen;
  for (const FeedItem& item : items) {
    if (!safeFileNamePart(item.shortVersionString)) continue;
    const std::optional<int> aboveRunning = compareVersionNames(item.shortVersionString, runningVersion);
    if (!aboveRunning || *aboveRunning <= 0) continue;
    // Strictly greater, so a later item with an equal version does not replace the chosen one.
    if (!chosen || compareVersionNames(item.shortVersionString, chosen->shortVersionString).value_or(0) > 0) {
      chosen = item;
    }
  }
  return chosen;
}

bool fileVerifies(const char* data, qint64 size, const QString& publicKeyBase64, const QString& signatureBase64) {
  const std::optional<QByteArray> key = decodeBase64(publicKeyBase64);
  const std::optional<QByteArray> signature = decodeBase64(signatureBase64);
  if (!key || !signature) return false;
  // Only the refusal type becomes false; catching more would make other failures look like a bad
  // signature.
  try {
    crypto::ed25519Verify(*key, crypto::ByteView(reinterpret_cast<const std::uint8_t*>(data), std::size_t(size)),
                          *signature);
    return true;
  } catch (const crypto::StrictCheckRefused&) {
    return false;
  }
}

bool fileVerifies(const QByteArray& bytes, const QString& publicKeyBase64, const QString& signatureBase64) {
  return fileVerifies(bytes.constData(), bytes.size(), publicKeyBase64, signatureBase64);
}

}  // namespace ravok::update
