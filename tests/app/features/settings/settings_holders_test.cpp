// The settings screens' holders and models over fakes: what's new once per run, the deletion's
// steps and refusals, the preferences' writes, storage's freeing, feedback and the page's asks.

#include <gtest/gtest.h>
#include <QTest>

#include "core/navigation/settings_category.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/tray/tray_prefs.h"
#include "features/settings/delete_account_cubit.h"
#include "features/settings/feedback_form.h"
#include "features/settings/preference_view_models.h"
#include "features/settings/settings_page_view_model.h"
#include "features/settings/storage_view_model.h"
#include "features/settings/whats_new.h"
#include "features/settings/whats_new_sheet.h"
#include "settings_fakes.h"
#include "support/fake_clock.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::settings_screens {
namespace {

using namespace ravok::settings_screens::test;
using ravok::test::await;
using ravok::test::FakeOverlayPresenter;
using ravok::test::FakeSecureStore;

// Runs a fixed five passes of the event loop, so a continuation posted by one pass gets its turn
// in a later one. It doesn't wait: a chain of work needing more than five passes is still
// unfinished when the caller's expectations run.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// --- What's new ---

struct WhatsNewTest : ::testing::Test {
  // Members are initialised in the order they are declared. `seen` is made from `store` and
  // `whatsNew` from `seen`, so these lines can't be reordered.
  FakeSecureStore store;
  // The version given here counts as the running one and is what ends up in the store as the
  // marker.
  settings::WhatsNewSeenService seen{store, QStringLiteral("1.0.11")};
  FakeSession session;
  WhatsNew whatsNew{seen};
};

// With 1.0.9 seen and 1.0.11 running, the notes of 1.0.11 and 1.0.10 are due, hence the size of
// two. The claim is then taken, given back, taken again and finally used up.
TEST_F(WhatsNewTest, OneClaimAtATimeAndASheetClosedWhileSignedInEndsTheRunAndWritesTheMarker) {
  store.set("whats_new_seen", "1.0.9");
  // The phase is still undecided when watching starts, so the first phase after restoring settles
  // signedInAtStart(). Here that is signedIn.
  session.now = SessionView::Phase::restoring;
  whatsNew.watchStart(session);
  session.become(SessionView::Phase::signedIn);
  EXPECT_EQ(whatsNew.signedInAtStart(), true);
  const auto first = await(whatsNew.claim());
  ASSERT_EQ(first.size(), 2);
  EXPECT_TRUE(await(whatsNew.claim()).isEmpty()) << "claimed already";
  // release() gives the claim back without touching the marker, so the same two entries can be
  // claimed again.
  whatsNew.release();
  EXPECT_EQ(await(whatsNew.claim()).size(), 2) << "given back";
  EXPECT_EQ(store.value("whats_new_seen"), "1.0.9") << "not before the sheet closed";
  // sheetDown() while signed in is the step that writes the marker and closes the run. After it a
  // claim finds nothing.
  await(whatsNew.sheetDown());
  EXPECT_EQ(store.value("whats_new_seen"), "1.0.11");
  EXPECT_TRUE(await(whatsNew.claim()).isEmpty()) << "nothing more this run";
}

TEST_F(WhatsNewTest, ASignOutWhileTheSheetIsUpKeepsTheNotesForTheNextSignIn) {
  store.set("whats_new_seen", "1.0.10");
  whatsNew.watchStart(session);
  ASSERT_EQ(await(whatsNew.claim()).size(), 1);
  // The phase has to leave signedIn before sheetDown() runs, because sheetDown() goes by the phase
  // at that moment. The marker stays at 1.0.10 and the entry of 1.0.11 can be claimed again after
  // the next sign-in.
  session.become(SessionView::Phase::signingOut);
  await(whatsNew.sheetDown());
  EXPECT_EQ(store.value("whats_new_seen"), "1.0.10");
  session.become(SessionView::Phase::signedIn);
  EXPECT_EQ(await(whatsNew.claim()).size(), 1);
}

TEST_F(WhatsNewTest, AFreshInstallationShowsNothingAndWritesTheMarkerAtOnce) {
  // No marker is stored, so the phase that follows restoring decides. signedOut comes first and
  // makes this a fresh installation; had signedIn come first, the newest notes would be due.
  session.now = SessionView::Phase::restoring;
  whatsNew.watchStart(session);
  session.become(SessionView::Phase::signedOut);
  session.become(SessionView::Phase::signedIn);
  EXPECT_EQ(whatsNew.signedInAtStart(), false) << "a later sign-in does not change it";
  EXPECT_FALSE(store.contains("whats_new_seen"));
  // The claim itself writes the marker, although it hands out nothing. Until then the key is
  // absent, which the line before checks.
  EXPECT_TRUE(await(whatsNew.claim()).isEmpty());
  EXPECT_EQ(store.value("whats_new_seen"), "1.0.11");
}

TEST_F(WhatsNewTest, TheWatcherWaitsForTheShellAndForCallsToEnd) {
  store.set("whats_new_seen", "1.0.10");
  whatsNew.watchStart(session);
  FakeCalls calls;
  // The call is under way before the watcher exists, so the watcher has to read the current state
  // as well as listen for changes.
  calls.busy = true;
  int shown = 0;
  // This callback stands for the sheet. The task it returns is finished at once, as if the sheet
  // had been closed immediately, which is why the marker can be checked right after the count. The
  // inner lambda captures nothing, so nothing dangles when that temporary goes.
  auto watcher = std::make_unique<WhatsNewAfterShell>(whatsNew, &calls, [&shown](QList<ReleaseNotesEntry>) {
    ++shown;
    return []() -> QCoro::Task<void> { co_return; }();
  });
  watcher->setRouteCurrent(true);
  settle();
  EXPECT_EQ(shown, 0) << "a call is ringing";
  // The end of the call is what sets the watcher off: claim, show and sheetDown() run within the
  // next settle().
  calls.set(false);
  settle();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(store.value("whats_new_seen"), "1.0.11");
  // A second call that ends gives the watcher the same signal again. The run is already used up,
  // so the count stays at one.
  calls.set(true);
  calls.set(false);
  settle();
  EXPECT_EQ(shown, 1) << "once per run";
}

// --- Delete account ---

struct DeleteAccountTest : ::testing::Test {
  FakeDeletionSteps steps;
  FakeFaces faces;
  int deleted = 0;
  int serversChanged = 0;
  // The initialiser runs make(), which hands out the steps, the faces and callbacks on this
  // fixture's counters, so the cubit has to stay declared after them.
  std::unique_ptr<DeleteAccountCubit> cubit = make();

