// The people screens of profiles, reports and blocks on screen: a profile dialog's verbs, card and
// mutuals by their keys, the picture viewer from the avatar, the report sheet's controls (the
// reasons, the words cut at 500 characters, the evidence switch over its preview, "Also block"),
// the blocked users page and a chat's banner; and their pictures in both themes and languages.

#include <QBuffer>
#include <QPainter>

#include "features/people/blocked_users.h"
#include "features/people/profile_frames.h"
#include "features/people/report_flow.h"
#include "profile_fakes.h"

namespace ravok::people::test {
namespace {

using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Every scene below gets its model through the single property "viewModel".
const QUrl kDialog("qrc:/qt/qml/Ravok/Features/People/ProfileDialog.qml");
const QUrl kPage("qrc:/qt/qml/Ravok/Features/People/UserProfilePage.qml");
const QUrl kSheet("qrc:/qt/qml/Ravok/Features/People/ReportSheet.qml");
const QUrl kBlocked("qrc:/qt/qml/Ravok/Features/People/BlockedUsersPage.qml");
const QUrl kBanner("qrc:/qt/qml/Ravok/Features/People/BlockedBanner.qml");

// A popup keyed `name` over the window: popups are not items, their surfaces are.
QObject* popupNamed(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  // The item found in the tree is the popup's surface, whose QObject parent is the popup itself.
  // That parent is returned, since it has properties such as "opened".
  if (item->parent() && item->parent()->objectName() == name) return item->parent();
  // Depth first through the visual children; the first match ends the search.
  for (QQuickItem* child : item->childItems())
    if (QObject* found = popupNamed(child, name)) return found;
  return nullptr;
}

// A picture of 320 by 400, so its aspect is 0.8, which the viewer test looks for between 0.79 and
// 0.81.
QByteArray portrait() {
  QImage image(320, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient ground(0, 0, 0, 400);
  ground.setColorAt(0, QColor(40, 110, 190));
  ground.setColorAt(1, QColor(20, 40, 90));
  painter.fillRect(image.rect(), ground);
  painter.setBrush(QColor(240, 200, 160));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(160, 170), 80, 95);
  // Painting has to be finished before the image is encoded below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct ProfileViewTest : PeopleScreen, ::testing::Test {
  ProfileViewTest() {
    network::ProfileDoor bora = personProfile("u-bo", "Bora Demir", "bora");
    // The tags are there on purpose: they must come out as typed, not as bold text.
    bora.bio = QStringLiteral("Sails on weekends. <b>Not bold</b>.");
    bora.memberSince = QDateTime::fromString("2023-11-14T22:13:20Z", Qt::ISODate);
    // Two servers are listed out of a total of four, which makes the line "and 2 more". The mutual
    // friends are complete, one of one.
    bora.mutualServers = {{"s-1", "Atlas", std::nullopt}, {"s-2", "Harbour", std::nullopt}};
    bora.mutualServersTotal = 4;
    bora.mutualFriends = {{"u-cy", QStringLiteral("cy"), QStringLiteral("Cem Yılmaz"), std::nullopt}};
    bora.mutualFriendsTotal = 1;
    profiles.profiles.insert("u-bo", bora);
    network::ProfileDoor dice = personProfile("u-dice", "Dice", "dice");
    dice.isBot = true;
    dice.bio = QStringLiteral("Rolls dice for the table.");
    dice.commands = {QJsonObject{{"name", "roll"}, {"description", "Roll a die"}},
                     QJsonObject{{"name", "flip"}, {"description", "Flip a coin"}}};
    profiles.profiles.insert("u-dice", dice);
    network::ProfileDoor gone = personProfile("u-gone", "", "");
    gone.deleted = true;
    profiles.profiles.insert("u-gone", gone);
    network::ProfileDoor me = personProfile("u-me", "Ayşe Kaya", "ayse");
    me.bio = QStringLiteral("Hello from Ayşe");
    me.memberSince = QDateTime::fromString("2022-05-01T08:00:00Z", Qt::ISODate);
    profiles.profiles.insert("u-me", me);
    stage.directory.setName("u-bo", "Bora Demir");
    stage.directory.setName("u-cy", "Cem Yılmaz");
    stage.directory.setName("u-me", "Ayşe Kaya");
    stage.directory.setStamp(design::FaceKind::user, "u-bo", QStringLiteral("p1"));
    // Stored under the stamp p1 that the directory was just given for u-bo, which ties the
    // portrait to that person.
    stage.cache.put(design::FaceKind::user, "u-bo", "p1", portrait(), true);
    faces.handles.insert("u-bo", "bora");
  }
  // Built anew on each call, so a test can change its copy, for instance the navigation, without
  // touching another model's services.
  PeopleServices services() { return fakeServices(blocks, reports, faces, profiles, &stage.services); }
  // A dialog for `id` with its body loaded.
  QQuickItem* dialogFor(const QString& id, QSize size = QSize(560, 760),
                        std::optional<navigation::ProfileServerContext> server = std::nullopt) {
    navigation::UserProfileArgs args;
    args.userId = id;
    args.server = std::move(server);
    // The old scene goes before its model is replaced, because its bindings still point at that
    // model.
    harness.reset();
    dialog = std::make_unique<ProfileDialogModel>(ProfileKit{heldEnv, services(), &doors}, args);
    harness = std::make_unique<QmlHarness>();
    auto* view =
        qobject_cast<QQuickItem*>(harness->load(kDialog, {{"viewModel", QVariant::fromValue(dialog.get())}}, size));
    // The value 2 means that the profile is still loading; a loaded one reports 3.
    waitUntil([&] { return dialog->body()->facts() != 2; });
    settle(150);
    return view;
  }

  BlockStage blocks{stage.clock};
  FakeProfiles profiles;
  RecordingFaces faces;
  FakeReports reports;
  FakeDoors doors;
  HeldPresenter held;
  // The last argument answers whether the window is wide. It is true here, and the compact test
  // builds an environment of its own that says false.
  PeopleEnv heldEnv{stage.clock, stage.translations, held, [] { return true; }};
  std::unique_ptr<ProfileDialogModel> dialog;
  std::unique_ptr<ReportFormModel> form;
  std::unique_ptr<BlockedUsersPageModel> blockedPage;
  std::unique_ptr<UserProfilePageModel> page;
  // Declared last and so destroyed first, while the models shown in it still exist. Tests that
  // change the scene make a new one in its place.
  std::unique_ptr<QmlHarness> harness{std::make_unique<QmlHarness>()};
};

TEST_F(ProfileViewTest, AnotherPersonsProfileByItsKeys) {
  ASSERT_NE(dialogFor("u-bo"), nullptr);
  EXPECT_TRUE(shown(*harness, "user-profile-dialog"));
  EXPECT_TRUE(shown(*harness, "profile-strip"));
  EXPECT_TRUE(shown(*harness, "user-profile-message"));
  EXPECT_TRUE(shown(*harness, "user-profile-more"));
  EXPECT_FALSE(shown(*harness, "user-profile-edit"));
  EXPECT_FALSE(shown(*harness, "user-card-friend")) << "no friends holder given";
  EXPECT_EQ(textOf(*harness, "user-profile-name"), "Bora Demir");
  EXPECT_EQ(textOf(*harness, "user-profile-handle"), "@bora");
  EXPECT_TRUE(shown(*harness, "user-profile-unverified"));
  EXPECT_EQ(textOf(*harness, "user-profile-bio"), "Sails on weekends. <b>Not bold</b>.");
  // Checked besides the text, because the raw string would read the same if the label rendered it
  // as markup.
  EXPECT_EQ(harness->find("user-profile-bio")->property("textFormat").toInt(), int(Qt::PlainText));
  EXPECT_EQ(textOf(*harness, "user-profile-member-since"), "Member since 14 Nov 2023");
  EXPECT_TRUE(shown(*harness, "mutual-server-s-1"));
  EXPECT_EQ(textOf(*harness, "mutuals-more"), "and 2 more");
  click(*harness, "mutuals-tab-friends");
  EXPECT_TRUE(waitUntil([&] { return shown(*harness, "mutual-friend-u-cy"); }));

  // Matches no row, so the menu is only listed and nothing in it runs.
  held.chooseKey = "none";
  click(*harness, "user-profile-more");
  EXPECT_EQ(held.menu, (QStringList{"user-profile-report", "row-block"}));
  bool closed = false;
  // Connected before the click, as the close request is a signal and would be missed afterwards.
  QObject::connect(dialog.get(), &ProfileDialogModel::closeRequested, [&](bool back) { closed = back; });
  click(*harness, "user-profile-message");
  EXPECT_TRUE(closed) << "a new chat is handed back";
}

TEST_F(ProfileViewTest, OnACompactWindowAMutualFriendPushesAnotherPage) {
  QStringList moves;
  PeopleServices s = services();
  // Set on the copy before the page is built from it. Both callbacks write to moves, which gives
  // one list with the order of the moves.
  s.navigation.push = [&](const QString& location, const QVariant&) { moves << "push " + location; };
  s.navigation.pop = [&] { moves << "pop"; };
  PeopleEnv compact{stage.clock, stage.translations, held, [] { return false; }};
  navigation::UserProfileArgs args;
  args.userId = "u-bo";
  page = std::make_unique<UserProfilePageModel>(ProfileKit{compact, s, &doors}, args);
  ASSERT_NE(harness->load(kPage, {{"viewModel", QVariant::fromValue(page.get())}}, QSize(400, 800)), nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->body()->facts() == 3; }));
  settle(300);
  click(*harness, "mutuals-tab-friends");
  EXPECT_EQ(page->body()->mutuals()->tab(), 1);
  ASSERT_TRUE(waitUntil([&] { return shown(*harness, "mutual-friend-u-cy"); }));
  click(*harness, "mutual-friend-u-cy");
  EXPECT_EQ(moves, QStringList{"push /users/u-cy"}) << "a page has no scope: a further page";
  // The push leaves this page's own person alone; the friend would be shown by the further page.
  EXPECT_EQ(page->body()->userId(), "u-bo");
  click(*harness, "user-profile-back");
  EXPECT_EQ(moves.last(), "pop");
  // The scene is closed while moves, which the navigation callbacks capture by reference, is still
  // alive.
  harness.reset();
}

