/*
 * Answers the channel's method calls by name, turning QVariant arguments into calls on one
 * process-wide processor and its results back into replies. The same processor object is the hook
 * that the audio stack calls with captured samples, so control comes in from the channel and audio
 * through Process. Loading and checking the high model leave the calling thread; their replies
 * return through a mutex-guarded queue that an eventfd drains on the platform thread. The other
 * calls are answered before the handler returns.
 */
#include "plugin.h"

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFuture>
#include <QPromise>
#include <QSocketNotifier>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <qcoro/qcorofuture.h>

#include "capture_hook.h"
#include "denoise_engine.h"
#include "high_model.h"

namespace ravok_noise_suppression {
namespace {

// The symbol is looked up at run time among the libraries already loaded, so a process without the
// audio stack gives null here instead of failing to link.
AudioStack* SharedAudioStack() {
  auto accessor = reinterpret_cast<RavokAudioStackSharedInstanceFn>(dlsym(RTLD_DEFAULT, kRavokAudioStackSymbol));
  return accessor ? accessor() : nullptr;
}

// One object in two roles: the channel's operations and the audio stack's capture hook. The stack
// is given a plain pointer to it, so it has to outlive the stack.
class RNNoiseProcessor final : public NoiseSuppressionProcessor, public CapturePostProcessor {
 public:
  // Public so that ResetProcessorForTesting can clear it.
  bool attached = false;

  // The handle is fetched just to see that there is one, then released at once; each handle
  // obtained here or in AttachToWebRtc is paired with one Release.
  bool IsAvailable() override {
    if (!InitDenoiseEngine()) return false;
    AudioStack* stack = SharedAudioStack();
    AudioProcessingHandle* handle = stack ? stack->AudioProcessing() : nullptr;
    if (!handle) return false;
    handle->Release();
    return true;
  }

  bool IsAttached() override { return attached; }

  bool LoadHigh(const uint8_t* bytes, std::size_t size) override { return LoadHighModel(bytes, size) == 0; }

  // Null until a high model is loaded. strnlen stops at the size of the text field, so a text that
  // fills it without a terminator is still read within bounds.
  std::optional<std::string> EngineBuild() override {
    if (!LoadedHighModel()) return std::nullopt;
    const char* text = LoadedHighBuildText();
    return std::string(text, strnlen(text, kBuildTextSize));
  }

  bool CheckHigh(std::function<void(const RavokNsHighCheck*)> done) override { return StartHighCheck(std::move(done)); }

  bool InjectHighFault(int kind) override {
    if (kind != kSlowFrame && kind != kBadSample) return false;
    ArmFault(kind);
    return true;
  }

  bool ClearHighFault() override {
    if (!InitDenoiseEngine()) return false;
    DisarmFault();
    return true;
  }

  // Returns the level the engine really took, which may differ from the one asked for, or -1 when
  // refused. The hook goes in only for a level above off; going back to off leaves it installed.
  int SetLevel(int level) override {
    if (!IsAvailable() || level < kOff || level > kHigh) return -1;
    const int effective = SetDenoiseLevel(level);
    if (effective > kOff) AttachToWebRtc();
    return effective;
  }

  // The level sits in the two lowest bits of the level word; the mask drops whatever else the word
  // carries.
  int Level() override { return InitDenoiseEngine() ? int(LevelWord() & 3u) : -1; }

  uint64_t Drops(int index) override {
    const EngineCounters c = ReadCounters();
    return index == 0 ? c.dropsLate : index == 1 ? c.dropsBad : 0;
  }

  uint64_t Frames(int level) override {
    const EngineCounters c = ReadCounters();
    return level == kMedium ? c.framesMedium : level == kHigh ? c.framesHigh : 0;
  }

  uint64_t Skipped() override { return ReadCounters().skipped; }

  // A positive gain needs the hook even while the level is off, so it is attached here too. Zero
  // or a negative gain is stored without installing anything.
  bool SetGain(double db) override {
    if (!IsAvailable() || SetGainDb(db) != 0) return false;
    if (db > 0) AttachToWebRtc();
    return true;
  }

  double Gain() override { return GainDb(); }

  uint64_t FramesLimited() override { return ReadCounters().framesLimited; }

