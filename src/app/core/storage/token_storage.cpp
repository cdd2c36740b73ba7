/*
 * Keeps the session's values as separate text entries of a secure store and counts sessions in
 * memory, so that a late token refresh can be refused. Changes that touch several keys issue all
 * their store calls first and then wait for them together. The count is raised or compared in the
 * same uninterrupted stretch in which those calls are issued, so store calls follow the order of
 * the session changes. The owner marker is one JSON text, checked again when it is read.
 */
#include "core/storage/token_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <vector>

#include "core/base/json_write.h"

namespace ravok::storage {

namespace keys = session_keys;

namespace {

// Awaits store calls that were all issued already (so they sit in the queue back to back, and a
// call made later by anyone runs after all of them); rethrows the first failure.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> calls) {
  // Later failures are caught and dropped, so the loop still waits for the remaining calls and the
  // caller resumes only when none is pending.
  std::exception_ptr first;
  for (auto& call : calls) {
    try {
      co_await std::move(call);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

// The store is held by reference, so it must outlive this object.
TokenStorage::TokenStorage(SecureStore& store, QString apiBaseUrl)
    : store_(store), apiBaseUrl_(std::move(apiBaseUrl)) {}

QCoro::Task<void> TokenStorage::saveTokens(QString accessToken, QString refreshToken, std::optional<QString> userId,
                                           std::optional<qint64> deviceId) {
  // Raised here, before the first write is queued, so a refresh that started under the old
  // session is already stale when the caller's next step runs.
  if (userId) ++sessionGeneration_;
  // Neither function is a coroutine, so the writes are issued during this call, not when the
  // returned task is awaited.
  return writeTokens(std::move(accessToken), std::move(refreshToken), std::move(userId), deviceId);
}

QCoro::Task<void> TokenStorage::writeTokens(QString accessToken, QString refreshToken, std::optional<QString> userId,
                                            std::optional<qint64> deviceId) {
  std::vector<QCoro::Task<void>> calls;
  calls.push_back(store_.write(keys::accessToken, std::move(accessToken)));
  calls.push_back(store_.write(keys::refreshToken, std::move(refreshToken)));
  calls.push_back(store_.write(keys::apiBaseUrl, apiBaseUrl_));
  // A missing id leaves the stored one as it is, so a token refresh, which passes neither, keeps
  // the user and device ids.
  if (userId) calls.push_back(store_.write(keys::userId, *userId));
  if (deviceId) calls.push_back(store_.write(keys::deviceId, QString::number(*deviceId)));
  return awaitAll(std::move(calls));
}

QCoro::Task<bool> TokenStorage::saveRefreshedTokens(QString accessToken, QString refreshToken, int generation) {
  // With the generation at 4, a refresh begun at 3 writes nothing and returns false. Nothing
  // suspends between this check and the issuing of the writes, so a session change on the same
  // thread cannot slip in between.
  if (generation != sessionGeneration_) co_return false;
  co_await saveTokens(std::move(accessToken), std::move(refreshToken));
  co_return true;
}

QCoro::Task<void> TokenStorage::clearTokens() {
  ++sessionGeneration_;
  std::vector<QCoro::Task<void>> calls;
  // One failed removal does not stop the others, since all are issued before the first is awaited.
  for (const QString& key :
       {keys::accessToken, keys::refreshToken, keys::apiBaseUrl, keys::userId, keys::deviceId, keys::username}) {
    calls.push_back(store_.remove(key));
  }
  return awaitAll(std::move(calls));
}

QCoro::Task<std::optional<QString>> TokenStorage::getAccessToken() { return store_.read(keys::accessToken); }
QCoro::Task<std::optional<QString>> TokenStorage::getRefreshToken() { return store_.read(keys::refreshToken); }
QCoro::Task<std::optional<QString>> TokenStorage::getUserId() { return store_.read(keys::userId); }
QCoro::Task<std::optional<QString>> TokenStorage::getUsername() { return store_.read(keys::username); }

QCoro::Task<std::optional<qint64>> TokenStorage::getDeviceId() {
  const auto stored = co_await store_.read(keys::deviceId);
  if (!stored) co_return std::nullopt;
  bool ok = false;
  // Text such as "12a", an empty text or a number beyond 64 bits clears ok and so reads as absent;
  // "42" gives 42.
  const qint64 id = stored->toLongLong(&ok, 10);
  if (!ok) co_return std::nullopt;
  co_return id;
}

QCoro::Task<void> TokenStorage::saveProfile(std::optional<QString> username) {
  // Trimming comes before the empty check, so "   " deletes the entry, while " User7 " is stored
  // as "user7".
  const QString trimmed = username ? username->trimmed() : QString();
  if (trimmed.isEmpty()) return store_.remove(keys::username);
  return store_.write(keys::username, trimmed.toLower());
}

QCoro::Task<void> TokenStorage::saveOwnerMarker(QString email, QString userId) {
  // Keys in this order: user_id, then email (QJsonObject would sort them).
  const QString text = json::orderedObject(
      {{QStringLiteral("user_id"), json::compactText(userId)}, {QStringLiteral("email"), json::compactText(email)}});
  // Both values go into one entry with one write, so the id and the email are replaced together.
  return store_.write(keys::ownerMarker, text);
}

std::optional<OwnerMarker> TokenStorage::parseOwnerMarker(const QString& stored) {
  if (stored.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  const QJsonValue userId = object.value(QStringLiteral("user_id"));
  const QJsonValue email = object.value(QStringLiteral("email"));
  // An absent key reads as undefined and counts the same as an explicit null; an empty string
  // passes.
  if (userId.isUndefined() || userId.isNull() || email.isUndefined() || email.isNull()) return std::nullopt;
  // Values that are not texts are taken in their text form.
  const auto text = [](const QJsonValue& v) -> QString {
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
      const double d = v.toDouble();
      // Whole numbers in the 64-bit range as integers; the range check first, as casting a
      // double outside it is undefined.
      constexpr double kTwoTo63 = 9223372036854775808.0;
      // The upper bound is strict because the largest qint64 is one less than 2^63, while -2^63
      // itself fits. So 42.0 gives "42"; 1.5 fails the trunc test and 1e20 the range test, and
      // both take the shortest form below.
      if (d >= -kTwoTo63 && d < kTwoTo63 && d == std::trunc(d)) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // Only objects are left here, as undefined and null were turned away above.
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  };
  return OwnerMarker{text(userId), text(email)};
}

QCoro::Task<std::optional<OwnerMarker>> TokenStorage::getOwnerMarker() {
  const auto stored = co_await store_.read(keys::ownerMarker);
  if (!stored) co_return std::nullopt;
  co_return parseOwnerMarker(*stored);
}

QCoro::Task<std::optional<QString>> TokenStorage::getOwnerEmail() {
  // Read through the whole marker, so an email stored without a user id gives null too.
  const auto marker = co_await getOwnerMarker();
  if (!marker) co_return std::nullopt;
  co_return marker->email;
}

QCoro::Task<void> TokenStorage::clearOwnerMarker() { return store_.remove(keys::ownerMarker); }

QCoro::Task<void> TokenStorage::writeOrDelete(QString key, std::optional<QString> value) {
  // An empty text is not stored, so these entries have a single form for "nothing pending".
  if (value && !value->isEmpty()) return store_.write(std::move(key), std::move(*value));
  return store_.remove(std::move(key));
}

QCoro::Task<void> TokenStorage::setPendingInviteToken(std::optional<QString> token) {
  return writeOrDelete(keys::pendingInviteToken, std::move(token));
}
QCoro::Task<std::optional<QString>> TokenStorage::getPendingInviteToken() {
  return store_.read(keys::pendingInviteToken);
}
QCoro::Task<void> TokenStorage::setPendingAddLink(std::optional<QString> link) {
  return writeOrDelete(keys::pendingAddLink, std::move(link));
}
QCoro::Task<std::optional<QString>> TokenStorage::getPendingAddLink() { return store_.read(keys::pendingAddLink); }

QCoro::Task<void> TokenStorage::saveVoipPushToken(QString token) {
  // Written as given, even when empty, unlike the pending values above.
  return store_.write(keys::voipPushToken, std::move(token));
}
QCoro::Task<std::optional<QString>> TokenStorage::getVoipPushToken() { return store_.read(keys::voipPushToken); }
QCoro::Task<void> TokenStorage::clearVoipPushToken() { return store_.remove(keys::voipPushToken); }

}  // namespace ravok::storage