  std::unique_ptr<DeleteAccountCubit> make() {
    // The two callbacks only count. One tells that the account is gone, the other that the list of
    // owned servers changed.
    return std::make_unique<DeleteAccountCubit>(
        steps, &faces, [this] { ++deleted; }, [this] { ++serversChanged; });
  }
  const DeleteAccountState& state() const { return cubit->state(); }
  // Reads the failure without a check, so a test may call it only once the state holds one.
  QString failureLine() const { return state().failure->line(l10n::AppLocalizations::lookup("en")); }
};

TEST_F(DeleteAccountTest, AFirstLoadFailureAndItsRetryThenLaterFailuresKeepTheFacts) {
  // Nothing has been loaded yet, so this failure sets loadFailed and deletion stays barred. The
  // same refusal after a successful load takes another path below.
  steps.factsFailure = refusal("NOT_FOUND", 500);
  await(cubit->load());
  EXPECT_TRUE(state().loadFailed);
  EXPECT_FALSE(state().mayDelete());
  steps.factsFailure = nullptr;
  // The second member has no display name, just a username. Loading has to put both members and
  // the server into the faces.
  steps.facts.servers = {ownedServer("s1", "Makers", {member("u-b", "Bea", "bea"), member("u-c", std::nullopt, "cy")})};
  await(cubit->load());
  EXPECT_FALSE(state().loadFailed);
  ASSERT_TRUE(state().facts);
  EXPECT_EQ(faces.users.size(), 2);
  EXPECT_EQ(faces.users.value("u-c").username, "cy");
  EXPECT_TRUE(faces.servers.contains("s1"));
  // Facts are present this time, so the failed reload leaves them in place and reports itself
  // through the failure line.
  steps.factsFailure = refusal("NOT_FOUND", 500);
  await(cubit->load());
  EXPECT_EQ(state().facts->servers.size(), 1);
  EXPECT_EQ(failureLine(), "Couldn't load your servers and bots.");
}

TEST_F(DeleteAccountTest, OneServerActionAtATimeTheRowBusyUntilTheReloadAndAFailureLine) {
  steps.facts.servers = {ownedServer("s1", "Makers", {member("u-b", "Bea")}), ownedServer("s2", "Quiet")};
  await(cubit->load());
  // With hold set the fake step stays suspended, so the state in the middle of an action can be
  // looked at. The task is kept in a variable and awaited after release().
  steps.hold = true;
  auto running = cubit->deleteServer("s2");
  EXPECT_EQ(state().busyServerId, "s2");
  // handOver() returns without reaching the steps while the deletion runs. The recorded calls are
  // still the first load and the one deletion.
  await(cubit->handOver("s1", "u-b"));
  EXPECT_EQ(steps.calls, QStringList({"facts", "delete s2"})) << "nothing while one runs";
  steps.release();
  await(std::move(running));
  // The busy mark is gone when the task ends, and the task includes the reload: s2 has already
  // left the facts, which hold just s1.
  EXPECT_FALSE(state().busyServerId);
  EXPECT_EQ(serversChanged, 1);
  EXPECT_EQ(state().facts->servers.size(), 1);
  // A refused action sets the failure line and keeps the server in the list. The next action
  // clears that line, and once s1 has gone to u-b no server stands in the way of deleting.
  steps.actionFailure = refusal("TRANSFER_REQUIRES_MEMBER");
  await(cubit->handOver("s1", "u-b"));
  EXPECT_EQ(failureLine(), "Ownership can only go to someone who is still a member.");
  EXPECT_EQ(state().facts->servers.size(), 1);
  steps.actionFailure = nullptr;
  await(cubit->handOver("s1", "u-b"));
  EXPECT_FALSE(state().failure) << "a new action clears it";
  EXPECT_TRUE(state().facts->deletable());
}

TEST_F(DeleteAccountTest, PasswordRefusalsAndAServerStillOwned) {
  // The fake's facts list no servers here, so a plain load is enough to allow the deletion.
  await(cubit->load());
  ASSERT_TRUE(state().mayDelete());
  steps.deleteFailure = refusal("PASSWORD_INCORRECT", 403);
  // The password is two spaces. The fake records the word account, a space and the password, so
  // three spaces in the expected string prove that nothing was trimmed.
  await(cubit->deleteAccount("  "));
  EXPECT_EQ(steps.calls.last(), "account   ") << "sent as typed";
  EXPECT_TRUE(state().passwordIncorrect);
  EXPECT_FALSE(state().failure) << "no failure line for a wrong password";
  // Editing the password takes the mark away at once, with no new request.
  cubit->passwordEdited();
  EXPECT_FALSE(state().passwordIncorrect);
  // A server turns up after the facts were loaded. The fake's facts are changed before the call,
  // because the cubit reloads them on this refusal and has to find s9 then.
  steps.deleteFailure = refusal("OWNS_SERVERS", 409);
  steps.facts.servers = {ownedServer("s9", "")};
  await(cubit->deleteAccount("right"));
  EXPECT_EQ(failureLine(), "You still own a server. Hand it over or delete it first.");
  EXPECT_EQ(state().facts->servers.size(), 1) << "reloaded";
  EXPECT_FALSE(state().mayDelete());
  EXPECT_EQ(deleted, 0);
}

TEST_F(DeleteAccountTest, ADeletionEndsTheSessionEvenAfterTheViewClosed) {
  await(cubit->load());
  steps.hold = true;
  // The call starts running before it is awaited, so `deleting` is already true on the next line.
  auto running = cubit->deleteAccount("right");
  EXPECT_TRUE(state().deleting);
  // The view goes away while the request is still out. The task has to carry what it needs to call
  // the deleted callback, since the cubit no longer exists when release() lets it go on.
  cubit->close();
  cubit.reset();
  steps.release();
  await(std::move(running));
  EXPECT_EQ(deleted, 1);
}

TEST_F(DeleteAccountTest, AFailureLineFollowsTheLanguage) {
  steps.facts.servers = {ownedServer("s1", "Makers", {member("u-b", "Bea")})};
  await(cubit->load());
  steps.actionFailure = refusal("SERVER_NOT_FOUND", 404);
  await(cubit->deleteServer("s1"));
  // The state keeps the failure itself and not a finished text. line() words it for the language
  // passed in, so a shown failure can follow a change of language.
  EXPECT_EQ(state().failure->line(l10n::AppLocalizations::lookup("en")),
            "This server is gone, or you're no longer in it.");
  EXPECT_NE(state().failure->line(l10n::AppLocalizations::lookup("tr")),
            state().failure->line(l10n::AppLocalizations::lookup("en")));
}

// --- Preferences, storage, feedback and the page, over a fake presenter ---

struct SettingsModelsTest : ::testing::Test {
  ravok::test::FakeClock clock;
  l10n::Translations translations;
  FakeOverlayPresenter overlays;
  QStringList pushed;
  FakeSecureStore store;

