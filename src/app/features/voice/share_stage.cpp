/*
 * Decides what the stage shows and where. A user id is matched to a tile, the tile gives a caption
 * and a box ratio, and the layout turns ratio and stage size into rectangles. Apart from these
 * stateless functions, one class runs the timer that hides the full screen bar, and another
 * compares each tile list with the sharers it remembers.
 */
#include "features/voice/share_stage.h"

#include <algorithm>

namespace ravok::voice {

QString StageWords::stageCaptionIn(const RoomTile& tile, const l10n::AppLocalizations& texts) {
  if (!tile.isSharing) return tile.labelIn(texts);
  if (tile.isSelf) return texts.text("stageYouAreSharing");
  return texts.text("stageSharingTheirScreen").arg(tile.nameIn(texts));
}

QString StageWords::letGoLabelIn(const RoomTile& tile, const l10n::AppLocalizations& texts) {
  return texts.text(tile.isSharing ? "stageStopWatching" : "stageRelease");
}

QString StageWords::spokenIn(const RoomTile& tile, const l10n::AppLocalizations& texts) {
  if (tile.isSharing && tile.isSelf) return texts.text("stageSpokenOwn");
  if (tile.isSharing) return texts.text("stageSpokenShare").arg(stageCaptionIn(tile, texts));
  return texts.text("stageSpokenCamera").arg(tile.labelIn(texts));
}

QString StageWords::fullScreenSpokenIn(const RoomTile& tile, const l10n::AppLocalizations& texts) {
  return texts.text("fullScreenSpoken").arg(stageCaptionIn(tile, texts));
}

bool promotable(const RoomTile& tile, bool anyoneSharing) {
  if (tile.showsPlacard) return false;
  return tile.isSharing || (tile.isCameraOn && !anyoneSharing);
}

std::optional<RoomTile> promotedTile(const QList<RoomTile>& tiles, const std::optional<QString>& userId) {
  if (!userId) return std::nullopt;
  const bool sharing = anyoneSharingInRoom(tiles);
  for (const RoomTile& tile : tiles) {
    if (tile.occupant.userId != *userId || tile.showsPlacard) continue;
    if (promotable(tile, sharing)) return tile;
    // The user's first tile without a placard decides alone; a later tile of the same user is not
    // tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> stageBoxRatio(const RoomTile& tile) {
  if (!tile.isSharing) return 16.0 / 9.0;
  if (tile.shareAspect && *tile.shareAspect > 0) return tile.shareAspect;
  return std::nullopt;
}

// A ratio, when given, must be above zero because the height is divided by it. Without one the box
// fills the free space. Example: an 800 x 600 stage at 16:9 with a 40 high caption leaves 554 of
// height, so width is the limit and the box is 800 x 450; box, gap and caption take 496, which
// puts the box at y 52 and the caption at y 508.
StageLayout centredStageLayout(QSizeF stage, std::optional<double> ratio, double captionHeightWide,
                               double captionHeightNarrow) {
  const double w = stage.width();
  const double h = stage.height();
  const auto captionHeight = [&](double width) {
    return width >= kCaptionRowWidth ? captionHeightWide : captionHeightNarrow;
  };
  const double c = std::min(w, kStageCaptionMin);
  // Height is reserved before the final caption width is known. The two heights agree: either both
  // widths equal the stage's, or both are at least 560 and so above the wrapping width.
  const double freeHeight = std::max(0.0, h - kStageGap - captionHeight(c));
  double boxW = w;
  double boxH = freeHeight;
  if (ratio) {
    boxW = std::min(w, freeHeight * *ratio);
    boxH = boxW / *ratio;
  }
  StageLayout out;
  out.captionWidth = std::min(w, std::max(c, boxW));
  const double capH = captionHeight(out.captionWidth);
  const double top = std::max(0.0, (h - (boxH + kStageGap + capH)) / 2);
  out.boxWidth = boxW;
  out.boxHeight = boxH;
  out.boxX = (w - boxW) / 2;
  out.boxY = top;
  out.captionX = (w - out.captionWidth) / 2;
  out.captionY = top + boxH + kStageGap;
  return out;
}

FullScreenControls::FullScreenControls(Clock& clock, bool accessibleNavigation, QObject* parent)
    : QObject(parent), clock_(clock), accessible_(accessibleNavigation) {
  arm();
}

void FullScreenControls::arm() {
  // Cancelling first makes each poke start the full delay anew.
  timer_.cancel();
  if (overBar_ || accessible_) return;
  timer_ = clock_.singleShot(kFade, [this] { setShown(false); });
}

void FullScreenControls::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  emit shownChanged();
}

void FullScreenControls::poke() {
  setShown(true);
  arm();
}

void FullScreenControls::touch() {
  if (!shown_) {
    poke();
    return;
  }
  if (accessible_) return;
  timer_.cancel();
  setShown(false);
}

void FullScreenControls::setPointerOverBar(bool over) {
  if (overBar_ == over) return;
  overBar_ = over;
  if (over) {
    timer_.cancel();
    setShown(true);
  } else {
    arm();
  }
}

std::optional<QString> SharesSeen::update(const QList<RoomTile>& tiles) {
  QSet<QString> current;
  QSet<QString> flagged;
  for (const RoomTile& tile : tiles) {
    if (tile.isSelf) continue;
    if (tile.isSharing) current.insert(tile.occupant.userId);
    if (tile.occupant.isSharing) flagged.insert(tile.occupant.userId);
  }
  if (!seen_) {
    // The first list is only a baseline. Someone whose occupant is flagged as sharing counts as
    // seen even if their tile does not show it yet.
    seen_ = current | flagged;
    return std::nullopt;
  }
  std::optional<QString> fresh;
  for (const RoomTile& tile : tiles) {
    if (!tile.isSelf && tile.isSharing && !seen_->contains(tile.occupant.userId)) fresh = tile.occupant.userId;
  }
  *seen_ |= current;
  // An id is dropped only once both tile and occupant say the share is over, so a tile that
  // briefly stops sharing causes no second announcement.
  for (auto it = seen_->begin(); it != seen_->end();) {
    if (!current.contains(*it) && !flagged.contains(*it)) {
      it = seen_->erase(it);
    } else {
      ++it;
    }
  }
  return fresh;
}

}  // namespace ravok::voice
