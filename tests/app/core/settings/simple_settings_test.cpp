/*
 * Checks the settings that hold one simple value each: what a service holds after loading good,
 * bad or unreadable text, and what its setters write, delete or leave alone in the
 * FakeSecureStore. The Services struct puts all of them over one store, so a test can load
 * everything and look for side effects between keys. Two of the services first send a change
 * through a UserSettingsSender and store it after that succeeds; the tests swap in senders that
 * accept or refuse. Races between a load and a change are staged by holding the store, starting
 * both tasks and then releasing it.
 */
#include "core/settings/simple_settings.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "core/storage/token_storage.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Declared globally, beside QString, so that GoogleTest's argument-dependent lookup finds it and
// failures show readable text.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::settings {
namespace {

using test::FakeSecureStore;
namespace keys = storage::setting_keys;

// A sender that agrees to everything at once, so the two services that ask first behave like plain
// stored settings in tests that are not about sending.
QCoro::Task<void> accept(std::optional<bool>, std::optional<AvatarVisibility>) { co_return; }

// Every simple service over one store, as the registry makes them.
struct Services {
  // The store is taken by reference and has to outlive this object; the tests declare it first, so
  // it is destroyed last. The auto-download service gets an empty network check because tests
  // using this struct touch just its setting and never ask for a download decision. The version
  // text is what whatsNew.save() writes.
  explicit Services(FakeSecureStore& store)
      : theme(store),
        readReceipts(store),
        previews(store),
        appearOffline(store, accept),
        avatarVisibility(store, accept),
        autoDownload(store, {}),
        autoGain(store),
        noise(store),
        volume(store),
        camera(store),
        microphone(store),
        speaker(store),
        whatsNew(store, QStringLiteral("1.0.11")) {}

  // Each load finishes before the next one starts, so a test that needs a load in flight has to
  // call load() on a single service itself.
  void loadAll() {
    test::await(theme.load());
    test::await(readReceipts.load());
    test::await(previews.load());
    test::await(appearOffline.load());
    test::await(avatarVisibility.load());
    test::await(autoDownload.load());
    test::await(autoGain.load());
    test::await(noise.load());
    test::await(volume.load());
    test::await(camera.load());
    test::await(microphone.load());
    test::await(speaker.load());
    test::await(whatsNew.load());
  }

  // Expects the loads to have run: besides the values it checks isLoaded(), because a service that
  // had not loaded at all could show the same defaults.
  void expectDefaults() const {
    EXPECT_EQ(theme.mode(), ThemeMode::system);
    EXPECT_TRUE(readReceipts.isEnabled());
    EXPECT_TRUE(previews.isEnabled());
    EXPECT_FALSE(appearOffline.isEnabled());
    EXPECT_EQ(avatarVisibility.visibility(), AvatarVisibility::friends);
    EXPECT_EQ(autoDownload.setting(), AutoDownloadSetting::always);
    EXPECT_TRUE(autoGain.isOn());
    EXPECT_EQ(noise.level(), NoiseSuppressionLevel::medium);
    // No value means no check has been recorded, which is different from a recorded check that
    // failed.
    EXPECT_EQ(noise.highCheck(), std::nullopt);
    EXPECT_EQ(volume.volume(), 1.0);
    EXPECT_EQ(camera.deviceId(), std::nullopt);
    EXPECT_EQ(microphone.deviceId(), std::nullopt);
    EXPECT_EQ(speaker.deviceId(), std::nullopt);
    EXPECT_EQ(whatsNew.lastSeenVersion(), std::nullopt);
    // The list holds base-class pointers, so a service added to this struct must be added here by
    // hand or its loaded state goes unchecked.
    for (const SettingsService* s : std::initializer_list<const SettingsService*>{
             &theme, &readReceipts, &previews, &appearOffline, &avatarVisibility, &autoDownload, &autoGain, &noise,
             &volume, &camera, &microphone, &speaker, &whatsNew}) {
      EXPECT_TRUE(s->isLoaded());
    }
  }