  // The expected texts in these tests are English, so the language is installed before a model can
  // ask for a string.
  SettingsModelsTest() { translations.install("en"); }
  // Builds a new environment on every call. push and go write to the same list, with "go " in
  // front of the latter, so one comparison covers both the way and the order.
  SettingsEnv env() {
    SettingsNavigation moves;
    moves.push = [this](const QString& location) { pushed << location; };
    moves.go = [this](const QString& location) { pushed << "go " + location; };
    moves.pop = [] {};
    moves.canPop = [] { return true; };
    return SettingsEnv{clock, translations, overlays, moves, [] { return false; }, nullptr};
  }
};

TEST_F(SettingsModelsTest, DefaultsWithAnEmptyStoreAndTheWritesThatHappenOrNot) {
  settings::ThemeModeService theme(store);
  settings::LanguageChoiceService language(store);
  tray::TrayPrefs tray(store);
  // The services are loaded before the models are made. With an empty store this leaves the first
  // theme and the first language selected and both Windows switches on.
  await(theme.load());
  await(language.load());
  await(tray.load());
  AppearanceSettingsModel appearance(env(), theme);
  LanguageSettingsModel languages(env(), language);
  WindowsSettingsModel windows(env(), tray);
  EXPECT_TRUE(appearance.options()[0].toMap()["selected"].toBool());
  EXPECT_EQ(languages.choices()[0].toMap()["label"], "System default");
  EXPECT_TRUE(languages.choices()[0].toMap()["selected"].toBool());
  EXPECT_TRUE(windows.keepsRunning());
  EXPECT_TRUE(windows.startsWithWindows());

  // Forgets what was recorded so far, so changes() below speaks for choose() alone.
  store.clearCalls();
  appearance.choose(0);
  settle();
  EXPECT_TRUE(store.changes().isEmpty()) << "the current theme writes nothing";
  // Index 2 is the dark theme, and it differs from the current one, so this choice does reach the
  // store.
  appearance.choose(2);
  settle();
  EXPECT_EQ(store.value("theme_mode"), "dark");
  languages.choose(2);
  settle();
  EXPECT_EQ(store.value("language_choice"), "tr");
  store.clearCalls();
  languages.choose(0);
  settle();
  EXPECT_FALSE(store.contains("language_choice")) << "System default deletes the key";
  // Choosing the current theme wrote nothing, but a language is written even when it is current.
  // The first choose(0) and this one make the two changes.
  languages.choose(0);
  settle();
  EXPECT_EQ(store.changes().size(), 2) << "the current language is written again";
  windows.setStartsWithWindows(false);
  windows.setKeepsRunning(false);
  settle();
  EXPECT_EQ(store.value("tray_starts_with_windows"), "false");
  EXPECT_EQ(store.value("tray_keeps_running"), "false");
  EXPECT_FALSE(windows.startsWithWindows());
}

TEST_F(SettingsModelsTest, MediaSaysClickOnThisBuildAndPrivacyKeepsItsOwnCopy) {
  settings::AutoDownloadPolicyService media(store, [] { return []() -> QCoro::Task<bool> { co_return true; }(); });
  settings::ReadReceiptToggleService receipts(store);
  MediaSettingsModel page(env(), media);
  EXPECT_EQ(page.options()[0].toMap()["description"], "Only download originals when you click them");
  EXPECT_TRUE(page.note().contains("with a click"));
  // The service was never loaded here, so the third option is its value before any load.
  EXPECT_TRUE(page.options()[2].toMap()["selected"].toBool());
  PrivacySettingsModel privacy(env(), receipts);
  EXPECT_TRUE(privacy.readReceipts());
  privacy.setReadReceipts(false);
  settle();
  EXPECT_EQ(store.value("read_receipts_enabled"), "false");
}

// Makes a row whose name comes from the key: mid(3) drops the three characters of "dm/", so "dm/a"
// becomes "a.png". A key with a longer prefix would keep part of it in the name.
storage::MediaFile stored(const QString& key, qint64 size, std::optional<QDateTime> expiresAt) {
  storage::MediaFile row;
  row.storageKey = key;
  row.filename = key.mid(3) + ".png";
  row.sizeBytes = size;
  row.expiresAt = expiresAt;
  return row;
}

TEST_F(SettingsModelsTest, StorageFreesRefetchablesAtOnceAndOnlyCopiesWhenConfirmed) {
  FakeStoredMedia media;
  // The expiries are counted from the fake clock that the page is given, so they lie in the future
  // whatever the real date is.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::UTC);
  // The first file expires tomorrow and can be fetched again. The second has no expiry and counts
  // as the only copy. Each section has one file.
  media.rows = {stored("dm/a", 1536, now.addDays(1)), stored("dm/b", 512, std::nullopt)};
  StorageSettingsModel page(env(), media);
  settle();
  EXPECT_EQ(page.phase(), "list");
  // Two sections of a header, one file and a rule make six rows.
  ASSERT_EQ(page.listRows()->rowCount(), 6);
  // Freeing an only copy asks first. The fake's answer is still no, so nothing is removed.
  page.free("only_copy", "dm/b");
  settle();
  EXPECT_EQ(overlays.calls, QStringList({"confirm Delete the only copy?"}));
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "storage_only_copy_confirm_delete");
  EXPECT_TRUE(media.removed.isEmpty()) << "Keep";
  // The rows in order: header, a, rule, header, b, rule; a file row's menu frees its own file.
  StorageRows& rows = *page.listRows();
  // Reads one role of one row the way a view would, through the model's own data().
  const auto role = [&rows](int row, int r) { return rows.data(rows.index(row), r); };
  EXPECT_EQ(role(1, StorageRows::TitleRole).toString(), "a.png");
  EXPECT_EQ(role(1, StorageRows::SubtitleRole).toString(), "1.5 KB");
  EXPECT_EQ(role(3, StorageRows::SubtitleRole).toString(), "512 B") << "the section's total";
  EXPECT_FALSE(role(3, StorageRows::ActionsRole).isValid()) << "a header has no menu";
  // A second read of the role has to return the same object. A view may read a role many times,
  // and the menu must not change under it.
  auto* menu = role(1, StorageRows::ActionsRole).value<design::RowActionList*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(role(1, StorageRows::ActionsRole).value<design::RowActionList*>(), menu) << "made once";
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0].label, "Free up space");
  // A refetchable file goes without a question. 1536 bytes divided by 1024 give the 1.5 KB in the
  // toast.
  menu->actions()[0].onSelected();
  settle();
  EXPECT_EQ(media.removed, QStringList({"dm/a"}));
  EXPECT_EQ(overlays.calls.last(), "toast Freed 1.5 KB.");
  EXPECT_EQ(page.listRows()->rowCount(), 3) << "reloaded: one section left";
  media.removeFails = true;
  // The answer has to be yes now, or the flow would stop at the question and never reach the
  // removal that fails.
  overlays.confirmAnswer = true;
  page.free("only_copy", "dm/b");
  settle();
  EXPECT_EQ(overlays.calls.last(), "toast Couldn't free up “b.png”. failure");
  EXPECT_EQ(page.listRows()->rowCount(), 3) << "the list stays";
  media.removeFails = false;
  // Removing the last file changes the phase to empty, so the page doesn't show a list without
  // rows.
  page.free("only_copy", "dm/b");
  settle();
  EXPECT_EQ(page.phase(), "empty");
  // Here a failing list replaces the phase even though an earlier load had worked.
  media.listFails = true;
  page.reload();
  settle();
  EXPECT_EQ(page.phase(), "failed");
}

