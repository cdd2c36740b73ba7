// The own profile: loading and its failure, cleaning and counters in code points, Save and what it
// sends, the settings shown at once and turned back on a refusal, the photo set and removed, the
// discard guard of the compact page, and both forms on screen.

#include "features/people/profile_body.h"
#include "people_fakes.h"
#include "support/fake_media_platform.h"

namespace ravok::people::test {
namespace {

using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Plays the service as well as its client: successful writes change me, offline or shownTo, and
// later reads give the changed values. Each group of calls has its own failure, so a test can let
// an upload pass and the reading after it fail.
class FakeOwnProfile final : public OwnProfileSources {
 public:
  QCoro::Task<void> loadSettings() override {
    calls << "load settings";
    co_return;
  }
  bool appearOffline() const override { return offline; }
  AvatarVisibility visibility() const override { return shownTo; }
  QCoro::Task<void> setAppearOffline(bool on) override {
    calls << QStringLiteral("appear offline %1").arg(on);
    // The request is already noted when it stops here, and offline changes only after the failure
    // check, so a refused change leaves the stored value as it was.
    co_await held();
    if (settingsFailure) std::rethrow_exception(settingsFailure);
    offline = on;
    co_return;
  }
  QCoro::Task<void> setVisibility(AvatarVisibility v) override {
    calls << "visibility " + wireName(v);
    co_await held();
    if (settingsFailure) std::rethrow_exception(settingsFailure);
    shownTo = v;
    co_return;
  }
  QCoro::Task<network::UserProfile> getMe() override {
    calls << "me";
    // Thrown after the call is noted, so a failed read still shows up in calls.
    if (meFailure) std::rethrow_exception(meFailure);
    co_return network::UserProfile(me);
  }
  QCoro::Task<network::UserProfile> updateProfile(network::Given<QString> name, network::Given<QString> bio) override {
    // The outer level of Given says whether the key is sent at all, the inner one whether its
    // value is null. A given name "Ada King" without a bio reads "PATCH {display_name=Ada King}",
    // and with neither given it reads "PATCH {}".
    QStringList body;
    if (name) body << "display_name=" + name->value_or("<null>");
    if (bio) body << "bio=" + bio->value_or("<null>");
    calls << "PATCH {" + body.join(", ") + "}";
    if (saveFailure) std::rethrow_exception(saveFailure);
    // Reached only when the save is not refused. The reply is built from me afterwards, so the
    // caller gets the profile as stored and not just the fields it sent.
    if (name) me.displayName = **name;
    if (bio) me.bio = **bio;
    co_return network::UserProfile(me);
  }
  QCoro::Task<void> recordOwnStamp(QString userId, std::optional<QString> stamp) override {
    // "none" stands for a missing stamp, which is what a removed photo leaves behind.
    calls << "stamp " + userId + " " + stamp.value_or("none");
    co_return;
  }
  QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> name, std::optional<QString>) override {
    calls << "names " + userId + " " + name.value_or("-");
    co_return;
  }
  QCoro::Task<int> friendCount() override { co_return friends; }
  QCoro::Task<void> uploadAvatar(QByteArray jpeg) override {
    calls << "upload " + QString::fromLatin1(jpeg);
    if (photoFailure) std::rethrow_exception(photoFailure);
    // A stamp other than the initial s1, so a test can tell a profile read after the upload from
    // one read before it.
    me.avatar = QStringLiteral("s2");
    co_return;
  }
  QCoro::Task<void> deleteAvatar() override {
    calls << "delete photo";
    if (photoFailure) std::rethrow_exception(photoFailure);
    me.avatar.reset();
    co_return;
  }
  media::MediaPlatform& media() override { return platform; }
  QCoro::Task<void> held() {
    if (!settingsGate) co_return;
    // Copied before waiting, because a test resets settingsGate right after completing it, while
    // this coroutine may still need its Completer.
    Completer<void> wait = *settingsGate;
    co_await wait.wait();
  }
  // One gate for both settings: completing it once releases a held visibility change and a held
  // offline change together.
  std::optional<Completer<void>> settingsGate;