TEST_F(ProfileViewTest, TheAvatarOpensThePictureViewer) {
  ASSERT_NE(dialogFor("u-bo"), nullptr);
  // The item is looked up again in each round and tested for null first, as it may not exist
  // before the picture is there.
  ASSERT_TRUE(waitUntil([&] {
    return harness->find("user-avatar-open-picture") &&
           harness->find<QQuickItem>("user-avatar-open-picture")->isVisible();
  }));
  click(*harness, "user-avatar-open-picture");
  QObject* viewer = nullptr;
  QQuickItem* content = harness->window()->contentItem();
  // The popup's surface joins the window's tree only on opening, hence the wait for the name and
  // then for "opened".
  ASSERT_TRUE(waitUntil([&] { return (viewer = popupNamed(content, "avatar-viewer")) != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return viewer->property("opened").toBool(); }));
  EXPECT_GT(viewer->property("aspect").toReal(), 0.79) << "the picture's own proportions";
  EXPECT_LT(viewer->property("aspect").toReal(), 0.81);
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !popupNamed(content, "avatar-viewer"); }));
}

TEST_F(ProfileViewTest, TheReportSheetsControls) {
  // Holds the sending open, so that the disabled controls can be seen at the end.
  reports.gate = Completer<void>();
  ReportSubject subject = userReportSubject(&faces, false, std::nullopt, "u-bo", std::nullopt);
  subject.evidence = {network::ReportEvidenceItem{"u-bo",
                                                  QStringLiteral("bora"),
                                                  std::nullopt,
                                                  QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC),
                                                  "see you there",
                                                  {"map.png"}}};
  form = std::make_unique<ReportFormModel>(env, reports, subject, true, [](bool) {});
  ASSERT_NE(harness->load(kSheet, {{"viewModel", QVariant::fromValue(form.get())}}, QSize(480, 900)), nullptr);
  settle();
  // No reason is chosen yet, and Send needs one.
  EXPECT_FALSE(harness->find("report-send")->property("enabled").toBool());
  EXPECT_EQ(textOf(*harness, "report-reason-self_harm"), "Self-harm");
  click(*harness, "report-reason-spam");
  EXPECT_EQ(form->reason(), 0);
  EXPECT_TRUE(harness->find("report-send")->property("enabled").toBool());
  auto* words = harness->find<QQuickItem>("report-words");
  ASSERT_NE(words, nullptr);
  words->forceActiveFocus();
  // Set as a property instead of 520 key presses; the control still cuts the text to 500, and the
  // counter follows the cut text.
  words->setProperty("text", QString(520, QLatin1Char('x')));
  EXPECT_EQ(words->property("length").toInt(), 500) << "cut at 500 while typing";
  EXPECT_EQ(textOf(*harness, "report-words-counter"), "500 / 500");
  EXPECT_DOUBLE_EQ(harness->find("report-evidence-preview")->property("opacity").toDouble(), 1.0);
  click(*harness, "report-evidence-switch");
  EXPECT_FALSE(form->includeEvidence());
  // Switched off, the preview is dimmed to 0.4 and stays on the sheet.
  EXPECT_DOUBLE_EQ(harness->find("report-evidence-preview")->property("opacity").toDouble(), 0.4);
  EXPECT_TRUE(shown(*harness, "report-also-block"));
  click(*harness, "report-also-block");
  EXPECT_TRUE(form->alsoBlock());
  click(*harness, "report-send");
  // No waiting is needed, because the fake notes the report before it stops at the gate.
  ASSERT_EQ(reports.sent.size(), 1u);
  EXPECT_EQ(reports.sent[0].words.size(), 500);
  // The subject still has its evidence; the switch alone keeps it out of the report.
  EXPECT_TRUE(reports.sent[0].evidence.isEmpty());
  EXPECT_FALSE(harness->find("report-words")->property("enabled").toBool()) << "disabled while sending";
  EXPECT_TRUE(harness->find("form-dialog-cancel")->property("enabled").toBool());
  // Lets the suspended report run to its end while the form and the fake still exist.
  reports.gate->complete();
}

