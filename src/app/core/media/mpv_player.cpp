/*
 * Drives one libmpv engine through its asynchronous client API and turns its answers into
 * coroutines. A request registers a Reply under a fresh id, sends it, and suspends; the engine's
 * wakeup callback queues drainEvents() on the player's thread, where handle() fills in the Reply
 * and resumes the caller. File events also change loaded_, failed_ and restarts_, and loaded() and
 * seekTo() wait on conditions over these. Resumed callers and signal listeners may dispose or
 * delete the player, so work is moved out of the members before it is resumed. Disposal ends all
 * waits first and then shuts the engine down on another thread.
 */
#include "core/media/mpv_player.h"

#include <QFuture>
#include <QPromise>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <qcoro/qcorofuture.h>

#include "core/media/mpv_library.h"
#include "core/media/video_output_fallback.h"

namespace ravok::media {

namespace {

[[noreturn]] void throwEngineError(const char* what, int error) {
  throw std::runtime_error(std::string(what) + ": " + libmpv().mpv_error_string(error));
}

// The mpv names give the byte order in memory. RGB32 and ARGB32 are 32-bit words, which
// little-endian machines store as blue, green, red, then the fourth byte. An unknown name gives
// Format_Invalid, which imageOf() turns into a null picture.
QImage::Format imageFormatOf(const QString& name) {
  if (name == QLatin1String("bgr0")) return QImage::Format_RGB32;
  if (name == QLatin1String("bgra")) return QImage::Format_ARGB32;
  if (name == QLatin1String("rgba")) return QImage::Format_RGBA8888;
  if (name == QLatin1String("rgb0")) return QImage::Format_RGBX8888;
  return QImage::Format_Invalid;
}

// The picture of a "screenshot-raw" answer: a map of w, h, stride, format and data.
QImage imageOf(const mpv_node& node) {
  if (node.format != MPV_FORMAT_NODE_MAP) return {};
  qint64 width = 0, height = 0, stride = 0;
  QString format;
  const mpv_byte_array* data = nullptr;
  const mpv_node_list* map = node.u.list;
  for (int i = 0; i < map->num; ++i) {
    const char* key = map->keys[i];
    const mpv_node& value = map->values[i];
    if (value.format == MPV_FORMAT_INT64) {
      if (qstrcmp(key, "w") == 0) width = value.u.int64;
      if (qstrcmp(key, "h") == 0) height = value.u.int64;
      if (qstrcmp(key, "stride") == 0) stride = value.u.int64;
    } else if (value.format == MPV_FORMAT_STRING && qstrcmp(key, "format") == 0) {
      format = QString::fromUtf8(value.u.string);
    } else if (value.format == MPV_FORMAT_BYTE_ARRAY && qstrcmp(key, "data") == 0) {
      data = value.u.ba;
    }
  }
  const QImage::Format imageFormat = imageFormatOf(format);
  // All accepted formats take 4 bytes a pixel, so a 100 x 50 picture needs a stride of at least
  // 400 and, with that stride, at least 20000 bytes of data. Anything less would let QImage read
  // past the buffer.
  if (!data || imageFormat == QImage::Format_Invalid || width <= 0 || height <= 0 || stride < width * 4 ||
      qint64(data->size) < stride * height) {
    return {};
  }
  // The pixels belong to the engine's event and are gone after the next mpv_wait_event, so the
  // picture needs its own copy.
  return QImage(static_cast<const uchar*>(data->data), int(width), int(height), qsizetype(stride), imageFormat).copy();
}

// mpv_terminate_destroy blocks until the engine has shut down, so it runs on a detached thread
// while the caller only awaits the future. The thread shares ownership of the promise, which
// therefore outlives a caller that goes away.
QCoro::Task<void> destroyOnOwnThread(mpv_handle* engine) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  std::thread([engine, promise] {
    libmpv().mpv_terminate_destroy(engine);
    promise->finish();
  }).detach();
  co_await future;
}

}  // namespace

