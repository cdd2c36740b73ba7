/*
 * Records what other programs play as one PulseAudio stream per sink input and sums them into
 * fixed blocks of 16-bit samples. connect() brings the loop and context up and hands over to
 * follow(), after which the work runs in callbacks: an input found leads to a question about its
 * sink, the answer to a recording, its deliveries to a queue of samples, and a timer drains the
 * queues into the mix. State is shared between the owner's thread and the loop's, so code outside
 * the callbacks holds the loop's lock once the loop runs. Callbacks carry raw pointers into State,
 * so they are unhooked before what they point to is freed.
 */
#include "core/callmedia/share_sound.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

namespace {

// In samples: 2 * 480 = 960. Taking one tick of 480 then leaves another 480 as a reserve against a
// late delivery.
constexpr std::size_t kPrime = 2 * ShareSoundCapture::kTickSamples;  // 20 ms before a stream joins
constexpr std::size_t kMost = 10 * ShareSoundCapture::kTickSamples;  // 100 ms held at most
constexpr pa_usec_t kTick = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kBehindAtMost = 100 * PA_USEC_PER_MSEC;

// Float samples let several streams add up past full scale, with clipping left to the end of the
// mix. One sample is 4 bytes, so 10 ms is 480 * 4 = 1920 bytes.
const pa_sample_spec kSpec{PA_SAMPLE_FLOAT32LE, ShareSoundCapture::kRate, 1};

// The loop's lock, held by this thread, in an order ThreadSanitizer sees: libpulse takes it for its
// own thread's callbacks where the suppressions hide the lock itself. Each callback opens a
// CallbackVisit on the state; the state's address is the channel.
class LoopLock {
 public:
  LoopLock(pa_threaded_mainloop* loop, const void* state) : loop_(loop), state_(state) {
    pa_threaded_mainloop_lock(loop_);
    takeOver(state_);
  }
  ~LoopLock() {
    handOff(state_);
    pa_threaded_mainloop_unlock(loop_);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;
  // Lets the loop's thread run until it signals.
  void wait() {
    // The wait gives the lock up while it sleeps and holds it again on return, hence a hand-off
    // before and a take-over after. It can wake for other reasons than the one hoped for, so the
    // caller checks its condition again.
    handOff(state_);
    pa_threaded_mainloop_wait(loop_);
    takeOver(state_);
  }

 private:
  pa_threaded_mainloop* loop_;
  const void* state_;
};

}  // namespace

struct ShareSoundCapture::State {
  // One recorded playback stream.
  struct Recorded {
    // The stream's callbacks are given the Recorded alone and reach the shared state through this.
    State* state = nullptr;
    std::uint32_t input = PA_INVALID_INDEX;  // the sink input it records
    std::uint32_t sink = PA_INVALID_INDEX;   // where that input played when the recording began
    pa_stream* stream = nullptr;
    // Samples received and not mixed yet, oldest first.
    std::deque<float> held;
    bool primed = false;
    bool gone = false;  // failed or ended: swept at the next tick
  };
  // A sink's details asked for, to record one input on its monitor.
  struct Asked {
    State* state;
    std::uint32_t input;
  };

  Mix onMix;
  std::int64_t ownPid = 0;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* tick = nullptr;
  // When the coming tick is due, on the pa_rtclock_now() clock.
  pa_usec_t next = 0;
  // Keyed by sink input index. The unique_ptr keeps each Recorded at a fixed address, which its
  // stream's callbacks hold.
  std::map<std::uint32_t, std::unique_ptr<Recorded>> recorded;
  // Sinks asked for and not answered yet (an answer that never comes goes with the state).
  std::list<Asked> asked;
  std::vector<float> mix = std::vector<float>(kTickSamples);
  std::vector<std::int16_t> out = std::vector<std::int16_t>(kTickSamples);

  ~State() { shutDown(); }

  // Also runs on a half-built state when connect() throws, so each part is checked before it is
  // released. Must not run on the loop's own thread, which it locks out and then waits for.
  void shutDown() {
    if (!loop) return;
    {
      const LoopLock lock(loop, this);
      if (tick) pa_threaded_mainloop_get_api(loop)->time_free(tick);
      tick = nullptr;
      for (auto& [input, one] : recorded) forget(*one);
      recorded.clear();
      if (context) {
        // Unhooked first, so that the disconnect does not call back into a state being taken down.
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
      }
    }
    // Stopping waits for the loop's thread to end, and that thread may need the lock to get there.
    // The scope above has therefore released it.
    pa_threaded_mainloop_stop(loop);
    takeOver(this);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }

