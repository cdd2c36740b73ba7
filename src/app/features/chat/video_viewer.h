#pragma once
// The video viewer's player: one confined attachment player at a time over the stored file, tried
// with each video output configuration in turn. A "vo" failure in the player's log retires the
// player and opens the next configuration; when none is left, when opening throws, or when the
// player will not open the file, the viewer shows the unplayable line and never retries by itself.
// The app leaving the foreground pauses the video, which does not resume by itself.
// `VideoSurface` draws the current libmpv player through its render API into a framebuffer object
// of the scene graph; the render context is freed on the render thread before its player goes.
//
// Main thread for the model; the surface's renderer runs on the scene graph's render thread. Log
// lines and open results of a retired player are ignored.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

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

  // Starts the first configuration; called once when the page opens.
  Q_INVOKABLE void open();
  // Retires the player (the page closes).
  Q_INVOKABLE void close();
  // Leaving the foreground pauses the video; coming back leaves it paused until the user plays it.
  void applicationStateChanged(Qt::ApplicationState state);

 signals:
  void changed();

 private:
  void retire();
  void markUnplayable();
  QCoro::Task<void> play(quint64 generation);

  QString path_;
  QString fileName_;
  PlayerFactory factory_;
  Opener opener_;
  std::vector<VideoOutputConfig> configs_;
  std::unique_ptr<media::Player> player_;
  QMetaObject::Connection log_;
  int failed_ = 0;
  bool unplayable_ = false;
  quint64 generation_ = 0;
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