// The state of one request, shared by the waiting coroutine and replies_. `kind` tells handle()
// which payload to copy out of the event; `waiter` stays empty until a coroutine suspends on it.
struct MpvPlayer::Reply {
  enum class Kind { plain, text, picture };
  Kind kind = Kind::plain;
  bool done = false;
  int error = 0;
  QString failure;  // why it failed without an engine error
  QString text;
  QImage picture;
  std::coroutine_handle<> waiter;
};

struct MpvPlayer::ReplyAwaiter {
  std::shared_ptr<Reply> reply;
  // An answer that came before anyone awaited it is taken without suspending.
  bool await_ready() const noexcept { return reply->done; }
  void await_suspend(std::coroutine_handle<> handle) { reply->waiter = handle; }
  void await_resume() const noexcept {}
};

// Waits for a condition over the player's state instead of a numbered reply. The condition is
// tested once up front, then by wakeWaiters() after events that may change it.
struct MpvPlayer::StateAwaiter {
  MpvPlayer* player;
  std::function<bool()> ready;
  bool await_ready() const { return ready(); }
  void await_suspend(std::coroutine_handle<> handle) { player->waiters_.push_back({ready, handle}); }
  void await_resume() const noexcept {}
};

MpvPlayer::MpvPlayer(const MpvPlayerOptions& options, QObject* parent) : Player(parent) {
  handle_ = libmpv().mpv_create();
  if (!handle_) throw std::runtime_error("the media engine could not be created");
  const auto require = [this](const char* name, const QString& value) {
    const int error = libmpv().mpv_set_option_string(handle_, name, value.toUtf8().constData());
    if (error < 0) {
      // A constructor that throws gets no destructor call, so the engine is destroyed here.
      libmpv().mpv_terminate_destroy(std::exchange(handle_, nullptr));
      throwEngineError(name, error);
    }
  };
  // No configuration files, no user scripts, no stream-site hook: the player runs only our code.
  require("config", QStringLiteral("no"));
  require("load-scripts", QStringLiteral("no"));
  require("ytdl", QStringLiteral("no"));
  // Keeps the engine running while its playlist is empty, as it is until add() is called.
  require("idle", QStringLiteral("yes"));
  // Built-in helpers that a desktop player would load; a build without one of them has nothing to
  // turn off.
  for (const char* name : {"osc", "load-stats-overlay", "load-osd-console", "load-auto-profiles",
                           "input-default-bindings", "input-vo-keyboard"}) {
    libmpv().mpv_set_option_string(handle_, name, "no");
  }
  if (!options.videoOutput.isEmpty()) require("vo", options.videoOutput);
  if (!options.audioOutput.isEmpty()) require("ao", options.audioOutput);
  if (!options.protocolWhitelist.isEmpty()) {
    require("demuxer-lavf-o", QStringLiteral("protocol_whitelist=") + options.protocolWhitelist);
  }
  const int started = libmpv().mpv_initialize(handle_);
  if (started < 0) {
    libmpv().mpv_terminate_destroy(std::exchange(handle_, nullptr));
    throwEngineError("the media engine did not start", started);
  }
  libmpv().mpv_request_log_messages(handle_, "error");
  libmpv().mpv_set_wakeup_callback(
      handle_,
      [](void* context) {
        auto* self = static_cast<MpvPlayer*>(context);
        // The engine calls this from its own threads and forbids API calls inside it, so the
        // draining is queued to the player's thread.
        QMetaObject::invokeMethod(
            self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
      },
      this);
}

MpvPlayer::~MpvPlayer() {
  if (mpv_handle* engine = std::exchange(handle_, nullptr)) {
    // Clearing the callback first keeps the engine from calling into a destroyed player while it
    // shuts down.
    libmpv().mpv_set_wakeup_callback(engine, nullptr, nullptr);
    std::thread([engine] { libmpv().mpv_terminate_destroy(engine); }).detach();
  }
}

mpv_handle* MpvPlayer::live() const {
  if (!handle_) throw std::runtime_error("the player was disposed");
  return handle_;
}

// Registers the Reply before the request is sent. A request the engine refuses at once gets no
// reply event, so its caller must erase the id again.
std::shared_ptr<MpvPlayer::Reply> MpvPlayer::expect(quint64& id) {
  id = nextReply_++;
  auto reply = std::make_shared<Reply>();
  replies_[id] = reply;
  return reply;
}

QCoro::Task<std::shared_ptr<MpvPlayer::Reply>> MpvPlayer::awaitReply(std::shared_ptr<Reply> reply) {
  ReplyAwaiter awaiter{reply};
  co_await std::move(awaiter);
  // `failure` covers what has no engine error code: a disposed player, or a screenshot answer
  // without a usable picture.
  if (!reply->failure.isEmpty()) throw std::runtime_error(reply->failure.toStdString());
  if (reply->error < 0) throwEngineError("the media engine refused", reply->error);
  co_return reply;
}

QCoro::Task<void> MpvPlayer::waitUntil(std::function<bool()> ready) {
  StateAwaiter awaiter{this, std::move(ready)};
  co_await std::move(awaiter);
}

// Each argument travels as a string of its own, so a path with spaces or quotes needs no escaping.
// `argv` only points into `storage` and ends with the null pointer that libmpv expects.
QCoro::Task<void> MpvPlayer::command(QStringList arguments) {
  mpv_handle* engine = live();
  std::vector<QByteArray> storage;
  std::vector<const char*> argv;
  for (const QString& argument : arguments) storage.push_back(argument.toUtf8());
  for (const QByteArray& argument : storage) argv.push_back(argument.constData());
  argv.push_back(nullptr);
  quint64 id = 0;
  auto reply = expect(id);
  const int error = libmpv().mpv_command_async(engine, id, argv.data());
  if (error < 0) {
    replies_.erase(id);
    throwEngineError("the media engine refused a command", error);
  }
  co_await awaitReply(std::move(reply));
}

QCoro::Task<void> MpvPlayer::add(QString path) {
  // "append" only queues the file; playback starts with jump(), whose index counts from 0.
  QStringList arguments{QStringLiteral("loadfile"), path, QStringLiteral("append")};
  co_await command(std::move(arguments));
}

QCoro::Task<void> MpvPlayer::jump(int index) {
  QStringList arguments{QStringLiteral("playlist-play-index"), QString::number(index)};
  co_await command(std::move(arguments));
}

QCoro::Task<void> MpvPlayer::setProperty(QString name, QString value) {
  mpv_handle* engine = live();
  const QByteArray key = name.toUtf8();
  QByteArray text = value.toUtf8();
  char* data = text.data();
  quint64 id = 0;
  auto reply = expect(id);
  // For MPV_FORMAT_STRING libmpv wants the address of a char pointer, not the text itself.
  const int error = libmpv().mpv_set_property_async(engine, id, key.constData(), MPV_FORMAT_STRING, &data);
  if (error < 0) {
    replies_.erase(id);
    throwEngineError("the media engine refused a property", error);
  }
  co_await awaitReply(std::move(reply));
}

QCoro::Task<void> MpvPlayer::setOption(QString name, QString value) {
  co_await setProperty(std::move(name), std::move(value));
}

QCoro::Task<QString> MpvPlayer::readOption(QString name) {
  mpv_handle* engine = live();
  const QByteArray key = name.toUtf8();
  quint64 id = 0;
  auto reply = expect(id);
  reply->kind = Reply::Kind::text;
  const int error = libmpv().mpv_get_property_async(engine, id, key.constData(), MPV_FORMAT_STRING);
  if (error < 0) {
    replies_.erase(id);
    throwEngineError("the media engine refused a property", error);
  }
  auto done = co_await awaitReply(std::move(reply));
  co_return done->text;
}

void MpvPlayer::observe(const QString& name) {
  const int error = libmpv().mpv_observe_property(live(), 0, name.toUtf8().constData(), MPV_FORMAT_STRING);
  if (error < 0) throwEngineError("the media engine refused to watch a property", error);
}

QCoro::Task<bool> MpvPlayer::loaded() {
  // A loaded file counts only after its first playback restart: the start event sets restarts_ to
  // 0, the load event sets loaded_, and the restart that makes restarts_ 1 settles the wait.
  std::function<bool()> settled = [this] { return disposed_ || failed_ || (loaded_ && restarts_ > 0); };
  co_await waitUntil(std::move(settled));
  co_return !disposed_ && !failed_ && loaded_;
}

QCoro::Task<bool> MpvPlayer::seekTo(double seconds) {
  // Taken before the command goes out, so a restart handled ahead of the command's reply still
  // counts: with 1 before, 2 settles the wait.
  const int before = restarts_;
  QStringList arguments{QStringLiteral("seek"), QString::number(seconds, 'f', 3), QStringLiteral("absolute+exact")};
  co_await command(std::move(arguments));
  std::function<bool()> settled = [this, before] { return disposed_ || failed_ || restarts_ > before; };
  co_await waitUntil(std::move(settled));
  co_return !disposed_ && !failed_;
}

QCoro::Task<QImage> MpvPlayer::screenshot() {
  mpv_handle* engine = live();
  char screenshotRaw[] = "screenshot-raw";
  char video[] = "video";
  mpv_node items[2];
  items[0].format = MPV_FORMAT_STRING;
  items[0].u.string = screenshotRaw;
  items[1].format = MPV_FORMAT_STRING;
  items[1].u.string = video;
  mpv_node_list list{2, items, nullptr};
  mpv_node arguments;
  arguments.format = MPV_FORMAT_NODE_ARRAY;
  arguments.u.list = &list;
  quint64 id = 0;
  auto reply = expect(id);
  reply->kind = Reply::Kind::picture;
  const int error = libmpv().mpv_command_node_async(engine, id, &arguments);
  if (error < 0) {
    replies_.erase(id);
    throwEngineError("the media engine refused a screenshot", error);
  }
  auto done = co_await awaitReply(std::move(reply));
  co_return done->picture;
}

QCoro::Task<std::optional<qint64>> MpvPlayer::durationMs() {
  QString text;
  try {
    text = co_await readOption(QStringLiteral("duration"));
  } catch (const std::runtime_error&) {
    co_return std::nullopt;  // no file, or a stream of unknown length
  }
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds <= 0) co_return std::nullopt;
  // Rounds to the nearest millisecond: 12.3456 seconds become 12346.
  co_return std::optional<qint64>(std::llround(seconds * 1000));
}