  // Unhooks before disconnecting, since the disconnect itself changes the stream's state and the
  // callbacks point at `one`. The map entry is left to the caller. An entry whose stream could not
  // be made is passed over.
  static void forget(Recorded& one) {
    if (!one.stream) return;
    pa_stream_set_read_callback(one.stream, nullptr, nullptr);
    pa_stream_set_state_callback(one.stream, nullptr, nullptr);
    pa_stream_disconnect(one.stream);
    pa_stream_unref(one.stream);
    one.stream = nullptr;
  }

  // --- PulseAudio's thread from here on ---

  static void contextChanged(pa_context*, void* data) {
    const CallbackVisit visit(data);
    // Wakes connect(), which waits on the loop and reads the context's state for itself.
    pa_threaded_mainloop_signal(static_cast<State*>(data)->loop, 0);
  }

  // Called by connect() with the lock held and the context ready. Subscribing comes before
  // listing, so an input that starts in between is not missed; one that is reported twice is
  // sorted out in inputFound() and record().
  void follow() {
    pa_context_set_subscribe_callback(context, &State::streamEvent, this);
    if (pa_operation* o = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
      pa_operation_unref(o);
    if (pa_operation* o = pa_context_get_sink_input_info_list(context, &State::inputFound, this)) pa_operation_unref(o);
    next = pa_rtclock_now() + kTick;
    tick = pa_context_rttime_new(context, next, &State::ticked, this);
  }

  static void streamEvent(pa_context* c, pa_subscription_event_type_t type, std::uint32_t input, void* data) {
    const CallbackVisit visit(data);
    auto* self = static_cast<State*>(data);
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // Marked here and freed by the sweep in mixOnce().
      if (const auto found = self->recorded.find(input); found != self->recorded.end()) found->second->gone = true;
      return;
    }
    // New, or changed (moved to another sink, say): look again.
    if (pa_operation* o = pa_context_get_sink_input_info(c, input, &State::inputFound, self)) pa_operation_unref(o);
  }

  // The process id is a text property: "1234" is compared as 1234. An input without the property
  // counts as another program's and is recorded. Text that is no number gives 0, which matches
  // nothing because connect() replaces an ownPid of 0.
  bool ours(const pa_sink_input_info& info) const {
    const char* pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    return pid && std::strtoll(pid, nullptr, 10) == ownPid;
  }

  static void inputFound(pa_context* c, const pa_sink_input_info* info, int eol, void* data) {
    const CallbackVisit visit(data);
    auto* self = static_cast<State*>(data);
    if (eol || !info || self->ours(*info)) return;
    // A change such as a new volume arrives here too, and an input already recorded on the same
    // sink needs nothing. One that moved has another sink index and goes on to be recorded anew.
    if (const auto found = self->recorded.find(info->index);
        found != self->recorded.end() && !found->second->gone && found->second->sink == info->sink) {
      return;
    }
    // The question's address travels with the request, so it sits in a list, where elements stay
    // put while others come and go.
    Asked& question = self->asked.emplace_back(Asked{self, info->index});
    if (pa_operation* o = pa_context_get_sink_info_by_index(c, info->sink, &State::sinkFound, &question)) {
      pa_operation_unref(o);
    } else {
      // No answer will come to clear the question, and it is still the last one added.
      self->asked.pop_back();
    }
  }

  // Runs once with the sink and once more with `eol` set, or with `eol` alone on failure. The
  // question is therefore kept until `eol`, and `self` is read from it before it is erased.
  static void sinkFound(pa_context* c, const pa_sink_info* sink, int eol, void* data) {
    auto* question = static_cast<Asked*>(data);
    State* self = question->state;
    const CallbackVisit visit(self);
    if (eol) {
      // Matched by address, because two open questions may be about the same input.
      self->asked.remove_if([question](const Asked& a) { return &a == question; });
      return;
    }
    if (sink) self->record(c, question->input, *sink);
  }