  // The saved profile that the tests measure against: the counter 3/32 is the length of "Ada", and
  // dirty means different from this name and bio.
  network::UserProfile me = [] {
    network::UserProfile p;
    p.userId = "u-me";
    p.username = QStringLiteral("ada");
    p.displayName = QStringLiteral("Ada");
    p.bio = QStringLiteral("Counting engines.");
    p.avatar = QStringLiteral("s1");
    return p;
  }();
  bool offline = false;
  AvatarVisibility shownTo = AvatarVisibility::friends;
  int friends = 2;
  std::exception_ptr meFailure, saveFailure, settingsFailure, photoFailure;
  ravok::test::FakeMediaPlatform platform{QStringLiteral("/tmp/media")};
  QStringList calls;
};

// The environment, overlays and stage come from PeopleScreen; the tests here add the own profile's
// sources and the models over them.
struct ProfileTest : PeopleScreen, ::testing::Test {
  ProfileBodyModel& make() {
    // A second call replaces the body, which gives a test a fresh load under changed sources. Both
    // listeners are attached before load so that nothing reported during it is missed.
    body = std::make_unique<ProfileBodyModel>(env, sources);
    body->onSaved([this] { ++saved; });
    body->onDirtyChanged([this](bool dirty) { dirtyReports << dirty; });
    body->load();
    // Phase 0 is loading, 1 a failed load and 2 a loaded profile, so this returns for either
    // outcome and the test checks which one it got.
    EXPECT_TRUE(waitUntil([&] { return body->phase() != 0; }));
    return *body;
  }
  // Declared before the models, which use it, so that it is destroyed after them.
  FakeOwnProfile sources;
  int saved = 0;
  QList<bool> dirtyReports;
  std::unique_ptr<ProfileBodyModel> body;
  std::unique_ptr<ProfilePageModel> pageModel;
  // Last, so that the scene is torn down before the models its QML is bound to.
  QmlHarness harness;
};

TEST_F(ProfileTest, LoadsTheSavedProfileOrSaysWhyNot) {
  sources.meFailure = std::make_exception_ptr(std::runtime_error("offline"));
  make();
  EXPECT_EQ(body->phase(), 1);
  EXPECT_EQ(body->loadFailureLine(), "Try again in a moment.");
  EXPECT_FALSE(body->dirty());
  // An ApiException without a status means that no reply came, and it gets the line about the
  // connection; the plain runtime_error above got the general one.
  sources.meFailure = std::make_exception_ptr(network::ApiException::fromReply(std::nullopt, "", "refused"));
  body->load();
  ASSERT_TRUE(waitUntil([&] { return !body->loadFailureLine().isEmpty() && body->phase() == 1; }));
  EXPECT_EQ(body->loadFailureLine(), "Couldn't reach the server. Check your connection.");

  sources.meFailure = nullptr;
  body->load();
  ASSERT_TRUE(waitUntil([&] { return body->phase() == 2; }));
  EXPECT_EQ(sources.calls.filter("stamp").last(), "stamp u-me s1") << "the stamp goes to the face directory";
  EXPECT_EQ(body->displayName(), "Ada");
  EXPECT_EQ(body->handleLine(), QString::fromUtf8("@ada · your permanent handle"));
  EXPECT_EQ(body->nameCounter(), "3/32");
  EXPECT_TRUE(body->hasPhoto());
  EXPECT_FALSE(body->dirty());

  const struct {
    bool everyone;
    int friends;
    const char* line;
  } lines[] = {
      {false, 0, "Only you can see them \u2014 add friends to share them."},
      {false, 1, "Your photo, display name, bio and join date are visible to your 1 friend."},
      {false, 2, "Your photo, display name, bio and join date are visible to your 2 friends."},
      {true, 2, "Your photo, display name, bio and join date are visible to anyone who looks you up."},
  };
  // Sources are changed before make, as the line is worked out from what the new body loads. No
  // friends gets a sentence of its own, one friend the singular, and a public profile does not
  // mention the count.
  for (const auto& l : lines) {
    sources.friends = l.friends;
    sources.shownTo = l.everyone ? AvatarVisibility::public_ : AvatarVisibility::friends;
    make();
    EXPECT_EQ(body->visibilityLine(), QString::fromUtf8(l.line));
  }
}

TEST_F(ProfileTest, CountersAndSaveFollowTheCleanedText) {
  make();
  // The counts are taken after cleaning. The tab in "Ada\tL" is not counted, which leaves 4, yet
  // it blocks Save. "one\ntwo" is 3 + 1 + 3 = 7 with its line feed. The single emoji is two UTF-16
  // units but one code point, and the joined pair counts 2 because the joiner between them is
  // dropped.
  const struct {
    QString name;
    QString bio;
    const char* nameCounter;
    const char* bioCounter;
    bool saveEnabled;
    bool nameOver;
  } cases[] = {
      {QString(33, 'a'), "", "33/32", "0/190", false, true},
      {QString(32, 'a'), "", "32/32", "0/190", true, false},
      {"Ada\tL", "", "4/32", "0/190", false, false},                              // a control character refuses
      {"Ada", "one\ntwo", "3/32", "7/190", true, false},                          // a bio keeps its line feeds
      {QString::fromUtf8("\xF0\x9F\x98\x80"), "", "1/32", "0/190", true, false},  // one code point
      {QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), "", "2/32", "0/190", true,
       false},  // ZWJ dropped
      {"Ada", QString(191, 'b'), "3/32", "191/190", false, false},
  };
  for (const auto& c : cases) {
    // Both fields are set for every row, so no row depends on what an earlier one left. In the
    // last row the bio alone is too long: Save is off while nameOver stays false.
    body->setDisplayName(c.name);
    body->setBio(c.bio);
    EXPECT_EQ(body->nameCounter(), c.nameCounter) << c.name.toStdString();
    EXPECT_EQ(body->bioCounter(), c.bioCounter) << c.bio.size();
    EXPECT_EQ(body->saveEnabled(), c.saveEnabled) << c.name.toStdString();
    EXPECT_EQ(body->nameOver(), c.nameOver);
  }
  // Cleaning strips the blanks and the zero width space and leaves "Ada", so the comparison with
  // the saved text has to run on cleaned text on both sides.
  body->setDisplayName(QString::fromUtf8("  Ada\u200B "));
  body->setBio(" Counting engines. ");
  EXPECT_FALSE(body->dirty()) << "blanks and invisible characters around the saved text";
  // The two blanks inside become one in the cleaned name, as the face name below shows.
  body->setDisplayName("Ada  Lovelace");
  EXPECT_TRUE(body->dirty());
  EXPECT_EQ(body->faceName(), "Ada Lovelace") << "the photo's initials follow the typed name";
  body->setDisplayName("");
  // Without a typed name the face falls back to the username.
  EXPECT_EQ(body->faceName(), "ada");
}

