#pragma once
// Between a watched screen share and its room: the control of the share's sound for the user
// alone (mute, loudness 0..200 %), handed back to full loudness once nobody looks at it; and the
// share's sound subscribed only while its picture is shown. The desktop never pauses a watched
// share for a hidden window, so the watch pause is only a container here (WatchPause.qml).
//
// Main thread. Calls into the room view are fire-and-forget; the view ignores them while its room
// does not hold the device's room.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <functional>

#include "core/roommedia/room_view.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

class ShareSoundVolume final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the stage makes it for its share")
  Q_PROPERTY(bool muted READ muted NOTIFY changed FINAL)
  Q_PROPERTY(double volume READ volume NOTIFY changed FINAL)
  Q_PROPERTY(QString valueLabel READ valueLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed FINAL)
  Q_PROPERTY(bool largeTargets READ largeTargets NOTIFY changed FINAL)

 public:
  ShareSoundVolume(roommedia::RoomView* view, QString identity, bool largeTargets,
                   std::function<l10n::AppLocalizations()> texts, QObject* parent = nullptr);
  ~ShareSoundVolume() override;

  bool muted() const { return muted_; }
  double volume() const { return volume_; }
  // "150%" in English, "%150" in Turkish.
  QString valueLabel() const;
  QString tooltip() const;
  bool largeTargets() const { return largeTargets_; }
  // Touch-sized in compact windows; the window can change its size under a living control.
  void setLargeTargets(bool large);
  const QString& identity() const { return identity_; }

  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void setVolume(double volume);
  // Another share: the old one gets its full loudness back, the new one starts at 100 %.
  void setIdentity(QString identity);

 signals:
  void changed();

 private:
  void push();
  void handBack();

  roommedia::RoomView* view_;
  QString identity_;
  bool largeTargets_;
  std::function<l10n::AppLocalizations()> texts_;
  bool muted_ = false;
  double volume_ = 1.0;
};

// Hears a share's sound while it lives (and the share carries sound); silences it when it goes or
// moves to another share, the old one first.
class ShareHeard final {
 public:
  ShareHeard(roommedia::RoomView* view, QString identity, bool wantsSound);
  ~ShareHeard();
  ShareHeard(const ShareHeard&) = delete;
  ShareHeard& operator=(const ShareHeard&) = delete;

  void update(QString identity, bool wantsSound);
  bool heard() const { return heard_; }

 private:
  void apply();
  void silence();

  roommedia::RoomView* view_;
  QString identity_;
  bool wantsSound_;
  bool heard_ = false;
};

}  // namespace ravok::voice