TEST_F(ProfileViewTest, TheBlockedUsersPageAndTheBanner) {
  blockedPage = std::make_unique<BlockedUsersPageModel>(env, services());
  ASSERT_NE(harness->load(kBlocked, {{"viewModel", QVariant::fromValue(blockedPage.get())}}, QSize(420, 640)), nullptr);
  settle();
  EXPECT_TRUE(shown(*harness, "blocked-users-empty"));
  // Goes straight to the block list and past the page, which therefore has to hear of it from the
  // list.
  blocks.blockedElsewhere("u-bo", "bora");
  EXPECT_TRUE(waitUntil([&] { return shown(*harness, "blocked-user-u-bo"); }));
  EXPECT_FALSE(shown(*harness, "blocked-users-empty"));
  click(*harness, "blocked-user-unblock-u-bo");
  // Waited for, since the unblocking goes through the loopback service first.
  EXPECT_TRUE(waitUntil([&] { return shown(*harness, "blocked-users-empty"); }));

  // Blocked again, as the banner needs a blocked person and the click above has just lifted the
  // block.
  blocks.blockedElsewhere("u-bo", "bora");
  BlockedBannerModel banner(env, services(), "u-bo", true);
  // A second window, because the first still shows the page. It is declared after the banner and
  // is thus gone before it.
  QmlHarness bannerHarness;
  ASSERT_NE(bannerHarness.load(kBanner, {{"viewModel", QVariant::fromValue(&banner)}}, QSize(640, 90)), nullptr);
  EXPECT_EQ(textOf(bannerHarness, "chat-blocked-line"), "You blocked @bora.");
  click(bannerHarness, "chat-blocked-unblock");
  EXPECT_TRUE(waitUntil([&] { return !banner.blocked(); }));
}

