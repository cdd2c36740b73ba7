#pragma once
// The desktop's sound for a share, from PulseAudio, without the app's own playback: every playback
// stream of the other programs is recorded on its own (a monitor stream bound to that one stream,
// on its sink's monitor) and the streams are mixed here, 10 ms at a time, into 48 kHz mono 16-bit
// samples. A stream of this process (the call's voices, its tones, a played attachment) is never
// recorded, so nobody in the call hears themselves come back through the share. Nothing of the
// user's audio set-up changes: no module is loaded, no stream is moved and no default is set, so
// nothing is left to undo if the app ends without stopping. Streams that start, move or end during
// the share are followed.
//
// Each stream is primed with 20 ms before it joins the mix and holds at most 100 ms, so that the
// uneven pace of PulseAudio's deliveries and a sink's own clock cost a short gap or drop now and
// then instead of a growing delay.
//
// Threads: made and destroyed on any thread but PulseAudio's; `onMix` is called on PulseAudio's
// thread, every 10 ms, until the destructor returns. Failures: start() throws std::runtime_error
// when no PulseAudio server is reachable.

#include <cstdint>
#include <functional>
#include <memory>

namespace ravok::callmedia {

class ShareSoundCapture {
 public:
  using Mix = std::function<void(const std::int16_t* samples, int count)>;
  static constexpr int kRate = 48000;
  static constexpr int kTickSamples = 480;  // 10 ms

  // Records every stream not of the process `ownPid` (0: this process).
  static std::unique_ptr<ShareSoundCapture> start(Mix onMix, std::int64_t ownPid = 0);
  // Whether a PulseAudio server answers (blocks for a connection's time; records nothing).
  static bool available();
  ~ShareSoundCapture();
  ShareSoundCapture(const ShareSoundCapture&) = delete;
  ShareSoundCapture& operator=(const ShareSoundCapture&) = delete;

  // How many streams are recorded now (for tests; takes PulseAudio's lock).
  int recordedStreams() const;

 private:
  struct State;
  explicit ShareSoundCapture(std::unique_ptr<State> state);
  // Connected to the server; recording the streams only when `record`.
  static std::unique_ptr<ShareSoundCapture> connect(Mix onMix, std::int64_t ownPid, bool record);
  std::unique_ptr<State> state_;
};

}  // namespace ravok::callmedia
