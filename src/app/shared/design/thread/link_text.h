#pragma once
// Message text with live links, built as rich text for a QML Text item: every stretch of the
// message is HTML-escaped here, so "<b>", "<img src=…>" and "&amp;" in a message show as typed, and
// only the links become anchors. Each link of one build gets an index (counted over every
// `withLinks` call of that build, so mention chips and other spans can mix with linkified
// stretches); its anchor target is "ravok-link:<index>", read back with `linkIndexOf`. The link
// shows the text as written in the message, in `accentInk`, underlined only while it is the hovered
// one.
//
// Pure; any thread.

#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

#include "shared/design/tokens/design_colors.h"
#include "shared/design/widgets/mention_chips.h"
#include "shared/text/links.h"

namespace ravok::design {

// HTML-escaped text with line feeds as line breaks.
QString escapedLinkText(const QString& text);

// One build of a message's spans.
class LinkSpans {
 public:
  LinkSpans(std::optional<int> hovered, QRgb accentInk) : hovered_(hovered), accentInk_(accentInk) {}

  // The rich text of `text`: links as anchors, the rest escaped; "" for an empty text.
  QString withLinks(const QString& text);
  // Every link of the build so far, by index.
  const QList<text::TextLink>& links() const { return links_; }
  // The link as written in the message, by index.
  const QStringList& written() const { return written_; }

 private:
  std::optional<int> hovered_;
  QRgb accentInk_;
  QList<text::TextLink> links_;
  QStringList written_;
};

// Message text with mentions: the mention runs as chips, every plain run linkified through
// `spans` (so the chips' `withLinks` hook is this build's).
QString linkedMentionSpans(const QList<mentions::MentionRun>& runs, const DesignColors& colors,
                           MentionChipOptions options, LinkSpans& spans);

// The index behind an anchor target of LinkSpans, or none for any other target.
std::optional<int> linkIndexOf(const QString& target);

// The hovered link: entering a link makes it the hovered one; leaving clears it only while it is
// still that link, so moving straight from one link to the next keeps the second underlined
// whatever order the two reports arrive in.
class LinkHover {
 public:
  // True when the hovered index changed.
  bool enter(int index);
  bool leave(int index);
  std::optional<int> hovered() const { return hovered_; }

 private:
  std::optional<int> hovered_;
};

}  // namespace ravok::design
