#pragma once
// The read side of the device's one room for screens, which never hold a lease. A view is asked
// for with a room key (a voice channel id or a call id) and shows the room only while a lease of
// that key holds it, so a voice channel screen left open while a call took the room shows an
// empty room rather than the call's people. NoRoomView stands in where there is no room at all,
// NoRoomShares for the share operations while no lease exists.
//
// Main thread.

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/calls/media/media_room.h"
#include "core/calls/room_presence.h"
#include "core/roommedia/room_lease.h"
#include "core/roommedia/room_stream.h"

namespace ravok::roommedia {

class RoomView {
 public:
  virtual ~RoomView() = default;

  virtual calls::RoomPresence roomPresence() const = 0;
  virtual RoomStream<calls::RoomPresence>& roomPresenceChanges() = 0;
  virtual QList<calls::RemoteShare> remoteShares() const = 0;
  virtual RoomStream<QList<calls::RemoteShare>>& remoteSharesChanges() = 0;
  virtual std::shared_ptr<calls::media::LocalTrack> localShareTrack() const = 0;
  virtual std::shared_ptr<calls::media::LocalTrack> localCameraTrack() const = 0;

  // The identities that took the volume (empty while the view's room is not live).
  virtual QCoro::Task<QSet<QString>> setParticipantVolume(QString userId, double volume) = 0;
  virtual QCoro::Task<void> setCameraPaused(QString identity, bool paused) = 0;
  virtual QCoro::Task<void> setSharePaused(QString identity, bool paused) = 0;
  virtual QCoro::Task<void> setShareHeard(bool heard, QString sharer) = 0;
  virtual QCoro::Task<void> setShareSoundVolume(QString sharer, double volume) = 0;
};

// No room: an empty presence, no shares, no tracks, streams that have ended; every operation
// completes without effect.
class NoRoomView final : public RoomView {
 public:
  static NoRoomView& instance();

  calls::RoomPresence roomPresence() const override { return {}; }
  RoomStream<calls::RoomPresence>& roomPresenceChanges() override { return *presence_; }
  QList<calls::RemoteShare> remoteShares() const override { return {}; }
  RoomStream<QList<calls::RemoteShare>>& remoteSharesChanges() override { return *shares_; }
  std::shared_ptr<calls::media::LocalTrack> localShareTrack() const override { return nullptr; }
  std::shared_ptr<calls::media::LocalTrack> localCameraTrack() const override { return nullptr; }
  QCoro::Task<QSet<QString>> setParticipantVolume(QString userId, double volume) override;
  QCoro::Task<void> setCameraPaused(QString identity, bool paused) override;
  QCoro::Task<void> setSharePaused(QString identity, bool paused) override;
  QCoro::Task<void> setShareHeard(bool heard, QString sharer) override;
  QCoro::Task<void> setShareSoundVolume(QString sharer, double volume) override;

 private:
  std::shared_ptr<RoomStream<calls::RoomPresence>> presence_ = RoomStream<calls::RoomPresence>::ended();
  std::shared_ptr<RoomStream<QList<calls::RemoteShare>>> shares_ = RoomStream<QList<calls::RemoteShare>>::ended();
};

// The share operations while no lease exists: a start fails with "no room to share into", sound
// stays off, everything else does nothing.
class NoRoomShares final : public ShareVerbs {
 public:
  QCoro::Task<bool> startShare(calls::ShareQuality quality, bool withSound, calls::CaptureSource source) override;
  QCoro::Task<void> switchShareMonitor(calls::CaptureSource source, calls::ShareQuality quality) override;
  QCoro::Task<bool> setShareSound(bool on, calls::CaptureSource source) override;
  QCoro::Task<void> applyShareSize(calls::ShareQuality quality, calls::CaptureSource source) override;
  QCoro::Task<void> setLocalSharePaused(bool paused) override;
  QCoro::Task<void> stopShare() override;
};

// The view's presences, leaving out changes of speaking alone: each listener starts from the
// view's presence now and hears a presence only when it differs from the last one seen in more
// than speaking. The end of the view's stream is passed on.
[[nodiscard]] Subscription listenPresenceApartFromSpeaking(RoomView& view,
                                                           std::function<void(const calls::RoomPresence&)> onPresence,
                                                           std::function<void()> onDone = {});

}  // namespace ravok::roommedia
