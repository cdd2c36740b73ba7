/*
 * Plays one stored video at a time and draws libmpv's picture into the scene graph. For a libmpv
 * player, open() makes the player, the changed signal makes the surface redraw, the renderer
 * builds a render context on the render thread and reports through outputMade(), and then play()
 * opens the file. Properties the engine reports come back through watch(), which updates the
 * fields the controls read. The generation number ties these asynchronous steps to one player:
 * retire() raises it, so late reports and waiting coroutines find themselves stale.
 */
#include "shared/threads/video_viewer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QTimer>

#include "core/base/task.h"
#include "core/media/attachment_player.h"
#include "core/media/mpv_library.h"
#include "core/media/mpv_player.h"
#include "core/media/video_output_fallback.h"
#include "shared/text/text_helpers.h"

namespace ravok::chats {

namespace {

std::unique_ptr<media::Player> defaultPlayer(const VideoOutputConfig& config) {
  // The render API draws the picture into the page: the engine's own window is never made.
  std::unique_ptr<media::MpvPlayer> player = media::createAttachmentPlayer(media::PlayerOutputs{"libmpv", {}});
  media::MpvPlayer* engine = player.get();
  runDetached(QStringLiteral("VideoViewer.output"), engine->setProperty("hwdec", config.hardwareDecoding));
  // The last picture stays at the end; the view draws the subtitle line itself, in its own style.
  runDetached(QStringLiteral("VideoViewer.output"), engine->setProperty("keep-open", "yes"));
  runDetached(QStringLiteral("VideoViewer.output"), engine->setProperty("sub-visibility", "no"));
  return player;
}

}  // namespace

VideoViewerModel::VideoViewerModel(QString path, QString fileName, PlayerFactory factory, Opener opener,
                                   std::vector<VideoOutputConfig> configs, QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      fileName_(std::move(fileName)),
      factory_(factory ? std::move(factory) : PlayerFactory(defaultPlayer)),
      opener_(opener ? std::move(opener)
                     : Opener([](media::Player& player, QString file) { return media::openAttachment(player, file); })),
      configs_(std::move(configs)) {
  // A running timer is itself the state that controlsShown() reads; the timeout only tells
  // listeners to read it again. It starts here, so the controls show at first.
  controlsTimer_.setSingleShot(true);
  controlsTimer_.setInterval(kControlsDelayMs);
  connect(&controlsTimer_, &QTimer::timeout, this, &VideoViewerModel::controlsChanged);
  controlsTimer_.start();
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VideoViewerModel::applicationStateChanged);
  }
}

namespace {

// What the controls and the subtitle line follow.
const QStringList kWatched{QStringLiteral("pause"),    QStringLiteral("eof-reached"), QStringLiteral("mute"),
                           QStringLiteral("time-pos"), QStringLiteral("duration"),    QStringLiteral("sub-text")};

}  // namespace

void VideoViewerModel::keepAwakeWith(lifecycle::IdleInhibitor* inhibitor) {
  hold_ = std::make_unique<lifecycle::AwakeHold>(inhibitor, qtTrId("chatVideoAwakeReason"));
  holdAwake();
}

void VideoViewerModel::applicationStateChanged(Qt::ApplicationState state) {
  background_ = state != Qt::ApplicationActive;
  if (!background_ || !player_) return;
  paused_ = true;  // at once, before the engine confirms it
  holdAwake();
  emit playbackChanged();
  set(QStringLiteral("pause"), QStringLiteral("yes"));
}

void VideoViewerModel::holdAwake() {
  if (hold_) hold_->set(player_ && !paused_ && !ended_ && !unplayable_ && !background_);
}

void VideoViewerModel::set(const QString& name, const QString& value) {
  if (player_) runDetached(QStringLiteral("VideoViewer.control"), player_->setProperty(name, value));
}

void VideoViewerModel::watch(const QString& name, const QString& value) {
  const bool yes = value == QLatin1String("yes");
  if (name == QLatin1String("pause") || name == QLatin1String("eof-reached") || name == QLatin1String("mute")) {
    (name == QLatin1String("pause") ? paused_ : name == QLatin1String("mute") ? muted_ : ended_) = yes;
    holdAwake();
    emit playbackChanged();
    emit controlsChanged();
  } else if (name == QLatin1String("time-pos") || name == QLatin1String("duration")) {
    const qreal seconds = std::max(0.0, value.toDouble());
    (name == QLatin1String("duration") ? duration_ : position_) = seconds;
    emit positionChanged();
  } else if (name == QLatin1String("sub-text") && value != subtitle_) {
    subtitle_ = value;
    emit subtitleChanged();
  }
}

void VideoViewerModel::resetPlayback() {
  paused_ = ended_ = muted_ = false;
  position_ = duration_ = 0;
  emit playbackChanged();
  emit positionChanged();
  if (!subtitle_.isEmpty()) {
    subtitle_.clear();
    emit subtitleChanged();
  }
}

QString VideoViewerModel::positionText() const {
  return text::formatDuration(std::chrono::microseconds(qint64(position_ * 1e6)));
}

