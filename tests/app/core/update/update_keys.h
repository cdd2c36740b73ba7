#pragma once
// A release key pair made for the test run, and signed feed documents made with it.

#include <QByteArray>
#include <QString>

#include "core/crypto/building_blocks.h"

namespace ravok::test {

struct ReleaseKeys {
  QByteArray seed = crypto::randomBytes(32);
  QString publicKey = QString::fromLatin1(crypto::ed25519PublicKey(seed).toBase64());

  QString sign(const QByteArray& bytes) const {
    return QString::fromLatin1(crypto::ed25519Sign(seed, bytes).toBase64());
  }

  // The signed part followed by its signature comment.
  QByteArray document(const QByteArray& signedPart) const {
    return signedPart + "<!-- sparkle-signatures:\nedSignature: " + sign(signedPart).toLatin1() +
           "\nlength: " + QByteArray::number(signedPart.size()) + "\n-->\n";
  }
};

// One release of a feed.
inline QByteArray feedItem(const QString& shortVersion, const QString& url, qint64 length, const QString& signature,
                           const QString& version = QStringLiteral("1")) {
  return QStringLiteral(
             "<item>\n<title>Ravok</title>\n<sparkle:version>%1</sparkle:version>\n"
             "<sparkle:shortVersionString>%2</sparkle:shortVersionString>\n"
             "<enclosure url=\"%3\" length=\"%4\" type=\"application/octet-stream\" sparkle:edSignature=\"%5\"/>\n"
             "</item>\n")
      .arg(version, shortVersion, url)
      .arg(length)
      .arg(signature)
      .toUtf8();
}

inline QByteArray feedOf(const QByteArray& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n" +
         items + "</channel>\n</rss>\n";
}

}  // namespace ravok::test
