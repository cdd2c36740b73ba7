// The call's picture layout, share publish settings with their layer plans, and settled share
// sizes on the fake clock.

#include <gtest/gtest.h>

#include "qt_printers.h"

#include "core/calls/call_corner_layout.h"
#include "core/calls/settled_share_size.h"
#include "core/calls/share_publish_settings.h"
#include "support/fake_clock.h"

namespace ravok::calls {
namespace {

using P = CallPicture;

// Without a wish their screen takes the stage, then their face; the own pictures reach it only
// when wished for. The tiles keep the order their screen, their face, your screen, your face, less
// the picture on stage: wishing for the own face with both of theirs present leaves their screen,
// then their face.
TEST(CallCornerLayoutTest, StageAndTiles) {
  const struct {
    const char* what;
    std::optional<P> wished;
    bool theirFace, theirScreen, yourFace, yourScreen;
    CallPictureLayout expected;
  } cases[] = {
      {"two cameras", std::nullopt, true, false, true, false, {P::theirFace, {P::yourFace}}},
      {"wish the own face", P::yourFace, true, true, true, false, {P::yourFace, {P::theirScreen, P::theirFace}}},
      {"wished share has ended", P::theirScreen, true, false, false, false, {P::theirFace, {}}},
      {"only the own camera", std::nullopt, false, false, true, false, {std::nullopt, {P::yourFace}}},
      {"everything",
       std::nullopt,
       true,
       true,
       true,
       true,
       {P::theirScreen, {P::theirFace, P::yourScreen, P::yourFace}}},
  };
  for (const auto& c : cases) {
    // The fourth argument says whether the preview of the own screen may show. It is true for
    // these rows; the check after the loop passes false with only the own screen shared, and no
    // tile is left.
    EXPECT_EQ(callPictureLayout(c.wished, c.theirFace, c.theirScreen, true, c.yourFace, c.yourScreen), c.expected)
        << c.what;
  }
  EXPECT_EQ(callPictureLayout(std::nullopt, false, false, false, false, true).tiles, QList<P>{})
      << "own screen previews hidden";
}

TEST(CallCornerLayoutTest, StackSizePlacementAndSnapping) {
  EXPECT_EQ(callCornerTileSize(std::nullopt, true), std::nullopt);
  EXPECT_EQ(callCornerStackSize({}, true), QSizeF(0, 0));
  const QSizeF stack = callCornerStackSize({P::theirScreen, P::yourFace}, true);
  EXPECT_EQ(stack, QSizeF(256, 236));
  EXPECT_FALSE(callTrailingColumn());

  const QSizeF area(1000, 600);
  const QMarginsF insets(5, 6, 7, 8);
  const struct {
    CallStackCorner corner;
    QMarginsF insets;
    // The margins can be read from the rows. Without insets, bottomRight leaves 1000 - 728 - 256 =
    // 16 at the side and 600 - 244 - 236 = 120 below. Insets add to that: topLeft is at 5 + 16 =
    // 21 and 6 + 16 = 22, and bottomLeft keeps 8 + 120 = 128 below.
    QPointF at;
  } places[] = {
      {CallStackCorner::bottomRight, {}, {728, 244}},
      {CallStackCorner::topLeft, insets, {21, 22}},
      {CallStackCorner::topRight, insets, {1000 - 23 - 256, 22}},
      {CallStackCorner::bottomLeft, insets, {21, 600 - 128 - 236}},
  };
  for (const auto& p : places) {
    const QRectF rect = callCornerStackAnchor(p.corner, p.insets, false).resolve(stack, area);
    EXPECT_EQ(rect, QRectF(p.at, stack)) << int(p.corner);
    // Placing and snapping must agree: a stack put at a corner has to find that same corner again,
    // or letting go of it unmoved would send it elsewhere.
    EXPECT_EQ(callNearestCorner(rect, area), p.corner) << int(p.corner);
  }
  const auto centredAt = [](double x, double y) { return QRectF(x - 10, y - 10, 20, 20); };
  // The exact middle of the 1000 by 600 area is a tie, and it goes to the right and to the bottom;
  // one unit less each way gives the top left.
  EXPECT_EQ(callNearestCorner(centredAt(500, 300), area), CallStackCorner::bottomRight);
  EXPECT_EQ(callNearestCorner(centredAt(499, 299), area), CallStackCorner::topLeft);
}

CaptureSource sourceOf(int width, int height) {
  CaptureSource source;
  source.width = width;
  source.height = height;
  return source;
}
CaptureSource screen(int width, int height) {
  CaptureSource s = sourceOf(width, height);
  s.id = "s";
  s.primary = true;
  return s;
}
// `isWindow` is what sets this source apart in the table below: at 1920 by 1080 a window keeps its
// width, while a screen is trimmed to 1918.
CaptureSource window(int width, int height) {
  CaptureSource w = sourceOf(width, height);
  w.id = "w";
  w.isWindow = true;
  return w;
}
// The short side is the size key here, so a portrait 1080 by 2220 counts as 1080 and not as 2220.
CaptureSource phone(int width, int height) {
  CaptureSource p = sourceOf(width, height);
  p.primary = true;
  p.sizeKey = ShareSizeKey::shortSide;
  return p;
}

TEST(SharePublishSettingsTest, Examples) {
  // How the numbers hang together: the min bit rate is a twentieth of the max (8000000 / 20 =
  // 400000), and the scale is the source height over the sent height. `width` is in source pixels,
  // the declared size in sent ones. A screen that would go out at 1920 by 1080 is trimmed to 1918:
  // for 2560 by 1440 the scale is 1.333, and 1918 × 1.333 gives a width of 2557. At 1280 by 720 or
  // 2580 by 1080 nothing is trimmed.
  const struct {
    CaptureSource source;
    ShareQuality quality;
    int rate, maxBitrate, minBitrate;
    double scale;
    int width, declaredWidth, declaredHeight;
  } cases[] = {
      {screen(1920, 1080), ShareQuality::clear, 30, 8000000, 400000, 1, 1918, 1918, 1080},
      {screen(2560, 1440), ShareQuality::clear, 30, 8000000, 400000, 1440.0 / 1080, 2557, 1918, 1080},
      {screen(2560, 1440), ShareQuality::smooth, 60, 7500000, 375000, 2, 2560, 1280, 720},
      {screen(3840, 2160), ShareQuality::clearAndSmooth, 60, 12000000, 600000, 2, 3836, 1918, 1080},
      {screen(3440, 1440), ShareQuality::clear, 30, 8000000, 400000, 1440.0 / 1080, 3440, 2580, 1080},
      {screen(1366, 768), ShareQuality::clear, 30, 5000000, 250000, 1, 1366, 1366, 768},
      {window(1280, 800), ShareQuality::clear, 30, 5000000, 250000, 1, 1280, 1280, 800},
      // 900 is as near 720 as 1080: the smaller row wins.
      {screen(1600, 900), ShareQuality::clear, 30, 5000000, 250000, 1, 1600, 1600, 900},
      // Never scaled up; an odd width is declared even.
      {window(1367, 701), ShareQuality::clear, 30, 5000000, 250000, 1, 1367, 1368, 702},
      // A window keeps its width even at 1920 × 1080.
      {window(1920, 1080), ShareQuality::clear, 30, 8000000, 400000, 1, 1920, 1920, 1080},
  };
  for (const auto& c : cases) {
    const SharePublishSettings s = SharePublishSettings::forSource(true, c.quality, c.source);
    const QString what = QStringLiteral("%1x%2 %3").arg(c.source.width).arg(c.source.height).arg(int(c.quality));
    EXPECT_EQ(s.frameRate(), c.rate) << what.toStdString();
    EXPECT_EQ(s.mainLayer(), (VideoLayer{"h", c.rate, c.maxBitrate, c.minBitrate, "L1T1", c.scale, true}))
        << what.toStdString();
    EXPECT_EQ(s.width(), c.width) << what.toStdString();
    EXPECT_EQ(s.declaredWidth(), c.declaredWidth) << what.toStdString();
    EXPECT_EQ(s.declaredHeight(), c.declaredHeight) << what.toStdString();
    EXPECT_EQ(s.videoCodec(), "vp9");
    // A desktop share has the main layer alone; the phone plan below has two.
    EXPECT_EQ(s.layers(), QList<VideoLayer>{s.mainLayer()});
  }
  EXPECT_EQ(SharePublishSettings::forSource(false, ShareQuality::clear, screen(1920, 1080)).width(), 1920)
      << "only the desktop build trims";
}

TEST(SharePublishSettingsTest, APhoneScreenSendsASmallCopyFirstAt30Fps) {
  for (const ShareQuality quality : {ShareQuality::clear, ShareQuality::smooth, ShareQuality::clearAndSmooth}) {
    // The first argument is true as for the desktop sources above, so the phone plan follows from
    // the source and not from that argument.
    const SharePublishSettings s = SharePublishSettings::forSource(true, quality, phone(1080, 2220));
    EXPECT_EQ(s.videoCodec(), "vp8");
    EXPECT_EQ(s.frameRate(), 30);
    EXPECT_TRUE(s.sendsSmallCopy());
    // The order matters to readers of the list: the small copy "q" comes first and the main layer
    // "h" second.
    ASSERT_EQ(s.layers().size(), 2);
    EXPECT_EQ(s.layers()[0].rid, "q");
    EXPECT_EQ(s.width(), 1080) << "a phone keeps its width";
  }
  // Short side 1080 at smooth: target 720, row 720, scale 1.5; the copy at 1080 / 360 = 3.
  const SharePublishSettings s = SharePublishSettings::forSource(true, ShareQuality::smooth, phone(1080, 2220));
  EXPECT_EQ(s.mainLayer(), (VideoLayer{"h", 30, 4000000, 200000, std::nullopt, 1.5, true}));
  EXPECT_EQ(s.smallLayer(), (VideoLayer{"q", 15, 300000, std::nullopt, std::nullopt, 3.0, true}));
  // Both sides are divided by the layer's scale of 3: 1080 / 3 = 360 and 2220 / 3 = 740.
  EXPECT_EQ(s.dimensionsOf(s.smallLayer()), std::make_pair(360, 740));
  // Short side 540 at clear: scale 1, and twice the scale (2) beats 540 / 360.
  EXPECT_EQ(
      SharePublishSettings::forSource(true, ShareQuality::clear, phone(540, 960)).smallLayer().scaleResolutionDownBy,
      2.0);
}

SenderEncoding encoding(const char* rid, int maxBitrate = 0) {
  SenderEncoding e;
  if (rid) e.rid = QString::fromLatin1(rid);
  e.maxBitrate = maxBitrate;
  // A marker no plan uses: a 7 found after a rewrite shows that the encoding's own min bit rate
  // was left alone.
  e.minBitrate = 7;
  return e;
}

TEST(VideoLayerPlanTest, RewritesTheSendersEncodings) {
  const CameraPublishSettings camera;
  // The camera's three layers carry no min bit rate of their own, so the marker 7 must come
  // through in each.
  const QList<SenderEncoding> simulcast = camera.writeEncodings({encoding("q"), encoding("h"), encoding("f")});
  ASSERT_EQ(simulcast.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(simulcast[i].maxFramerate, 30);
    EXPECT_EQ(simulcast[i].maxBitrate, (QList<int>{400000, 1500000, 4000000})[i]);
    EXPECT_EQ(simulcast[i].minBitrate, 7) << "a layer without a min bit rate keeps the encoding's";
  }
  // One encoding, as on every Linux sender: the top layer.
  EXPECT_EQ(camera.writeEncodings({encoding(nullptr)}).first().maxBitrate, 4000000);

  const SharePublishSettings desk = SharePublishSettings::forSource(true, ShareQuality::clear, screen(2560, 1440));
  const QList<SenderEncoding> rewritten = desk.writeEncodings({encoding("q", 1), encoding("h", 1)});
  // The whole encoding is compared, so this fails if any compared field of "q" was touched. "h" is
  // second in the list and still gets the main layer: layers are matched by rid, not by position.
  EXPECT_EQ(rewritten[0], encoding("q", 1)) << "no small copy: q stays";
  EXPECT_EQ(rewritten[1].maxBitrate, 8000000);
  EXPECT_EQ(rewritten[1].minBitrate, 400000);
  EXPECT_EQ(rewritten[1].scalabilityMode, "L1T1");
  EXPECT_DOUBLE_EQ(rewritten[1].scaleResolutionDownBy, 1440.0 / 1080);
  // With a single encoding there is no rid to match, and the main layer is written to it.
  EXPECT_EQ(desk.writeEncodings({encoding(nullptr)}).first().maxBitrate, 8000000);

  // A phone plan adds its missing small copy to a sender of several encodings.
  const SharePublishSettings mobile = SharePublishSettings::forSource(true, ShareQuality::clear, phone(1080, 2220));
  // "h" is rewritten where it stands, "f" is unknown to the plan and stays as it was, and the
  // missing "q" goes to the end, although the plan itself lists it first.
  const QList<SenderEncoding> added = mobile.writeEncodings({encoding("h"), encoding("f", 5)});
  ASSERT_EQ(added.size(), 3);
  EXPECT_EQ(added[0].maxBitrate, 6000000);
  EXPECT_EQ(added[1], encoding("f", 5));
  EXPECT_EQ(added[2].rid, "q");
  // The added copy starts from a fresh encoding, not from a neighbour's, or the marker 7 would
  // show up here.
  EXPECT_EQ(added[2].minBitrate, 0);
  EXPECT_EQ(added[2].maxFramerate, 15);
}

TEST(SettledShareSizeTest, ASizeCountsAfterHolding250Ms) {
  // Time moves only through advance(), so the limit can be tested to the millisecond. The clock is
  // declared before the object that uses it and so outlives it.
  test::FakeClock clock;
  SettledShareSize settled(clock);
  QList<ShareFrameSize> seen;
  Subscription first = settled.sizes([&](const ShareFrameSize& s) { seen.append(s); });

  settled.frame({720, 1280});
  // 249 ms is one short of the hold time and must give nothing; the single millisecond after it
  // completes the 250.
  clock.advance(Millis(249));
  EXPECT_TRUE(seen.isEmpty());
  clock.advance(Millis(1));
  EXPECT_EQ(seen, (QList<ShareFrameSize>{{720, 1280}}));

  // A wobble back to the settled size within 250 ms gives nothing.
  settled.frame({721, 1280});
  clock.advance(Millis(100));
  settled.frame({720, 1280});
  // Long past the 250 ms that 721 would have needed: the return to 720 dropped it, and 720 is not
  // reported a second time since it is already the settled size.
  clock.advance(Millis(1000));
  EXPECT_EQ(seen.size(), 1);

  // A late listener hears the settled size at once; a cancelled one hears nothing more.
  QList<ShareFrameSize> late;
  Subscription second = settled.sizes([&](const ShareFrameSize& s) { late.append(s); });
  EXPECT_EQ(late, (QList<ShareFrameSize>{{720, 1280}}));
  // Cancelled before the next size arrives, so `seen` must stay at one entry while `late` goes on
  // to two.
  first.cancel();
  settled.frame({800, 1280});
  clock.advance(Millis(250));
  EXPECT_EQ(seen.size(), 1);
  EXPECT_EQ(late, (QList<ShareFrameSize>{{720, 1280}, {800, 1280}}));

  // Without the reset, 800 by 1280 would count as already settled and give nothing, as in the
  // wobble above. The listener stays subscribed through the reset and gets its third entry.
  settled.reset();
  settled.frame({800, 1280});
  clock.advance(Millis(250));
  EXPECT_EQ(late.size(), 3) << "after a reset the same size settles anew";
}

}  // namespace
}  // namespace ravok::calls
