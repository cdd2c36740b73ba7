#pragma once
// The users this user muted locally, as the room's tiles and the voice rosters mark them: the
// local audio preferences' muted ids, told again on every change of them; without preferences in
// scope, nobody.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "core/storage/audio_prefs.h"

namespace ravok::voice {

class MutedForMe final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The voice screens make it over the local audio preferences")
  Q_PROPERTY(QStringList userIds READ userIdList NOTIFY changed FINAL)
 public:
  explicit MutedForMe(storage::LocalAudioPrefs* prefs, QObject* parent = nullptr);

  QSet<QString> userIds() const { return prefs_ ? prefs_->mutedUserIds() : QSet<QString>(); }
  QStringList userIdList() const;

 signals:
  void changed();

 private:
  QPointer<storage::LocalAudioPrefs> prefs_;
};

}  // namespace ravok::voice
