/*
 * Renders message runs as rich text and reads chip links back. Each mention becomes a styled span,
 * wrapped in a link only if it shows a handle or opens a member. The writer and the reader share
 * the scheme and the query names "handle" and "open", so these must change together.
 */
#include "shared/design/widgets/mention_chips.h"

#include <QUrl>
#include <QUrlQuery>

namespace ravok::design {

using mentions::MentionRun;
using mentions::MentionRunKind;

namespace {

const QString kScheme = QStringLiteral("ravok-mention");

// Alpha is written as a fraction with three significant digits: 41 of 255 becomes 0.161.
QString cssColor(QRgb color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(qRed(color))
      .arg(qGreen(color))
      .arg(qBlue(color))
      .arg(QString::number(qAlpha(color) / 255.0, 'g', 3));
}

// `escaped` must be HTML-escaped already. The colours and text go in with one multi-argument call,
// so a "%2" inside a name is not taken for a placeholder.
QString styledSpan(const QString& escaped, const MentionRunStyle& style) {
  return QStringLiteral("<span style=\"font-weight:%1; color:%2; background-color:%3\">%4</span>")
      .arg(style.weight)
      .arg(cssColor(style.ink), cssColor(style.ground), escaped);
}

}  // namespace

QString escapedRichText(const QString& text) {
  QString escaped = text.toHtmlEscaped();
  // Follows the escaping, which would otherwise turn the inserted tags into visible text.
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return escaped;
}

std::optional<MentionRunStyle> mentionRunStyle(const MentionRun& run, const DesignColors& colors) {
  if (run.kind == MentionRunKind::text) return std::nullopt;
  if (run.kind == MentionRunKind::role && run.color) {
    // Unpacks red, green and blue from the low 24 bits and ignores higher ones: 0x3366CC gives 51,
    // 102, 204. The ground reuses them with alpha 41, from 40.8 rounded.
    const QRgb opaque = qRgb(static_cast<int>((*run.color >> 16) & 0xFF), static_cast<int>((*run.color >> 8) & 0xFF),
                             static_cast<int>(*run.color & 0xFF));
    return MentionRunStyle{opaque, qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), qRound(0.16 * 255)), 500};
  }
  return MentionRunStyle{run.kind == MentionRunKind::unknown ? colors.inkSoft : colors.mentionInk, colors.mentionSoft,
                         500};
}

QString mentionChipSpans(const QList<MentionRun>& runs, const DesignColors& colors, const MentionChipOptions& options) {
  QString html;
  for (const MentionRun& run : runs) {
    if (run.kind == MentionRunKind::text) {
      html += options.withLinks ? options.withLinks(run.text) : escapedRichText(run.text);
      continue;
    }
    // The dereference holds because only text runs have no style, and those were handled above.
    const MentionRunStyle style = *mentionRunStyle(run, colors);
    const QString span = styledSpan(escapedRichText(run.text), style);
    const bool showsHandle = options.handleTooltips && run.handle.has_value();
    const bool opens = options.openMember && run.userId.has_value();
    if (!showsHandle && !opens) {
      html += span;
      continue;
    }
    QUrl target;
    target.setScheme(kScheme);
    target.setPath(run.userId.value_or(QString()));
    QUrlQuery query;
    // Encoded by hand so that "&" or "=" in a handle cannot split the query; the reader decodes it
    // once.
    if (showsHandle)
      query.addQueryItem(QStringLiteral("handle"), QString::fromUtf8(QUrl::toPercentEncoding(*run.handle)));
    if (opens) query.addQueryItem(QStringLiteral("open"), QStringLiteral("1"));
    target.setQuery(query);
    // Both arguments go in together, since the encoded target may hold sequences such as "%26"
    // that a second pass could replace. Escaping turns the "&" between query items into an entity.
    html += QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2</a>")
                .arg(QString::fromUtf8(target.toEncoded()).toHtmlEscaped(), span);
  }
  return html;
}

std::optional<MentionChipTarget> mentionChipTarget(const QString& link) {
  const QUrl url(link);
  if (url.scheme() != kScheme) return std::nullopt;
  const QUrlQuery query(url);
  MentionChipTarget target;
  target.userId = url.path(QUrl::FullyDecoded);
  if (query.hasQueryItem(QStringLiteral("handle"))) {
    target.handle =
        QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("handle"), QUrl::FullyEncoded).toUtf8());
  }
  // Presence alone counts; the value is not read.
  target.opensMember = query.hasQueryItem(QStringLiteral("open"));
  return target;
}

}  // namespace ravok::design
