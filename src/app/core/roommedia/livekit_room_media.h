#pragma once
// The owner of the device's one SFU room. It makes the one room controller and hands the room out
// through leases: a voice channel joins with joinChannel, a one-to-one call with joinCall. A new
// lease ends a lease that still waits for its token at once (Taken), and ends the holder only
// once its own token has arrived and it takes the room; a failed token request leaves the holder
// in place. Disconnects run one after another on the stand-down chain, and a take waits for the
// whole chain before it connects, so a connect never overlaps an earlier disconnect. The room's
// fate (lost, ended by the SFU) ends the holder's lease.
//
// Screens read the room through views (room_view.h), one per room key, live while a lease of
// that key holds the room. Device choices are remembered and moved into a held room; the call
// camera lets a call show its own camera before its room exists and asks for it again when the
// room comes up.
//
// Main thread. Races come only from waits and are settled by re-checking, after every wait, that
// a lease has not ended and still holds the room (or still waits for its token).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <variant>

#include "core/base/clock.h"
#include "core/base/completer.h"
#include "core/calls/high_readiness.h"
#include "core/calls/livekit_room_controller.h"
#include "core/roommedia/room_lease.h"
#include "core/roommedia/room_view.h"
#include "core/settings/simple_settings.h"
#include "core/storage/token_storage.h"

namespace ravok::roommedia {

// --- device choices ---

struct MicrophoneChoice {
  QString deviceId;
};
struct SpeakerChoice {
  QString deviceId;
};
struct CameraChoice {
  std::optional<QString> deviceId;
};
struct NoiseSuppressionChoice {
  NoiseSuppressionLevel level = NoiseSuppressionLevel::medium;
};
struct AutoGainControlChoice {
  bool on = true;
};
using DeviceChoice =
    std::variant<MicrophoneChoice, SpeakerChoice, CameraChoice, NoiseSuppressionChoice, AutoGainControlChoice>;

enum class ChoiceOutcome { moved, onlyRemembered, wouldNotTake, unavailable };

// The room media as the rest of the app knows it.
class RoomMedia {
 public:
  virtual ~RoomMedia() = default;
  virtual std::shared_ptr<RoomLease> joinChannel(QString channelId, qint64 keyVersion, calls::OccupantKinds kinds,
                                                 crypto::SecretBytes seed) = 0;
  virtual std::shared_ptr<RoomLease> joinCall(QString callId, QString conversationId, crypto::SecretBytes seed) = 0;
  // Each lease at the moment it takes the room.
  virtual Broadcast<std::shared_ptr<RoomLease>>& leases() = 0;
  // True while a lease holds the room or waits for its token.
  virtual bool inUse() const = 0;
  // Each change of inUse().
  virtual Broadcast<bool>& inUseChanges() = 0;
  virtual RoomView& view(std::optional<QString> roomKey) = 0;
  virtual QCoro::Task<ChoiceOutcome> choose(DeviceChoice choice) = 0;
  virtual void setTalkGate(bool open) = 0;
  virtual std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() = 0;
  virtual std::shared_ptr<CameraVerbs> callCamera(QString callId) = 0;
};

// What support and tests read of the room's state.
class RoomDiagnostics {
 public:
  virtual ~RoomDiagnostics() = default;
  // The room key of the lease holding the room, or none.
  virtual std::optional<QString> holderRoomKey() const = 0;
  virtual calls::CallConnectionState connectionState() const = 0;
};

class LiveKitRoomMedia final : public QObject, public RoomMedia, public RoomDiagnostics {
  Q_OBJECT
 public:
  static constexpr Millis releaseBudget{4000};

  // The device choices and audio settings the media reads and remembers.
  struct Choices {
    settings::ChosenMicrophoneService& microphone;
    settings::ChosenSpeakerService& speaker;
    settings::ChosenCameraService& camera;
    settings::NoiseSuppressionService& noiseSuppression;
    settings::AutoGainControlService& autoGainControl;
    calls::HighReadinessValue& highReadiness;
  };

