#pragma once
// Per-user playback volume and mute of this device, stored in user_audio_prefs and served from
// memory by LocalAudioPrefs.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

// Every row, in no particular order.
std::vector<UserAudioPref> allUserAudioPrefs(Connection& db);
// Insert, or set the given columns of the stored row.
void upsertUserAudioPref(Connection& db, const UserAudioPrefsCompanion& row);

struct LocalAudioPref {
  double volume = 1.0;  // 0.0 .. 2.0
  bool muted = false;

  // The volume in percent, rounded half away from zero.
  int percent() const;
  QString toString() const;
  LocalAudioPref copyWith(std::optional<double> newVolume, std::optional<bool> newMuted) const;
  bool operator==(const LocalAudioPref&) const = default;
};

class LocalAudioPrefs : public QObject {
  Q_OBJECT

 public:
  explicit LocalAudioPrefs(AppDatabase& database, QObject* parent = nullptr);

  // Fills the map once; a failed read leaves every user at the default.
  QCoro::Task<void> load();
  bool isLoaded() const { return loaded_; }

  LocalAudioPref prefFor(const QString& userId) const;
  // Calls `onValue` with the current value now and with each later change of that user.
  QMetaObject::Connection watch(const QString& userId, QObject* context,
                                std::function<void(const LocalAudioPref&)> onValue);
  // Each changes memory and tells listeners first, then writes the row; an equal value does
  // nothing. A failed write reaches the caller and the new value stays in memory.
  QCoro::Task<void> setVolume(QString userId, double volume);
  QCoro::Task<void> setMuted(QString userId, bool muted);
  QCoro::Task<void> resetVolume(QString userId);
  QSet<QString> mutedUserIds() const;

 signals:
  void changed(const QString& userId);

 private:
  QCoro::Task<void> apply(QString userId, LocalAudioPref next);

  AppDatabase& database_;
  QHash<QString, LocalAudioPref> prefs_;
  bool loaded_ = false;
};

}  // namespace ravok::storage
