#pragma once
// What the call and voice holders' fake rooms share: a lease that comes up when the test says,
// ends as the test says, and writes down its releases, mutes, deafens and sound checks; and a
// room media that makes such leases, announces the ones that take the room and answers device
// choices as remembered only. Each holder's fakes extend them with the keys, shares and cameras
// its tests read, and the lines they log.
//
// Main thread.

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/completer.h"
#include "core/roommedia/livekit_room_media.h"

namespace ravok::test {

class ScriptedLease : public roommedia::RoomLease {
 public:
  ScriptedLease(QString key, QStringList& log, bool isChannel) : channel(isChannel), log_(log), key_(std::move(key)) {}

  QString roomKey() const override { return key_; }
  bool isChannel() const override { return channel; }
  std::optional<roommedia::LeaseEnd> end() const override { return end_; }
  // An up still waiting, or asked for after the end, hears of the end.
  QCoro::Task<void> up() override {
    co_await upGate_.wait();
    if (end_) throw roommedia::LeaseEnded(*end_);
  }
  QCoro::Task<roommedia::LeaseEnd> ended() override { return ends_.wait(); }
  QCoro::Task<void> release() override {
    ++releases;
    log_.append(QStringLiteral("release ") + key_);
    endWith(roommedia::LeaseEnd::released());
    co_return;
  }

  QCoro::Task<bool> setMuted(bool muted) override {
    mutes.append(muted);
    if (end_) co_return false;
    muted_ = muted;
    co_return muted;
  }
  bool isMuted() const override { return muted_; }
  QCoro::Task<void> setDeafened(bool deafened) override {
    deafens.append(deafened);
    co_return;
  }
  void checkUnlockedSound(calls::OccupantKinds kinds) override { soundChecks.push_back(std::move(kinds)); }
  roommedia::RoomStream<bool>& reconnecting() override { return reconnecting_; }
  roommedia::RoomStream<std::monostate>& restarted() override { return restarted_; }
  Subscription listenLocalShareEnds(std::function<void()> onEnd) override {
    return shareEnds_.listen([onEnd = std::move(onEnd)](const std::monostate&) { onEnd(); });
  }
  Subscription listenLocalShareSizes(std::function<void(const calls::ShareFrameSize&)> onSize) override {
    return shareSizes.listen(std::move(onSize));
  }
  QCoro::Task<QList<calls::CaptureSource>> listSources() override { co_return QList<calls::CaptureSource>(sources); }
  QCoro::Task<std::optional<calls::CaptureSource>> requestScreenCapture() override { co_return std::nullopt; }
  QCoro::Task<bool> requestScreenRecording() override { co_return bool(recordingAllowed); }
  QCoro::Task<std::optional<QByteArray>> screenPicture(QString) override { co_return std::nullopt; }
  QCoro::Task<void> switchShareMonitor(calls::CaptureSource, calls::ShareQuality) override { co_return; }
  QCoro::Task<bool> setShareSound(bool on, calls::CaptureSource) override { co_return on; }
  QCoro::Task<void> applyShareSize(calls::ShareQuality, calls::CaptureSource) override { co_return; }
  QCoro::Task<void> setLocalSharePaused(bool) override { co_return; }
  QCoro::Task<void> startCamera() override { co_return; }
  QCoro::Task<void> stopCamera() override { co_return; }
  QCoro::Task<void> switchCamera() override { co_return; }
  QCoro::Task<void> setLocalCameraPaused(bool) override { co_return; }

  // The test's moves.
  void comeUp() { upGate_.complete(); }
  void failUp(std::exception_ptr error) { upGate_.fail(std::move(error)); }
  void endWith(roommedia::LeaseEnd end) {
    if (end_) return;
    end_ = end;
    reconnecting_.close();
    restarted_.close();
    upGate_.complete();
    ends_.complete(end);
  }
  void publishReconnecting(bool on) { reconnecting_.publish(on); }
  void publishRestarted() { restarted_.publish(std::monostate{}); }
  // The share ended outside the app (the system's own stop).
  void endShareOutside() { shareEnds_.publish(std::monostate{}); }

  // What it was given.
  QList<bool> mutes;
  QList<bool> deafens;
  std::vector<calls::OccupantKinds> soundChecks;
  int releases = 0;
  bool channel;
  bool recordingAllowed = true;
  QList<calls::CaptureSource> sources;
  Broadcast<calls::ShareFrameSize> shareSizes;

 protected:
  QStringList& log_;
  QString key_;

 private:
  Completer<void> upGate_;
  Completer<roommedia::LeaseEnd> ends_;
  std::optional<roommedia::LeaseEnd> end_;
  bool muted_ = false;
  roommedia::RoomStream<bool> reconnecting_;
  roommedia::RoomStream<std::monostate> restarted_;
  Broadcast<std::monostate> shareEnds_;
};

// The room media's side that both holders' fakes share; `Lease` is their lease.
template <typename Lease>
class ScriptedRoomMedia : public roommedia::RoomMedia {
 public:
  Broadcast<std::shared_ptr<roommedia::RoomLease>>& leases() override { return leases_; }
  bool inUse() const override { return false; }
  Broadcast<bool>& inUseChanges() override { return inUse_; }
  QCoro::Task<roommedia::ChoiceOutcome> choose(roommedia::DeviceChoice) override {
    co_return roommedia::ChoiceOutcome::onlyRemembered;
  }
  void setTalkGate(bool) override {}
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return nullptr; }

  Lease& last() { return *made.back(); }

  // Leases come up as soon as they are made unless the test holds them.
  bool upAtOnce = true;
  std::vector<std::shared_ptr<Lease>> made;

 protected:
  // Keeps `lease` among those made, up at once unless held.
  std::shared_ptr<Lease> keep(std::shared_ptr<Lease> lease) {
    made.push_back(lease);
    if (upAtOnce) lease->comeUp();
    return lease;
  }

  Broadcast<std::shared_ptr<roommedia::RoomLease>> leases_;
  Broadcast<bool> inUse_;
};

}  // namespace ravok::test
