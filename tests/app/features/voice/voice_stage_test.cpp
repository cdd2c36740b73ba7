// The stage of the room: promotion, the seen shares behind the announcement, the centred stage's
// caption widths, the full screen's fading controls, the stage's words, and the share's sound
// control and heard share with what they hand back.

#include <gtest/gtest.h>

#include "features/voice/share_sound.h"
#include "features/voice/share_stage.h"
#include "support/fake_clock.h"
#include "voice_fakes.h"

namespace ravok::voice::test {
namespace {

using ravok::test::FakeClock;

// Functions and not constants, because ShareSoundVolume takes one as its source of texts.
l10n::AppLocalizations en() { return l10n::AppLocalizations::lookup(QStringLiteral("en")); }
l10n::AppLocalizations tr() { return l10n::AppLocalizations::lookup(QStringLiteral("tr")); }

// "ada" plain, "ada+" sharing, "ada^" flagged as sharing by presence only, "ada@" camera on,
// "me..." one's own.
QList<RoomTile> tilesOf(const QStringList& codes) {
  QList<RoomTile> out;
  // A copy, since the marks are stripped from it below.
  for (QString code : codes) {
    RoomTile t;
    t.isSharing = code.contains(QLatin1Char('+'));
    // The tile's own flag needs "+", while the occupant's is set by "^" too. "bo^" thus becomes
    // user "bo", named "Bo", who shares according to presence but has no share in the tile.
    t.occupant.isSharing = t.isSharing || code.contains(QLatin1Char('^'));
    t.isCameraOn = code.contains(QLatin1Char('@'));
    code.remove(QRegularExpression(QStringLiteral("[+^@]")));
    t.occupant.userId = code;
    t.occupant.displayName = code.left(1).toUpper() + code.mid(1);
    t.isSelf = code == QStringLiteral("me");
    out.append(t);
  }
  return out;
}

// promotedTile looks the promoted user up among the current tiles, so the result is recomputed for
// each set: ada's camera holds beside "bo" and falls away beside "bo+".
TEST(RoomStageTest, APromotionHoldsForASharerOrACameraWhileNobodyShares) {
  struct Case {
    QStringList tiles;
    QString promoted;
    bool holds;
  };
  const Case cases[] = {
      {{"ada+", "bo"}, "ada", true},   {{"ada@", "bo"}, "ada", true},
      {{"ada@", "bo+"}, "ada", false},                          // a camera loses the stage once anyone shares
      {{"ada", "bo"}, "ada", false},   {{"bo"}, "ada", false},  // left the room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.tiles.join(QLatin1Char(','))));
    const std::optional<RoomTile> tile = promotedTile(tilesOf(c.tiles), c.promoted);
    EXPECT_EQ(tile.has_value(), c.holds);
  }
  // Without a promotion a running share is not promoted by itself.
  EXPECT_EQ(promotedTile(tilesOf({"ada+"}), std::nullopt), std::nullopt);
}

// The first update only records who shares already. Later ones compare with that record and return
// at most one name.
TEST(RoomStageTest, SeenSharesAnnounceOnlyNewRemoteSharersAndForgetThoseWhoStop) {
  SharesSeen seen;
  // Steps over one room: the tiles, then who is newly announced.
  struct Step {
    QStringList tiles;
    std::optional<QString> announced;
  };
  // One SharesSeen runs through all the steps, so their order is part of the test.
  const Step steps[] = {
      {{"me", "ada+", "bo^"}, std::nullopt},                         // sharing on arrival: never announced
      {{"me", "ada+", "bo+"}, std::nullopt},                         // bo's track arrives: already seen as flagged
      {{"me+", "ada+", "bo+", "cy"}, std::nullopt},                  // one's own share is no news
      {{"me", "ada+", "bo+", "cy+", "di+"}, QStringLiteral("di")},   // two at once: the later one
      {{"me", "ada", "bo+", "cy+", "di+"}, std::nullopt},            // ada stops entirely
      {{"me", "ada+", "bo+", "cy+", "di+"}, QStringLiteral("ada")},  // and is news again
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(qPrintable(step.tiles.join(QLatin1Char(','))));
    EXPECT_EQ(seen.update(tilesOf(step.tiles)), step.announced);
  }
  // Forgetting makes the next update a first one again, which is why even eve, who was never seen
  // before, is not announced.
  seen.forget();
  EXPECT_EQ(seen.update(tilesOf({"ada+", "eve+"})), std::nullopt) << "after a rejoin, no one already sharing";
}

TEST(RoomStageTest, TheCaptionBarIsAsWideAsThePictureButNeverBelow560OrBeyondTheStage) {
  struct Case {
    QSizeF stage;
    std::optional<double> ratio;
    double captionWidth;
    double boxWidth;
  };
  // Wide captions are 40 high; below 480 the actions go under the caption (76 high).
  const Case cases[] = {
      {{400, 500}, 16.0 / 9, 400, 400},
      {{1200, 506.25 + 6 + 40}, 16.0 / 9, 900, 900},
      {{1200, 300 * 3 + 6 + 40}, 1.0 / 3, 560, 300},
      {{1000, 600}, std::nullopt, 1000, 1000},  // no frame size yet: the box fills the free room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage.width());
    // The last two arguments are the caption's heights, in one row and with the actions
    // underneath.
    const StageLayout l = centredStageLayout(c.stage, c.ratio, 40, 76);
    EXPECT_DOUBLE_EQ(l.captionWidth, c.captionWidth);
    EXPECT_NEAR(l.boxWidth, c.boxWidth, 1e-9);
    EXPECT_DOUBLE_EQ(l.captionX, (c.stage.width() - l.captionWidth) / 2);
    EXPECT_DOUBLE_EQ(l.captionY, l.boxY + l.boxHeight + kStageGap);
    // Whichever caption height applies, the block must end inside the stage.
    EXPECT_LE(l.captionY + (l.captionWidth >= kCaptionRowWidth ? 40 : 76), c.stage.height() + 1e-9);
  }
  const StageLayout narrow = centredStageLayout({400, 500}, 16.0 / 9, 40, 76);
  // 400 wide at 16:9 is 225 high, so the block is 225 + 6 + 76 = 307 and starts at 96.5.
  EXPECT_DOUBLE_EQ(narrow.boxY, (500 - (225 + 6 + 76)) / 2.0) << "box and caption are one centred block";
}

TEST(RoomStageTest, FullScreenControlsFadeAfterThreeSecondsUnlessThePointerRestsOnTheBar) {
  FakeClock clock;
  FullScreenControls controls(clock);
  EXPECT_TRUE(controls.shown());
  // One millisecond short of the limit, then exactly on it, to pin the three seconds.
  clock.advance(Millis(2999));
  EXPECT_TRUE(controls.shown());
  clock.advance(Millis(1));
  EXPECT_FALSE(controls.shown());
  controls.poke();  // a movement brings them back
  EXPECT_TRUE(controls.shown());
  controls.setPointerOverBar(true);
  clock.advance(Millis(10'000));
  EXPECT_TRUE(controls.shown()) << "no fade while the pointer rests on the bar";
  // Leaving the bar starts a full three seconds again, although ten have passed since the last
  // movement.
  controls.setPointerOverBar(false);
  clock.advance(Millis(3000));
  EXPECT_FALSE(controls.shown());
  // A touch toggles: on hidden controls it shows them, and the next one hides them without waiting
  // for the clock.
  controls.touch();
  EXPECT_TRUE(controls.shown());
  controls.touch();
  EXPECT_FALSE(controls.shown()) << "a touch tap on shown controls hides them";

  FullScreenControls accessible(clock, true);
  clock.advance(Millis(10'000));
  accessible.touch();
  EXPECT_TRUE(accessible.shown()) << "with accessible navigation they never fade";
}

TEST(RoomStageTest, StageWordsNameTheShareTheOwnShareAndAFocusedCamera) {
  // Not one real room: "me" appears twice so that the own share and the own camera can be checked
  // side by side.
  const QList<RoomTile> t = tilesOf({"ada+", "me+", "me@", "bo@"});
  struct Case {
    RoomTile tile;
    l10n::AppLocalizations texts;
    QString caption, letGo, spoken;
  };
  const Case cases[] = {
      {t[0], en(), "Ada is sharing their screen", "Stop watching",
       "Ada is sharing their screen. Shared screen, view full screen."},
      {t[1], en(), "You are sharing", "Stop watching", "You are sharing your screen. Stop sharing."},
      {t[2], en(), "Me (you)", "Release", "Me (you) focused. Release."},
      {t[3], tr(), "Bo", "Bırak", "Bo odakta. Bırak."},
      {t[0], tr(), "Ada ekranını paylaşıyor", "İzlemeyi bırak",
       "Ada ekranını paylaşıyor. Paylaşılan ekran, tam ekran görüntüle."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StageWords::stageCaptionIn(c.tile, c.texts), c.caption);
    EXPECT_EQ(StageWords::letGoLabelIn(c.tile, c.texts), c.letGo);
    EXPECT_EQ(StageWords::spokenIn(c.tile, c.texts), c.spoken);
  }
  // A camera has a fixed box of 16:9, while a share has no ratio of its own here and the layout
  // takes it from the frame.
  EXPECT_EQ(stageBoxRatio(t[2]), 16.0 / 9);
  EXPECT_EQ(stageBoxRatio(t[0]), std::nullopt);
}

TEST(ShareSoundTest, TheControlSetsTheSharesLoudnessAndHandsItBackOnlyWhenChanged) {
  StagedRoomView view;
  {
    // The inner scope matters: the destructor hands the loudness back, and the list checked after
    // it includes that call.
    ShareSoundVolume sound(&view, QStringLiteral("ada:1"), false, en);
    sound.setVolume(1.5);
    sound.toggleMute();
    sound.toggleMute();
    EXPECT_EQ(sound.volume(), 1.5) << "an unmute keeps the volume set before the mute";
    // Volumes are capped at 2.0, so 9 reaches the room view as 2.
    sound.setVolume(9);
    EXPECT_EQ(sound.volume(), 2.0);
    sound.setVolume(1.5);
    EXPECT_EQ(sound.valueLabel(), QStringLiteral("150%"));
    // Without a room view the control still works out its label, and it adds nothing to the
    // recorded calls.
    ShareSoundVolume turkish(nullptr, QStringLiteral("x"), false, tr);
    turkish.setVolume(1.5);
    EXPECT_EQ(turkish.valueLabel(), QStringLiteral("%150"));
  }
  // In order: the volume set, the mute as 0, the unmute back at 1.5, the capped 2, 1.5 again, and
  // 1 from the destructor.
  EXPECT_EQ(view.calls, (QStringList{"volume ada:1 1.5", "volume ada:1 0", "volume ada:1 1.5", "volume ada:1 2",
                                     "volume ada:1 1.5", "volume ada:1 1"}));
  view.calls.clear();
  {
    ShareSoundVolume untouched(&view, QStringLiteral("ada:1"), false, en);
    ShareSoundVolume moved(&view, QStringLiteral("ada:1"), false, en);
    moved.setVolume(1.0);
    // Moving to another share would hand the old one back first, but its volume is already 1, so
    // no call is made.
    moved.setIdentity(QStringLiteral("bo:1"));
    EXPECT_EQ(moved.volume(), 1.0);
  }
  EXPECT_EQ(view.calls, (QStringList{"volume ada:1 1"})) << "at exactly 100 % and not muted nothing is handed back";
}

// A share without sound is not heard until an update says that it has some.
TEST(ShareSoundTest, AHeardShareSilencesTheOldShareBeforeTheNewOneAndOnlyHearsSharesWithSound) {
  StagedRoomView view;
  {
    ShareHeard heard(&view, QStringLiteral("ada:1"), false);
    EXPECT_FALSE(heard.heard());
    heard.update(QStringLiteral("ada:1"), true);  // its sound published later
    // A new identity switches the old share off before the new one on, so the two never sound
    // together. The last "heard bo:2 0" comes from the destructor.
    heard.update(QStringLiteral("bo:2"), true);
  }
  EXPECT_EQ(view.calls, (QStringList{"heard ada:1 1", "heard ada:1 0", "heard bo:2 1", "heard bo:2 0"}));
}

}  // namespace
}  // namespace ravok::voice::test
