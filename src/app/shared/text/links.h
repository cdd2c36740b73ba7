#pragma once
// Finding links in message text: web addresses with a scheme or starting with "www.", and the
// app's own invite and bot links. A link may not start right after a word character, "@" or "."
// (so e-mail addresses are no links), runs to the next white space, "<" or ">", and loses trailing
// punctuation and an unmatched closing parenthesis. An app link without a valid invite or bot
// name is no link.
//
// Pure and thread-safe. Offsets are UTF-16 code units.

#include <QList>
#include <QString>
#include <QUrl>

namespace ravok::text {

struct TextLink {
  int start = 0;
  int end = 0;  // exclusive
  // Parsed; a link written without a scheme gets "https://" in front.
  QUrl uri;
  bool operator==(const TextLink&) const = default;
};

// The links of `text` in text order.
QList<TextLink> findLinks(const QString& text);

}  // namespace ravok::text
