/*
 * Carries the people screens' requests to storage, the user client and the face directory as
 * awaited steps. Table reads are passed to the database as functions that receive its connection,
 * and writes about faces go to the shared directory. An exception that is not caught here comes
 * out where the caller awaits the task.
 */
#include "features/people/service_sources.h"

#include "core/storage/people_queries.h"
#include "core/storage/token_storage.h"

namespace ravok::people {

QCoro::Task<std::vector<storage::Friend>> ServicePickerSources::friends() {
  auto read = [](storage::Connection& c) { return storage::getFriends(c); };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<network::UserProfile> ServicePickerSources::findByUsername(QString username) {
  // Thrown inside the coroutine, so it surfaces at the caller's co_await, not at the call.
  // canLookUp() tells beforehand whether this branch would be taken.
  if (!users_) throw std::logic_error("no user client to look people up");
  co_return co_await users_->findByUsername(std::move(username));
}

QCoro::Task<void> ServicePickerSources::rememberFace(QString userId, std::optional<QString> avatar) {
  if (faces_) co_await faces_->upsertStamped(network::FaceKind::user, std::move(userId), std::move(avatar));
}

QCoro::Task<void> ServiceOwnProfile::loadSettings() {
  co_await s_.appearOffline.load();
  co_await s_.visibility.load();
}

QCoro::Task<void> ServiceOwnProfile::recordOwnStamp(QString userId, std::optional<QString> stamp) {
  // Read before stamp is moved away below, so the decision to evict never rests on a moved-from
  // value.
  const bool removed = !stamp;
  // userId is copied here because the eviction still needs it. If this write throws, the cached
  // picture stays.
  co_await s_.faces.upsertStamped(network::FaceKind::user, userId, std::move(stamp));
  if (!removed) co_return;
  try {
    co_await s_.cache.evict(userId);
  } catch (...) {
    // The directory says there is no picture; a stale file is swept with the cache.
  }
}

QCoro::Task<int> ServiceOwnProfile::friendCount() {
  auto count = [](storage::Connection& c) { return storage::friendCount(c); };
  co_return co_await s_.database.run(std::move(count));
}

QCoro::Task<void> ServiceProfileFaces::upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                                     std::optional<QString> displayName,
                                                     std::optional<QString> username) {
  co_await faces_.upsertStamped(kind, std::move(id), std::move(stamp), std::move(displayName), std::move(username));
}

QCoro::Task<void> ServiceProfileFaces::upsertManyStamped(
    network::FaceKind kind, std::vector<std::pair<QString, std::optional<QString>>> stamps,
    QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names) {
  QHash<QString, media::PersonNames> people;
  // First is the display name, second the username; PersonNames is filled in that order.
  for (auto it = names.cbegin(); it != names.cend(); ++it) people.insert(it.key(), {it->first, it->second});
  co_await faces_.upsertManyStamped(kind, std::move(stamps), std::move(people));
}

QCoro::Task<std::optional<QString>> ServiceProfileLookup::ownUserId() {
  if (!tokens_) co_return std::nullopt;
  co_return co_await tokens_->getUserId();
}

}  // namespace ravok::people
