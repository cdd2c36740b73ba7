#pragma once
// A lease on the device's one SFU room: a voice channel or a one-to-one call holds the room
// through one. A lease asks for its room's token, takes the room from whoever holds it, connects,
// installs its keys and then offers the room's controls for as long as it holds the room. It ends
// once, with a LeaseEnd, and is never reused; every operation that needs the room fails with
// LeaseEnded once it has ended, and the operations that only adjust the room then do nothing.
//
// Main thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/occupant_kinds.h"
#include "core/calls/room_identity.h"
#include "core/calls/room_presence.h"
#include "core/calls/settled_share_size.h"
#include "core/calls/share_publish_settings.h"
#include "core/crypto/secret_bytes.h"
#include "core/network/calls_api.h"
#include "core/roommedia/room_stream.h"

namespace ravok::roommedia {

// A room key to the token of its room: the call route asks by conversation id, the voice route
// by channel id.
using RoomTokenRoute = std::function<QCoro::Task<network::CallTokenResponse>(QString key)>;

struct LeaseEnd {
  enum class Kind { released, taken, lost, closed };
  Kind kind = Kind::released;
  std::optional<calls::RoomEnding> ending;  // with `closed` alone

  static LeaseEnd released() { return {Kind::released, std::nullopt}; }
  static LeaseEnd taken() { return {Kind::taken, std::nullopt}; }
  static LeaseEnd lost() { return {Kind::lost, std::nullopt}; }
  static LeaseEnd closed(calls::RoomEnding ending) { return {Kind::closed, ending}; }

  // "Released", "Taken", "Lost", "Closed(ejected)", "Closed(roomDeleted)".
  QString toString() const;
  bool operator==(const LeaseEnd&) const = default;
};

// An operation failed because its lease has ended: "LeaseEnded(<end>)".
class LeaseEnded : public std::runtime_error {
 public:
  explicit LeaseEnded(LeaseEnd end);
  const LeaseEnd& end() const { return end_; }

 private:
  LeaseEnd end_;
};

// The share operations a share runner drives.
class ShareVerbs {
 public:
  virtual ~ShareVerbs() = default;
  // Whether the share's sound is published.
  virtual QCoro::Task<bool> startShare(calls::ShareQuality quality, bool withSound, calls::CaptureSource source) = 0;
  virtual QCoro::Task<void> switchShareMonitor(calls::CaptureSource source, calls::ShareQuality quality) = 0;
  virtual QCoro::Task<bool> setShareSound(bool on, calls::CaptureSource source) = 0;
  virtual QCoro::Task<void> applyShareSize(calls::ShareQuality quality, calls::CaptureSource source) = 0;
  virtual QCoro::Task<void> setLocalSharePaused(bool paused) = 0;
  virtual QCoro::Task<void> stopShare() = 0;
};

// The own camera's operations.
class CameraVerbs {
 public:
  virtual ~CameraVerbs() = default;
  virtual QCoro::Task<void> startCamera() = 0;
  virtual QCoro::Task<void> stopCamera() = 0;
  virtual QCoro::Task<void> switchCamera() = 0;
  virtual QCoro::Task<void> setLocalCameraPaused(bool paused) = 0;
};

class RoomLease : public ShareVerbs, public CameraVerbs {
 public:
  // The voice channel id, or the call id.
  virtual QString roomKey() const = 0;
  virtual bool isChannel() const = 0;
  // The end, or none while the lease lives.
  virtual std::optional<LeaseEnd> end() const = 0;

  // Completes when the room is connected and the keys are in; fails with the join's error, or
  // with LeaseEnded once the lease has ended.
  virtual QCoro::Task<void> up() = 0;
  // Completes once, when the lease ends.
  virtual QCoro::Task<LeaseEnd> ended() = 0;
  // Gives the room back; nothing once ended. Waits at most 4 s for the room to be left.
  virtual QCoro::Task<void> release() = 0;

  virtual QCoro::Task<bool> setMuted(bool muted) = 0;
  virtual bool isMuted() const = 0;
  virtual QCoro::Task<void> setDeafened(bool deafened) = 0;
  virtual QCoro::Task<void> setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) = 0;
  virtual QCoro::Task<void> setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) = 0;
  virtual void checkUnlockedSound(calls::OccupantKinds kinds) = 0;
  // The room's reconnecting flag while this lease holds it; ends with the lease.
  virtual RoomStream<bool>& reconnecting() = 0;
  // A voice room came back after a full reconnect; ends with the lease.
  virtual RoomStream<std::monostate>& restarted() = 0;

  // The own share was ended outside the app, heard only while this lease holds the room.
  [[nodiscard]] virtual Subscription listenLocalShareEnds(std::function<void()> onEnd) = 0;
  // The settled sizes of the shared window; nothing once ended.
  [[nodiscard]] virtual Subscription listenLocalShareSizes(
      std::function<void(const calls::ShareFrameSize&)> onSize) = 0;
  virtual QCoro::Task<QList<calls::CaptureSource>> listSources() = 0;
  virtual QCoro::Task<std::optional<calls::CaptureSource>> requestScreenCapture() = 0;
  virtual QCoro::Task<bool> requestScreenRecording() = 0;
  virtual QCoro::Task<std::optional<QByteArray>> screenPicture(QString sourceId) = 0;
};

}  // namespace ravok::roommedia
