/*
 * Turns room sizes, flags and picture names into the numbers and strings the call screens draw
 * with, and keeps no state between calls. The free functions hold the arithmetic and the choices.
 * The CallRules methods convert QML's plain values to typed ones, call these functions or the
 * corner layout in calls, and convert the result back. Picture names are the string form that
 * crosses to QML, so pictureName and pictureOfName must stay inverses of each other.
 */
#include "features/calls/call_screen_rules.h"

#include <chrono>
#include <cmath>

#include "shared/text/text_helpers.h"

namespace ravok::callscreens {

using calls::CallPicture;

CallScreenMetrics callScreenMetrics(double availableHeight) {
  if (availableHeight >= 480) return {48, 112};
  return {8, 72};
}

// With share, flip, route and the chevron shown and a gap of 12, this gives 5 × 76 + 72 + 24 =
// 476.
double roomyLength(const ControlsShown& shown, double gap) {
  const int buttons = 2 + int(shown.share) + int(shown.flip) + int(shown.route);
  return buttons * (64 + gap) + 72 + (shown.chevron ? 24 : 0);
}

ControlDiameters controlDiameters(bool vertical, double available, const ControlsShown& shown) {
  // The fixed minimum decides while few buttons show, the roomy length once there are many. A row
  // with all three optional buttons and the chevron needs 5 × 64 + 72 + 24 = 416, so 400 is tight
  // for it although it is past 360.
  const bool tight = vertical ? available < 376 || available < roomyLength(shown, 12)
                              : available < 360 || available < roomyLength(shown, 0);
  if (!tight) return {64, 72, false};
  if (shown.flip) return {44, 50, true};
  return {52, 62, true};
}

bool LivePictures::has(CallPicture picture) const {
  switch (picture) {
    case CallPicture::theirScreen:
      return theirScreen;
    case CallPicture::theirFace:
      return theirFace;
    case CallPicture::yourScreen:
      return yourScreen;
    case CallPicture::yourFace:
      return yourFace;
  }
  return false;
}

std::optional<CallPicture> settlePick(std::optional<CallPicture> pick, const LivePictures& before,
                                      const LivePictures& after) {
  if (!pick) return std::nullopt;
  // Only the change from no share to a share clears the pick. A pick made while the peer already
  // shares passes this test and stays as long as its picture is live.
  if (after.theirScreen && !before.theirScreen) return std::nullopt;
  if (!after.has(*pick)) return std::nullopt;
  return pick;
}

calls::CallPictureLayout layoutOf(const LivePictures& live, std::optional<CallPicture> pick) {
  // The flags are plain bools and each face goes before its screen, unlike the field order of
  // LivePictures, so a swapped pair would still compile.
  return calls::callPictureLayout(pick, live.theirFace, live.theirScreen, /*ownScreenShown=*/true, live.yourFace,
                                  live.yourScreen);
}

QString pictureName(CallPicture picture) {
  switch (picture) {
    case CallPicture::theirScreen:
      return QStringLiteral("theirScreen");
    case CallPicture::theirFace:
      return QStringLiteral("theirFace");
    case CallPicture::yourScreen:
      return QStringLiteral("yourScreen");
    case CallPicture::yourFace:
      return QStringLiteral("yourFace");
  }
  return {};
}

std::optional<CallPicture> pictureOfName(const QString& name) {
  // Searching through pictureName keeps one table for both directions. A new picture must be added
  // to this list as well, or its name is never found.
  for (CallPicture p :
       {CallPicture::theirScreen, CallPicture::theirFace, CallPicture::yourScreen, CallPicture::yourFace}) {
    if (pictureName(p) == name) return p;
  }
  return std::nullopt;
}

QString callCornerTileKey(CallPicture picture) { return QStringLiteral("call-corner-tile-") + pictureName(picture); }

QRectF cornerStackRect(const QList<CallPicture>& tiles, calls::CallStackCorner corner, const QSizeF& area,
                       const QMarginsF& insets) {
  const QSizeF stack = calls::callCornerStackSize(tiles, /*wide=*/true);
  return calls::callCornerStackAnchor(corner, insets, calls::callTrailingColumn()).resolve(stack, area);
}

QString callDurationText(const l10n::AppLocalizations& texts, std::optional<qint64> startedAtMs, qint64 nowMs,
                         bool reconnecting) {
  if (reconnecting) return texts.text("callReconnecting");
  // Reconnecting was tested first, so that line shows even without a start time.
  if (!startedAtMs) return {};
  return text::formatDuration(std::chrono::milliseconds(nowMs - *startedAtMs));
}

double micLevelShown(double level) {
  // NaN needs its own test because it compares false with everything and would otherwise reach the
  // square root.
  if (std::isnan(level) || level <= 0) return 0;
  if (level >= 1) return 1;
  // The root lifts quiet levels: 0.04 fills 0.2 of the line and 0.25 fills half.
  return std::sqrt(level);
}

QVariantMap CallRules::controlDiameters(bool vertical, qreal available, bool share, bool flip, bool route,
                                        bool chevron) const {
  const ControlDiameters d =
      callscreens::controlDiameters(vertical, available, ControlsShown{share, flip, route, chevron});
  return {{QStringLiteral("normal"), d.normal},
          {QStringLiteral("emphasised"), d.emphasised},
          {QStringLiteral("tight"), d.tight}};
}

QRectF CallRules::stackRect(const QStringList& kinds, int corner, qreal width, qreal height) const {
  QList<CallPicture> tiles;
  for (const QString& kind : kinds) {
    // An unknown name is skipped and takes no room in the stack.
    if (const auto p = pictureOfName(kind)) tiles.append(*p);
  }
  return cornerStackRect(tiles, calls::CallStackCorner(corner), QSizeF(width, height));
}

QRectF CallRules::stackRectFor(const QVariantList& tiles, int corner, qreal width, qreal height) const {
  QStringList kinds;
  // An entry without a "kind" becomes an empty name, which stackRect skips.
  for (const QVariant& tile : tiles) kinds.append(tile.toMap().value(QStringLiteral("kind")).toString());
  return stackRect(kinds, corner, width, height);
}

int CallRules::nearestCorner(const QRectF& dropped, qreal width, qreal height) const {
  return int(calls::callNearestCorner(dropped, QSizeF(width, height)));
}

QSizeF CallRules::tileSize(const QString& kind) const {
  // Where no size comes back, QML gets a default QSizeF, which is invalid (-1 by -1) and not zero.
  return calls::callCornerTileSize(pictureOfName(kind), /*wide=*/true).value_or(QSizeF());
}

}  // namespace ravok::callscreens
