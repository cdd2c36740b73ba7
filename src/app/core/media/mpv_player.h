#pragma once
// The player layer over libmpv: one engine per player, created without configuration files, user
// scripts or the stream-site hook, its demuxer limited to the protocols it is given. Every engine
// call is asynchronous (the engine's own thread may be busy opening a file), its reply resumes the
// caller on the main thread. Events reach the main thread through a queued call.
//
// Threads: create, use and destroy on the main thread. Engine destruction runs on a thread of its
// own, so a stuck engine never freezes the UI. Failures: the operations throw std::runtime_error
// with libmpv's reason; a disposed player fails every call.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/media/player.h"

struct mpv_handle;
struct mpv_event;

namespace ravok::media {

struct MpvPlayerOptions {
  QString videoOutput;        // "vo"; empty keeps the engine's choice
  QString audioOutput;        // "ao"; empty keeps the engine's choice
  QString protocolWhitelist;  // handed to the demuxer as "protocol_whitelist=<...>"; empty: none
};

class MpvPlayer final : public Player, public NativeMpvOptions {
  Q_OBJECT
 public:
  // Throws std::runtime_error when the engine cannot be created or started.
  explicit MpvPlayer(const MpvPlayerOptions& options, QObject* parent = nullptr);
  // Destroys an engine that dispose() has not taken, on a thread of its own.
  ~MpvPlayer() override;

  NativeMpvOptions* nativeOptions() override { return this; }
  QCoro::Task<void> add(QString path) override;
  QCoro::Task<void> jump(int index) override;
  QCoro::Task<void> setProperty(QString name, QString value) override;
  QCoro::Task<void> setOption(QString name, QString value) override;
  QCoro::Task<QString> readOption(QString name) override;
  void observe(const QString& name) override;

  // Runs an engine command.
  QCoro::Task<void> command(QStringList arguments);
  // True once the current file is loaded and its first picture decoded (or its playback restarted);
  // false when it failed to open or the player was disposed.
  QCoro::Task<bool> loaded();
  // Seeks exactly to `seconds`; true once playback restarted there.
  QCoro::Task<bool> seekTo(double seconds);
  // The current video frame without subtitles.
  QCoro::Task<QImage> screenshot();
  // The length of the current file in milliseconds, or none when unknown.
  QCoro::Task<std::optional<qint64>> durationMs();
  // The engine itself, for a video surface's render context (created with "vo" "libmpv"); null once
  // disposed. A render context made on it must be freed before the player is disposed.
  mpv_handle* engine() const { return disposed_ ? nullptr : handle_; }
  // Stops the engine and waits until it is destroyed. Later calls fail; a second dispose returns.
  QCoro::Task<void> dispose();

 signals:
  // The log line was a failure of video output (see video_output_fallback.h).
  void videoOutputFailed();

 private:
  struct Reply;
  struct Waiter {
    std::function<bool()> ready;
    std::coroutine_handle<> handle;
  };
  struct ReplyAwaiter;
  struct StateAwaiter;

  std::shared_ptr<Reply> expect(quint64& id);
  QCoro::Task<std::shared_ptr<Reply>> awaitReply(std::shared_ptr<Reply> reply);
  QCoro::Task<void> waitUntil(std::function<bool()> ready);
  void drainEvents();
  void handle(mpv_event* event);
  void wakeWaiters();
  void failPending(const QString& reason);
  mpv_handle* live() const;

  mpv_handle* handle_ = nullptr;
  quint64 nextReply_ = 1;
  std::unordered_map<quint64, std::shared_ptr<Reply>> replies_;
  std::vector<Waiter> waiters_;
  bool disposed_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  int restarts_ = 0;
};

}  // namespace ravok::media
