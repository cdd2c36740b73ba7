/*
 * Pins the pure rules that shape a message bubble: the delivery mark, corner radii, failure line,
 * text width and stamp placement. The cases need no window and no database, only the localized
 * texts and font metrics. Sizes that depend on the font are compared with metrics measured here,
 * while the fixed rules are compared with literal numbers.
 */
#include <gtest/gtest.h>
#include <QFontMetricsF>

#include "features/chat/bubble_rules.h"

namespace ravok::chats {
namespace {

using Tone = DeliveryMark::Tone;

TEST(BubbleRulesTest, DeliveryMarks) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  struct Case {
    int status;
    bool receipts;
    DeliveryMark mark;
  };
  // Status 3 reads as accented only while receipts are on; with them off it falls back to the
  // delivered mark. The codes 7 and -1 show that unlisted values come out as sent.
  const Case cases[] = {
      {0, true, {"schedule", "Sending", Tone::base}},    {1, true, {"done", "Sent", Tone::base}},
      {2, true, {"done_all", "Delivered", Tone::base}},  {3, true, {"done_all", "Read", Tone::accent}},
      {3, false, {"done_all", "Delivered", Tone::base}}, {4, false, {"error_outline", "Not sent", Tone::danger}},
      {7, true, {"done", "Sent", Tone::base}},           {-1, true, {"done", "Sent", Tone::base}},
  };
  for (const Case& c : cases) EXPECT_EQ(deliveryMarkOf(c.status, c.receipts, en), c.mark) << c.status << c.receipts;
  EXPECT_EQ(deliveryMarkOf(3, true, tr).label, "Okundu");
}

TEST(BubbleRulesTest, RadiiFollowTheRunOnTheSendersSide) {
  // A true first flag lets only the second and fourth radii vary, a false one only the first and
  // third. Within that pair the second flag picks 14 over 6 for the earlier radius, and the third
  // picks 4 over 6 for the later.
  EXPECT_EQ(bubbleRadii(true, true, true), (BubbleRadii{14, 14, 14, 4}));
  EXPECT_EQ(bubbleRadii(true, false, false), (BubbleRadii{14, 6, 14, 6}));
  EXPECT_EQ(bubbleRadii(false, true, false), (BubbleRadii{14, 14, 6, 14}));
  EXPECT_EQ(bubbleRadii(false, false, true), (BubbleRadii{6, 14, 4, 14}));
}

TEST(BubbleRulesTest, FailedLineHasThreeForms) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(failedLine(en, false, std::nullopt, true), "Not sent");
  EXPECT_EQ(failedLine(en, true, std::nullopt, true), "Not sent · Click to retry");
  // When a retry is offered the reason is dropped from the line, and the last flag only chooses
  // between the click and tap wording.
  EXPECT_EQ(failedLine(en, true, QString("ignored"), false), "Not sent · Tap to retry");
  EXPECT_EQ(failedLine(en, false, QString("This account was deleted."), true), "Not sent · This account was deleted.");
  EXPECT_EQ(failedLine(tr, true, std::nullopt, true), "Gönderilmedi · Tekrar denemek için tıkla");
}

TEST(BubbleRulesTest, TextWidthLeavesTheGutterAndPadding) {
  // The first form takes 62 off the width and the second 20, so at 30 the first would be negative
  // and is held at 0.
  EXPECT_EQ(availableTextWidth(560, true), 498);
  EXPECT_EQ(availableTextWidth(560, false), 540);
  EXPECT_EQ(availableTextWidth(30, true), 0);
}

TEST(BubbleRulesTest, StampFitsOnTheLastLineOrGoesBelow) {
  const QFont font = bubbleTextFont(true);
  const QFontMetricsF metrics(font);
  const StampSize stamp = stampSizeOf("12:04", true);
  EXPECT_GT(stamp.width, kDeliveryMarkWidth);
  EXPECT_GE(stamp.height, kDeliveryMarkHeight);

  // One short line: the stamp sits beside it and the bubble is as wide as both.
  const StampFit shortLine = fitStamp("ok", font, stamp, 498);
  EXPECT_TRUE(shortLine.fits);
  EXPECT_EQ(shortLine.bottomPadding, 0);
  EXPECT_NEAR(shortLine.textWidth, std::ceil(metrics.horizontalAdvance("ok") + kStampGap + stamp.width), 1);

  // A last line that fills the box: the stamp goes below with its height plus 2.
  const QString filling = "abcdefghij abcdefghij";
  // One pixel more than the text needs keeps it on a single line yet leaves no room for the gap
  // and the stamp.
  const qreal full = std::ceil(metrics.horizontalAdvance(filling)) + 1;
  const StampFit crowded = fitStamp(filling, font, stamp, full);
  EXPECT_FALSE(crowded.fits);
  EXPECT_EQ(crowded.bottomPadding, stamp.height + 2);
  EXPECT_LE(crowded.textWidth, full);

  // Several lines whose last is short: the stamp fits there, the box keeps the widest line.
  const QString wrapped = filling + " " + filling + " ok";
  const StampFit tail = fitStamp(wrapped, font, stamp, full);
  EXPECT_TRUE(tail.fits);
  EXPECT_EQ(tail.bottomPadding, 0);
  EXPECT_LE(tail.textWidth, full);

  // Nothing can be narrower than the stamp once it goes below.
  const StampFit narrow = fitStamp("a", font, stamp, 4);
  EXPECT_FALSE(narrow.fits);
  EXPECT_GE(narrow.textWidth, stamp.width);
}

}  // namespace
}  // namespace ravok::chats
