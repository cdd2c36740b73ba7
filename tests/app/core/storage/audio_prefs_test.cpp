/*
 * Checks the per-user audio settings at three levels: the value type, the table rows behind it,
 * and LocalAudioPrefs, which loads the rows into memory, answers from there and writes changes
 * back to the table.
 */
#include <gtest/gtest.h>

#include "core/storage/audio_prefs.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::await;

TEST(LocalAudioPrefValue, PercentAndText) {
  EXPECT_EQ(LocalAudioPref{}.percent(), 100);
  EXPECT_EQ((LocalAudioPref{0.005, false}).percent(), 1) << "halves away from zero";
  EXPECT_EQ((LocalAudioPref{0.4, true}).toString(), "LocalAudioPref(40%, muted)");
  EXPECT_EQ(LocalAudioPref{}.toString(), "LocalAudioPref(100%)");
  EXPECT_EQ(LocalAudioPref{}.copyWith(0.5, std::nullopt), (LocalAudioPref{0.5, false}));
}

TEST_F(QueryTest, AudioPrefRowsTakeDefaultsAndRefuseBadFlags) {
  UserAudioPrefsCompanion row;
  row.userId = QString("u");
  on([=](Connection& c) { upsertUserAudioPref(c, row); });
  const auto rows = on([](Connection& c) { return allUserAudioPrefs(c); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].volume, 1.0);
  EXPECT_FALSE(rows[0].muted);
  // The table itself rejects a flag other than 0 or 1.
  EXPECT_ANY_THROW(sql("INSERT INTO user_audio_prefs (user_id, muted) VALUES ('x', 2)"));
}

TEST_F(QueryTest, LocalAudioPrefsChangeInMemoryFirstAndWriteThrough) {
  sql("INSERT INTO user_audio_prefs (user_id, volume, muted) VALUES ('loaded', 0.4, 0)");
  LocalAudioPrefs prefs(db());
  await(prefs.load());
  EXPECT_EQ(prefs.prefFor("loaded"), (LocalAudioPref{0.4, false}));
  EXPECT_EQ(prefs.prefFor("nobody"), LocalAudioPref{});

  QStringList events;
  QObject::connect(&prefs, &LocalAudioPrefs::changed, [&](const QString& id) { events << id; });
  std::vector<LocalAudioPref> watched;
  QObject context;
  // The watcher is called at once with the current value, which is why the list checked below
  // starts with the unchanged 0.4.
  prefs.watch("loaded", &context, [&](const LocalAudioPref& p) { watched.push_back(p); });

  await(prefs.setMuted("loaded", true));
  // Repeating the same value changes nothing, so neither the signal nor the watcher fires again.
  await(prefs.setMuted("loaded", true));
  // Out-of-range volumes are clamped: 3.0 is stored as 2.0, read below as 20 after the scaling by
  // ten, and -1 as 0.
  await(prefs.setVolume("other", 3.0));
  await(prefs.setVolume("neg", -1));
  EXPECT_EQ(events, (QStringList{"loaded", "other", "neg"}));
  EXPECT_EQ(watched, (std::vector<LocalAudioPref>{{0.4, false}, {0.4, true}}));
  EXPECT_EQ(prefs.mutedUserIds(), QSet<QString>{"loaded"});

  // Only the volume returns to 1.0; the mute set earlier must survive.
  await(prefs.resetVolume("loaded"));
  EXPECT_EQ(
      scalar(db(), "SELECT COUNT(*) FROM user_audio_prefs WHERE user_id = 'loaded' AND volume = 1.0 AND muted = 1"), 1);
  EXPECT_EQ(scalar(db(), "SELECT CAST(volume * 10 AS INTEGER) FROM user_audio_prefs WHERE user_id = 'other'"), 20);
  EXPECT_EQ(scalar(db(), "SELECT CAST(volume * 10 AS INTEGER) FROM user_audio_prefs WHERE user_id = 'neg'"), 0);
}
