// The settings screens' pure rules: the entries and the page's two forms, sizes and the storage
// split, and which release notes a start shows.

#include <gtest/gtest.h>

#include "features/settings/media_storage.h"
#include "features/settings/release_notes.h"
#include "features/settings/settings_entries.h"

namespace ravok::settings_screens {
namespace {

QStringList idsOf(const QList<SettingsEntry>& entries) {
  QStringList ids;
  for (const SettingsEntry& e : entries) ids << e.id;
  return ids;
}

TEST(SettingsEntriesTest, OthersSeeTwelveAndMakersThirteenInTheirOrderNeverNotifications) {
  const auto texts = l10n::AppLocalizations::lookup("en");
  const QList<SettingsEntry> others = settingsEntries(texts, EntryFacts{});
  EXPECT_EQ(idsOf(others), QStringList({"profile", "devices", "privacy", "blocked", "password", "appearance",
                                        "language", "media", "voice-video", "windows", "storage", "about"}));
  // The maker's entry goes in at index 5, after password, and moves everything behind it by one:
  // appearance goes from 5 to 6 and becomes the first of the App section.
  EntryFacts maker;
  maker.maker = true;
  const QList<SettingsEntry> makers = settingsEntries(texts, maker);
  ASSERT_EQ(makers.size(), 13);
  EXPECT_EQ(makers[5].id, "bots");
  EXPECT_EQ(makers[5].rowKey, "settings_your_bots_row");
  EXPECT_EQ(makers[5].route, "/settings/bots");
  EXPECT_EQ(makers[6].section, "App");
  EXPECT_EQ(makers.last().section, "") << "About stands apart";
  EXPECT_EQ(makers[4].section, "Account");
  // The notifications entry depends on its own fact and is absent from the default list above.
  EntryFacts browser;
  browser.browserNotifications = true;
  EXPECT_TRUE(idsOf(settingsEntries(texts, browser)).contains("notifications"));
  const auto tr = l10n::AppLocalizations::lookup("tr");
  // These indices count in the list without bots, where voice-video is 8 and windows is 9.
  EXPECT_EQ(settingsEntries(tr, EntryFacts{})[8].title, "Ses ve Görüntü");
  EXPECT_EQ(settingsEntries(tr, EntryFacts{})[9].title, "Windows");
}

TEST(SettingsEntriesTest, TheWorkspaceStartsAtSevenHundredTwenty) {
  // The width is a real number and the limit belongs to the wider form: 719.9 is still one pane,
  // 720 is two.
  EXPECT_FALSE(twoPane(719.9));
  EXPECT_TRUE(twoPane(720));
  // The second limit works the same way: 959 is split and 960 docked.
  EXPECT_EQ(settingsPaneLayout(959), SettingsPaneLayout::split);
  EXPECT_EQ(settingsPaneLayout(960), SettingsPaneLayout::docked);
}

// 1024 bytes are exactly one unit and read "1 KB", while 1025 gets a decimal, "1.0 KB". 1048575 is
// a byte short of a megabyte: the unit is picked before rounding, so 1023.999 KB reads "1024 KB".
// TB is the last unit, so larger sizes just count up in it.
TEST(StorageRulesTest, HumanBytes) {
  // The LL makes the whole product 64 bits wide. The result is 2 to the power of 40, which a
  // 32-bit int can't hold.
  const qint64 tb = 1024LL * 1024 * 1024 * 1024;
  const std::pair<qint64, const char*> table[] = {{0, "0 B"},
                                                  {1023, "1023 B"},
                                                  {1024, "1 KB"},
                                                  {1025, "1.0 KB"},
                                                  {1536, "1.5 KB"},
                                                  {2048, "2 KB"},
                                                  {102400, "100 KB"},
                                                  {1048575, "1024 KB"},
                                                  {1048576, "1 MB"},
                                                  {1073741824, "1 GB"},
                                                  {5 * tb, "5 TB"},
                                                  {2 * tb * 1024, "2048 TB"},
                                                  {1024 * 1024 * 99 + 1024 * 1024 / 2, "99.5 MB"}};
  for (const auto& [bytes, text] : table) EXPECT_EQ(humanBytes(bytes), text) << bytes;
}

storage::MediaFile fileOf(const QString& key, qint64 size, std::optional<QDateTime> expiresAt) {
  storage::MediaFile row;
  row.storageKey = key;
  row.filename = key + ".jpg";
  row.sizeBytes = size;
  row.expiresAt = expiresAt;
  return row;
}

TEST(StorageRulesTest, OnlyAFutureExpiryIsRefetchableAndTheOrderStays) {
  // A fixed moment is passed in as `now`, so the split doesn't depend on the real clock.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
  const MediaStorageSplit split = MediaStorageSplit::of(
      {fileOf("a", 1536, now.addSecs(60)), fileOf("b", 900, std::nullopt), fileOf("c", 512, now.addSecs(3600)),
       fileOf("d", 100, now), fileOf("e", 50, now.addSecs(-1))},
      now);
  ASSERT_EQ(split.refetchable.size(), 2u);
  EXPECT_EQ(split.refetchable[0].storageKey, "a");
  EXPECT_EQ(split.refetchable[1].storageKey, "c");
  // a and c add up to 1536 + 512 = 2048 bytes, exactly 2 KB.
  EXPECT_EQ(humanBytes(split.refetchableBytes()), "2 KB");
  ASSERT_EQ(split.onlyCopy.size(), 3u) << "no expiry, the expiry now, and a passed one";
  // The only copies keep their input order b, d, e. d expires at `now` itself, so the expiry has
  // to be strictly later to count as refetchable.
  EXPECT_EQ(split.onlyCopy[1].storageKey, "d");
  // 900 + 100 + 50.
  EXPECT_EQ(split.onlyCopyBytes(), 1050);
  EXPECT_TRUE(MediaStorageSplit::of({}, now).isEmpty());
}

// Takes this build's facts and replaces just the running version, so the notes under test are the
// real ones.
ReleaseNotesFacts running(const char* version) {
  ReleaseNotesFacts facts = ReleaseNotesFacts::thisBuild();
  facts.running = QString::fromLatin1(version);
  return facts;
}

// Writes an entry as its version and number of notes, such as "1.0.10:2", so one comparison covers
// which entries are shown, their order and how many notes each kept.
QStringList versionsOf(const QList<ReleaseNotesEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.version + ":" + QString::number(e.notes.size());
  return out;
}

TEST(ReleaseNotesTest, TheDueRule) {
  const auto facts = running("1.0.11");
  // A readable older version gets everything after it, newest first: 1.0.8 gives 1.0.11, 1.0.10
  // and 1.0.9. With none stored, the sign-in at the start decides between the newest entry and
  // nothing, and "abc" is treated like none. "1.0.11+7" equals 1.0.11. When the stored version is
  // the running one or newer, nothing is shown and the marker is left alone.
  struct Case {
    std::optional<QString> seen;
    bool signedInAtStart;
    QStringList shown;
    bool marker;
  } cases[] = {
      {"1.0.10", false, {"1.0.11:1"}, true},
      {"1.0.9", true, {"1.0.11:1", "1.0.10:2"}, true},
      {"1.0.8", false, {"1.0.11:1", "1.0.10:2", "1.0.9:6"}, true},
      {std::nullopt, true, {"1.0.11:1"}, true},
      {std::nullopt, false, {}, true},
      {"abc", true, {"1.0.11:1"}, true},
      {"", false, {}, true},
      {"1.0.11", true, {}, false},
      {"1.0.11+7", true, {}, false},
      {"2.0.0", true, {}, false},
  };
  for (const Case& c : cases) {
    const WhatsNewDue due = whatsNewDue(c.seen, c.signedInAtStart, facts);
    EXPECT_EQ(versionsOf(due.entries), c.shown) << c.seen.value_or("none").toStdString();
    EXPECT_EQ(due.writeMarker, c.marker) << c.seen.value_or("none").toStdString();
  }
  // A running version that can't be read gives no entries and no marker, so a good stored value
  // isn't overwritten with it.
  EXPECT_TRUE(whatsNewDue("1.0.9", true, running("nonsense")).entries.isEmpty());
  EXPECT_FALSE(whatsNewDue("1.0.9", true, running("nonsense")).writeMarker);
}

TEST(ReleaseNotesTest, TheLatestIsTheNewestUpToTheRunningVersion) {
  EXPECT_EQ(latestReleaseNotes(running("1.0.11"))->version, "1.0.11");
  EXPECT_EQ(latestReleaseNotes(running("1.0.10"))->version, "1.0.10");
  EXPECT_EQ(latestReleaseNotes(running("1.0.10"))->notes.size(), 2) << "the phones' note is left out";
  // No entry is as old as 1.0.8, so the result is empty. Callers have to check before they read
  // it.
  EXPECT_FALSE(latestReleaseNotes(running("1.0.8")).has_value());
  // Without an argument the function goes by this build, so this expectation has to move along
  // with the newest notes.
  EXPECT_EQ(latestReleaseNotes()->version, "1.0.11");
}

}  // namespace
}  // namespace ravok::settings_screens