  void record(pa_context* c, std::uint32_t input, const pa_sink_info& sink) {
    auto& slot = recorded[input];
    // Two questions about one input can both be answered; the second finds the recording made by
    // the first and stops here.
    if (slot && !slot->gone && slot->sink == sink.index) return;
    // The old stream's callbacks point at the Recorded that the next line destroys. For an input
    // moved from sink 1 to sink 2, the new recording starts with an empty queue and must prime
    // again.
    if (slot) forget(*slot);
    slot = std::make_unique<Recorded>();
    slot->state = this;
    slot->input = input;
    slot->sink = sink.index;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Ravok share sound");
    slot->stream = pa_stream_new_with_proplist(c, "Ravok share sound", &kSpec, nullptr, properties);
    pa_proplist_free(properties);
    if (!slot->stream) {
      // The entry stays in the map, marked, until the next tick sweeps it.
      slot->gone = true;
      return;
    }
    // Only this one input of the sink's monitor.
    pa_stream_set_monitor_stream(slot->stream, input);
    pa_stream_set_read_callback(slot->stream, &State::readable, slot.get());
    pa_stream_set_state_callback(slot->stream, &State::streamChanged, slot.get());
    pa_buffer_attr attributes{};
    // The value -1 leaves a setting to the server. For recording, maxlength and fragsize are the
    // ones that count; the other three concern playback.
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(-1);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    // Asks for deliveries of 1920 bytes, one tick's worth.
    attributes.fragsize = std::uint32_t(pa_usec_to_bytes(kTick, &kSpec));
    // The server takes a source's index written as text in place of its name.
    const std::string monitor = std::to_string(sink.monitor_source);
    if (pa_stream_connect_record(slot->stream, monitor.c_str(), &attributes,
                                 pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY)) < 0) {
      slot->gone = true;
    }
  }

  static void streamChanged(pa_stream* stream, void* data) {
    const CallbackVisit visit(static_cast<Recorded*>(data)->state);
    const pa_stream_state_t now = pa_stream_get_state(stream);
    if (now == PA_STREAM_FAILED || now == PA_STREAM_TERMINATED) static_cast<Recorded*>(data)->gone = true;
  }

  // Empties the stream's buffer into `held`. The bytes belong to the stream until the drop, so
  // they are copied first, and without the drop the next peek would return the same fragment.
  static void readable(pa_stream* stream, std::size_t, void* data) {
    auto* one = static_cast<Recorded*>(data);
    const CallbackVisit visit(one->state);
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      // A size of 0 means there is nothing to read, and then nothing may be dropped either.
      if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
      const std::size_t count = size / sizeof(float);
      if (bytes) {
        const auto* samples = static_cast<const float*>(bytes);
        one->held.insert(one->held.end(), samples, samples + count);
      } else {
        one->held.insert(one->held.end(), count, 0.f);  // a hole in the stream
      }
      pa_stream_drop(stream);
    }
    // Drops the oldest samples and keeps the newest 4800: with 5000 held, the first 200 go.
    if (one->held.size() > kMost) one->held.erase(one->held.begin(), one->held.end() - kMost);
  }

  static void ticked(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* data) {
    const CallbackVisit visit(data);
    auto* self = static_cast<State*>(data);
    self->mixOnce();
    // Counted from the last due time and not from now, so that small delays do not add up.
    self->next += kTick;
    const pa_usec_t now = pa_rtclock_now();
    // With `next` at 1000 ms and the clock at 1050, the tick is overdue and fires at once, so
    // missed ticks are made up. At 1101 the backlog is given up and the next tick is set for 1111.
    if (self->next + kBehindAtMost < now) self->next = now + kTick;  // a stalled thread starts afresh
    // The event fires once for each time it is set.
    pa_context_rttime_restart(self->context, event, self->next);
  }

  void mixOnce() {
    // Frees ended streams outside their own callbacks. Samples they still held go with them.
    std::erase_if(recorded, [](auto& entry) {
      if (!entry.second->gone) return false;
      forget(*entry.second);
      return true;
    });
    std::fill(mix.begin(), mix.end(), 0.f);
    for (auto& [input, one] : recorded) {
      if (!one->primed && one->held.size() >= kPrime) one->primed = true;
      if (!one->primed) continue;
      // With 300 samples left, those 300 are mixed, the other 180 of the tick get nothing from
      // this stream, and it stays out until it holds 960 again.
      const std::size_t taken = std::min<std::size_t>(kTickSamples, one->held.size());
      for (std::size_t i = 0; i < taken; ++i) mix[i] += one->held[i];
      one->held.erase(one->held.begin(), one->held.begin() + std::ptrdiff_t(taken));
      // Run dry: it waits for a new prime rather than stutter sample by sample.
      if (taken < std::size_t(kTickSamples)) one->primed = false;
    }
    for (int i = 0; i < kTickSamples; ++i) {
      // Two streams at 0.7 and 0.6 add up to 1.3, which is cut to 1.0 and becomes 32767. The
      // lowest value is -32767.
      out[std::size_t(i)] = std::int16_t(std::lround(std::clamp(mix[std::size_t(i)], -1.f, 1.f) * 32767.f));
    }
    // Called on each tick, with silence when nothing plays. The loop's lock is held meanwhile, and
    // the buffer is overwritten at the next tick, so a receiver that keeps the samples must copy
    // them.
    onMix(out.data(), kTickSamples);
  }
};

