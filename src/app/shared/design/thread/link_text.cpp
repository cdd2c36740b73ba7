/*
 * Builds the rich text of a message with its links as anchors, and maps an anchor target back to a
 * link index. A LinkSpans collects links across calls, so the order of the calls fixes the indexes
 * that `linkIndexOf` later returns.
 */
#include "shared/design/thread/link_text.h"

#include <QColor>

namespace ravok::design {

namespace {
constexpr auto kTargetPrefix = QLatin1String("ravok-link:");
}

QString escapedLinkText(const QString& text) {
  QString escaped = text.toHtmlEscaped();
  // Must follow the escaping, or the "<br>" itself would be escaped and show as text.
  escaped.replace(u'\n', QLatin1String("<br>"));
  return escaped;
}

QString LinkSpans::withLinks(const QString& text) {
  QString html;
  int at = 0;
  for (const text::TextLink& link : text::findLinks(text)) {
    html += escapedLinkText(text.mid(at, link.start - at));
    const int index = static_cast<int>(links_.size());
    const QString written = text.mid(link.start, link.end - link.start);
    links_ << link;
    written_ << written;
    const bool underlined = hovered_ == index;
    // The written text is filled in last: arg() replaces the lowest-numbered marker left, so a
    // "%2" inside an address would otherwise be taken for one.
    html += QStringLiteral("<a href=\"%1%2\" style=\"color:%3;text-decoration:%4\">%5</a>")
                .arg(kTargetPrefix)
                .arg(index)
                .arg(QColor::fromRgba(accentInk_).name(QColor::HexRgb))
                .arg(underlined ? QLatin1String("underline") : QLatin1String("none"))
                .arg(escapedLinkText(written));
    at = link.end;
  }
  html += escapedLinkText(text.mid(at));
  return html;
}

QString linkedMentionSpans(const QList<mentions::MentionRun>& runs, const DesignColors& colors,
                           MentionChipOptions options, LinkSpans& spans) {
  options.withLinks = [&spans](const QString& text) { return spans.withLinks(text); };
  return mentionChipSpans(runs, colors, options);
}

std::optional<int> linkIndexOf(const QString& target) {
  if (!target.startsWith(kTargetPrefix)) return std::nullopt;
  bool ok = false;
  const int index = target.mid(kTargetPrefix.size()).toInt(&ok);
  // "ravok-link:3" gives 3, "ravok-link:x" gives none. There is no upper bound here; compare with
  // the size of `links()`.
  if (!ok || index < 0) return std::nullopt;
  return index;
}

bool LinkHover::enter(int index) {
  if (hovered_ == index) return false;
  hovered_ = index;
  return true;
}

bool LinkHover::leave(int index) {
  if (hovered_ != index) return false;
  hovered_.reset();
  return true;
}

}  // namespace ravok::design
