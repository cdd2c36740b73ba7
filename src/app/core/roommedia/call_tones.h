#pragma once
// The sounds of one-to-one calls: the ring while a call comes in, the ringback while the own call
// rings at the other side, and a short tone when a call connects, is refused or ends. CallSounds
// follows the call holder's sessions and drives a CallTones player; on the desktop that is
// AssetCallTones, two players of the app's sound files (one looping, one for the short tones).
//
// Main thread. No failure of a player ever reaches the call: every one is swallowed.

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/call_session.h"
#include "core/roommedia/native_call_pieces.h"

namespace ravok::roommedia {

enum class CallTone { connected, ended, busy };
QString wireNameOf(CallTone tone);  // "connected", "ended", "busy"
// "audio/call_<wire name>.wav"
QString assetOf(CallTone tone);

// The file of an asset ("audio/ring.wav"): in the folder the run setting RAVOK_ASSETS_DIR names,
// else in the build's asset folder.
QString assetFilePath(const QString& asset);

inline const QString kRingAsset = QStringLiteral("audio/ring.wav");
inline const QString kRingbackAsset = QStringLiteral("audio/ringback.wav");

class CallTones {
 public:
  virtual ~CallTones() = default;
  virtual QCoro::Task<void> ring(QString callId) = 0;
  virtual QCoro::Task<void> stopRing(QString callId) = 0;
  virtual QCoro::Task<void> ringback(bool video) = 0;
  virtual QCoro::Task<void> stopRingback() = 0;
  virtual QCoro::Task<void> play(CallTone tone) = 0;
  virtual QCoro::Task<void> settle() = 0;
  virtual QCoro::Task<void> release() = 0;
};

// An audio player of the app's asset sounds, as the player layer offers one.
class AssetPlayer {
 public:
  virtual ~AssetPlayer() = default;
  // Looping (true) or playing once and stopping (false).
  virtual QCoro::Task<void> setLooping(bool looping) = 0;
  virtual QCoro::Task<void> setSource(QString assetPath) = 0;
  virtual QCoro::Task<void> setVolume(double volume) = 0;
  virtual QCoro::Task<void> resume() = 0;
  // setSource and resume in one.
  virtual QCoro::Task<void> play(QString assetPath) = 0;
  virtual QCoro::Task<void> stop() = 0;
  virtual QCoro::Task<void> release() = 0;
};

class AssetCallTones final : public CallTones {
 public:
  static constexpr double kRingVolume = 0.35;
  static constexpr double kRingbackVolume = 0.3;
  static constexpr double kToneVolume = 0.3;

  AssetCallTones(std::unique_ptr<AssetPlayer> loop, std::unique_ptr<AssetPlayer> tones);
  ~AssetCallTones() override;

  QCoro::Task<void> ring(QString callId) override;
  QCoro::Task<void> stopRing(QString callId) override;
  QCoro::Task<void> ringback(bool video) override;
  QCoro::Task<void> stopRingback() override;
  QCoro::Task<void> play(CallTone tone) override;
  QCoro::Task<void> settle() override { co_return; }
  QCoro::Task<void> release() override;

  const std::optional<QString>& wantedLoop() const { return wanted_; }
  // Completes once every queued loop step has run (tests).
  QCoro::Task<void> drained();

 private:
  using Step = std::function<QCoro::Task<void>()>;
  void startLoop(const QString& asset, double volume);
  void stopLoop(const QString& asset);
  QCoro::Task<void> loopStep(QString asset, double volume);
  void queue(Step step);
  QCoro::Task<void> runQueue();

  std::unique_ptr<AssetPlayer> loop_;
  std::unique_ptr<AssetPlayer> tones_;
  std::optional<QString> wanted_;
  std::deque<Step> steps_;
  bool running_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::deque<std::function<void()>> drainWaiters_;
};

// The tone of a change from `previous` to `session`, or none.
std::optional<CallTone> toneFor(calls::CallState previous, const calls::CallSession& session);

class CallSounds {
 public:
  explicit CallSounds(CallTones& tones) : tones_(tones) {}
  ~CallSounds() { dispose(); }

  // The current session is a seed: it starts a ring or ringback that is already due, never a tone.
  void bind(const CallSessionStream& sessions, const calls::CallSession& current);
  void dispose();

 private:
  void apply(const calls::CallSession& session, bool seed);
  void fire(QCoro::Task<void> call);

  CallTones& tones_;
  Subscription subscription_;
  std::optional<calls::CallSession> last_;
  bool disposed_ = false;
};

}  // namespace ravok::roommedia