ShareSoundCapture::ShareSoundCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, as its unique_ptr needs. State's destructor does the
// shutting down.
ShareSoundCapture::~ShareSoundCapture() = default;

std::unique_ptr<ShareSoundCapture> ShareSoundCapture::start(Mix onMix, std::int64_t ownPid) {
  return connect(std::move(onMix), ownPid, true);
}

// Any throw below destroys `state`, whose shutDown() releases whatever was made so far.
std::unique_ptr<ShareSoundCapture> ShareSoundCapture::connect(Mix onMix, std::int64_t ownPid, bool record) {
  auto state = std::make_unique<State>();
  state->onMix = std::move(onMix);
  state->ownPid = ownPid != 0 ? ownPid : std::int64_t(::getpid());
  state->loop = pa_threaded_mainloop_new();
  if (!state->loop) throw std::runtime_error("PulseAudio's loop could not be made");
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ravok");
  state->context =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(state->loop), "Ravok share sound", properties);
  pa_proplist_free(properties);
  if (!state->context) throw std::runtime_error("PulseAudio's context could not be made");
  // Set before connecting, so that no change of state goes unnoticed.
  pa_context_set_state_callback(state->context, &State::contextChanged, state.get());
  // With NOAUTOSPAWN a missing server is an error and none is started for the purpose.
  if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    throw std::runtime_error(std::string("PulseAudio could not be reached: ") +
                             pa_strerror(pa_context_errno(state->context)));
  }
  {
    // Taken before the thread starts, so the context cannot change between reading its state and
    // waiting. On a throw it is released before `state` is destroyed, which takes the lock again.
    LoopLock lock(state->loop, state.get());
    if (pa_threaded_mainloop_start(state->loop) < 0) throw std::runtime_error("PulseAudio's loop would not start");
    pa_context_state_t now = pa_context_get_state(state->context);
    // The context passes through several states on its way, each waking the wait; the loop ends at
    // READY or at a failure.
    while (now != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(now)) {
      lock.wait();
      now = pa_context_get_state(state->context);
    }
    if (now != PA_CONTEXT_READY) {
      throw std::runtime_error(std::string("PulseAudio could not be reached: ") +
                               pa_strerror(pa_context_errno(state->context)));
    }
    if (record) state->follow();
  }
  return std::unique_ptr<ShareSoundCapture>(new ShareSoundCapture(std::move(state)));
}

bool ShareSoundCapture::available() {
  try {
    // The capture returned is destroyed at once. No tick is set without `record`, so the empty
    // callback is not run.
    connect([](const std::int16_t*, int) {}, 0, false);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Counts streams the server has confirmed; those still being set up or marked as gone are left
// out. Not to be called from `onMix`, since the loop's own thread may not take this lock.
int ShareSoundCapture::recordedStreams() const {
  const LoopLock lock(state_->loop, state_.get());
  return int(std::count_if(state_->recorded.begin(), state_->recorded.end(), [](const auto& entry) {
    return !entry.second->gone && entry.second->stream && pa_stream_get_state(entry.second->stream) == PA_STREAM_READY;
  }));
}

}  // namespace ravok::callmedia