TEST_F(ProfileViewTest, Shots) {
  // Own, another person, a bot and a deleted account.
  dialogFor("u-me");
  ASSERT_TRUE(waitUntil([&] { return dialog->body()->ownProfile(); }));
  settle();
  stage.shoot(*harness, "people-profile-own");
  network::Role crew;
  crew.id = "r-1";
  crew.name = "Crew";
  // Only this role gets a colour, so the picture has one role with a colour and one without.
  crew.color = 0x2E86C1;
  network::Role helm;
  helm.id = "r-2";
  helm.name = "Helm";
  network::ServerMember member;
  member.joinedAt = QDateTime::fromString("2024-02-03T10:00:00Z", Qt::ISODate);
  dialogFor("u-bo", QSize(560, 820), navigation::ProfileServerContext{"s-1", "Atlas", member, {crew, helm}});
  settle(300);
  stage.shoot(*harness, "people-profile-other");
  dialogFor("u-dice");
  stage.shoot(*harness, "people-profile-bot");
  // Marked in the directory as well as in the prepared profile, so that face and text both treat
  // the account as deleted.
  stage.directory.setDeleted("u-gone", true);
  dialogFor("u-gone");
  stage.shoot(*harness, "people-profile-deleted");

  // The picture viewer over the dialog.
  dialogFor("u-bo", QSize(800, 640));
  ASSERT_TRUE(waitUntil([&] { return harness->find<QQuickItem>("user-avatar-open-picture")->isVisible(); }));
  click(*harness, "user-avatar-open-picture");
  settle(500);
  stage.shoot(*harness, "people-avatar-viewer");

  // The report sheet with evidence.
  harness.reset();
  harness = std::make_unique<QmlHarness>();
  // Built from an empty message; the person and the evidence are then filled in by hand, with
  // entries one minute apart and a file name on the last.
  ReportSubject subject = storedMessageReportSubject(&faces, storage::Message{}, {}, network::ReportPlace::direct, {});
  subject.person = ReportedPerson{"u-bo", "@bora", QStringLiteral("bora")};
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  subject.evidence = {
      network::ReportEvidenceItem{"u-bo", QStringLiteral("bora"), std::nullopt, at, "are you coming tonight?", {}},
      network::ReportEvidenceItem{"u-me", std::nullopt, QStringLiteral("Ayşe"), at.addSecs(60), "maybe", {}},
      network::ReportEvidenceItem{
          "u-bo", QStringLiteral("bora"), std::nullopt, at.addSecs(120), "send it or else", {"threat.png"}}};
  form = std::make_unique<ReportFormModel>(env, reports, subject, true, [](bool) {});
  // A chosen reason puts the sheet in the state in which Send is enabled.
  form->chooseReason(1);
  ASSERT_NE(harness->load(kSheet, {{"viewModel", QVariant::fromValue(form.get())}}, QSize(480, 960)), nullptr);
  settle();
  stage.shoot(*harness, "people-report-sheet");

  // The blocked users page.
  harness.reset();
  harness = std::make_unique<QmlHarness>();
  stage.directory.setName("u-dan", "Dan");
  // Set before the page is made, so that a request for the list gets these three. Their dates are
  // not in order, which lets the picture show how the page sorts them, and u-dan comes without a
  // username, known only by the name put in the directory above.
  blocks.served =
      QJsonArray{QJsonObject{{"user_id", "u-bo"}, {"username", "bora"}, {"blocked_at", "2024-01-02T00:00:00Z"}},
                 QJsonObject{{"user_id", "u-cy"}, {"username", "cy"}, {"blocked_at", "2024-03-02T00:00:00Z"}},
                 QJsonObject{{"user_id", "u-dan"}, {"blocked_at", "2023-12-02T00:00:00Z"}}};
  blockedPage = std::make_unique<BlockedUsersPageModel>(env, services());
  ASSERT_NE(harness->load(kBlocked, {{"viewModel", QVariant::fromValue(blockedPage.get())}}, QSize(420, 520)), nullptr);
  settle(200);
  stage.shoot(*harness, "people-blocked-users");
}

}  // namespace
}  // namespace ravok::people::test
