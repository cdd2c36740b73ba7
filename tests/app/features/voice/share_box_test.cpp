// The share box over share states: the pick's seeding, the action row by state, what each choice
// sends before and after a share runs, when the box closes, and its quality captions.

#include <gtest/gtest.h>

#include "features/voice/share_box.h"

namespace ravok::voice::test {
namespace {

using calls::ShareQuality;

// The id doubles as the name, so one short string such as "s1" identifies a source in the list, in
// the pick and in the recorded actions. No source is primary unless a test asks for it, which
// leaves the fallback to the first source in play by default.
calls::CaptureSource screen(const QString& id, bool primary = false) {
  calls::CaptureSource s;
  s.id = id;
  s.name = id;
  s.width = 1280;
  s.height = 800;
  s.primary = primary;
  return s;
}

calls::CaptureSource window(const QString& id) {
  calls::CaptureSource s = screen(id);
  s.isWindow = true;
  return s;
}

// The list holds s1, s2 and w1 whatever source is passed in, so a test should share one of these
// ids if the running source is to be found among the listed ones. With pending set, the state
// means a switch in progress, because a share is already running.
roommedia::LocalShareState sharing(const calls::CaptureSource& source, bool pending = false) {
  roommedia::LocalShareState s;
  s.running = roommedia::RunningShare{source, ShareQuality::smooth, false};
  s.monitors = {screen("s1"), screen("s2"), window("w1")};
  s.isPending = pending;
  return s;
}

class ShareBoxTest : public ::testing::Test {
 protected:
  // Each action appends one line to sent, so a test can check order, arguments and silence with
  // one comparison. The flags print as 0 or 1: a start of s2 without sound at quality 2 reads
  // "start s2 0 2". The lambdas capture the fixture, so a box must not outlive the test body.
  std::unique_ptr<ShareBoxDialog> open(roommedia::LocalShareState share) {
    ShareBoxActions a;
    a.start = [this](QString id, bool sound, ShareQuality q) {
      sent << QStringLiteral("start %1 %2 %3").arg(id).arg(sound).arg(int(q));
    };
    a.setSound = [this](bool sound) { sent << QStringLiteral("sound %1").arg(sound); };
    a.setQuality = [this](ShareQuality q) { sent << QStringLiteral("quality %1").arg(int(q)); };
    a.switchSource = [this](QString id) { sent << QStringLiteral("switch ") + id; };
    a.stop = [this] { sent << QStringLiteral("stop"); };
    auto box = std::make_unique<ShareBoxDialog>(std::move(share), std::move(a), nullptr);
    QObject::connect(box.get(), &ShareBoxDialog::closeRequested, [this] { ++closes; });
    return box;
  }
  QStringList sent;
  // Counted across all boxes a test opens and not reset between them, so later expectations are
  // running totals.
  int closes = 0;
};

TEST_F(ShareBoxTest, ThePickIsSeededOnceTheSourcesArriveThePrimaryScreenFirst) {
  auto box = open({});
  EXPECT_TRUE(box->loading());
  EXPECT_FALSE(box->primaryEnabled());
  roommedia::LocalShareState listed;
  // The primary screen stands last on purpose: taking the first source would give w1 and taking
  // the first screen would give s1, so s2 can only come from the primary flag.
  listed.monitors = {window("w1"), screen("s1"), screen("s2", true)};
  box->setShare(listed);
  EXPECT_EQ(box->picked(), QStringLiteral("s2"));
  EXPECT_TRUE(box->sectioned());
  // The picked s2 drops out of the list here and nothing in it is primary, yet the pick must stay.
  listed.monitors = {window("w1"), screen("s1")};
  box->setShare(listed);
  EXPECT_EQ(box->picked(), QStringLiteral("s2")) << "seeded once";

  auto single = open({});
  roommedia::LocalShareState one;
  one.monitors = {screen("s1")};
  single->setShare(one);
  EXPECT_EQ(single->picked(), QStringLiteral("s1")) << "no primary: the first source";
  EXPECT_FALSE(single->sectioned()) << "screens only: no section label";
  EXPECT_EQ(single->screens().size(), 1);

  // The shared list has no primary screen, so the first-source rule would pick s1; s2 shows that
  // the running source seeds the pick.
  auto running = open(sharing(screen("s2")));
  EXPECT_EQ(running->picked(), QStringLiteral("s2"));
  EXPECT_FALSE(running->primaryEnabled()) << "Change screen waits for another pick";
  running->pick(QStringLiteral("w1"));
  EXPECT_TRUE(running->primaryEnabled());
}

TEST_F(ShareBoxTest, TheActionRowFollowsTheShareState) {
  struct Case {
    const char* what;
    roommedia::LocalShareState share;
    QString secondary;
    bool secondaryEnabled;
    QString primary;
    bool primaryEnabled;
  };
  roommedia::LocalShareState idle;
  idle.monitors = {screen("s1")};
  // Pending without a running share is a start; pending with one, as in the last row below, is a
  // switch. Cancel is disabled during the first, while Stop stays enabled during the second.
  roommedia::LocalShareState starting = idle;
  starting.isPending = true;
  const Case cases[] = {
      {"idle", idle, "Cancel", true, "Go Live", true},
      {"starting", starting, "Cancel", false, "Starting…", false},
      {"sharing", sharing(screen("s1")), "Stop", true, "Change screen", false},
      {"switching", sharing(screen("s1"), true), "Stop", true, "Switching…", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh box for each row, since a pick is seeded once and would carry over from the row
    // before.
    auto box = open(c.share);
    EXPECT_EQ(box->secondaryLabel(), c.secondary);
    EXPECT_EQ(box->secondaryEnabled(), c.secondaryEnabled);
    EXPECT_EQ(box->primaryLabel(), c.primary);
    EXPECT_EQ(box->primaryEnabled(), c.primaryEnabled);
    EXPECT_EQ(box->qualityEnabled(), !c.share.isPending);
  }
}

TEST_F(ShareBoxTest, ChoicesWaitForGoLiveBeforeAShareAndGoAtOnceWhileItRuns) {
  roommedia::LocalShareState idle;
  // No primary here, so s1 is the seeded pick and the s2 in the start line proves that the
  // explicit pick was used.
  idle.monitors = {screen("s1"), screen("s2")};
  auto box = open(idle);
  box->chooseQuality(2);
  box->chooseSound(false);
  box->pick(QStringLiteral("s2"));
  EXPECT_TRUE(sent.isEmpty());
  box->primary();
  EXPECT_EQ(sent, QStringList{"start s2 0 2"});
  EXPECT_EQ(closes, 0) << "open with Starting… until the share runs";
  roommedia::LocalShareState refused = idle;
  refused.refusal = roommedia::ShareRefusal::screenRecordingMissing;
  box->setShare(refused);
  EXPECT_EQ(box->refusalLine(), QStringLiteral("Couldn't start sharing. Try again."));
  // The move from no share to a running one closes the box, not the press of Go Live.
  box->setShare(sharing(screen("s2")));
  EXPECT_EQ(closes, 1) << "closes itself once the share runs";

  sent.clear();
  auto running = open(sharing(screen("s1")));
  running->chooseQuality(0);
  running->chooseSound(true);
  running->pick(QStringLiteral("s2"));
  running->primary();
  EXPECT_EQ(sent, (QStringList{"quality 0", "sound 1", "switch s2"}));
  // No new share state has been set since the choice of 0, so the row still reads smooth, the
  // quality in the state the box was opened with.
  EXPECT_EQ(running->quality(), int(ShareQuality::smooth)) << "the row shows what the share reports";
  EXPECT_EQ(closes, 1) << "Change screen keeps the box open";
  // Stop sends its action and asks to close at once, without waiting for a state in which the
  // share has ended.
  running->secondary();
  EXPECT_EQ(sent.last(), QStringLiteral("stop"));
  EXPECT_EQ(closes, 2);

  sent.clear();
  auto cancelled = open(idle);
  // With no share running the same button is Cancel: it closes the box and sends nothing.
  cancelled->secondary();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(closes, 3);
}

TEST_F(ShareBoxTest, QualitiesReadTheirSizeAndFrameRate) {
  const auto en = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  EXPECT_EQ(shareQualityCaption(en, ShareQuality::clear), QStringLiteral("1080p · 30 fps"));
  EXPECT_EQ(shareQualityCaption(en, ShareQuality::smooth), QStringLiteral("720p · 60 fps"));
  EXPECT_EQ(shareQualityCaption(en, ShareQuality::clearAndSmooth), QStringLiteral("1080p · 60 fps"));
  EXPECT_EQ(shareQualityKey(ShareQuality::clearAndSmooth), QStringLiteral("share-quality-clearAndSmooth"));
}

}  // namespace
}  // namespace ravok::voice::test