  // The capture hook.
  void Initialize(int, int) override {}
  // The engine takes an array of channel pointers, so the single sample pointer is wrapped in a
  // one-element array; the samples are handed over in place, not copied.
  void Process(int, int samplesPerChannel, int, float* samples) override {
    float* channels[1] = {samples};
    ProcessCaptureFrame(channels, 1, samplesPerChannel);
  }
  void SetRuntimeSetting(int) override {}
  void OnStreamEnd() override {}

 private:
  // Installed once and never removed; without a stack nothing is installed and a later call
  // tries again.
  void AttachToWebRtc() {
    if (attached) return;
    AudioStack* stack = SharedAudioStack();
    AudioProcessingHandle* handle = stack ? stack->AudioProcessing() : nullptr;
    if (!handle) return;
    handle->SetCapturePostProcessor(this);
    handle->Release();
    attached = true;
  }
};

RNNoiseProcessor& TheProcessor() {
  static RNNoiseProcessor* processor = new RNNoiseProcessor;  // never destroyed: the stack keeps the hook
  return *processor;
}

// The reply of an asynchronous call, shared by the handler, the worker thread and the posted task.
// Exactly one reply goes out: the first value sent, or the fallback when every holder let go
// without sending (the worker could not start, or its task could not be posted).
class PendingReply {
 public:
  explicit PendingReply(QVariant fallback) : fallback_(std::move(fallback)) { promise_.start(); }
  // Does nothing after an earlier send; otherwise this is where the fallback goes out, on
  // whichever thread drops the last share.
  ~PendingReply() { send(fallback_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The atomic exchange lets one caller through, so the promise gets one result and is finished
  // once even when two threads send together; later values are dropped.
  void send(const QVariant& value) {
    if (sent_.exchange(true)) return;
    promise_.addResult(value);
    promise_.finish();
  }
  QFuture<QVariant> future() { return promise_.future(); }

 private:
  QPromise<QVariant> promise_;
  std::atomic<bool> sent_{false};
  QVariant fallback_;
};

// Runs tasks posted from worker threads on the platform thread, like a message-only window: the
// queue is guarded by a mutex and an eventfd wakes the platform thread's event loop.
class TaskWindow {
 public:
  // Must run on the platform thread, because a notifier fires in the event loop of the thread it
  // belongs to. Non-blocking mode is what ends the read loop in RunPosted. If eventfd fails,
  // notifier_ stays null and Post refuses tasks.
  TaskWindow() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { RunPosted(); });
  }

  // False when the window could not be made; the task is then destroyed unrun. A task whose
  // wake-up cannot be written stays queued and runs with the next one.
  bool Post(std::function<void()> task) {
    if (!notifier_) return false;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    // Written after the task is queued: a wake-up sent first could be used up by RunPosted while
    // the queue was still empty, and the task would wait for the next one.
    const uint64_t one = 1;
    return write(fd_, &one, sizeof one) == sizeof one;
  }

 private:
  // A read returns the eventfd's count and sets it to zero: three posts give one read of 3, then a
  // failing read ends the loop. The count is cleared before the queue is taken, so a post that
  // comes after the swap makes the descriptor readable again and is not lost.
  void RunPosted() {
    uint64_t count;
    while (read(fd_, &count, sizeof count) == sizeof count) {
    }
    std::deque<std::function<void()>> ready;
    {
      // The queue is swapped out under the lock and run without it, so a task may call Post itself
      // without deadlock and workers don't wait for running tasks.
      std::lock_guard lock(mutex_);
      ready.swap(tasks_);
    }
    for (auto& task : ready) task();
  }