  LiveKitRoomMedia(calls::RoomRuntime& runtime, RoomTokenRoute callRoute, RoomTokenRoute voiceRoute,
                   storage::SignedInDevice& signedIn, Choices choices,
                   calls::RoomLeaves& leaves = calls::RoomLeaves::shared(), Clock& clock = Clock::system(),
                   QObject* parent = nullptr);
  ~LiveKitRoomMedia() override;

  std::shared_ptr<RoomLease> joinChannel(QString channelId, qint64 keyVersion, calls::OccupantKinds kinds,
                                         crypto::SecretBytes seed) override;
  std::shared_ptr<RoomLease> joinCall(QString callId, QString conversationId, crypto::SecretBytes seed) override;
  Broadcast<std::shared_ptr<RoomLease>>& leases() override { return leases_; }
  bool inUse() const override { return inUse_; }
  Broadcast<bool>& inUseChanges() override { return inUseChanges_; }
  RoomView& view(std::optional<QString> roomKey) override;
  QCoro::Task<ChoiceOutcome> choose(DeviceChoice choice) override;
  void setTalkGate(bool open) override { controller_.setTalkGate(open); }
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return controller_.microphoneLevels(); }
  std::shared_ptr<CameraVerbs> callCamera(QString callId) override;

  std::optional<QString> holderRoomKey() const override;
  calls::CallConnectionState connectionState() const override { return controller_.connectionState(); }

  calls::LiveKitRoomController& controller() { return controller_; }
  // Set when the room was joined with Medium because High was chosen but not ready.
  bool heldBack() const { return heldBack_; }

 signals:
  void inUseChanged(bool inUse);

 private:
  class Lease;
  class View;
  class CallCamera;
  friend class Lease;
  friend class View;
  friend class CallCamera;

  struct WantedCamera {
    QString callId;
    Completer<void> done;
  };

  std::shared_ptr<Lease> begin(std::shared_ptr<Lease> lease);
  QCoro::Task<void> join(std::shared_ptr<Lease> lease);
  QCoro::Task<void> take(std::shared_ptr<Lease> lease, calls::RoomIdentity self, network::CallTokenResponse token);
  QCoro::Task<calls::RoomIdentity> readSelf();
  bool holds(const Lease& lease) const;
  void checkHolds(const Lease& lease) const;
  void endLease(const std::shared_ptr<Lease>& lease, LeaseEnd end);
  void endHolder(LeaseEnd end);
  // Appends a disconnect to the stand-down chain; completes when it has run.
  Completer<void> standDown();
  QCoro::Task<void> runStandDown(Completer<void> before, Completer<void> done);
  void setHolder(std::shared_ptr<Lease> lease);
  void setWaiting(std::shared_ptr<Lease> lease);
  void updateInUse();
  void applyOwnKey(Lease& lease);
  void installRemote(Lease& lease, const calls::RoomIdentity& who, crypto::ByteView seed, qint64 keyVersion);
  NoiseSuppressionLevel levelToJoin();
  void highReadinessChanged(calls::HighReadiness readiness);
  QCoro::Task<void> release(std::shared_ptr<Lease> lease);

  // The call camera.
  void handOverCamera(const Lease& taking);
  void startWantedCamera(const Lease& taking);
  void giveUpWantedCamera(const QString& reason);
  void callOverBeforeRoom(const QString& callId);
  void stopCameraLogged();

  calls::RoomRuntime& runtime_;
  RoomTokenRoute callRoute_;
  RoomTokenRoute voiceRoute_;
  storage::SignedInDevice& signedIn_;
  Choices choices_;
  Clock& clock_;
  calls::LiveKitRoomController controller_;

  std::shared_ptr<Lease> holder_;
  std::shared_ptr<Lease> waiting_;
  bool inUse_ = false;
  bool heldBack_ = false;
  Completer<void> chain_;
  Broadcast<std::shared_ptr<RoomLease>> leases_;
  Broadcast<bool> inUseChanges_;
  QHash<QString, std::shared_ptr<View>> views_;
  std::shared_ptr<View> keylessView_;
  std::optional<QString> cameraCall_;
  std::optional<WantedCamera> wantedCamera_;
  std::vector<Subscription> controllerEvents_;
};

}  // namespace ravok::roommedia