TEST_F(ProfileTest, SaveSendsOnlyWhatChanged) {
  make();
  // The rows build on each other, as each save becomes the base of the next comparison. Clearing
  // the name sends an empty string and not null; in the third row the name is still empty and
  // therefore left out. In the last one the name's inner blanks shrink to one, while the bio is
  // trimmed only at its ends and keeps the blank after its line feed.
  const struct {
    QString name;
    QString bio;
    const char* sent;
  } cases[] = {
      {"Ada", "Counting engines.", "PATCH {}"},
      {"", "Counting engines.", "PATCH {display_name=}"},
      {"", "Poetical science.", "PATCH {bio=Poetical science.}"},
      {"  Ada   King ", "  two\n lines ", "PATCH {display_name=Ada King, bio=two\n lines}"},
  };
  int toasts = 0;
  for (const auto& c : cases) {
    body->setDisplayName(c.name);
    body->setBio(c.bio);
    body->save();
    ASSERT_TRUE(waitUntil([&] { return !body->saving(); }));
    EXPECT_EQ(sources.calls.filter("PATCH").last(), QString::fromUtf8(c.sent));
    EXPECT_EQ(overlays.calls.last(), "toast Saved");
    // Counts along with the onSaved listener: exactly one report for each successful save, the one
    // with nothing to send included.
    EXPECT_EQ(++toasts, saved);
    EXPECT_FALSE(body->dirty());
  }
  EXPECT_EQ(body->displayName(), "Ada King") << "the fields hold what the service saved";
  EXPECT_EQ(sources.calls.filter("names").last(), "names u-me Ada King");

  // The fake throws before it touches me, so the saved name is still "Ada King" and the typed one
  // remains an unsaved change.
  sources.saveFailure = apiError(400, "VALIDATION_FAILED");
  body->setDisplayName("Lady Ada");
  body->save();
  ASSERT_TRUE(waitUntil([&] { return !body->saving(); }));
  EXPECT_EQ(overlays.calls.last(), "toast Something went wrong. Try again. failure");
  EXPECT_EQ(body->displayName(), "Lady Ada") << "nothing is reverted";
  EXPECT_TRUE(body->dirty());
  settle();
  EXPECT_EQ(dirtyReports.last(), true) << "the page hears the dirty flag on the next turn";
}