  int fd_;
  QSocketNotifier* notifier_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Made on the platform thread at the first asynchronous call and kept for the process.
TaskWindow* GetTaskWindow() {
  static TaskWindow* window = new TaskWindow;
  return window;
}

// The result of Post is ignored on purpose of the reply's design: a refused task is destroyed, and
// with it its share of the PendingReply, which then falls back.
void PostToPlatformThread(TaskWindow* window, std::function<void()> task) {
  if (window) window->Post(std::move(task));
}

// The co_return makes this a coroutine, so the exception is kept in the task and reaches whoever
// awaits it instead of leaving the call itself. The name is taken by value because the caller's
// string may be gone by then.
QCoro::Task<QVariant> NotImplemented(QString method) {
  throw ravok::PlatformException(QStringLiteral("notImplemented"), method + QStringLiteral(" is not implemented"));
  co_return QVariant();
}

// The future is a by-value parameter so that it lives in the coroutine's frame for as long as the
// wait lasts.
QCoro::Task<QVariant> AwaitReply(QFuture<QVariant> future) {
  const QVariant value = co_await future;
  co_return value;
}

QCoro::Task<QVariant> Ready(QVariant value) { co_return value; }

// An ordinary function, not a coroutine: the arguments are read before it returns, so holding them
// by reference is enough.
QCoro::Task<QVariant> PrepareHigh(const QVariant& arguments) {
  const QVariant weights = arguments.toMap().value(QStringLiteral("weights"));
  // toMap() on a value that is no map gives an empty one, so looking up the weights before this
  // type check does no harm.
  if (arguments.typeId() != QMetaType::QVariantMap || weights.typeId() != QMetaType::QByteArray) {
    return Ready(QStringLiteral("refused"));
  }
  // Fetched here and passed to the worker, since the first call creates the window and that has to
  // happen on the platform thread.
  TaskWindow* window = GetTaskWindow();
  auto reply = std::make_shared<PendingReply>(QStringLiteral("refused"));
  QFuture<QVariant> future = reply->future();
  QByteArray bytes = weights.toByteArray();
  bytes.detach();  // the loader thread owns its copy
  try {
    std::thread([reply, window, bytes = std::move(bytes)]() mutable {
      const bool ok =
          Processor().LoadHigh(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
      // Gives up the worker's copy of the weights before the reply is posted, rather than when the
      // thread ends.
      bytes = QByteArray();
      PostToPlatformThread(window,
                           [reply, ok] { reply->send(ok ? QStringLiteral("prepared") : QStringLiteral("refused")); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the fallback reply ("refused") goes out when the last holder lets go.
  }
  // The handler drops its own share before waiting. If the thread did not start, this was the last
  // one and the future already holds the fallback when AwaitReply looks at it.
  reply.reset();
  return AwaitReply(std::move(future));
}

// A null reply means the check did not run: a null record becomes a null map, and the fallback,
// used when the callback is destroyed without a reply being sent, is null as well.
QCoro::Task<QVariant> CheckHighCall() {
  TaskWindow* window = GetTaskWindow();
  auto reply = std::make_shared<PendingReply>(QVariant());
  QFuture<QVariant> future = reply->future();
  Processor().CheckHigh([reply, window](const RavokNsHighCheck* record) {
    // The record lives on the check thread's stack: turn it into the reply now.
    QVariant map = HighCheckToMap(record);
    PostToPlatformThread(window, [reply, map] { reply->send(map); });
  });
  reply.reset();
  return AwaitReply(std::move(future));
}

// Bad arguments and a refusal by the engine both give "unavailable". Asking for "high" (2) and
// getting medium (1) gives "mediumInstead"; any other accepted level, off included, is "engaged".
QString SetLevelReply(const QVariant& arguments) {
  const int level = ParseLevel(arguments);
  if (level < 0) return QStringLiteral("unavailable");
  const int r = Processor().SetLevel(level);
  if (r < 0) return QStringLiteral("unavailable");
  if (level == kHigh && r == kMedium) return QStringLiteral("mediumInstead");
  return QStringLiteral("engaged");
}

// Null when the engine cannot be initialised. The two drop counts come from separate counter
// reads, so they may belong to slightly different moments.
QVariant RunningReply() {
  NoiseSuppressionProcessor& p = Processor();
  const int level = p.Level();
  if (level < 0) return QVariant();
  const QVariantMap drops{{QStringLiteral("late"), qint64(p.Drops(0))},
                          {QStringLiteral("badSamples"), qint64(p.Drops(1))}};
  return QVariantMap{{QStringLiteral("level"), LevelName(level)}, {QStringLiteral("drops"), drops}};
}

bool InjectFaultReply(const QVariant& arguments) {
  const QVariant kind = arguments.toMap().value(QStringLiteral("kind"));
  if (arguments.typeId() != QMetaType::QVariantMap || kind.typeId() != QMetaType::QString) return false;
  if (kind.toString() == QLatin1String("slowFrame")) return Processor().InjectHighFault(kSlowFrame);
  if (kind.toString() == QLatin1String("badSample")) return Processor().InjectHighFault(kBadSample);
  return false;
}

// Only a value of type double is accepted: 6.0 passes, while an integer 6 is answered with false.
bool SetGainReply(const QVariant& arguments) {
  const QVariant db = arguments.toMap().value(QStringLiteral("db"));
  if (arguments.typeId() != QMetaType::QVariantMap || db.typeId() != QMetaType::Double) return false;
  return Processor().SetGain(db.toDouble());
}

}  // namespace

NoiseSuppressionProcessor& Processor() { return TheProcessor(); }

// Every value but off and medium reads as "high", so a negative level has to be sorted out first,
// as RunningReply does.
QString LevelName(int level) {
  if (level == kOff) return QStringLiteral("off");
  if (level == kMedium) return QStringLiteral("medium");
  return QStringLiteral("high");
}

// The match is exact and case-sensitive: "high" gives kHigh, "High" gives -1.
int ParseLevel(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return -1;
  const QVariant level = arguments.toMap().value(QStringLiteral("level"));
  if (level.typeId() != QMetaType::QString) return -1;
  const QString text = level.toString();
  if (text == QLatin1String("off")) return kOff;
  if (text == QLatin1String("medium")) return kMedium;
  if (text == QLatin1String("high")) return kHigh;
  return -1;
}

// Copies everything out of the record, so the map stays valid after the record is gone. The build
// text is cut at its field size if it has no terminator.
QVariant HighCheckToMap(const RavokNsHighCheck* record) {
  if (!record) return QVariant();
  return QVariantMap{
      {QStringLiteral("passed"), record->passed == 1},
      {QStringLiteral("burstMeanMs"), record->burstMeanMs},
      {QStringLiteral("pacedLate"), qint32(record->pacedLate)},
      {QStringLiteral("pacedWorstMs"), record->pacedWorstMs},
      {QStringLiteral("build"),
       QString::fromLatin1(record->build, qsizetype(strnlen(record->build, sizeof record->build)))},
  };
}

// `m` and `args` refer into `call`, which ends with this function, so a coroutine started from
// here must take what it needs by value.
QCoro::Task<QVariant> RavokNoiseSuppressionPlugin::HandleMethodCall(ravok::MethodCall call) {
  NoiseSuppressionProcessor& p = Processor();
  const QString& m = call.method;
  const QVariant& args = call.arguments;
  if (m == QLatin1String("isAvailable")) return Ready(p.IsAvailable());
  if (m == QLatin1String("prepareHigh")) return PrepareHigh(args);
  if (m == QLatin1String("engineBuild")) {
    const auto build = p.EngineBuild();
    return Ready(build ? QVariant(QString::fromStdString(*build)) : QVariant());
  }
  if (m == QLatin1String("checkHigh")) return CheckHighCall();
  if (m == QLatin1String("injectHighFault")) return Ready(InjectFaultReply(args));
  if (m == QLatin1String("clearHighFault")) return Ready(p.ClearHighFault());
  if (m == QLatin1String("setLevel")) return Ready(SetLevelReply(args));
  if (m == QLatin1String("running")) return Ready(RunningReply());
  if (m == QLatin1String("isAttached")) return Ready(p.IsAttached());
  if (m == QLatin1String("frames")) {
    return Ready(QVariantMap{{QStringLiteral("medium"), qint64(p.Frames(kMedium))},
                             {QStringLiteral("high"), qint64(p.Frames(kHigh))},
                             {QStringLiteral("skipped"), qint64(p.Skipped())}});
  }
  if (m == QLatin1String("setGain")) return Ready(SetGainReply(args));
  if (m == QLatin1String("gain")) {
    return Ready(
        QVariantMap{{QStringLiteral("db"), p.Gain()}, {QStringLiteral("framesLimited"), qint64(p.FramesLimited())}});
  }
  return NotImplemented(m);
}

void RavokNoiseSuppressionPlugin::RegisterWithRegistrar(ravok::PluginRegistrar& registrar) {
  ravok::MethodChannel channel(QString::fromLatin1(kChannelName), ravok::ChannelSide::Native, registrar.messenger());
  auto plugin = std::make_unique<RavokNoiseSuppressionPlugin>();
  // The handler captures nothing because HandleMethodCall is static; the plug-in object carries no
  // state and belongs to the registrar once added.
  channel.setMethodCallHandler([](const ravok::MethodCall& call) { return HandleMethodCall(call); });
  registrar.addPlugin(std::move(plugin));
}

// Clears the flag alone and leaves the stack's hook as it is; the next level above off or positive
// gain installs it again.
void ResetProcessorForTesting() { TheProcessor().attached = false; }

}  // namespace ravok_noise_suppression
