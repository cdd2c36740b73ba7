#include "core/callmedia/voice_playback.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

struct VoicePlayback::State {
  std::mutex mutex;
  GstElement* mixer = nullptr;
  GstElement* sink = nullptr;
  GstPad* outputSink = nullptr;
  GstPad* direct = nullptr;  // the voice linked to the output while not mixing
  bool moveAsked = false;    // an idle probe on `direct` will move it into the mixer
  struct Waiting {
    GstPad* source;
    gulong block;
  };
  std::vector<Waiting> waiting;       // voices held back until the mixer runs
  std::map<GstPad*, GstPad*> inputs;  // a mixed voice's source → its pad on the mixer
  std::atomic<bool> mixing{false};

  void linkIntoMixer(GstPad* source, bool played) {
    GstPad* input = gst_element_request_pad_simple(mixer, "sink_%u");
    if (!input) return;
    // A voice that played straight hands its stream's events (stream start, caps, segment) to its
    // new pad itself, before the link. It may move as the last of its pushes ends, and that push
    // can be one of those events (its caps, as its stream begins): GStreamer would count that one
    // as delivered once its push returns, though it went to the output, and the mixer's pad would
    // get buffers without caps, which stops every voice with "not negotiated". Events the new pad
    // already holds are not sent again by the link.
    if (played) {
      gst_pad_sticky_events_foreach(
          source,
          [](GstPad*, GstEvent** event, gpointer pad) -> gboolean {
            gst_pad_send_event(GST_PAD(pad), gst_event_ref(*event));
            return TRUE;
          },
          input);
    }
    gst_pad_link(source, input);
    inputs[source] = input;
  }

  // The mixer takes the output over, then every voice goes into it. It runs before any voice is
  // linked to it: a pad of a mixer that has not started answers a push with "flushing", which
  // would stop the jitter buffer before it for good.
  void startMixing() {
    if (direct) gst_pad_unlink(direct, outputSink);
    GstPad* mixed = gst_element_get_static_pad(mixer, "src");
    gst_pad_link(mixed, outputSink);
    gst_object_unref(mixed);
    gst_element_set_locked_state(mixer, FALSE);
    gst_element_sync_state_with_parent(mixer);
    mixing = true;
    if (direct) {
      linkIntoMixer(direct, true);
      gst_object_unref(direct);
      direct = nullptr;
    }
    for (const Waiting& w : waiting) {
      linkIntoMixer(w.source, false);
      gst_pad_remove_probe(w.source, w.block);
      gst_object_unref(w.source);
    }
    waiting.clear();
  }

  static GstPadProbeReturn moveWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    const CallbackVisit visit(data);
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state) return GST_PAD_PROBE_REMOVE;
    const SeenLock lock(state->mutex);
    // The voice may have gone (and the mixer started without it) before its pad came idle, or
    // the voice that asked for the move may have.
    if (state->direct != pad || state->mixing) return GST_PAD_PROBE_REMOVE;
    state->moveAsked = false;
    if (!state->waiting.empty()) state->startMixing();
    return GST_PAD_PROBE_REMOVE;
  }
};

VoicePlayback::VoicePlayback(GstElement* mixer, GstElement* output, GstElement* sink)
    : state_(std::make_shared<State>()) {
  state_->mixer = mixer;
  state_->sink = sink;
  state_->outputSink = gst_element_get_static_pad(output, "sink");
}

VoicePlayback::~VoicePlayback() {
  const SeenLock lock(state_->mutex);
  if (state_->direct) gst_object_unref(state_->direct);
  for (const State::Waiting& w : state_->waiting) gst_object_unref(w.source);
  for (const auto& [source, input] : state_->inputs) gst_object_unref(input);
  gst_object_unref(state_->outputSink);
}

void VoicePlayback::attach(GstPad* source) {
  State& s = *state_;
  GstPad* moving = nullptr;
  {
    const SeenLock lock(s.mutex);
    if (s.mixing) {
      s.linkIntoMixer(source, false);
      return;
    }
    if (!s.direct) {
      gst_pad_link(source, s.outputSink);
      s.direct = GST_PAD(gst_object_ref(source));
      return;
    }
    // Held back, its events too, until the mixer runs: it must not push into an unlinked pad.
    const gulong block = gst_pad_add_probe(
        source, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
    s.waiting.push_back({GST_PAD(gst_object_ref(source)), block});
    if (s.moveAsked) return;
    s.moveAsked = true;
    moving = GST_PAD(gst_object_ref(s.direct));
  }
  // Outside the lock: an idle pad runs the probe at once, on this thread.
  auto* held = new std::weak_ptr<State>(state_);
  handOff(held);
  gst_pad_add_probe(moving, GST_PAD_PROBE_TYPE_IDLE, &State::moveWhenIdle, held, [](gpointer data) {
    takeOver(data);
    delete static_cast<std::weak_ptr<State>*>(data);
  });
  gst_object_unref(moving);
}

void VoicePlayback::detach(GstPad* source) {
  State& s = *state_;
  const SeenLock lock(s.mutex);
  if (s.direct == source) {
    gst_pad_unlink(source, s.outputSink);
    gst_object_unref(s.direct);
    s.direct = nullptr;
    s.moveAsked = false;
    // The voice that waited for it plays now, mixed as it would have been.
    if (!s.waiting.empty()) s.startMixing();
    return;
  }
  const auto waiting = std::find_if(s.waiting.begin(), s.waiting.end(),
                                    [source](const State::Waiting& w) { return w.source == source; });
  if (waiting != s.waiting.end()) {
    gst_pad_remove_probe(source, waiting->block);
    gst_object_unref(source);
    s.waiting.erase(waiting);
    return;
  }
  const auto found = s.inputs.find(source);
  if (found == s.inputs.end()) return;
  gst_pad_unlink(source, found->second);
  gst_element_release_request_pad(s.mixer, found->second);
  gst_object_unref(found->second);
  s.inputs.erase(found);
}

GstElement* VoicePlayback::timing() const { return state_->mixing ? state_->mixer : state_->sink; }

bool VoicePlayback::mixing() const { return state_->mixing; }

}  // namespace ravok::callmedia