TEST_F(SettingsModelsTest, FeedbackSendsTrimmedWordsAndAFailureKeepsTheForm) {
  FakeFeedback sender;
  int sent = 0;
  FeedbackFormModel form(env(), sender, network::FeedbackOrigin::thisApp(), [&sent] { ++sent; });
  // Spaces and line breaks alone don't count as words.
  EXPECT_FALSE(form.canSend(" \n "));
  EXPECT_EQ(form.hint(), "What happened, and what did you expect?");
  // The kind picks the hint and, further down, the word "idea" that goes out with the feedback.
  form.setKind(1);
  EXPECT_EQ(form.hint(), "What would make Ravok better for you?");
  // A refusal ends the sending state and leaves the sent callback alone, so the same words can be
  // sent again right after.
  sender.failure = refusal("FEEDBACK_LIMITED", 429);
  form.send("  more themes ");
  settle();
  EXPECT_EQ(overlays.calls.last(), "toast You've reached today's limit for feedback. Try again tomorrow. failure");
  EXPECT_FALSE(form.sending());
  EXPECT_EQ(sent, 0);
  sender.failure = nullptr;
  form.send("  more themes ");
  settle();
  // The running platform's, here Linux.
  EXPECT_EQ(sender.sent, QStringList({"idea|more themes|1.0.11|linux"}));
  // The count was zero after the refusal, so this one comes from the second send.
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(form.sentWith(), "Sent with your words: Ravok 1.0.11 on Linux. No messages and no screenshots are sent.");
}

