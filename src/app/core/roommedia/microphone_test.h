#pragma once
// The settings page's microphone test: the user hears their own microphone through the chosen
// speaker, processed as in a call (automatic gain, noise suppression at the chosen level), and
// sees its level. The microphone track goes from one local peer connection to a second one in
// this process, whose received audio plays out. It runs only while no call or voice channel holds
// the room and follows every change of the audio settings while it runs: the engine plays a
// loopback on the output chosen when it was made, so another speaker reopens it, as another
// microphone does.
//
// Main thread; one instance for the whole app. Opens overlap only through waits, and a generation
// lets only the newest keep its loopback.

#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/settings/simple_settings.h"

namespace ravok::roommedia {

class MicrophoneTest final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis levelInterval{100};
  static constexpr Millis trackWait{5000};

  struct Settings {
    settings::ChosenMicrophoneService& microphone;
    settings::ChosenSpeakerService& speaker;
    settings::OutputVolumeService& outputVolume;
    settings::AutoGainControlService& autoGainControl;
  };

  MicrophoneTest(calls::NoiseSuppressionEngine& engine, NoiseSuppressionLevels& levels, Settings settings,
                 MicrophoneDevices& microphones, calls::RoomRuntime& runtime, RoomMedia& media,
                 Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~MicrophoneTest() override;

  void start();
  void stop();
  bool running() const { return running_; }
  // The last start failed.
  bool failed() const { return failed_; }
  // A call or voice channel holds or awaits the room.
  bool blocked() const { return media_.inUse(); }
  // Levels from 0 to 1, every 100 ms while the loopback runs; 0 when it stops.
  Broadcast<double>& levels() { return levels_; }

 signals:
  void runningChanged(bool running);
  void failedChanged(bool failed);

 private:
  struct Loopback;

  void setRunning(bool running);
  void setFailed(bool failed);
  void wire();
  void unwire();
  void reopen();
  void closeCurrent();
  QCoro::Task<void> open();
  QCoro::Task<void> connectLoopback(std::shared_ptr<Loopback> loop);
  QCoro::Task<void> selectSpeaker();
  QCoro::Task<void> applySound();
  QCoro::Task<void> readLevel();
  static QCoro::Task<void> close(std::shared_ptr<Loopback> loop);

  calls::NoiseSuppressionEngine& engine_;
  NoiseSuppressionLevels& noiseLevels_;
  Settings settings_;
  MicrophoneDevices& microphones_;
  calls::RoomRuntime& runtime_;
  RoomMedia& media_;
  Clock& clock_;
  bool running_ = false;
  bool failed_ = false;
  Broadcast<double> levels_;
  std::shared_ptr<Loopback> loopback_;
  TimerHandle levelTimer_;
  std::vector<QMetaObject::Connection> wiring_;
  Subscription blockedWatch_;
  quint64 generation_ = 0;
  bool reading_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::roommedia