TEST_F(ProfileTest, SettingsShowAtOnceAndTurnBackOnARefusal) {
  make();
  sources.settingsFailure = apiError(503, "SERVICE_UNAVAILABLE");
  // Set before the choices, so both requests hang and the checks below see the chosen values with
  // no answer yet.
  sources.settingsGate.emplace();
  body->chooseVisibility(true);
  body->chooseAppearOffline(true);
  EXPECT_TRUE(body->publicProfile()) << "shown at once";
  EXPECT_TRUE(body->appearOffline());
  sources.settingsGate->complete();
  // Reset, so that the second round further down goes through without waiting; the held requests
  // have copies of their own.
  sources.settingsGate.reset();
  ASSERT_TRUE(waitUntil([&] { return !body->publicProfile() && !body->appearOffline(); }));
  // One toast for each of the two refused settings.
  EXPECT_EQ(overlays.calls.filter("Couldn't update").size(), 2);

  sources.settingsFailure = nullptr;
  body->chooseVisibility(true);
  body->chooseAppearOffline(true);
  settle();
  EXPECT_TRUE(body->publicProfile());
  EXPECT_TRUE(body->appearOffline());
  body->chooseVisibility(true);
  // Two are the refused and the accepted request; the third choice equals the current value and
  // adds none.
  EXPECT_EQ(sources.calls.filter("visibility").size(), 2) << "the same choice sends nothing";
}

TEST_F(ProfileTest, ThePhotoIsSetAndRemovedAtOnce) {
  make();
  sources.platform.picks.push_back(media::PickedFile::onDisk("/tmp/me.png"));
  // The bytes with which the sheet closes are what gets uploaded, hence "upload jpeg" below.
  overlays.sheetAnswer = QVariant(QByteArray("jpeg"));
  sources.me.avatar.reset();
  body->pickAvatar();
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.contains("toast Photo updated"); }));
  EXPECT_TRUE(sources.calls.contains("upload jpeg"));
  EXPECT_EQ(sources.calls.filter("stamp").last(), "stamp u-me s2") << "the stamp read again";
  EXPECT_TRUE(body->hasPhoto());
  EXPECT_FALSE(body->photoBusy());

  // Stored at the service, but the stamp cannot be read: no toast, the old stamp stays.
  overlays.calls.clear();
  sources.platform.picks.push_back(media::PickedFile::onDisk("/tmp/me.png"));
  // The upload has no failure set and passes, and only the reading of the profile after it fails.
  sources.meFailure = std::make_exception_ptr(std::runtime_error("offline"));
  body->pickAvatar();
  settle();
  EXPECT_FALSE(overlays.calls.contains("toast Photo updated"));
  sources.meFailure = nullptr;

  sources.photoFailure = apiError(429, "AVATAR_RATE_LIMITED");
  body->removeAvatar();
  settle();
  EXPECT_EQ(overlays.calls.last(), "toast You've changed pictures too often. Try again in a while. failure");
  EXPECT_TRUE(body->hasPhoto()) << "a refusal changes nothing";
  sources.photoFailure = nullptr;
  body->removeAvatar();
  ASSERT_TRUE(waitUntil([&] { return !body->hasPhoto(); }));
  EXPECT_EQ(sources.calls.filter("stamp").last(), "stamp u-me none");
  EXPECT_EQ(overlays.calls.last(), "toast Photo removed");
  body->removeAvatar();
  // The two are the refused and the successful removal; the last call returns without a request.
  EXPECT_EQ(sources.calls.filter("delete photo").size(), 2) << "no photo, nothing to remove";
}

