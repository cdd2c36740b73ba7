/*
 * Writes a window's bounds and maximized flag as JSON text, reads them back, and fits bounds onto
 * a list of displays. Decoding is all or nothing for the four numbers: one bad member rejects the
 * whole text. The size is not judged there; raising it to the minimum and moving the rectangle on
 * screen is left to the fitting step, which picks a display first and then shifts the rectangle
 * without resizing it again.
 */
#include "core/lifecycle/window_placement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "core/base/json_read.h"
#include "core/base/json_write.h"

namespace ravok::lifecycle {
namespace {

// A double as the stored text writes it: integral values keep ".0" (the JSON writer would drop it).
QString jsonNumber(double v) {
  // Below 1e15 a double fits qint64 with room to spare, so the cast is exact: 100 becomes "100.0".
  // Fractions and larger values take the shortest form that reads back as the same double, such as
  // "100.5".
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return QString::number(qint64(v)) + QStringLiteral(".0");
  }
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString WindowPlacement::encode() const {
  return json::orderedObject({{QStringLiteral("x"), jsonNumber(bounds.left)},
                              {QStringLiteral("y"), jsonNumber(bounds.top)},
                              {QStringLiteral("w"), jsonNumber(bounds.width())},
                              {QStringLiteral("h"), jsonNumber(bounds.height())},
                              {QStringLiteral("max"), maximized ? QStringLiteral("true") : QStringLiteral("false")}});
}

std::optional<WindowPlacement> WindowPlacement::decode(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  double edges[4];
  const char* names[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    const QJsonValue v = o.value(QLatin1String(names[i]));
    // A missing member gives an undefined value, which isDouble() rejects along with numbers
    // stored as strings.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    edges[i] = v.toDouble();
  }
  // A zero or negative w or h passes here; restoredWindowBounds raises it to the minimum.
  const WindowRect bounds = WindowRect::fromXywh(edges[0], edges[1], edges[2], edges[3]);
  // Finite numbers can still add up past the largest double; such bounds could not be written again.
  if (!std::isfinite(bounds.right) || !std::isfinite(bounds.bottom)) return std::nullopt;
  return WindowPlacement{bounds, json::flag(o, QStringLiteral("max"))};
}

QString WindowPlacement::toString() const {
  return QStringLiteral("WindowPlacement(%1, maximized: %2)")
      .arg(bounds.toString(), maximized ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<WindowRect> restoredWindowBounds(const QList<WindowRect>& displays, const WindowRect& saved) {
  if (displays.isEmpty()) return std::nullopt;
  // The size is raised before the overlap is measured, so the display is chosen for the window as
  // it will appear.
  const double width = std::max(saved.width(), kMinimumWindowWidth);
  const double height = std::max(saved.height(), kMinimumWindowHeight);
  WindowRect candidate = WindowRect::fromXywh(saved.left, saved.top, width, height);

  const WindowRect* chosen = nullptr;
  double bestArea = 0;
  for (const WindowRect& display : displays) {
    const double w = std::min(candidate.right, display.right) - std::max(candidate.left, display.left);
    const double h = std::min(candidate.bottom, display.bottom) - std::max(candidate.top, display.top);
    // Apart on both axes, w and h are both negative and their product positive; this check drops
    // such displays before the area is compared.
    if (w < 100 || h < 40) continue;
    if (w * h > bestArea) {
      bestArea = w * h;
      chosen = &display;
    }
  }
  if (!chosen) return std::nullopt;

  // The far edge is pulled in first and the near edge has the last word. On a display from 0 to
  // 1920, a window from 1500 to 2300 gets dx -380 and lands at 1120 to 1920. One from 0 to 2000
  // first gets -80, then 0 again, so a window too wide for the display keeps its left edge
  // visible. The vertical axis works the same way.
  double dx = 0;
  if (candidate.right > chosen->right) dx = chosen->right - candidate.right;
  if (candidate.left + dx < chosen->left) dx = chosen->left - candidate.left;
  double dy = 0;
  if (candidate.bottom > chosen->bottom) dy = chosen->bottom - candidate.bottom;
  if (candidate.top + dy < chosen->top) dy = chosen->top - candidate.top;
  return WindowRect{candidate.left + dx, candidate.top + dy, candidate.right + dx, candidate.bottom + dy};
}

}  // namespace ravok::lifecycle
