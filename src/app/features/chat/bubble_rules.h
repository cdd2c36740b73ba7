#pragma once
// The rules of a message bubble that a view cannot guess: which delivery mark a status shows, the
// corner radii by the bubble's place in its run, the failed line's words, and where the time stamp
// goes. The stamp is tucked into the text's last line when the line leaves room for it, else it
// goes below with padding; the text is measured with QTextLayout in the body face the bubble
// draws, so the bubble is exactly as wide as its text needs.
//
// Pure; main thread for the measuring functions (fonts) and the texts (the installed table).

#include <QFont>
#include <QString>
#include <optional>

#include "l10n/app_localizations.h"

namespace ravok::chats {

struct DeliveryMark {
  enum class Tone { base, accent, danger };
  QString icon;
  QString label;
  Tone tone = Tone::base;
  bool operator==(const DeliveryMark&) const = default;
};

// Status 0 queued .. 4 failed; "Read" in the accent only with read receipts on.
DeliveryMark deliveryMarkOf(int status, bool readReceipts, const l10n::AppLocalizations& texts);

struct BubbleRadii {
  qreal topLeft = 14, topRight = 14, bottomLeft = 14, bottomRight = 14;
  bool operator==(const BubbleRadii&) const = default;
};

// 14 on the far side; on the sender's side 14 at the top of a run (else 6) and 4 at its end (else 6).
BubbleRadii bubbleRadii(bool isOwn, bool startsRun, bool endsRun);

// "Not sent"; "Not sent · Click to retry" (or "Tap" where Enter does not send) with a retry;
// "Not sent · <reason>" with only a reason.
QString failedLine(const l10n::AppLocalizations& texts, bool canRetry, const std::optional<QString>& reason,
                   bool enterSends);

// The bubble's text font: 14 px at line height 19/14 when wide, else 15 px at 20/15.
QFont bubbleTextFont(bool wide);
qreal bubbleLineHeight(bool wide);
// The stamp's font: 11 px.
QFont stampFont();

inline constexpr qreal kAvatarGutter = 42;
inline constexpr qreal kBubblePadding = 20;  // 10 on each side
inline constexpr qreal kStampGap = 8;
inline constexpr qreal kDeliveryMarkWidth = 19;  // a 4 px gap and the 15 px mark
inline constexpr qreal kDeliveryMarkHeight = 15;

// maxWidth less the avatar gutter (another person's message with a sender) and the padding, at least 0.
qreal availableTextWidth(qreal maxWidth, bool avatarGutter);

struct StampSize {
  qreal width = 0, height = 0;
};
// The measured stamp text, widened by the delivery mark and raised to its height for own messages.
StampSize stampSizeOf(const QString& stampText, bool isOwn, bool boldText = false);

struct StampFit {
  qreal textWidth = 0;
  bool fits = false;
  qreal bottomPadding = 0;  // the stamp's height plus 2 when it goes below
  bool operator==(const StampFit&) const = default;
};

// Where the stamp goes for `text` laid out in `font` at most `available` wide.
StampFit fitStamp(const QString& text, const QFont& font, StampSize stamp, qreal available);

}  // namespace ravok::chats