QString VideoViewerModel::durationText() const {
  return text::formatDuration(std::chrono::microseconds(qint64(duration_ * 1e6)));
}

void VideoViewerModel::togglePause() {
  if (!player_) return;
  // At the end paused_ may hold either value, so playing again sends an explicit no after the seek
  // instead of flipping the flag.
  if (ended_) {
    seek(0);
    set(QStringLiteral("pause"), QStringLiteral("no"));
    return;
  }
  set(QStringLiteral("pause"), paused_ ? QStringLiteral("no") : QStringLiteral("yes"));
}

void VideoViewerModel::seek(qreal seconds) {
  if (!player_) return;
  // With the length unknown (0) the upper bound is the request itself, so only the floor applies:
  // seek(75) goes to 75, while a 60 s video stops it at 60. The inner max keeps the bounds in
  // order for negative input, as std::clamp requires.
  const qreal to = std::clamp(seconds, 0.0, duration_ > 0 ? duration_ : std::max(0.0, seconds));
  // Set ahead of the engine's report so that quick skips add up: from 30, two skip(10) calls reach
  // 50 rather than 40 if no report comes between.
  position_ = to;
  emit positionChanged();
  set(QStringLiteral("time-pos"), QString::number(to, 'f', 3));
}

void VideoViewerModel::skip(qreal delta) { seek(position_ + delta); }

bool VideoViewerModel::controlsShown() const {
  return paused_ || ended_ || unplayable_ || resting_ || controlsTimer_.isActive();
}

void VideoViewerModel::stir() {
  controlsTimer_.start();
  emit controlsChanged();
}

void VideoViewerModel::restOnControls(bool resting) {
  resting_ = resting;
  stir();
}

void VideoViewerModel::tapPicture(bool touch) {
  if (!touch) {
    togglePause();
    return stir();
  }
  // Looks at the timer and not at controlsShown(): a finger ends only the timed showing, and the
  // controls stay while the video is paused, ended or unplayable.
  if (controlsTimer_.isActive()) {
    controlsTimer_.stop();
    emit controlsChanged();
  } else {
    stir();
  }
}

void VideoViewerModel::toggleMute() {
  set(QStringLiteral("mute"), muted_ ? QStringLiteral("no") : QStringLiteral("yes"));
}

// Goes through retire() so that the player outlives the model for a moment; a surface may still be
// drawing it.
VideoViewerModel::~VideoViewerModel() { retire(); }

void VideoViewerModel::open() {
  // failed_ is both the count of failures and the index of the next configuration: with two, 0 and
  // 1 are tried and 2 means none is left. An empty list is unplayable at once.
  if (failed_ >= int(configs_.size())) return markUnplayable();
  try {
    player_ = factory_(configs_[std::size_t(failed_)]);
    ++generation_;
    // A new completer for each player: retire() completes the old one, and a wait on that would
    // not hold the file back.
    output_ = Completer<>();
    resetPlayback();
    connect(player_.get(), &media::Player::propertyChanged, this, &VideoViewerModel::watch);
    for (const QString& name : kWatched) player_->observe(name);
    log_ = connect(player_.get(), &media::Player::logLine, this, [this](const media::PlayerLogLine& line) {
      if (media::isVideoOutputFailure(line)) outputFailed();
    });
    emit changed();
    holdAwake();
    runDetached(QStringLiteral("VideoViewer.play"), play(generation_));
  } catch (...) {
    retire();
    // A throw skips the remaining configurations; only an output failure moves on to the next.
    failed_ = int(configs_.size());
    markUnplayable();
  }
}

// Can run inside the player's own logLine signal, which works because retire() defers the
// deletion. Retiring before open() also ends the old connections before the next player is made.
void VideoViewerModel::outputFailed() {
  retire();
  ++failed_;
  open();
}

void VideoViewerModel::outputMade(quint64 generation, bool made) {
  // The report is queued from the render thread and may arrive after its player was retired or
  // replaced.
  if (generation != generation_ || !player_) return;
  if (!made) return outputFailed();
  output_.complete();
}

QCoro::Task<void> VideoViewerModel::play(quint64 generation) {
  QPointer<VideoViewerModel> self(this);
  media::Player& player = *player_;
  // The surface draws every libmpv player (see VideoRenderer::synchronize).
  if (dynamic_cast<media::MpvPlayer*>(&player)) {
    // Held locally because open() puts another completer into output_ while this coroutine may
    // still be waiting.
    const Completer<> output = output_;
    co_await output.wait();
    if (!self || generation != generation_ || !player_) co_return;
  }
  bool opened = false;
  try {
    opened = co_await opener_(player, path_);
  } catch (...) {
    opened = false;
  }
  if (!self || generation != generation_ || !player_) co_return;
  if (!opened) {
    retire();
    failed_ = int(configs_.size());
    markUnplayable();
  }
}

void VideoViewerModel::close() { retire(); }