  ThemeModeService theme;
  ReadReceiptToggleService readReceipts;
  NotificationPreviewToggleService previews;
  AppearOfflineService appearOffline;
  AvatarVisibilityService avatarVisibility;
  AutoDownloadPolicyService autoDownload;
  AutoGainControlService autoGain;
  NoiseSuppressionService noise;
  OutputVolumeService volume;
  ChosenCameraService camera;
  ChosenMicrophoneService microphone;
  ChosenSpeakerService speaker;
  WhatsNewSeenService whatsNew;
};

TEST(SettingsServices, EmptyStoreAndFailedReadsGiveTheDefaults) {
  FakeSecureStore empty;
  Services fromEmpty(empty);
  fromEmpty.loadAll();
  fromEmpty.expectDefaults();

  FakeSecureStore broken;
  for (const QString& key : {keys::themeMode, keys::readReceipts, keys::appearOffline, keys::outputVolume,
                             keys::noiseSuppression, keys::autoGainControl, keys::chosenCamera}) {
    broken.set(key, QStringLiteral("off"));  // would change several values if it were read
  }
  // Replaces the "off" set by the loop. That word would leave appearOffline at its default false
  // even if it were read, while "true" would show up as a wrong value.
  broken.set(keys::appearOffline, QStringLiteral("true"));
  // Comes after the values are in place and before the services are made, so that every load meets
  // a failing store. A failed read still has to end with the service loaded and at its default.
  broken.failAll();
  Services fromBroken(broken);
  fromBroken.loadAll();
  fromBroken.expectDefaults();
}

// Each case stores one raw word and gives a predicate over the loaded services, since the services
// expose their values through differently named and typed getters.
TEST(SettingsServices, KnownWordsAreReadAndUnknownWordsGiveTheDefault) {
  struct Case {
    QString key;
    QString stored;
    std::function<bool(const Services&)> holds;
  };
  // Words match exactly, including case: "Dark" falls back to system. A setting that defaults to
  // on is turned off by just its own word, so readReceipts ignores "no", and autoGain obeys "off"
  // but not "false". The stored form of wifiOnly is "wifi_only"; the enumerator's own spelling is
  // unknown and gives the default. Empty text counts as no value for the speaker and the last seen
  // version.
  const std::vector<Case> cases = {
      {keys::themeMode, "light", [](const Services& s) { return s.theme.mode() == ThemeMode::light; }},
      {keys::themeMode, "dark", [](const Services& s) { return s.theme.mode() == ThemeMode::dark; }},
      {keys::themeMode, "Dark", [](const Services& s) { return s.theme.mode() == ThemeMode::system; }},
      {keys::themeMode, "sepia", [](const Services& s) { return s.theme.mode() == ThemeMode::system; }},
      {keys::readReceipts, "false", [](const Services& s) { return !s.readReceipts.isEnabled(); }},
      {keys::readReceipts, "no", [](const Services& s) { return s.readReceipts.isEnabled(); }},
      {keys::notificationPreview, "false", [](const Services& s) { return !s.previews.isEnabled(); }},
      {keys::notificationPreview, "0", [](const Services& s) { return s.previews.isEnabled(); }},
      {keys::appearOffline, "true", [](const Services& s) { return s.appearOffline.isEnabled(); }},
      {keys::appearOffline, "yes", [](const Services& s) { return !s.appearOffline.isEnabled(); }},
      {keys::avatarVisibility, "public",
       [](const Services& s) { return s.avatarVisibility.visibility() == AvatarVisibility::public_; }},
      {keys::avatarVisibility, "everyone",
       [](const Services& s) { return s.avatarVisibility.visibility() == AvatarVisibility::friends; }},
      {keys::mediaAutoDownload, "never",
       [](const Services& s) { return s.autoDownload.setting() == AutoDownloadSetting::never; }},
      {keys::mediaAutoDownload, "wifi_only",
       [](const Services& s) { return s.autoDownload.setting() == AutoDownloadSetting::wifiOnly; }},
      {keys::mediaAutoDownload, "wifiOnly",
       [](const Services& s) { return s.autoDownload.setting() == AutoDownloadSetting::always; }},
      {keys::autoGainControl, "off", [](const Services& s) { return !s.autoGain.isOn(); }},
      {keys::autoGainControl, "false", [](const Services& s) { return s.autoGain.isOn(); }},
      {keys::noiseSuppression, "off", [](const Services& s) { return s.noise.level() == NoiseSuppressionLevel::off; }},
      {keys::noiseSuppression, "high",
       [](const Services& s) { return s.noise.level() == NoiseSuppressionLevel::high; }},
      {keys::noiseSuppression, "ultra",
       [](const Services& s) { return s.noise.level() == NoiseSuppressionLevel::medium; }},
      {keys::chosenCamera, "cam-2", [](const Services& s) { return s.camera.deviceId() == QStringLiteral("cam-2"); }},
      {keys::chosenSpeaker, "", [](const Services& s) { return s.speaker.deviceId() == std::nullopt; }},
      {keys::whatsNewSeen, "1.0.10",
       [](const Services& s) { return s.whatsNew.lastSeenVersion() == QStringLiteral("1.0.10"); }},
      {keys::whatsNewSeen, "", [](const Services& s) { return s.whatsNew.lastSeenVersion() == std::nullopt; }},
  };
  for (const auto& c : cases) {
    // A new store for each case keeps one case's key from affecting the next.
    FakeSecureStore store;
    store.set(c.key, c.stored);
    Services services(store);
    services.loadAll();
    EXPECT_TRUE(c.holds(services)) << c.key.toStdString() << " = " << c.stored.toStdString();
  }
}

TEST(SettingsServices, OutputVolumeIsClampedAndNeverNotANumber) {
  const double inf = std::numeric_limits<double>::infinity();
  // Finite numbers are clamped to the range 0 to 2, so "3.5" gives 2.0 and "-1" gives 0.0. Text
  // that is not a finite number gives the default 1.0 instead of the nearest end of the range.
  // That includes "1e400", which is too large for a double.
  const std::vector<std::pair<QString, double>> loads = {{"3.5", 2.0},  {"-1", 0.0},  {"0.25", 0.25}, {"nan", 1.0},
                                                         {"NaN", 1.0},  {"inf", 1.0}, {"-inf", 1.0},  {"Infinity", 1.0},
                                                         {"loud", 1.0}, {"", 1.0},    {"1e400", 1.0}};
  for (const auto& [stored, expected] : loads) {
    FakeSecureStore store;
    store.set(keys::outputVolume, stored);
    OutputVolumeService volume(store);
    test::await(volume.load());
    EXPECT_EQ(volume.volume(), expected) << stored.toStdString();
  }

  // One setVolume call, with the value then held in memory and the text then left in the store.
  struct Set {
    double volume;
    bool remember;
    double held;
    std::optional<QString> stored;  // nullopt: the key is deleted (or, without remember, untouched)
  };
  // The default 1.0 is kept by deleting the key, not by writing "1". Infinities passed to the
  // setter are clamped to 2 or 0, unlike the stored text "inf", which loads as 1.0. NaN cannot be
  // ordered against the limits, so it becomes the default and deletes the key as well.
  const std::vector<Set> sets = {{1.0, true, 1.0, std::nullopt},
                                 {0.5, true, 0.5, "0.5"},
                                 {7.0, true, 2.0, "2"},
                                 {-3.0, true, 0.0, "0"},
                                 {inf, true, 2.0, "2"},
                                 {-inf, true, 0.0, "0"},
                                 {std::nan(""), true, 1.0, std::nullopt},
                                 {1.25, true, 1.25, "1.25"}};
  for (const auto& s : sets) {
    FakeSecureStore store;
    // Starts from a value that no case expects, so a deletion or a write cannot be mistaken for
    // the starting state.
    store.set(keys::outputVolume, QStringLiteral("0.75"));
    OutputVolumeService volume(store);
    test::await(volume.load());
    test::await(volume.setVolume(s.volume, s.remember));
    EXPECT_EQ(volume.volume(), s.held) << s.volume;
    EXPECT_EQ(store.value(keys::outputVolume), s.stored) << s.volume;
  }

  // While the slider moves only memory changes.
  FakeSecureStore store;
  OutputVolumeService volume(store);
  test::await(volume.setVolume(0.5, false));
  EXPECT_EQ(volume.volume(), 0.5);
  EXPECT_TRUE(store.changes().isEmpty());
  // The end of the drag writes even when the value is already held.
  test::await(volume.setVolume(0.5));
  test::await(volume.setVolume(0.5));
  EXPECT_EQ(store.changes(), (QStringList{"write:output_volume", "write:output_volume"}));
  // Reset removes the key, so the next load finds nothing and gives the default.
  test::await(volume.reset());
  EXPECT_FALSE(store.contains(keys::outputVolume));

  // The written text reads back as the same number.
  for (const double v : {0.1, 1.0 / 3.0, 0.30000000000000004, 1.9999999999999998}) {
    bool ok = false;
    EXPECT_EQ(OutputVolumeService::storedForm(v).toDouble(&ok), v);
    EXPECT_TRUE(ok);
  }
}

TEST(SettingsServices, WritesAndDeletesAsEachServiceStoresIt) {
  FakeSecureStore store;
  Services s(store);
  s.loadAll();
  // Starts the record afresh after the loads, so that the list compared at the end begins with the
  // first setter call.
  store.clearCalls();

  test::await(s.theme.setMode(ThemeMode::dark));
  test::await(s.theme.setMode(ThemeMode::dark));  // loaded and equal: nothing
  // System is the default, yet it is written out as a word. The theme key is not deleted the way
  // the auto-gain key is below.
  test::await(s.theme.setMode(ThemeMode::system));
  EXPECT_EQ(store.value(keys::themeMode), QStringLiteral("system"));

  test::await(s.autoGain.setOn(false));
  EXPECT_EQ(store.value(keys::autoGainControl), QStringLiteral("off"));
  // On is the default here and is stored by deleting the key. The second call finds the key
  // already gone and still issues a delete, which is why the list below has two in a row.
  test::await(s.autoGain.setOn(true));
  test::await(s.autoGain.setOn(true));  // every call writes
  EXPECT_FALSE(store.contains(keys::autoGainControl));

  // Medium is already the level held after loading, and it is still written, so this service
  // neither skips equal values nor deletes its key for the default.
  test::await(s.noise.setLevel(NoiseSuppressionLevel::medium));  // every call writes
  EXPECT_EQ(store.value(keys::noiseSuppression), QStringLiteral("medium"));

  test::await(s.autoDownload.setSetting(AutoDownloadSetting::wifiOnly));
  EXPECT_EQ(store.value(keys::mediaAutoDownload), QStringLiteral("wifi_only"));

  test::await(s.camera.setDeviceId(QStringLiteral("cam-1")));
  test::await(s.camera.setDeviceId(QStringLiteral("cam-1")));  // the loaded id again: nothing
  // No device is stored by deleting the key, so the next load gives nullopt again.
  test::await(s.camera.setDeviceId(std::nullopt));
  EXPECT_FALSE(store.contains(keys::chosenCamera));

  // Saving writes the version given to the constructor and updates the value in memory too, with
  // no reload needed.
  test::await(s.whatsNew.save());
  EXPECT_EQ(store.value(keys::whatsNewSeen), QStringLiteral("1.0.11"));
  EXPECT_EQ(s.whatsNew.lastSeenVersion(), QStringLiteral("1.0.11"));

  // The exact sequence matters, not just the final values: a skipped call must leave no entry. Two
  // of the three theme calls and two of the three camera calls appear here, while all three
  // auto-gain calls do.
  EXPECT_EQ(store.changes(),
            (QStringList{"write:theme_mode", "write:theme_mode", "write:auto_gain_control", "delete:auto_gain_control",
                         "delete:auto_gain_control", "write:noise_suppression", "write:media_auto_download",
                         "write:chosen_camera", "delete:chosen_camera", "write:whats_new_seen"}));
}

TEST(SettingsServices, FailedWriteKeepsTheChangeInMemory) {
  FakeSecureStore store;
  ReadReceiptToggleService receipts(store);
  test::await(receipts.load());
  QSignalSpy published(&receipts, &BroadcastToggle::published);
  // Fails the store after the load has succeeded, so only the write is affected. The setter must
  // not throw, or the await below would end the test.
  store.failAll();
  test::await(receipts.setEnabled(false));
  EXPECT_FALSE(receipts.isEnabled());
  ASSERT_EQ(published.count(), 1);  // published although the write failed
  EXPECT_EQ(published.at(0).at(0).toBool(), false);
  // The value in memory is already false, so nothing is published again, even though the store
  // never received the first change.
  test::await(receipts.setEnabled(false));
  EXPECT_EQ(published.count(), 1);
}

// The user's change has to win over an older stored value, even when the read was started first.
TEST(SettingsServices, ALateLoadNeverOverwritesAChange) {
  FakeSecureStore store;
  store.set(keys::themeMode, QStringLiteral("light"));
  ThemeModeService theme(store);
  QSignalSpy changed(&theme, &SettingsService::changed);
  store.hold();
  // A QCoro task starts running when it is called, so with the store held the load is under way
  // but cannot finish. The change to dark is then made before "light" can arrive. Awaiting the
  // load here would hang, as the store is released further down.
  auto load = theme.load();
  auto set = theme.setMode(ThemeMode::dark);
  store.release();
  // The tasks are move-only, so they are handed over to await.
  test::await(std::move(load));
  test::await(std::move(set));
  EXPECT_EQ(theme.mode(), ThemeMode::dark);
  EXPECT_EQ(store.value(keys::themeMode), QStringLiteral("dark"));
  // The change to dark signals once. The late load adds no signal of its own, as it has nothing to
  // apply.
  EXPECT_EQ(changed.count(), 1);
}

TEST(SettingsServices, ServiceFirstTogglesStoreOnlyWhatTheServiceAccepted) {
  FakeSecureStore store;
  std::vector<std::pair<std::optional<bool>, std::optional<AvatarVisibility>>> sent;
  bool refuse = true;
  // Captures by reference, so clearing refuse later changes how the sender already given to both
  // services answers.
  UserSettingsSender send = [&](std::optional<bool> offline,
                                std::optional<AvatarVisibility> visibility) -> QCoro::Task<void> {
    // Recorded before the refusal, so refused attempts are counted as well.
    sent.emplace_back(offline, visibility);
    if (refuse) throw std::runtime_error("refused");
    co_return;
  };
  AppearOfflineService offline(store, send);
  AvatarVisibilityService visibility(store, send);
  test::await(offline.load());
  test::await(visibility.load());

  // The sender's exception reaches the caller, and neither memory nor the store may change,
  // because the value is applied after the send succeeds.
  EXPECT_THROW(test::await(offline.setEnabled(true)), std::runtime_error);
  EXPECT_FALSE(offline.isEnabled());
  EXPECT_FALSE(store.contains(keys::appearOffline));
  EXPECT_THROW(test::await(visibility.setVisibility(AvatarVisibility::public_)), std::runtime_error);
  EXPECT_EQ(visibility.visibility(), AvatarVisibility::friends);

  refuse = false;
  test::await(offline.setEnabled(true));
  test::await(visibility.setVisibility(AvatarVisibility::public_));
  EXPECT_TRUE(offline.isEnabled());
  EXPECT_EQ(store.value(keys::appearOffline), QStringLiteral("true"));
  EXPECT_EQ(store.value(keys::avatarVisibility), QStringLiteral("public"));
  // Two refused and two accepted sends. Entries 2 and 3 are the accepted ones, each filling just
  // its own field and leaving the other as nullopt, so a change to one setting does not carry the
  // other along.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].first, true);
  EXPECT_EQ(sent[2].second, std::nullopt);
  EXPECT_EQ(sent[3].first, std::nullopt);
  EXPECT_EQ(sent[3].second, AvatarVisibility::public_);

  test::await(offline.setEnabled(true));  // equal: the service is not asked again
  EXPECT_EQ(sent.size(), 4u);
}

TEST(SettingsServices, AutoDownloadDecision) {
  struct Case {
    AutoDownloadSetting setting;
    int unmetered;  // 1 yes, 0 no, -1 the check fails
    bool expected;
  };
  // The network matters for wifiOnly alone: always downloads on a metered network and never
  // refuses on an unmetered one. A check that throws counts as metered, so the answer is no and
  // the exception does not reach the caller.
  const std::vector<Case> cases = {{AutoDownloadSetting::always, 0, true},
                                   {AutoDownloadSetting::never, 1, false},
                                   {AutoDownloadSetting::wifiOnly, 1, true},
                                   {AutoDownloadSetting::wifiOnly, 0, false},
                                   {AutoDownloadSetting::wifiOnly, -1, false}};
  for (const auto& c : cases) {
    FakeSecureStore store;
    const int unmetered = c.unmetered;
    AutoDownloadPolicyService policy(store, [unmetered]() -> QCoro::Task<bool> {
      if (unmetered < 0) throw std::runtime_error("no monitor");
      co_return unmetered == 1;
    });
    // There is no load beforehand: a setter works on a service that has not loaded yet.
    test::await(policy.setSetting(c.setting));
    EXPECT_EQ(test::await(policy.shouldAutoDownloadOriginal()), c.expected) << static_cast<int>(c.setting);
  }
}

TEST(SettingsServices, HighCheckRecord) {
  const QString full =
      QStringLiteral(R"({"passed":true,"burstMeanMs":1.5,"pacedLate":2,"pacedWorstMs":9.25,"build":"b1","drops":3})");
  struct Case {
    QString stored;
    bool hasCheck;
    int drops;
  };
  // The fields of the check itself are strict: if one is missing or has the wrong type, the whole
  // record is dropped. For pacedLate that includes a fraction such as 0.5. The drop count is
  // lenient: when it is absent, fractional or too large it reads as 0 and the check is kept.
  const std::vector<Case> cases = {
      {full, true, 3},
      {R"({"passed":false,"burstMeanMs":1,"pacedLate":0,"pacedWorstMs":2,"build":"b"})", true, 0},
      {R"({"passed":true,"burstMeanMs":1,"pacedLate":0,"pacedWorstMs":2,"build":"b","drops":1.5})", true, 0},
      // An integer no drop count can hold (a damaged or edited file) counts as none.
      {R"({"passed":true,"burstMeanMs":1,"pacedLate":0,"pacedWorstMs":2,"build":"b","drops":4000000000000})", true, 0},
      {R"({"passed":true,"burstMeanMs":1,"pacedLate":0,"pacedWorstMs":2})", false, 0},
      {R"({"passed":true,"burstMeanMs":1,"pacedLate":0,"pacedWorstMs":null,"build":"b"})", false, 0},
      {R"({"passed":"yes","burstMeanMs":1,"pacedLate":0,"pacedWorstMs":2,"build":"b"})", false, 0},
      {R"({"passed":true,"burstMeanMs":1,"pacedLate":0.5,"pacedWorstMs":2,"build":"b"})", false, 0},
      {"not json", false, 0},
  };
  for (const auto& c : cases) {
    FakeSecureStore store;
    store.set(keys::noiseSuppressionHighCheck, c.stored);
    NoiseSuppressionService noise(store);
    test::await(noise.load());
    EXPECT_EQ(noise.highCheck().has_value(), c.hasCheck) << c.stored.toStdString();
    // Without a check the drop count must read as 0.
    EXPECT_EQ(noise.highDrops(), c.drops) << c.stored.toStdString();
  }

  FakeSecureStore store;
  NoiseSuppressionService noise(store);
  test::await(noise.setHighDrops(4));  // no check held: nothing
  EXPECT_TRUE(store.changes().isEmpty());
  const HighCheck check{true, 1.5, 2, 9.25, QStringLiteral("b1")};
  test::await(noise.setHighCheck(check));
  // Sets the count on the check already held, and the pair is stored together: a second service
  // reading the same store gets both back.
  test::await(noise.setHighDrops(3));
  NoiseSuppressionService reloaded(store);
  test::await(reloaded.load());
  EXPECT_EQ(reloaded.highCheck(), check);
  EXPECT_EQ(reloaded.highDrops(), 3);

  // A check set while the stored one is being read stays.
  FakeSecureStore slow;
  slow.set(keys::noiseSuppressionHighCheck, full);
  NoiseSuppressionService racing(slow);
  // Held before the load starts, so the stored record with 3 drops is still on its way when the
  // new check with 1 drop is set.
  slow.hold();
  auto load = racing.load();
  // Differs from the stored record in its result, numbers and build, so a mix of old and new
  // fields would fail the comparison.
  const HighCheck fresh{false, 0, 0, 0, QStringLiteral("b2")};
  auto set = racing.setHighCheck(fresh, 1);
  slow.release();
  test::await(std::move(load));
  test::await(std::move(set));
  EXPECT_EQ(racing.highCheck(), fresh);
  EXPECT_EQ(racing.highDrops(), 1);
}

// Settings and tokens share one store, so clearing the tokens must leave the settings' keys alone.
// The steps are a sign-in as u1, a sign-out that also clears the owner marker, and a sign-in as
// u2.
TEST(SettingsServices, SettingsOutliveASignOut) {
  FakeSecureStore store;
  Services s(store);
  test::await(s.theme.setMode(ThemeMode::dark));
  test::await(s.volume.setVolume(1.5));
  test::await(s.camera.setDeviceId(QStringLiteral("cam")));
  storage::TokenStorage tokens(store, QStringLiteral("https://x"));
  test::await(tokens.saveTokens(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("u1"), 1));
  test::await(tokens.clearTokens());
  test::await(tokens.clearOwnerMarker());
  test::await(tokens.saveTokens(QStringLiteral("b"), QStringLiteral("s"), QStringLiteral("u2"), 2));

  // New services over the same store can know the values only by reading them, which proves that
  // they were still stored and not just held in memory.
  Services next(store);
  next.loadAll();
  EXPECT_EQ(next.theme.mode(), ThemeMode::dark);
  EXPECT_EQ(next.volume.volume(), 1.5);
  EXPECT_EQ(next.camera.deviceId(), QStringLiteral("cam"));
}

}  // namespace
}  // namespace ravok::settings