TEST_F(SettingsModelsTest, TheSentWithLineNamesThePlatformTheFeedbackGoesWith) {
  struct Case {
    const char* platform;
    const char* english;
    const char* turkish;
  };
  const Case cases[] = {
      {"windows", "Sent with your words: Ravok 1.0.11 on Windows. No messages and no screenshots are sent.",
       "Yazdıklarınla birlikte gönderilir: Windows üzerinde Ravok 1.0.11. Hiçbir mesaj ve ekran görüntüsü "
       "gönderilmez."},
      {"linux", "Sent with your words: Ravok 1.0.11 on Linux. No messages and no screenshots are sent.",
       "Yazdıklarınla birlikte gönderilir: Linux üzerinde Ravok 1.0.11. Hiçbir mesaj ve ekran görüntüsü gönderilmez."},
      {"macos", "Sent with your words: Ravok 1.0.11 on macOS. No messages and no screenshots are sent.",
       "Yazdıklarınla birlikte gönderilir: macOS üzerinde Ravok 1.0.11. Hiçbir mesaj ve ekran görüntüsü gönderilmez."},
  };
  for (const Case& c : cases) {
    // The origin is made by hand, not taken from thisApp(), so all three platforms can be checked
    // on any machine. The expected lines are read as UTF-8 because the Turkish ones hold letters
    // outside Latin-1.
    const network::FeedbackOrigin origin{QStringLiteral("1.0.11"), QString::fromLatin1(c.platform)};
    EXPECT_EQ(feedbackSentWithLine(l10n::AppLocalizations::lookup("en"), origin), QString::fromUtf8(c.english));
    EXPECT_EQ(feedbackSentWithLine(l10n::AppLocalizations::lookup("tr"), origin), QString::fromUtf8(c.turkish));
  }
}

