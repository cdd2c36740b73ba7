#include "core/storage/audio_prefs.h"

#include <cmath>

#include "core/values/audio_values.h"

namespace ravok::storage {

std::vector<UserAudioPref> allUserAudioPrefs(Connection& db) { return db.selectRows<UserAudioPref>(""); }

void upsertUserAudioPref(Connection& db, const UserAudioPrefsCompanion& row) { db.insert(row, InsertMode::Upsert); }

int LocalAudioPref::percent() const { return static_cast<int>(std::lround(volume * 100)); }

QString LocalAudioPref::toString() const {
  return QStringLiteral("LocalAudioPref(%1%%2)").arg(percent()).arg(muted ? QStringLiteral(", muted") : QString());
}

LocalAudioPref LocalAudioPref::copyWith(std::optional<double> newVolume, std::optional<bool> newMuted) const {
  return LocalAudioPref{newVolume.value_or(volume), newMuted.value_or(muted)};
}

LocalAudioPrefs::LocalAudioPrefs(AppDatabase& database, QObject* parent) : QObject(parent), database_(database) {}

QCoro::Task<void> LocalAudioPrefs::load() {
  if (loaded_) co_return;
  loaded_ = true;
  try {
    auto query = [](Connection& c) { return allUserAudioPrefs(c); };
    const auto rows = co_await database_.run(std::move(query));
    for (const auto& row : rows) prefs_.insert(row.userId, LocalAudioPref{row.volume, row.muted});
  } catch (...) {
    prefs_.clear();
  }
}

LocalAudioPref LocalAudioPrefs::prefFor(const QString& userId) const { return prefs_.value(userId); }

QMetaObject::Connection LocalAudioPrefs::watch(const QString& userId, QObject* context,
                                               std::function<void(const LocalAudioPref&)> onValue) {
  onValue(prefFor(userId));
  return connect(this, &LocalAudioPrefs::changed, context,
                 [this, userId, onValue = std::move(onValue)](const QString& id) {
                   if (id == userId) onValue(prefFor(userId));
                 });
}

QCoro::Task<void> LocalAudioPrefs::setVolume(QString userId, double volume) {
  const LocalAudioPref next = prefFor(userId).copyWith(clampOutputVolume(volume), std::nullopt);
  return apply(std::move(userId), next);
}

QCoro::Task<void> LocalAudioPrefs::setMuted(QString userId, bool muted) {
  const LocalAudioPref next = prefFor(userId).copyWith(std::nullopt, muted);
  return apply(std::move(userId), next);
}

QCoro::Task<void> LocalAudioPrefs::resetVolume(QString userId) { return setVolume(std::move(userId), 1.0); }

QSet<QString> LocalAudioPrefs::mutedUserIds() const {
  QSet<QString> ids;
  for (auto it = prefs_.begin(); it != prefs_.end(); ++it) {
    if (it->muted) ids.insert(it.key());
  }
  return ids;
}

QCoro::Task<void> LocalAudioPrefs::apply(QString userId, LocalAudioPref next) {
  if (next == prefFor(userId)) co_return;
  prefs_.insert(userId, next);
  emit changed(userId);
  UserAudioPrefsCompanion row;
  row.userId = userId;
  row.volume = next.volume;
  row.muted = next.muted;
  auto write = [row](Connection& c) { upsertUserAudioPref(c, row); };
  co_await database_.run(std::move(write));
}

}  // namespace ravok::storage
