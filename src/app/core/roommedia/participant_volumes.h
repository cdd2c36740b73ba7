#pragma once
// Plays every participant of a held room at the volume this user wants for them: the user's local
// volume (0 when muted for me) times the output volume, by the room's playback rule. It applies
// again whenever the room's participants, a user's preference or the output volume change. One is
// made each time a voice channel or a call takes its lease, and disposed when the lease ends.
//
// Each identity maps to the volume last applied to it, or none when the last write missed it (the
// view's room was not live): a missed identity is written again at the next change. A new
// identity starts at 1.0, what the SFU client plays a participant at when nothing was applied.
//
// Main thread.

#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

#include "core/roommedia/room_view.h"
#include "core/settings/simple_settings.h"
#include "core/storage/audio_prefs.h"

namespace ravok::roommedia {

class ParticipantVolumes final : public QObject {
  Q_OBJECT
 public:
  // Without an output volume the output counts as 1.
  ParticipantVolumes(RoomView& view, settings::OutputVolumeService* outputVolume, storage::LocalAudioPrefs& prefs,
                     QObject* parent = nullptr);
  ~ParticipantVolumes() override;

  void apply(const calls::RoomPresence& presence);
  void dispose();

  double wantedVolume(const QString& userId) const;
  const QHash<QString, std::optional<double>>& applied() const { return applied_; }

 private:
  void write(const QString& userId);
  QCoro::Task<void> writing(QString userId);
  void preferenceChanged(const QString& userId);
  void outputChanged();

  RoomView& view_;
  QPointer<settings::OutputVolumeService> outputVolume_;
  storage::LocalAudioPrefs& prefs_;
  Subscription presence_;
  QMetaObject::Connection prefsChanges_;
  QMetaObject::Connection outputChanges_;
  QHash<QString, std::optional<double>> applied_;
};

}  // namespace ravok::roommedia
