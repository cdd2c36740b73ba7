#pragma once
// The loopback SFU's access tokens: HS256 JSON Web Tokens in the SFU's own form, granting one
// identity ("<user id>:<device id>") the right to join one room until they expire. The service's
// token routes sign them; the SFU checks every one (signature in constant time, algorithm, expiry
// and not-before, room and identity present) before it admits a connection. Pure functions; any
// thread.

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <variant>

namespace ravok::devservice {

struct SfuGrant {
  QString identity;
  QString room;
  qint64 expiresAtMs = 0;
};

QString signSfuToken(const QByteArray& secret, const SfuGrant& grant, qint64 nowMs);
// The grant, or the reason the token is refused ("bad signature", "expired", ...).
std::variant<QString, SfuGrant> verifySfuToken(const QByteArray& secret, const QString& token, qint64 nowMs);
// The token a request to "/rtc" carries: its "Authorization: Bearer" header, else its
// "access_token" query item (LiveKit's clients send the header, browsers can only send the query).
QString sfuTokenOf(const QUrlQuery& query, const QByteArray& authorization);

}  // namespace ravok::devservice