TEST_F(SettingsModelsTest, ThePageTakesTheLastAskAndRemembersTheCategoryForTheProcess) {
  // The remembered category belongs to the process. Without this an earlier test's choice would
  // leak into the page made below.
  SettingsPageViewModel::forgetRememberedCategory();
  SettingsBodies bodies;
  FakeSession session;
  SettingsPageParts parts;
  parts.session = &session;
  SettingsPageViewModel page(env(), bodies, parts);
  // 1000 is above the 720 where the workspace starts, so the page has two panes and takes an ask
  // by selecting the category.
  page.setWidth(1000);
  navigation::pendingSettingsCategory().set(navigation::SettingsCategoryAsk{"profile", "/settings/profile"});
  // Both asks are set before the event loop runs. The second replaces the first, so the page acts
  // once: the generation is 1 and not 2, and the ask is cleared afterwards.
  navigation::pendingSettingsCategory().set(navigation::SettingsCategoryAsk{"devices", "/settings/devices"});
  settle();
  EXPECT_EQ(page.generation(), 1);
  EXPECT_EQ(page.rememberedCategory(), "devices");
  EXPECT_FALSE(navigation::pendingSettingsCategory().value());
  page.selected("storage");
  // 700 is below 720, so the page now has one pane. The ask is pushed as a route and doesn't touch
  // the remembered category, which is why the later page still starts with storage.
  page.setWidth(700);
  navigation::pendingSettingsCategory().set(navigation::SettingsCategoryAsk{"voice-video", "/settings/voice-video"});
  settle();
  EXPECT_EQ(pushed, QStringList({"/settings/voice-video"})) << "a one-pane page pushes it";
  SettingsPageViewModel later(env(), bodies, parts);
  EXPECT_EQ(later.rememberedCategory(), "storage");
}

