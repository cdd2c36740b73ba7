#pragma once
// Mention runs drawn as message text: plain runs stay plain (or become live links through
// `withLinks`, which the link-text code supplies), mention runs are tinted chips. Built as rich
// text for a QML Text item in RichText format: every run's text is HTML-escaped here (a name such
// as "<img src=x>" shows as written), and a role's colour comes only from its integer. A chip that
// shows its handle on hover or opens the member on click is a link whose target carries the user id
// and handle ("ravok-mention:" target, read back with `mentionChipTarget`); the view shows the hover
// label and calls its member callback from the link signals.
//
// Pure; any thread.

#include <QList>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>

#include "shared/design/tokens/design_colors.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::design {

struct MentionRunStyle {
  QRgb ink = 0;
  QRgb ground = 0;
  int weight = 500;
  bool operator==(const MentionRunStyle&) const = default;
};

// None for a plain run; a coloured role in its colour (made opaque) on 16 % of it; every other
// mention in mentionInk (inkSoft when unknown) on mentionSoft.
std::optional<MentionRunStyle> mentionRunStyle(const mentions::MentionRun& run, const DesignColors& colors);

struct MentionChipOptions {
  bool handleTooltips = false;  // desktop surfaces
  bool openMember = false;      // a user card host is present
  // Rich text of a plain run's text, with live links; escaped plain text without it.
  std::function<QString(const QString& text)> withLinks;
};

QString mentionChipSpans(const QList<mentions::MentionRun>& runs, const DesignColors& colors,
                         const MentionChipOptions& options = {});

struct MentionChipTarget {
  QString userId;
  std::optional<QString> handle;  // present when the hover label shows it
  bool opensMember = false;
  bool operator==(const MentionChipTarget&) const = default;
};

// The chip behind a link target of mentionChipSpans, or none for any other link.
std::optional<MentionChipTarget> mentionChipTarget(const QString& link);

// The HTML-escaped text with line feeds as line breaks.
QString escapedRichText(const QString& text);

}  // namespace ravok::design
