#include "shared/text/links.h"

#include <QRegularExpression>

#include "core/deeplink/app_links.h"
#include "shared/text/text_helpers.h"

namespace ravok::text {

namespace {

const QRegularExpression& linkRe() {
  // \w is ASCII here, and \s the full white-space class of the pattern as written.
  static const QRegularExpression re(
      QStringLiteral("(?<![A-Za-z0-9_@.])(?:(https?://|ravok://(?:invite|bot)/)|www\\.)[^%1<>]+")
          .arg(whiteSpaceClass()),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool trailingPunctuation(QChar c) {
  switch (c.unicode()) {
    case '.':
    case ',':
    case ':':
    case ';':
    case '!':
    case '?':
    case '\'':
    case '"':
      return true;
    default:
      return false;
  }
}

// The match without trailing punctuation; a closing parenthesis stays only when the text up to it
// opens one.
QString trimEnd(QString match) {
  while (!match.isEmpty()) {
    const QChar last = match.back();
    if (trailingPunctuation(last)) {
      match.chop(1);
    } else if (last == QLatin1Char(')') && !match.contains(QLatin1Char('('))) {
      match.chop(1);
    } else {
      break;
    }
  }
  return match;
}

}  // namespace

QList<TextLink> findLinks(const QString& text) {
  QList<TextLink> links;
  auto it = linkRe().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QString trimmed = trimEnd(match.captured(0));
    if (trimmed.isEmpty()) continue;
    const bool hasScheme = match.capturedLength(1) > 0;
    const QUrl uri(hasScheme ? trimmed : QStringLiteral("https://") + trimmed, QUrl::TolerantMode);
    if (!uri.isValid() || uri.host().isEmpty()) continue;
    if (deeplink::isAppScheme(uri.scheme()) && !deeplink::isAppLink(uri)) continue;
    const int start = static_cast<int>(match.capturedStart(0));
    links.append(TextLink{start, start + static_cast<int>(trimmed.size()), uri});
  }
  return links;
}

}  // namespace ravok::text
