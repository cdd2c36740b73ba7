/*
 * Plays the chosen microphone back to the user without a room, by sending its track through a
 * local peer pair, and publishes its level at intervals. start hooks up the settings and opens a
 * loopback, a changed setting opens a new one or adjusts the sound, and stop closes it. The work
 * runs in detached tasks, so each opening takes a new generation_ and, when it finds that number
 * outdated after a wait, closes what it made and leaves. The test stops as soon as the room media
 * comes into use.
 */
#include "core/roommedia/microphone_test.h"

#include <algorithm>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

using calls::media::LocalPeerPair;
using calls::media::LocalTrack;
using calls::media::RemoteTrack;
using calls::media::StatsReport;

// While it is being built, a loopback belongs to its open alone. It reaches loopback_ only after
// the track has arrived, so code using loopback_ finds the pair set.
struct MicrophoneTest::Loopback {
  std::shared_ptr<LocalTrack> microphone;
  std::unique_ptr<LocalPeerPair> pair;
  std::shared_ptr<RemoteTrack> received;
};

MicrophoneTest::MicrophoneTest(calls::NoiseSuppressionEngine& engine, NoiseSuppressionLevels& levels, Settings settings,
                               MicrophoneDevices& microphones, calls::RoomRuntime& runtime, RoomMedia& media,
                               Clock& clock, QObject* parent)
    : QObject(parent),
      engine_(engine),
      noiseLevels_(levels),
      settings_(settings),
      microphones_(microphones),
      runtime_(runtime),
      media_(media),
      clock_(clock) {}

MicrophoneTest::~MicrophoneTest() {
  *alive_ = false;
  unwire();
  levelTimer_.cancel();
  // The task owns the loopback it is given, and close touches nothing else, so it can finish after
  // this object is gone.
  if (loopback_) runDetached(QStringLiteral("closing the microphone test"), close(std::exchange(loopback_, nullptr)));
}

void MicrophoneTest::start() {
  if (running_ || blocked()) return;
  setFailed(false);
  setRunning(true);
  // The settings are hooked up before the opening starts, so a change made during the opening
  // already leads to a new one.
  wire();
  runDetached(QStringLiteral("opening the microphone test"), open());
}

void MicrophoneTest::stop() {
  if (!running_) return;
  setRunning(false);
  // Makes an open that is still waiting outdated. It has not stored its loopback yet, so
  // closeCurrent cannot reach it and it must close it itself.
  ++generation_;
  unwire();
  closeCurrent();
  // Brings the meter down to zero instead of leaving it at the last reading.
  levels_.publish(0.0);
}

void MicrophoneTest::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  emit runningChanged(running);
}

void MicrophoneTest::setFailed(bool failed) {
  if (failed == failed_) return;
  failed_ = failed;
  emit failedChanged(failed);
}

// A new volume can be set on the running loopback. The other settings are read while one is being
// built and need a new one.
void MicrophoneTest::wire() {
  const auto reopenNow = [this] { reopen(); };
  const auto soundNow = [this] {
    if (running_) runDetached(QStringLiteral("the microphone test's sound"), applySound());
  };
  // The engine plays a loopback on the output chosen when it was made: another speaker takes a
  // new one.
  wiring_ = {
      connect(&settings_.microphone, &settings::SettingsService::changed, this, reopenNow),
      connect(&noiseLevels_, &NoiseSuppressionLevels::levelChanged, this, reopenNow),
      connect(&settings_.autoGainControl, &settings::SettingsService::changed, this, reopenNow),
      connect(&settings_.speaker, &settings::SettingsService::changed, this, reopenNow),
      connect(&settings_.outputVolume, &settings::SettingsService::changed, this, soundNow),
  };
  // A call or a voice channel takes the microphone back.
  blockedWatch_ = media_.inUseChanges().listen([this](bool inUse) {
    // inUse is already true while a lease waits for its token, so the test stops before the room
    // is taken.
    if (inUse) stop();
  });
}

void MicrophoneTest::unwire() {
  for (const QMetaObject::Connection& c : std::exchange(wiring_, {})) disconnect(c);
  blockedWatch_.cancel();
}

void MicrophoneTest::reopen() {
  if (running_) runDetached(QStringLiteral("reopening the microphone test"), open());
}

void MicrophoneTest::closeCurrent() {
  // The timer stops first, and the exchange empties loopback_ at once, so nothing else uses the
  // loopback while it closes.
  levelTimer_.cancel();
  if (loopback_) runDetached(QStringLiteral("closing the microphone test"), close(std::exchange(loopback_, nullptr)));
}

