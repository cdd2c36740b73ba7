#pragma once
// Where the received voices of a room play: into the room's output (the playback after the
// mixer), straight while there is one voice, through the mixer from the second on.
//
// A single voice goes to the output on its own jitter buffer's thread: the mixer's thread, woken
// by the clock and by every buffer and handing each on once more, costs more than the rest of a
// call's receive path. The second voice starts the mixer and waits, blocked before the output,
// while the first moves into the mixer as soon as its pad is idle (between two of its pushes,
// never in the middle of one, so nothing it plays is cut), its stream's events handed to its new
// pad first. Once mixing, the room mixes to its end.
//
// Threads: `attach` runs on the streaming thread that made the voice's chain, `detach` once the
// chain's elements stopped; the move runs on the first voice's streaming thread or on the thread
// that asked for it. All of them under one mutex; `timing` is read on streaming threads.

#include <gst/gst.h>

#include <memory>

namespace ravok::callmedia {

class VoicePlayback {
 public:
  // `mixer` is a live audiomixer in the pipeline, held out of its state changes and unlinked;
  // `output` the element it would feed; `sink` the room's audio output, which times a voice that
  // plays straight.
  VoicePlayback(GstElement* mixer, GstElement* output, GstElement* sink);
  ~VoicePlayback();
  VoicePlayback(const VoicePlayback&) = delete;
  VoicePlayback& operator=(const VoicePlayback&) = delete;

  // Plays the sound of `source`, the last source pad of a voice's chain (its elements started).
  void attach(GstPad* source);
  // Stops playing it, once its chain stopped: the pad is unlinked and the mixer's pad released.
  void detach(GstPad* source);
  // What times a voice's sound now: the mixer, which waits its latency for each input, or the
  // output, which plays a buffer at its running time plus the pipeline's latency.
  GstElement* timing() const;
  bool mixing() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravok::callmedia