void VideoViewerModel::retire() {
  disconnect(log_);
  if (!player_) return;
  disconnect(player_.get(), &media::Player::propertyChanged, this, &VideoViewerModel::watch);
  // Raised before changed is emitted: the surface and a waiting play() then see that their player
  // has gone. The first open gives 1, retiring 2, the next open 3.
  ++generation_;
  // A surface drawing this player frees its render context on its next frame; the engine goes
  // after that, on a thread of its own.
  std::shared_ptr<media::Player> retiring(player_.release(), [](media::Player* p) { p->deleteLater(); });
  holdAwake();
  emit changed();
  // The lambda keeps the player alive after this function returns; when the timer drops it,
  // deleteLater() destroys the player from the event loop. The 250 ms leave the surface time for
  // the frame that frees its context.
  QTimer::singleShot(250, qApp, [retiring] {});
  output_.complete();  // a play() still waiting for the surface ends (its player has gone)
}

void VideoViewerModel::markUnplayable() {
  if (unplayable_) return;
  unplayable_ = true;
  holdAwake();
  emit changed();
  emit controlsChanged();
}

// --- the surface ---

class VideoRenderer final : public QQuickFramebufferObject::Renderer {
 public:
  ~VideoRenderer() override { freeContext(); }

  // Qt runs this on the render thread while the main thread is blocked, which is why the item and
  // model can be read here; render() works from the copies taken.
  void synchronize(QQuickFramebufferObject* item) override {
    auto* surface = static_cast<VideoSurface*>(item);
    surface_ = surface;
    VideoViewerModel* model = surface->model();
    mpv_handle* wanted = nullptr;
    const quint64 generation = model ? model->generation() : 0;
    if (model) {
      if (auto* engine = dynamic_cast<media::MpvPlayer*>(model->player())) wanted = engine->engine();
    }
    // The generation too: a new engine can be given the address of one that has gone.
    if (wanted != handle_ || model != model_ || generation != generation_) {
      freeContext();
      handle_ = wanted;
      model_ = model;
      generation_ = generation;
      tried_ = false;
    }
  }

  void render() override {
    if (!handle_) return;
    if (!context_) {
      // One attempt per player: without this, a failed creation would be repeated and reported on
      // every frame.
      if (tried_) return;
      tried_ = true;
      const bool made = create();
      // The model opens the file once the context exists (the engine's video output needs it).
      QMetaObject::invokeMethod(qApp, [model = model_, generation = generation_, made] {
        if (model) model->outputMade(generation, made);
      });
      if (!made) return;
    }
    QOpenGLFramebufferObject* target = framebufferObject();
    mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
    int flip = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    media::libmpv().mpv_render_context_render(context_, params);
    QPointer<VideoSurface> surface = surface_;
    QMetaObject::invokeMethod(qApp, [surface] {
      if (!surface) return;
      ++surface->frames_;
      emit surface->framesChanged();
    });
  }

  QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
    return new QOpenGLFramebufferObject(size);
  }

 private:
  static void* procAddress(void*, const char* name) {
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
  }
  // libmpv may call this from any of its threads and forbids calling its API here, so it only
  // queues an item update on the main thread. The data is updateTarget_, which must exist as long
  // as the callback is set.
  static void onUpdate(void* data) {
    auto* surface = static_cast<QPointer<VideoSurface>*>(data);
    QPointer<VideoSurface> copy = *surface;
    QMetaObject::invokeMethod(qApp, [copy] {
      if (copy) copy->update();
    });
  }

  bool create() {
    mpv_opengl_init_params gl{&VideoRenderer::procAddress, nullptr};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (media::libmpv().mpv_render_context_create(&context_, handle_, params) < 0) {
      context_ = nullptr;
      return false;
    }
    updateTarget_ = std::make_unique<QPointer<VideoSurface>>(surface_);
    media::libmpv().mpv_render_context_set_update_callback(context_, &VideoRenderer::onUpdate, updateTarget_.get());
    return true;
  }

  void freeContext() {
    if (!context_) return;
    // The callback goes first, so that none arrives with updateTarget_ destroyed; the context must
    // be freed while the engine still lives.
    media::libmpv().mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    media::libmpv().mpv_render_context_free(context_);
    context_ = nullptr;
    updateTarget_.reset();
  }

  QPointer<VideoSurface> surface_;
  QPointer<VideoViewerModel> model_;
  quint64 generation_ = 0;
  bool tried_ = false;  // a context was tried for this player (made or not)
  mpv_handle* handle_ = nullptr;
  mpv_render_context* context_ = nullptr;
  std::unique_ptr<QPointer<VideoSurface>> updateTarget_;
};

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickFramebufferObject(parent) {
  // libmpv draws with the origin at the framebuffer's bottom-left, as the scene graph expects.
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setModel(VideoViewerModel* model) {
  if (model == model_) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  // An update leads to synchronize(), where the renderer notices a new or missing player.
  if (model_) connect(model_, &VideoViewerModel::changed, this, &QQuickItem::update);
  emit modelChanged();
  update();
}

QQuickFramebufferObject::Renderer* VideoSurface::createRenderer() const { return new VideoRenderer; }

}  // namespace ravok::chats