TEST_F(SettingsModelsTest, YourBotsFollowsTheApprovalOfTheSignedInAccountAndIsFetchedOnReturn) {
  int fetches = 0;
  std::optional<network::MakerApproval> approval;
  QString owner = "u-ada";
  // The fetch reads `owner` and `approval` by reference each time it runs, so changing these
  // variables changes the next answer.
  session::MakerApprovalStore store([&]() -> QCoro::Task<network::UserProfile> {
    ++fetches;
    network::UserProfile me;
    me.userId = owner;
    me.maker = approval;
    co_return me;
  });
  SettingsBodies bodies;
  FakeSession session;
  SettingsPageParts parts;
  parts.session = &session;
  parts.makerApproval = &store;
  const auto ids = [](const QVariantList& entries) {
    QStringList out;
    for (const QVariant& e : entries) out << e.toMap()["id"].toString();
    return out;
  };
  SettingsPageViewModel page(env(), bodies, parts);
  settle();
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(ids(page.entries()).contains("bots"));
  approval = network::MakerApproval{3, true};
  // The first showing is no return and fetches nothing. Hiding and showing again does, which takes
  // the count from one to two.
  page.setShown(true);
  page.setShown(false);
  page.setShown(true);
  settle();
  EXPECT_EQ(fetches, 2) << "fetched again on return only";
  // What counts is that an approval is present, whatever its flag says. Index 5 puts the entry
  // right after the five of the Account section.
  EXPECT_EQ(ids(page.entries()).indexOf("bots"), 5) << "a revoked approval still shows it";
  // The next profile carries another user's id while the session is unchanged, so its approval
  // must not be applied.
  owner = "u-other";
  page.setShown(false);
  page.setShown(true);
  settle();
  EXPECT_FALSE(ids(page.entries()).contains("bots")) << "another account's approval";
}

TEST_F(SettingsModelsTest, SignOutAsksFirstAndSendsNothingWithoutAYes) {
  SettingsBodies bodies;
  FakeSession session;
  bool answer = false;
  SettingsPageParts parts;
  parts.session = &session;
  // The answer is captured by reference, so the same page gets a no first and a yes after the
  // variable is flipped.
  parts.askEraseAndRevoke = [&answer]() -> QCoro::Task<bool> { co_return answer; };
  SettingsPageViewModel page(env(), bodies, parts);
  page.signOut();
  settle();
  EXPECT_EQ(session.signOuts, 0);
  answer = true;
  page.signOut();
  settle();
  EXPECT_EQ(session.signOuts, 1);
  // The answer would still be yes here. It is the signing-out phase that stops the third attempt,
  // so the count stays at one.
  session.become(SessionView::Phase::signingOut);
  EXPECT_TRUE(page.signingOut());
  page.signOut();
  settle();
  EXPECT_EQ(session.signOuts, 1) << "no action while signing out";
}

}  // namespace
}  // namespace ravok::settings_screens
