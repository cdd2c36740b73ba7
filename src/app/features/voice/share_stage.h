#pragma once
// The stage of a voice room: which tile is on it (promotion), the words the stage and the full
// screen say of a tile, where the picture box and its caption bar sit, the full screen's fading
// controls, and which remote sharers are new (the share announcement's question).
//
// Pure values and functions but `FullScreenControls` (main thread, its timer on the injected clock).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>

#include "core/base/clock.h"
#include "features/voice/room_tiles.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

// The stage's texts of a tile.
struct StageWords {
  // The tile's label, "You are sharing", or "<name> is sharing their screen".
  static QString stageCaptionIn(const RoomTile& tile, const l10n::AppLocalizations& texts);
  // "Stop watching" for a share, "Release" otherwise.
  static QString letGoLabelIn(const RoomTile& tile, const l10n::AppLocalizations& texts);
  // The stage's spoken label.
  static QString spokenIn(const RoomTile& tile, const l10n::AppLocalizations& texts);
  // The full screen picture's spoken label.
  static QString fullScreenSpokenIn(const RoomTile& tile, const l10n::AppLocalizations& texts);
};

// The promoted tile among `tiles`: the first non-placard tile of `userId` when it shares, or has
// its camera on while nobody shares; none otherwise (the view then forgets the promotion).
std::optional<RoomTile> promotedTile(const QList<RoomTile>& tiles, const std::optional<QString>& userId);
// Whether a tile may be promoted by a tap (in the room, or in the stage's strip).
bool promotable(const RoomTile& tile, bool anyoneSharing);

// The picture box's ratio: a share's frame aspect (none until reported), 16:9 for a camera.
std::optional<double> stageBoxRatio(const RoomTile& tile);

// The centred stage: the box as large as the ratio allows above the caption bar, both one block
// centred in the stage, the bar as wide as the picture but never narrower than 560 (or the stage).
struct StageLayout {
  double boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  double captionX = 0, captionY = 0, captionWidth = 0;
  bool operator==(const StageLayout&) const = default;
};
inline constexpr double kStageCaptionMin = 560;
inline constexpr double kStageGap = 6;
// `captionHeight` is the bar's height at a width (it wraps below 480).
StageLayout centredStageLayout(QSizeF stage, std::optional<double> ratio, double captionHeightWide,
                               double captionHeightNarrow);
inline constexpr double kCaptionRowWidth = 480;

// The full screen's control bar: shown at first, hidden 3 s after the last show unless the pointer
// rests on it, never with accessible navigation.
class FullScreenControls final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The room's full screen makes it")
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged FINAL)
 public:
  static constexpr Millis kFade{3000};
  explicit FullScreenControls(Clock& clock, bool accessibleNavigation = false, QObject* parent = nullptr);

  bool shown() const { return shown_; }
  // Any hover, or a mouse tap.
  Q_INVOKABLE void poke();
  // A touch tap: hides shown controls, shows hidden ones.
  Q_INVOKABLE void touch();
  Q_INVOKABLE void setPointerOverBar(bool over);
  bool fading() const { return timer_.isActive(); }

 signals:
  void shownChanged();

 private:
  void arm();
  void setShown(bool shown);

  Clock& clock_;
  bool accessible_;
  bool shown_ = true;
  bool overBar_ = false;
  TimerHandle timer_;
};

// The remote sharers already seen, so that people sharing when the user arrives are never
// announced and someone who stops is announced again at their next share.
class SharesSeen {
 public:
  // The user id of a newly seen remote sharer (the last in tile order), or none.
  std::optional<QString> update(const QList<RoomTile>& tiles);
  void forget() { seen_.reset(); }

 private:
  std::optional<QSet<QString>> seen_;
};

}  // namespace ravok::voice