TEST_F(ProfileTest, ThePageAsksBeforeUnsavedChangesAreLost) {
  int pops = 0;
  ProfilePageModel page(env, sources, [&] { ++pops; });
  page.body()->load();
  ASSERT_TRUE(waitUntil([&] { return page.body()->phase() == 2; }));
  // With nothing changed the callback runs at once and no confirmation is asked for.
  page.back();
  EXPECT_EQ(pops, 1) << "nothing typed: it leaves";
  EXPECT_TRUE(overlays.calls.isEmpty());

  page.body()->setDisplayName("Lady Ada");
  // The page learns of the change one turn after the typing, so leavable is checked only once that
  // has passed.
  settle();
  EXPECT_FALSE(page.leavable());
  overlays.confirmAnswer = false;
  page.back();
  settle();
  EXPECT_EQ(overlays.lastConfirm.title, "Discard changes?");
  EXPECT_EQ(overlays.lastConfirm.message, "You edited your profile but didn't save.");
  EXPECT_EQ(overlays.lastConfirm.confirmLabel, "Discard");
  EXPECT_EQ(overlays.lastConfirm.cancelLabel, "Keep editing");
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(page.body()->displayName(), "Lady Ada") << "keep editing keeps the text";
  // The same text is still typed, so a second back asks again, and this time the answer is to
  // discard.
  overlays.confirmAnswer = true;
  page.back();
  settle();
  EXPECT_EQ(pops, 2);
  EXPECT_EQ(page.body()->displayName(), "Ada") << "discarded: the saved text is back";

  // The callback only counts, so the page can be used on after two pops; the third comes from the
  // save and without a question.
  page.body()->setBio("More");
  page.body()->save();
  ASSERT_TRUE(waitUntil([&] { return pops == 3; })) << "a save closes the page";
}

TEST_F(ProfileTest, TheCompactPageOnScreen) {
  pageModel = std::make_unique<ProfilePageModel>(env, sources, [] {});
  ProfilePageModel& page = *pageModel;
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/ProfilePage.qml"),
                         {{"viewModel", QVariant::fromValue(&page)}}, QSize(400, 900)),
            nullptr);
  // The test does not call load itself; opening the page is enough to get to the loaded phase.
  ASSERT_TRUE(waitUntil([&] { return page.body()->phase() == 2; }));
  settle();
  EXPECT_EQ(textOf(harness, "permanent_handle_line"), QString::fromUtf8("@ada · your permanent handle"));
  EXPECT_EQ(textOf(harness, "avatar_set_button"), "Replace photo");
  EXPECT_TRUE(shown(harness, "avatar_remove_button"));
  EXPECT_EQ(textOf(harness, "display_name_counter"), "3/32");
  auto* field = harness.find<QQuickItem>("display_name_field");
  ASSERT_TRUE(field);
  // The keyed item wraps the actual input, which it offers as its property "field"; the wrapper's
  // focus would not do for typing.
  field->property("field").value<QQuickItem*>()->forceActiveFocus();
  // Thirty letters after the three of "Ada" make 33, one over the limit. The field does not cut
  // them off: the counter turns to the danger colour and Save is disabled.
  for (int i = 0; i < 30; ++i) QTest::keyClick(harness.window(), Qt::Key_X);
  EXPECT_EQ(textOf(harness, "display_name_counter"), "33/32");
  EXPECT_FALSE(harness.find("profile_save")->property("enabled").toBool());
  EXPECT_EQ(harness.find("display_name_counter")->property("color").value<QColor>(), stage.theme.colors()->danger());
  click(harness, "avatar_visibility_public");
  EXPECT_TRUE(page.body()->publicProfile());
  EXPECT_TRUE(harness.find("avatar_visibility_public")->property("checked").toBool());
  click(harness, "appear_offline_switch");
  EXPECT_TRUE(harness.find("appear_offline_switch")->property("checked").toBool());
}

