/*
 * Lets a test script what the voice and video model hears from its sources and read back what the
 * model asked of them. The test sets plain fields for the lists, outcomes and failures, and the
 * overridden methods answer from those. Picks, previews and the starts and stops of the microphone
 * test add a short string to `calls`, so their order can be compared. Writing a field directly
 * emits nothing, while the picks, the test's start and stop, `takeRoom` and `setOwnCamera` change
 * the state first and then emit the matching signal. Levels flow only when the test publishes
 * them.
 */
#pragma once
// The call engine as the voice and video page sees it, in memory: lists that come when released,
// picks that answer as told, a microphone test and the room's levels driven by the test.

#include <QStringList>
#include <coroutine>
#include <vector>

#include "core/base/broadcast.h"
#include "features/settings/voice_video_settings.h"

namespace ravok::settings_screens::test {

class FakeVoiceVideoSources final : public VoiceVideoSources {
 public:
  QList<roommedia::CameraDevice> cameraList;
  QList<roommedia::MicrophoneDevice> microphoneList;
  QList<roommedia::SpeakerDevice> speakerList;
  bool camerasFail = false;
  bool speakersPicked = true;
  std::optional<QString> microphone, speaker, camera;
  roommedia::ChoiceOutcome microphoneOutcome = roommedia::ChoiceOutcome::onlyRemembered;
  roommedia::ChoiceOutcome gainOutcome = roommedia::ChoiceOutcome::onlyRemembered;
  bool liveCameraRefuses = false;
  std::optional<QString> previewFailure;  // the error text an opening preview fails with
  bool cameraOn = false;
  bool running = false, failed = false, taken = false;
  QStringList calls;
  std::vector<std::optional<QString>> previews;  // the camera of each opened preview
  Broadcast<double> testLevels, roomLevels;
  // Subscriptions still alive: up by one on listening, down by one on cancelling, so a test can
  // see that the model let go of its streams.
  int roomListeners = 0, testListeners = 0;
  // While held, the lists wait for release().
  bool hold = false;
  std::vector<std::coroutine_handle<>> held;

  // Awaited at the top of each listing. While `hold` is false it is ready at once and the listing
  // does not suspend; otherwise the coroutine's handle is parked in `held`.
  struct Gate {
    FakeVoiceVideoSources* f;
    bool await_ready() const { return !f->hold; }
    void await_suspend(std::coroutine_handle<> h) { f->held.push_back(h); }
    void await_resume() {}
  };
  void release() {
    hold = false;
    // `hold` is already false and `held` is emptied before anything resumes, so a coroutine that
    // asks for another list on waking passes straight through and cannot alter the vector being
    // walked.
    for (auto h : std::exchange(held, {})) h.resume();
  }

  QCoro::Task<QList<roommedia::CameraDevice>> cameras() override {
    co_await Gate{this};
    // Thrown behind the gate, so a held failure also arrives only on release.
    if (camerasFail) throw std::runtime_error("no cameras");
    co_return QList<roommedia::CameraDevice>(cameraList);
  }
  QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() override {
    co_await Gate{this};
    co_return QList<roommedia::MicrophoneDevice>(microphoneList);
  }
  QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() override {
    co_await Gate{this};
    co_return QList<roommedia::SpeakerDevice>(speakerList);
  }
  bool picksSpeakers() const override { return speakersPicked; }
  std::optional<QString> chosenMicrophone() const override { return microphone; }
  std::optional<QString> chosenSpeaker() const override { return speaker; }
  std::optional<QString> chosenCamera() const override { return camera; }
  QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> id) override {
    calls << "microphone:" + id.value_or("default");
    // The choice is stored whatever the outcome says, even for `wouldNotTake`, and listeners hear
    // of it before the caller gets the outcome.
    microphone = id;
    emit chosenChanged();
    co_return roommedia::ChoiceOutcome(microphoneOutcome);
  }
  QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> id) override {
    calls << "speaker:" + id.value_or("default");
    speaker = id;
    emit chosenChanged();
    co_return roommedia::ChoiceOutcome::onlyRemembered;
  }
  QCoro::Task<void> setCamera(std::optional<QString> id) override {
    calls << "camera:" + id.value_or("none");
    camera = id;
    emit chosenChanged();
    co_return;
  }
  QCoro::Task<bool> switchLiveCamera(std::optional<QString>) override {
    calls << "switch";
    if (liveCameraRefuses) throw std::logic_error("the camera would not start");
    co_return false;
  }
  QCoro::Task<std::unique_ptr<roommedia::CameraPreview>> openPreview(std::optional<QString> id) override {
    calls << "preview:" + id.value_or("none");
    // The attempt is already in `calls`, but a failing preview never reaches `previews`, which
    // therefore counts only the opened ones.
    if (previewFailure) throw std::runtime_error(previewFailure->toStdString());
    previews.push_back(id);
    co_return std::make_unique<roommedia::CameraPreview>(nullptr);
  }
  bool ownCameraOn() const override { return cameraOn; }
  calls::media::VideoTrackRef liveCamera() override { return {}; }
  QCoro::Task<roommedia::ChoiceOutcome> chooseAutoGain(bool on) override {
    calls << QStringLiteral("gain:%1").arg(on ? "on" : "off");
    co_return roommedia::ChoiceOutcome(gainOutcome);
  }
  bool testRunning() const override { return running; }
  bool testFailed() const override { return failed; }
  bool roomTaken() const override { return taken; }
  void startTest() override {
    calls << "test:start";
    failed = false;
    running = true;
    emit testChanged();
  }
  void stopTest() override {
    // Stopping twice logs and emits once, so `calls` holds one "test:stop" for each test that
    // really ran.
    if (!running) return;
    calls << "test:stop";
    running = false;
    // The closing 0 goes out after `running` turns false and before `testChanged`, so a listener
    // that shows test levels gets it before it hears of the stop.
    testLevels.publish(0);
    emit testChanged();
  }
  Subscription listenTestLevels(Levels levels) override {
    ++testListeners;
    // The closure shares ownership of the inner subscription, which keeps it alive until the outer
    // one is cancelled. The closure also uses `this`, so the fake must outlive its listeners.
    auto inner = std::make_shared<Subscription>(testLevels.listen(std::move(levels)));
    return Subscription([this, inner] {
      --testListeners;
      inner->cancel();
    });
  }
  Subscription listenRoomLevels(Levels levels) override {
    ++roomListeners;
    auto inner = std::make_shared<Subscription>(roomLevels.listen(std::move(levels)));
    return Subscription([this, inner] {
      --roomListeners;
      inner->cancel();
    });
  }
  // A call or voice channel takes the room: the test stops.
  void takeRoom(bool on) {
    // Set before the stop, so whoever reacts to the stop's signal already sees the room as taken.
    // With a test running, `testChanged` is emitted twice.
    taken = on;
    if (on) stopTest();
    emit testChanged();
  }
  void setOwnCamera(bool on) {
    cameraOn = on;
    emit ownCameraChanged();
  }
};

}  // namespace ravok::settings_screens::test
