#pragma once
// The rules of the call screens' layout and lines, as pure functions and as QML's `CallRules`
// singleton: the plain screen's metrics by height, the control buttons' diameters by the room
// they have, which pictures are live and how the user's stage pick settles, the corner stack's
// resting place and nearest corner, the duration and microphone level lines.
//
// Any thread for the functions; the singleton on the main thread. Stateless; nothing fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <optional>

#include "core/calls/call_corner_layout.h"
#include "l10n/app_localizations.h"

namespace ravok::callscreens {

// The plain call screens' top gap and avatar: 48 and 112 from a height of 480, else 8 and 72.
struct CallScreenMetrics {
  double topGap = 48;
  double avatarSize = 112;
  bool operator==(const CallScreenMetrics&) const = default;
};
CallScreenMetrics callScreenMetrics(double availableHeight);

// Which of the optional call controls show.
struct ControlsShown {
  bool share = false;
  bool flip = false;
  bool route = false;
  bool chevron = false;
};
struct ControlDiameters {
  double normal = 64;
  double emphasised = 72;
  bool tight = false;
  bool operator==(const ControlDiameters&) const = default;
};
// (2 + one per optional button) × (64 + gap) + 72, and 24 more for the device chevron.
double roomyLength(const ControlsShown& shown, double gap);
// Tight under 360 wide (376 high for a column) or under the roomy length: 52 and 62, or 44 and 50
// with a flip button; else 64 and 72.
ControlDiameters controlDiameters(bool vertical, double available, const ControlsShown& shown);

struct LivePictures {
  bool theirScreen = false;
  bool theirFace = false;
  bool yourScreen = false;
  bool yourFace = false;
  bool has(calls::CallPicture picture) const;
  bool operator==(const LivePictures&) const = default;
};
// A share the peer starts takes the stage from the pick; a pick whose picture went is dropped.
std::optional<calls::CallPicture> settlePick(std::optional<calls::CallPicture> pick, const LivePictures& before,
                                             const LivePictures& after);
calls::CallPictureLayout layoutOf(const LivePictures& live, std::optional<calls::CallPicture> pick);

// "theirScreen", "theirFace", "yourScreen", "yourFace".
QString pictureName(calls::CallPicture picture);
// "call-corner-tile-" and the picture's name.
QString callCornerTileKey(calls::CallPicture picture);
// Where the stack of these tiles rests in `area` at `corner`, inside the safe insets.
QRectF cornerStackRect(const QList<calls::CallPicture>& tiles, calls::CallStackCorner corner, const QSizeF& area,
                       const QMarginsF& insets = {});

// "Reconnecting…" while reconnecting, the time since the start (h:mm:ss from an hour, "0:00" for
// a start ahead), or empty before the start.
QString callDurationText(const l10n::AppLocalizations& texts, std::optional<qint64> startedAtMs, qint64 nowMs,
                         bool reconnecting);
// The share of the line a level fills: its square root, 0 for nothing or not a number, 1 from 1.
double micLevelShown(double level);

class CallRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE qreal topGap(qreal availableHeight) const { return callScreenMetrics(availableHeight).topGap; }
  Q_INVOKABLE qreal avatarSize(qreal availableHeight) const { return callScreenMetrics(availableHeight).avatarSize; }
  // {normal, emphasised, tight}.
  Q_INVOKABLE QVariantMap controlDiameters(bool vertical, qreal available, bool share, bool flip, bool route,
                                           bool chevron) const;
  // `kinds`: picture names; `corner`: a CallStackCorner.
  Q_INVOKABLE QRectF stackRect(const QStringList& kinds, int corner, qreal width, qreal height) const;
  // The same for a list of corner tiles (their "kind").
  Q_INVOKABLE QRectF stackRectFor(const QVariantList& tiles, int corner, qreal width, qreal height) const;
  Q_INVOKABLE int nearestCorner(const QRectF& dropped, qreal width, qreal height) const;
  Q_INVOKABLE QSizeF tileSize(const QString& kind) const;
  Q_INVOKABLE qreal micLevel(qreal level) const { return micLevelShown(level); }
};

std::optional<calls::CallPicture> pictureOfName(const QString& name);

}  // namespace ravok::callscreens