// A new account's empty name and bio: the name field focused on opening keeps its height as its
// label floats and goes back, so the bio below stays where the user aims; a click on the bio's
// box below its first line puts the typing there.
TEST_F(ProfileTest, TheFieldsStayPutAndAClickOnTheBioBoxTypesIntoIt) {
  sources.me.displayName.reset();
  sources.me.bio.reset();
  pageModel = std::make_unique<ProfilePageModel>(env, sources, [] {});
  ProfilePageModel& page = *pageModel;
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/ProfilePage.qml"),
                         {{"viewModel", QVariant::fromValue(&page)}}, QSize(400, 900)),
            nullptr);
  ASSERT_TRUE(waitUntil([&] { return page.body()->phase() == 2; }));
  settle();
  auto* name = harness.find<QQuickItem>("display_name_field");
  auto* bio = harness.find<QQuickItem>("bio_field");
  ASSERT_TRUE(name && bio);
  // Measured before the name gets the focus, so that a shift caused by the floating label would
  // show as a difference.
  const QPointF bioAt = bio->mapToScene(QPointF(0, 0));
  const qreal nameHeight = name->height();
  const qreal bioHeight = bio->height();
  name->property("field").value<QQuickItem*>()->forceActiveFocus();
  settle();
  EXPECT_EQ(name->height(), nameHeight) << "the floating label has its room already";
  EXPECT_EQ(bio->mapToScene(QPointF(0, 0)), bioAt);

  QQuickItem* area = bio->property("area").value<QQuickItem*>();
  // The middle of the box, 6 below the lower edge of the text area in the bio's own coordinates.
  // With an area that starts at 30 and is 20 high, that would be y = 56: still meant to hit the
  // box, but no longer the text.
  const QPointF below =
      bio->mapToScene(QPointF(bio->width() / 2, area->mapToItem(bio, QPointF(0, 0)).y() + area->height() + 6));
  QTest::mouseClick(harness.window(), Qt::LeftButton, {}, below.toPoint());
  settle();
  EXPECT_TRUE(area->hasActiveFocus());
  EXPECT_EQ(bio->mapToScene(QPointF(0, 0)), bioAt);
  EXPECT_EQ(bio->height(), bioHeight);
  // The keys go to the window and end up in whichever item has the focus; the empty name
  // afterwards shows that it was not the name field.
  for (const char c : {'H', 'i'}) QTest::keyClick(harness.window(), c);
  EXPECT_EQ(page.body()->bio(), "Hi");
  EXPECT_EQ(page.body()->displayName(), "");
}

TEST_F(ProfileTest, Shots) {
  sources.friends = 3;
  pageModel = std::make_unique<ProfilePageModel>(env, sources, [] {});
  ProfilePageModel& page = *pageModel;
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/ProfilePage.qml"),
                         {{"viewModel", QVariant::fromValue(&page)}}, QSize(560, 980)),
            nullptr);
  ASSERT_TRUE(waitUntil([&] { return page.body()->phase() == 2; }));
  // Set on the model without saving, so the picture shows a bio of two lines on a page with
  // unsaved changes.
  page.body()->setBio("Counting engines.\nPoetical science.");
  settle();
  stage.shoot(harness, "profile");
}

}  // namespace
}  // namespace ravok::people::test
