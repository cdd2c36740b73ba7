#pragma once
// The signed update feed: an RSS-style appcast of at most 1 MiB whose signed part is followed by a
// comment "<!-- sparkle-signatures:\n" with the lines "edSignature: <base64>" and "length: <bytes of
// the signed part>" and a closing "-->". One Ed25519 release key signs the feed and every installer.
//
// Pure functions of their inputs, any thread. readAppcast throws FeedFormatError; fileVerifies
// answers false for a refused signature or undecodable base64 and passes other failures on.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace ravok::update {

inline constexpr qint64 kFeedLimitBytes = 1'048'576;

struct FeedItem {
  QString shortVersionString;
  QString version;
  QString url;
  qint64 length = 0;
  QString edSignature;

  bool operator==(const FeedItem&) const = default;
  // "1.3.0 (130) at https://…/setup.exe, 52428800 bytes", for logs.
  QString toString() const;
};

// One bad item fails the whole feed; `source` is the item's text.
class FeedFormatError : public std::runtime_error {
 public:
  FeedFormatError(const QString& message, QString source)
      : std::runtime_error(message.toStdString()), source_(std::move(source)) {}
  const QString& source() const { return source_; }

 private:
  QString source_;
};

// The document's leading bytes (without the last signature comment) when the comment's length
// names exactly them and its signature verifies with the key; else nothing.
std::optional<QByteArray> signedFeed(const QByteArray& document, const QString& publicKeyBase64);

// The items of the signed feed in document order.
QList<FeedItem> readAppcast(const QString& feed);

// Negative, zero or positive; nothing when either is not a version name ("1.2.3", "1.2.3+build";
// the build text is ignored, the numbers are unbounded).
std::optional<int> compareVersionNames(const QString& a, const QString& b);

// The item to install: the highest short version above `runningVersion` (the earliest among
// equals). An item whose short version is not a version name, or holds anything but ASCII letters,
// digits, ".", "+", "-" and "_", is never a candidate: the short version names the installer file.
std::optional<FeedItem> newestAbove(const QList<FeedItem>& items, const QString& runningVersion);

// Whether `signatureBase64` is a valid Ed25519 signature of `bytes` by `publicKeyBase64`.
bool fileVerifies(const QByteArray& bytes, const QString& publicKeyBase64, const QString& signatureBase64);
// The same over `size` bytes at `data` (an installer read whole).
bool fileVerifies(const char* data, qint64 size, const QString& publicKeyBase64, const QString& signatureBase64);

}  // namespace ravok::update
