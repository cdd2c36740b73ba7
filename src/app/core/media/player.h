#pragma once
// The player layer's view of a media player, as the confinement of attachments drives it: the
// engine's options behind the player (when it is libmpv), its playlist, and its log. The libmpv
// player is MpvPlayer (mpv_player.h); tests drive the confinement over fakes of these interfaces.
// Threads: the main thread. Failures: the operations throw std::runtime_error with the engine's
// reason.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace ravok::media {

// One line of the engine's log: the module that wrote it, its level ("fatal", "error", ...) and
// its text without the line break.
struct PlayerLogLine {
  QString prefix;
  QString level;
  QString text;
  bool operator==(const PlayerLogLine&) const = default;
};

// The options of the libmpv engine behind a player.
class NativeMpvOptions {
 public:
  virtual ~NativeMpvOptions() = default;
  virtual QCoro::Task<void> setOption(QString name, QString value) = 0;
  // The option's current value in its text form.
  virtual QCoro::Task<QString> readOption(QString name) = 0;
};

class Player : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The engine's options; null when the player is not backed by libmpv.
  virtual NativeMpvOptions* nativeOptions() = 0;
  // Appends a local file to the playlist without starting it.
  virtual QCoro::Task<void> add(QString path) = 0;
  // Starts playing the playlist's item `index`.
  virtual QCoro::Task<void> jump(int index) = 0;
  // Sets an engine property by its text form ("playlist-pos" to "0" loads that item paused).
  virtual QCoro::Task<void> setProperty(QString name, QString value) = 0;
  // Watches an engine property ("pause", "time-pos", "sub-text", ...): its value now and after
  // every change arrive as `propertyChanged`, empty while the engine has none. A player without
  // such properties ignores it.
  virtual void observe(const QString& name) { Q_UNUSED(name); }

 signals:
  // Log lines of level "error" and above.
  void logLine(const ravok::media::PlayerLogLine& line);
  // A watched property's value in its text form ("yes", "12.500000", a subtitle's line).
  void propertyChanged(const QString& name, const QString& value);
};

}  // namespace ravok::media