QCoro::Task<void> MicrophoneTest::open() {
  const std::weak_ptr<bool> alive = alive_;
  // Example: opening 4 waits for its track when the speaker changes and opening 5 starts. When 4
  // resumes, the numbers differ, and it closes its own loopback without touching that of 5.
  const quint64 generation = ++generation_;
  closeCurrent();
  // The alive check must come first, because generation_ may only be read while the object exists.
  const auto current = [&] { return !alive.expired() && generation_ == generation; };
  std::shared_ptr<Loopback> loop;
  std::exception_ptr failure;
  try {
    co_await engine_.setLevel(noiseLevels_.level());
    if (!current()) co_return;
    calls::media::AudioCaptureOptions options;
    options.autoGainControl = settings_.autoGainControl.value();
    if (const std::optional<QString> chosen = settings_.microphone.deviceId()) {
      // A microphone that is no longer there is tested as the system's default.
      QList<MicrophoneDevice> listed;
      try {
        listed = co_await microphones_.audioInputs();
      } catch (...) {
      }
      // If listing the devices failed, the list is empty, nothing matches and no device id is set,
      // which leaves the default microphone.
      if (std::any_of(listed.begin(), listed.end(), [&](const MicrophoneDevice& d) { return d.deviceId == *chosen; })) {
        options.deviceId = chosen;
      }
      if (!current()) co_return;
    }
    loop = std::make_shared<Loopback>();
    loop->microphone = co_await runtime_.createAudioTrack(options);
    if (!current()) {
      // From here on a capture is open, so every early exit has to close the loopback or the
      // microphone would stay in use.
      co_await close(loop);
      co_return;
    }
    // The pair plays on the output chosen when it is made.
    co_await selectSpeaker();
    if (!current()) {
      co_await close(loop);
      co_return;
    }
    loop->pair = co_await runtime_.createLocalPeerPair();
    co_await connectLoopback(loop);
    if (!current()) {
      co_await close(loop);
      co_return;
    }
    loopback_ = loop;
    co_await applySound();
    if (current() && !levelTimer_.isActive()) {
      levelTimer_ = clock_.periodic(levelInterval, [this] {
        // A tick is skipped while the previous reading is still waiting, so readings do not pile
        // up.
        if (loopback_ && !reading_) runDetached(QStringLiteral("the microphone test's level"), readLevel());
      });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  log::debug(logCategory(), QStringLiteral("the microphone test would not start: ") + describeException(failure));
  if (loop && loop != loopback_) co_await close(loop);
  if (!current()) co_return;
  // stop leaves failed_ as it is, so the failure stays visible until the next start clears it.
  setFailed(true);
  stop();
}

QCoro::Task<void> MicrophoneTest::connectLoopback(std::shared_ptr<Loopback> loop) {
  Completer<std::shared_ptr<RemoteTrack>> arrived;
  Subscription watching = loop->pair->trackReceived().listen(
      [arrived](const std::shared_ptr<RemoteTrack>& track) mutable { arrived.complete(track); });
  co_await loop->pair->connect(loop->microphone);
  // The track may have arrived during connect or be there already, so the listener is set up
  // before connecting and the pair is asked once more afterwards.
  if (const auto track = loop->pair->receivedTrack()) arrived.complete(track);
  TimerHandle timeout = clock_.singleShot(trackWait, [arrived]() mutable {
    arrived.fail(std::make_exception_ptr(std::runtime_error("no track arrived within 5 s")));
  });
  loop->received = co_await arrived.wait();
}

// With no speaker chosen it selects "default". A std::exception is only logged, and the test goes
// on.
QCoro::Task<void> MicrophoneTest::selectSpeaker() {
  const QString speaker = settings_.speaker.deviceId().value_or(QStringLiteral("default"));
  try {
    co_await runtime_.selectSpeaker(speaker, nullptr);
  } catch (const std::exception& e) {
    log::debug(logCategory(),
               QStringLiteral("the microphone test's speaker would not take: %1").arg(QString::fromUtf8(e.what())));
  }
}

QCoro::Task<void> MicrophoneTest::applySound() {
  const std::weak_ptr<bool> alive = alive_;
  co_await selectSpeaker();
  if (alive.expired() || !loopback_ || !loopback_->received) co_return;
  // Keeps the volume within 0 to 10, so a stored 12 is applied as 10.
  const double volume = std::clamp(settings_.outputVolume.value(), 0.0, 10.0);
  try {
    co_await loopback_->received->setVolume(volume);
  } catch (...) {
  }
}

QCoro::Task<void> MicrophoneTest::readLevel() {
  const std::weak_ptr<bool> alive = alive_;
  // Holds its own reference, so the pair outlives a stop or reopen during the waits below.
  const std::shared_ptr<Loopback> loop = loopback_;
  reading_ = true;
  double level = 0.0;
  try {
    QList<StatsReport> reports = co_await loop->pair->receiverStats();
    if (alive.expired()) co_return;
    reports += co_await loop->pair->senderStats();
    // The first usable audioLevel wins, and the receiver's reports stand ahead of the sender's. A
    // value of 1.3 is published as 1.0; if none is usable or the stats fail, the level is 0.
    for (const StatsReport& report : reports) {
      if (report.type != QLatin1String("inbound-rtp") && report.type != QLatin1String("media-source")) continue;
      const QVariant value = report.values.value(QStringLiteral("audioLevel"));
      const int type = value.typeId();
      const bool number = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
                          type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
      if (!number) continue;
      level = std::clamp(value.toDouble(), 0.0, 1.0);
      break;
    }
  } catch (...) {
    level = 0.0;
  }
  if (alive.expired()) co_return;
  reading_ = false;
  // A reading from a loopback replaced in the meantime is dropped.
  if (loop == loopback_ && running_) levels_.publish(level);
}

// Each part is closed under its own catch, so the microphone is stopped even when closing the pair
// fails. The pair is null if the opening ended before it was made.
QCoro::Task<void> MicrophoneTest::close(std::shared_ptr<Loopback> loop) {
  if (loop->pair) {
    try {
      co_await loop->pair->close();
    } catch (...) {
    }
  }
  if (loop->microphone) {
    try {
      co_await loop->microphone->stop();
    } catch (...) {
    }
  }
}

}  // namespace ravok::roommedia
