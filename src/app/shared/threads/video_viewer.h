#pragma once
// The video viewer's player: one confined attachment player at a time over the stored file, tried
// with each video output configuration in turn. A "vo" failure in the player's log retires the
// player and opens the next configuration; when none is left, when opening throws, or when the
// player will not open the file, the viewer shows the unplayable line and never retries by itself.
// A libmpv player's engine starts its video output when the file opens, and that fails unless the
// surface has made its render context by then: the file opens only once the surface reports the
// context made for the current player (a surface that cannot make one counts as a "vo" failure).
// The app leaving the foreground pauses the video, which does not resume by itself. While it plays,
// the screen is held awake (released on pause, at the end, on close and in the background). The
// player's pause, position, length, mute and current subtitle line are watched for the controls;
// the engine draws no subtitles of its own, the view draws the line in its own style.
// `VideoSurface` draws the current libmpv player through its render API into a framebuffer object
// of the scene graph; the render context is freed on the render thread before its player goes.
//
// Main thread for the model; the surface's renderer runs on the scene graph's render thread. Log
// lines and open results of a retired player are ignored.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/completer.h"
#include "core/lifecycle/idle_inhibitor.h"
#include "core/media/player.h"

namespace ravok::chats {

// One way of showing video: hardware decoding and the picture's scale.
struct VideoOutputConfig {
  QString hardwareDecoding = QStringLiteral("auto-safe");
  double scale = 1.0;
};

class VideoViewerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat page")
  Q_PROPERTY(bool unplayable READ unplayable NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName CONSTANT)
  Q_PROPERTY(QString path READ path CONSTANT)
  Q_PROPERTY(bool paused READ paused NOTIFY playbackChanged)
  Q_PROPERTY(bool ended READ ended NOTIFY playbackChanged)
  Q_PROPERTY(bool muted READ muted NOTIFY playbackChanged)
  Q_PROPERTY(qreal position READ position NOTIFY positionChanged)  // seconds
  Q_PROPERTY(qreal duration READ duration NOTIFY positionChanged)  // seconds, 0 while unknown
  Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY positionChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
  Q_PROPERTY(bool awake READ awake NOTIFY playbackChanged)
  Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY controlsChanged)

 public:
  // Makes a player for a configuration; throws when the engine cannot start.
  using PlayerFactory = std::function<std::unique_ptr<media::Player>(const VideoOutputConfig&)>;
  // Confines the player and starts the file; false when it will not.
  using Opener = std::function<QCoro::Task<bool>(media::Player&, QString path)>;

  VideoViewerModel(QString path, QString fileName, PlayerFactory factory = {}, Opener opener = {},
                   std::vector<VideoOutputConfig> configs = {VideoOutputConfig{}}, QObject* parent = nullptr);
  ~VideoViewerModel() override;

  bool unplayable() const { return unplayable_; }
  bool playing() const { return player_ != nullptr; }
  QString fileName() const { return fileName_; }
  QString path() const { return path_; }
  int failedAttempts() const { return failed_; }
  media::Player* player() const { return player_.get(); }
  // Raised whenever the player changes, so that a surface drops a render context of the old one.
  quint64 generation() const { return generation_; }
  // The surface made (or could not make) its render context on the player of `generation`.
  void outputMade(quint64 generation, bool made);
  bool paused() const { return paused_; }
  bool ended() const { return ended_; }
  bool muted() const { return muted_; }
  qreal position() const { return position_; }
  qreal duration() const { return duration_; }
  QString positionText() const;
  QString durationText() const;
  QString subtitle() const { return subtitle_; }
  // The screen is held awake.
  bool awake() const { return hold_ && hold_->held(); }

  // The controls show while the video is paused, has ended or cannot play, while the pointer rests
  // on them, and for `controlsDelay` ms after the pointer moved or a key was used.
  bool controlsShown() const;
  void setControlsDelay(int ms) { controlsTimer_.setInterval(ms); }
  static constexpr int kControlsDelayMs = 3000;

  // Where the screen-awake holds go; none keeps nothing awake. Set before open().
  void keepAwakeWith(lifecycle::IdleInhibitor* inhibitor);

  // Starts the first configuration; called once when the page opens.
  Q_INVOKABLE void open();
  // Retires the player (the page closes).
  Q_INVOKABLE void close();
  // Plays or pauses; at the end, plays again from the start.
  Q_INVOKABLE void togglePause();
  // Jumps to `seconds` (clamped to the video), or by `delta` seconds from where it is.
  Q_INVOKABLE void seek(qreal seconds);
  Q_INVOKABLE void skip(qreal delta);
  Q_INVOKABLE void toggleMute();
  // The pointer moved over the video or a key was used: the controls show for a while.
  Q_INVOKABLE void stir();
  // The pointer is on the controls (they stay) or left them.
  Q_INVOKABLE void restOnControls(bool resting);
  // A tap on the picture: a mouse plays or pauses; a finger shows the controls, or hides them
  // when they show.
  Q_INVOKABLE void tapPicture(bool touch);
  // Leaving the foreground pauses the video; coming back leaves it paused until the user plays it.
  void applicationStateChanged(Qt::ApplicationState state);

 signals:
  void changed();
  void playbackChanged();
  void positionChanged();
  void subtitleChanged();
  void controlsChanged();

 private:
  void retire();
  void watch(const QString& name, const QString& value);
  void set(const QString& name, const QString& value);
  void resetPlayback();
  void holdAwake();
  void markUnplayable();
  void outputFailed();
  QCoro::Task<void> play(quint64 generation);

  QString path_;
  QString fileName_;
  PlayerFactory factory_;
  Opener opener_;
  std::vector<VideoOutputConfig> configs_;
  std::unique_ptr<media::Player> player_;
  Completer<> output_;  // the current player's render context is made
  QMetaObject::Connection log_;
  int failed_ = 0;
  bool unplayable_ = false;
  quint64 generation_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  bool muted_ = false;
  bool background_ = false;
  qreal position_ = 0;
  qreal duration_ = 0;
  QString subtitle_;
  std::unique_ptr<lifecycle::AwakeHold> hold_;
  QTimer controlsTimer_;
  bool resting_ = false;
};

// Draws the model's libmpv player (made with "vo" "libmpv") into the item.
class VideoSurface : public QQuickFramebufferObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ravok::chats::VideoViewerModel* model READ model WRITE setModel NOTIFY modelChanged)
  // Frames drawn so far (for tests).
  Q_PROPERTY(int frames READ frames NOTIFY framesChanged)

 public:
  explicit VideoSurface(QQuickItem* parent = nullptr);
  ~VideoSurface() override;

  VideoViewerModel* model() const { return model_; }
  void setModel(VideoViewerModel* model);
  int frames() const { return frames_; }
  Renderer* createRenderer() const override;

 signals:
  void modelChanged();
  void framesChanged();

 private:
  friend class VideoRenderer;
  QPointer<VideoViewerModel> model_;
  int frames_ = 0;
};

}  // namespace ravok::chats
