/*
 * Plays the ringing loops and short tones of a call and chooses them from changes of its session.
 * CallSounds compares each session with the one before and fires the matching stops, starts and
 * tones without waiting for them. AssetCallTones has one player for loops, driven by a queue that
 * runs one step at a time, and another for tones, which bypass the queue. wanted_ names the loop
 * that should sound now, and queued steps consult it because it may change while they wait.
 */
#include "core/roommedia/call_tones.h"

#include <QDir>

#include "core/base/completer.h"
#include "core/base/task.h"

namespace ravok::roommedia {

namespace {

// Every step of a player may fail; none of them reaches the call.
QCoro::Task<void> quietly(QCoro::Task<void> step) {
  try {
    // The failure ends here, so a caller goes on to its next step as if this one had worked.
    co_await std::move(step);
  } catch (...) {
  }
}

}  // namespace

QString wireNameOf(CallTone tone) {
  switch (tone) {
    case CallTone::connected:
      return QStringLiteral("connected");
    case CallTone::ended:
      return QStringLiteral("ended");
    case CallTone::busy:
      return QStringLiteral("busy");
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about a new tone left out.
  return {};
}

QString assetFilePath(const QString& asset) {
  QString folder = qEnvironmentVariable("RAVOK_ASSETS_DIR");
  // An empty variable counts as unset.
  if (folder.isEmpty()) folder = QStringLiteral(RAVOK_BUILD_ASSETS_DIR);
  return QDir(folder).filePath(asset);
}

// The tone's name is part of the file name: busy gives "audio/call_busy.wav".
QString assetOf(CallTone tone) { return QStringLiteral("audio/call_%1.wav").arg(wireNameOf(tone)); }

AssetCallTones::AssetCallTones(std::unique_ptr<AssetPlayer> loop, std::unique_ptr<AssetPlayer> tones)
    : loop_(std::move(loop)), tones_(std::move(tones)) {}

AssetCallTones::~AssetCallTones() = default;

QCoro::Task<void> AssetCallTones::ring(QString) {
  // Completes once the step is queued, not when the ring is heard; drained waits for that.
  startLoop(kRingAsset, kRingVolume);
  co_return;
}

QCoro::Task<void> AssetCallTones::stopRing(QString) {
  stopLoop(kRingAsset);
  co_return;
}

QCoro::Task<void> AssetCallTones::ringback(bool) {
  startLoop(kRingbackAsset, kRingbackVolume);
  co_return;
}

QCoro::Task<void> AssetCallTones::stopRingback() {
  stopLoop(kRingbackAsset);
  co_return;
}

QCoro::Task<void> AssetCallTones::play(CallTone tone) {
  const std::weak_ptr<int> alive = alive_;
  AssetPlayer* player = tones_.get();
  // The tone player has its own looping and volume, so a tone leaves the loop player's settings
  // alone.
  co_await quietly(player->setLooping(false));
  if (alive.expired()) co_return;
  co_await quietly(player->setVolume(kToneVolume));
  if (alive.expired()) co_return;
  co_await quietly(player->play(assetOf(tone)));
}

QCoro::Task<void> AssetCallTones::release() {
  const std::weak_ptr<int> alive = alive_;
  // Both pointers are taken before the first wait; alive_ still has to be tested before the second
  // player is used.
  AssetPlayer* loop = loop_.get();
  AssetPlayer* tones = tones_.get();
  co_await quietly(loop->release());
  if (alive.expired()) co_return;
  co_await quietly(tones->release());
}

// The wanted loop changes at once; the player follows in queued steps, so a stop queued after a
// start always has the last word, and a loop whose start was overtaken never turns up its volume.
void AssetCallTones::startLoop(const QString& asset, double volume) {
  wanted_ = asset;
  queue([this, asset, volume]() { return loopStep(asset, volume); });
}

QCoro::Task<void> AssetCallTones::loopStep(QString asset, double volume) {
  const std::weak_ptr<int> alive = alive_;
  co_await quietly(loop_->setLooping(true));
  if (alive.expired()) co_return;
  co_await quietly(loop_->setSource(asset));
  // If stopRing runs while the source loads, wanted_ is already empty: the step ends here, still
  // silent, and the queued stop follows.
  if (alive.expired() || wanted_ != asset) co_return;
  co_await quietly(loop_->setVolume(volume));
  if (alive.expired()) co_return;
  co_await quietly(loop_->resume());
}

void AssetCallTones::stopLoop(const QString& asset) {
  // A late stop of the ring must not silence a ringback that has replaced it, so only the wanted
  // loop can be stopped.
  if (wanted_ != asset) return;
  wanted_.reset();
  queue([this]() { return quietly(loop_->stop()); });
}

void AssetCallTones::queue(Step step) {
  steps_.push_back(std::move(step));
  // The runner already at work picks up the new step; a second one would let steps overlap on the
  // same player.
  if (running_) return;
  running_ = true;
  runDetached(QStringLiteral("call tones"), runQueue());
}

QCoro::Task<void> AssetCallTones::runQueue() {
  const std::weak_ptr<int> alive = alive_;
  while (!alive.expired() && !steps_.empty()) {
    // Moved out before the wait, since steps queued meanwhile change the deque.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    co_await quietly(step());
  }
  if (alive.expired()) co_return;
  // Cleared before the waiters wake, so one that queues a new step starts a new runner. The list
  // is swapped out first for the same reason: new waiters join a fresh one.
  running_ = false;
  const auto waiters = std::exchange(drainWaiters_, {});
  for (const auto& wake : waiters) wake();
}

QCoro::Task<void> AssetCallTones::drained() {
  if (!running_) co_return;
  Completer<void> done;
  drainWaiters_.push_back([done]() mutable { done.complete(); });
  co_await done.wait();
}

std::optional<CallTone> toneFor(calls::CallState previous, const calls::CallSession& session) {
  using calls::CallEndReason;
  using calls::CallState;
  // Only the change into active sounds, so later updates of an active call stay silent.
  if (session.state == CallState::active && previous != CallState::active) return CallTone::connected;
  if (session.state != CallState::ended) return std::nullopt;
  // An outgoing ring that ends picks by reason: declined gives the busy tone, a ring timeout the
  // ended tone, and reasons not listed give none.
  if (previous == CallState::outgoingRinging) {
    switch (session.endReason) {
      case CallEndReason::declined:
      case CallEndReason::busy:
      case CallEndReason::unreachable:
      case CallEndReason::refused:
        return CallTone::busy;
      case CallEndReason::ringTimeout:
        return CallTone::ended;
      default:
        return std::nullopt;
    }
  }
  if (previous == CallState::connecting || previous == CallState::active) return CallTone::ended;
  // An incoming ring that ends unanswered has no closing tone, nor does a repeated ended session.
  return std::nullopt;
}

void CallSounds::bind(const CallSessionStream& sessions, const calls::CallSession& current) {
  // The current session is applied before subscribing, so the first change is compared with it. As
  // a seed it may start a loop but plays no tone for a change that happened earlier.
  apply(current, true);
  subscription_ = sessions([this](const calls::CallSession& session) { apply(session, false); });
}

void CallSounds::dispose() {
  if (std::exchange(disposed_, true)) return;
  // Cancelled before the release, so that no further session change starts a sound on released
  // players.
  subscription_.cancel();
  fire(tones_.release());
}

void CallSounds::fire(QCoro::Task<void> call) { runDetached(QStringLiteral("call sounds"), quietly(std::move(call))); }

void CallSounds::apply(const calls::CallSession& session, bool seed) {
  using calls::CallState;
  const calls::CallSession previous = last_.value_or(calls::CallSession{});
  last_ = session;
  const bool sameCall = previous.callId == session.callId;
  const CallState was = previous.state;
  const CallState now = session.state;
  // Stops come before starts. If call A's ring gives way directly to call B's, the state is equal
  // but the id differs: A is stopped under its own id, then B rings. An update of the same ringing
  // call does neither.
  if (was == CallState::incomingRinging && (now != CallState::incomingRinging || !sameCall)) {
    fire(tones_.stopRing(previous.callId.value_or(QString())));
  }
  if (now == CallState::incomingRinging && (was != CallState::incomingRinging || !sameCall)) {
    fire(tones_.ring(session.callId.value_or(QString())));
  }
  if (was == CallState::outgoingRinging && (now != CallState::outgoingRinging || !sameCall)) {
    fire(tones_.stopRingback());
  }
  if (now == CallState::outgoingRinging && (was != CallState::outgoingRinging || !sameCall)) {
    fire(tones_.ringback(session.video));
  }
  if (!seed) {
    if (const auto tone = toneFor(was, session)) fire(tones_.play(*tone));
  }
  const bool wasRinging = was == CallState::incomingRinging || was == CallState::outgoingRinging;
  // A ring that moves on to connecting or active does not settle; only one that ends or falls back
  // to idle does.
  if (wasRinging && (now == CallState::ended || now == CallState::idle)) fire(tones_.settle());
}

}  // namespace ravok::roommedia