QCoro::Task<void> MpvPlayer::dispose() {
  // Taking the handle first makes a second dispose() return at once and every new request throw in
  // live().
  mpv_handle* engine = std::exchange(handle_, nullptr);
  if (!engine) co_return;
  libmpv().mpv_set_wakeup_callback(engine, nullptr, nullptr);
  disposed_ = true;
  // Callers resumed here may drop the player: nothing below touches it.
  failPending(QStringLiteral("the player was disposed"));
  co_await destroyOnOwnThread(engine);
}

void MpvPlayer::failPending(const QString& reason) {
  // Everything is marked and moved into locals before the first resume, since a resumed caller may
  // delete the player. State waiters are resumed whatever their condition says; they see disposed_
  // and give false.
  auto replies = std::exchange(replies_, {});
  for (auto& [id, reply] : replies) {
    reply->done = true;
    reply->failure = reason;
  }
  std::vector<std::coroutine_handle<>> resume;
  for (auto& [id, reply] : replies) {
    if (reply->waiter) resume.push_back(std::exchange(reply->waiter, {}));
  }
  for (auto& waiter : std::exchange(waiters_, {})) resume.push_back(waiter.handle);
  for (auto handle : resume) handle.resume();
}

void MpvPlayer::drainEvents() {
  QPointer<MpvPlayer> self(this);
  // One wakeup may stand for several events, so this reads until none is left, with a timeout of 0
  // so as not to block. Both conditions are tested again each round because handling an event may
  // delete or dispose the player.
  while (self && handle_) {
    mpv_event* event = libmpv().mpv_wait_event(handle_, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    handle(event);
  }
}

void MpvPlayer::handle(mpv_event* event) {
  std::coroutine_handle<> replyWaiter;
  switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* message = static_cast<mpv_event_log_message*>(event->data);
      PlayerLogLine line{QString::fromUtf8(message->prefix), QString::fromUtf8(message->level),
                         QString::fromUtf8(message->text)};
      while (line.text.endsWith(u'\n')) line.text.chop(1);
      QPointer<MpvPlayer> self(this);
      emit logLine(line);
      if (self && isVideoOutputFailure(line)) emit videoOutputFailed();
      // Log lines and property changes leave the load state alone, so they return without testing
      // the waiters.
      return;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<mpv_event_property*>(event->data);
      QString value;
      if (property->format == MPV_FORMAT_STRING && property->data) {
        value = QString::fromUtf8(*static_cast<char**>(property->data));
      }
      emit propertyChanged(QString::fromUtf8(property->name), value);
      return;
    }
    case MPV_EVENT_START_FILE:
      loaded_ = false;
      failed_ = false;
      restarts_ = 0;
      break;
    case MPV_EVENT_FILE_LOADED:
      loaded_ = true;
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      ++restarts_;
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<mpv_event_end_file*>(event->data);
      // A file that ends before it was loaded has failed whatever the reason given; a loaded one
      // fails only on an error, so reaching its normal end does not.
      if (!loaded_ || end->reason == MPV_END_FILE_REASON_ERROR) failed_ = true;
      break;
    }
    case MPV_EVENT_SHUTDOWN:
      // No further file events will come, so waiting loaded() and seekTo() calls must end with
      // false.
      failed_ = true;
      break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY: {
      auto found = replies_.find(event->reply_userdata);
      if (found == replies_.end()) return;
      // This copy keeps the Reply alive once its map entry is erased.
      std::shared_ptr<Reply> reply = found->second;
      replies_.erase(found);
      reply->error = event->error;
      if (event->error >= 0 && reply->kind == Reply::Kind::text) {
        const auto* property = static_cast<mpv_event_property*>(event->data);
        if (property->format == MPV_FORMAT_STRING && property->data) {
          reply->text = QString::fromUtf8(*static_cast<char**>(property->data));
        }
      } else if (event->error >= 0 && reply->kind == Reply::Kind::picture) {
        reply->picture = imageOf(static_cast<mpv_event_command*>(event->data)->result);
        if (reply->picture.isNull()) reply->failure = QStringLiteral("the media engine gave no picture");
      }
      reply->done = true;
      replyWaiter = std::exchange(reply->waiter, {});
      break;
    }
    default:
      return;
  }
  QPointer<MpvPlayer> self(this);
  // Resumed only after the payload was copied and the entry erased. The caller may delete the
  // player, hence the guard before the waiters are tested.
  if (replyWaiter) replyWaiter.resume();
  if (self) wakeWaiters();
}

void MpvPlayer::wakeWaiters() {
  std::vector<std::coroutine_handle<>> resume;
  // Ready waiters leave the list before any is resumed, because a resumed coroutine may add a new
  // waiter or delete the player. The last loop therefore uses only the local list.
  std::erase_if(waiters_, [&resume](const Waiter& waiter) {
    if (!waiter.ready()) return false;
    resume.push_back(waiter.handle);
    return true;
  });
  for (auto handle : resume) handle.resume();
}

}  // namespace ravok::media
