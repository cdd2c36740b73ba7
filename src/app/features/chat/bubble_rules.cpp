/*
 * Turns plain facts about a message into what its bubble draws: mark, corners, failure words,
 * fonts and sizes. For the stamp the functions form a chain: the fonts and availableTextWidth set
 * the limits, stampSizeOf measures the stamp, and fitStamp lays out the text and decides between
 * the last line and a place below. Nothing is kept between calls, so fitStamp must get the same
 * font the bubble draws with, or its width will not match the text.
 */
#include "features/chat/bubble_rules.h"

#include <QTextLayout>
#include <cmath>

#include "shared/design/thread/message_time.h"
#include "shared/design/tokens/design_text.h"

namespace ravok::chats {

// With receipts off, status 3 gives exactly the mark of status 2, so nothing shows that the
// message was read. Values without a case, 1 among them, fall to the plain "sent" mark.
DeliveryMark deliveryMarkOf(int status, bool readReceipts, const l10n::AppLocalizations& texts) {
  using Tone = DeliveryMark::Tone;
  switch (status) {
    case 0:
      return {QStringLiteral("schedule"), texts.text("chatDeliverySending"), Tone::base};
    case 2:
      return {QStringLiteral("done_all"), texts.text("chatDeliveryDelivered"), Tone::base};
    case 3:
      if (readReceipts) return {QStringLiteral("done_all"), texts.text("chatDeliveryRead"), Tone::accent};
      return {QStringLiteral("done_all"), texts.text("chatDeliveryDelivered"), Tone::base};
    case 4:
      return {QStringLiteral("error_outline"), texts.text("chatDeliveryNotSent"), Tone::danger};
    default:
      return {QStringLiteral("done"), texts.text("chatDeliverySent"), Tone::base};
  }
}

// The values go out as top left, top right, bottom left, bottom right. An own message that starts
// a run but does not end it gets 14, 14, 14, 6; a lone one gets 14, 14, 14, 4.
BubbleRadii bubbleRadii(bool isOwn, bool startsRun, bool endsRun) {
  const qreal top = startsRun ? 14 : 6;
  const qreal bottom = endsRun ? 4 : 6;
  if (isOwn) return {14, top, 14, bottom};
  return {top, 14, bottom, 14};
}

QString failedLine(const l10n::AppLocalizations& texts, bool canRetry, const std::optional<QString>& reason,
                   bool enterSends) {
  // A possible retry wins over a known reason: with both, the reason is not shown.
  if (canRetry) {
    return texts.text("chatNotSentPrefix") + texts.text(enterSends ? "chatClickToRetry" : "chatTapToRetry");
  }
  if (reason) return texts.text("chatNotSentPrefix") + *reason;
  return texts.text("chatDeliveryNotSent");
}

QFont bubbleTextFont(bool wide) {
  return (wide ? design::DesignText::body.withSize(14) : design::DesignText::body).font();
}

qreal bubbleLineHeight(bool wide) { return wide ? 19 : 20; }

QFont stampFont() { return design::DesignText::micro.font(); }

qreal availableTextWidth(qreal maxWidth, bool avatarGutter) {
  // With the gutter, 300 leaves 300 - 42 - 20 = 238. A maxWidth of 50 would give -12 and is raised
  // to 0, so the layout never gets a negative width.
  return std::max<qreal>(0, maxWidth - (avatarGutter ? kAvatarGutter : 0) - kBubblePadding);
}

StampSize stampSizeOf(const QString& stampText, bool isOwn, bool boldText) {
  const QSizeF measured = design::measureMessageTime(stampText, stampFont(), boldText);
  // A measured 30 x 13 becomes 30 x 14 here, and 49 x 15 for an own message.
  StampSize size{measured.width(), std::max<qreal>(measured.height(), 14)};
  if (isOwn) {
    size.width += kDeliveryMarkWidth;
    size.height = std::max(size.height, kDeliveryMarkHeight);
  }
  return size;
}

namespace {

struct Lines {
  qreal widest = 0;
  qreal last = 0;
};

// Gives the widest line and the last line after wrapping. The line width must be set before
// naturalTextWidth is read, since it decides where the line breaks. Lines get no position because
// heights are not used.
Lines layOut(const QString& text, const QFont& font, qreal width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  Lines lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines.widest = std::max(lines.widest, line.naturalTextWidth());
    lines.last = line.naturalTextWidth();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

StampFit fitStamp(const QString& text, const QFont& font, StampSize stamp, qreal available) {
  Lines lines = layOut(text, font, available);
  // The box must hold the widest line and also the last line with gap and stamp. With a widest
  // line of 200, a last line of 60 and a stamp of 49 that is max(200, 117) = 200. Rounding up
  // keeps a fraction from being cut off.
  const qreal needed = std::ceil(std::max(lines.widest, lines.last + kStampGap + stamp.width));
  qreal width = std::min(needed, available);
  // A narrower box can wrap differently: measure again at the width the bubble will have.
  if (width > lines.widest) lines = layOut(text, font, width);
  // Tested on the latest measurement. A single line of 230 with a stamp of 49 needs 287; at 238
  // available it fails and the stamp goes below.
  if (lines.last + kStampGap + stamp.width <= width) return {width, true, 0};
  // The stamp's own width is the floor, so short text cannot make the bubble narrower than the
  // stamp under it.
  return {std::max(lines.widest, stamp.width), false, stamp.height + 2};
}

}  // namespace ravok::chats
