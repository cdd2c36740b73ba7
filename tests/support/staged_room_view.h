#pragma once
// A room as the call and voice screens read it, published by the test: its presence and remote
// shares (each with its change stream), the own share and camera tracks, and the share calls the
// screens made.
//
// Main thread.

#include <QSet>
#include <QStringList>
#include <memory>

#include "core/roommedia/room_view.h"

namespace ravok::test {

class StagedRoomView final : public roommedia::RoomView {
 public:
  calls::RoomPresence roomPresence() const override { return presence; }
  roommedia::RoomStream<calls::RoomPresence>& roomPresenceChanges() override { return presences; }
  QList<calls::RemoteShare> remoteShares() const override { return shares; }
  roommedia::RoomStream<QList<calls::RemoteShare>>& remoteSharesChanges() override { return shareChanges; }
  std::shared_ptr<calls::media::LocalTrack> localShareTrack() const override { return localShare; }
  std::shared_ptr<calls::media::LocalTrack> localCameraTrack() const override { return localCamera; }
  QCoro::Task<QSet<QString>> setParticipantVolume(QString, double) override { co_return QSet<QString>{}; }
  QCoro::Task<void> setCameraPaused(QString, bool) override { co_return; }
  QCoro::Task<void> setSharePaused(QString, bool) override { co_return; }
  QCoro::Task<void> setShareHeard(bool heard, QString sharer) override {
    calls.append(QStringLiteral("heard %1 %2").arg(sharer).arg(heard));
    co_return;
  }
  QCoro::Task<void> setShareSoundVolume(QString sharer, double volume) override {
    calls.append(QStringLiteral("volume %1 %2").arg(sharer).arg(volume));
    co_return;
  }

  void show(calls::RoomPresence next) {
    presence = std::move(next);
    presences.publish(presence);
  }
  // One participant with sound per entry "user:device", speaking when marked with a trailing "*";
  // none: the room is empty.
  void showSpeaking(const QStringList& identities, bool selfSpeaking = false) {
    calls::RoomPresence next;
    next.selfSpeaking = selfSpeaking;
    for (QString identity : identities) {
      calls::RoomParticipant p;
      p.speaking = identity.endsWith(QLatin1Char('*'));
      if (p.speaking) identity.chop(1);
      p.identity = identity;
      p.hasAudio = true;
      next.participants << p;
    }
    show(next);
  }

  calls::RoomPresence presence;
  QList<calls::RemoteShare> shares;
  std::shared_ptr<calls::media::LocalTrack> localShare;
  std::shared_ptr<calls::media::LocalTrack> localCamera;
  roommedia::RoomStream<calls::RoomPresence> presences;
  roommedia::RoomStream<QList<calls::RemoteShare>> shareChanges;
  // The share calls the screens made: "heard <identity> 1", "volume <identity> 1.5".
  QStringList calls;
};

}  // namespace ravok::test
