// Group info: what the admin and the others see, the busy rules, adding only new members, leaving.

#include "conversations_fakes.h"
#include "core/base/completer.h"
#include "core/network/api_exception.h"
#include "features/conversations/group_info_view_model.h"
#include "shared/design/widgets/design_labels.h"

namespace ravok::conversations::test {
namespace {

using ravok::test::QmlHarness;

// The username is the id itself. Without a name displayName stays unset, which gives the tests a
// member known by username alone, such as "bo".
network::ConversationMember member(const QString& id, const QString& role, const QString& name = {}) {
  network::ConversationMember m;
  m.userId = id;
  m.role = role;
  m.username = id;
  if (!name.isEmpty()) m.displayName = name;
  return m;
}

// A group service over a roster in memory. Changes are recorded as lines and never applied, so the
// roster and the name differ only when a test edits them.
class FakeGroups final : public GroupInfoService {
 public:
  QCoro::Task<std::optional<QString>> ownUserId() override { co_return std::optional<QString>(own); }
  QCoro::Task<std::optional<QString>> storedGroupName(QString) override { co_return std::optional<QString>(name); }
  QCoro::Task<QList<network::ConversationMember>> members(QString) override {
    // Counted before the failure check, so a failed load counts as well.
    ++loads;
    if (failLoad) throw std::runtime_error("down");
    co_return QList<network::ConversationMember>(roster);
  }
  QCoro::Task<void> rename(QString, QString n) override {
    calls << "rename " + n;
    co_return;
  }
  QCoro::Task<QString> createInvite(QString) override {
    calls << "invite";
    co_return QStringLiteral("https://ravok.invalid/i/t");
  }
  QCoro::Task<void> addMembers(QString, QStringList ids) override {
    calls << "add " + ids.join(',');
    co_return;
  }
  QCoro::Task<void> removeMember(QString, QString id) override {
    calls << "remove " + id;
    // The one call a test can hold open. The fixture completes the gate at the start, so a removal
    // passes straight through until a test puts a fresh Completer here.
    auto wait = gate.wait();
    co_await std::move(wait);
  }
  QCoro::Task<void> leave(QString, QString id) override {
    calls << "leave " + id;
    co_return;
  }
  QCoro::Task<void> removePicture(QString) override {
    calls << "remove picture";
    co_return;
  }
  void copyToClipboard(const QString& text) override { calls << "copy " + text; }

  QString own = "me";
  std::optional<QString> name = QStringLiteral("Trip <i>2027</i>");
  QList<network::ConversationMember> roster{member("me", "admin", "Me Myself"), member("ada", "member", "Ada"),
                                            member("bo", "owner")};
  bool failLoad = false;
  int loads = 0;
  QStringList calls;
  Completer<void> gate;
};

// Members are destroyed in reverse order: the harness with its QML goes first, then the model,
// then the service the model refers to. Keep the harness last.
struct GroupInfoTest : ScreenBase, ::testing::Test {
  GroupInfoTest() { gateOpen(); }
  void gateOpen() { service.gate.complete(); }
  FakeGroups service;
  int closed = 0;
  std::unique_ptr<GroupInfoViewModel> model;
  QmlHarness harness;

  // Settles between building the model and loading the QML, so work the model queued can run
  // before the body is shown. Tests that need another service answer must set it before this call.
  QObject* show(bool inPane = false) {
    model = std::make_unique<GroupInfoViewModel>(env, service, &stage.directory, "g1", inPane, [this] { ++closed; });
    settle();
    return harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/GroupInfoBody.qml"),
                        {{"viewModel", QVariant::fromValue(model.get())}}, QSize(420, 640));
  }
};

TEST_F(GroupInfoTest, TheAdminGetsTheControlsOthersOnlyLeave) {
  ASSERT_NE(show(), nullptr);
  EXPECT_TRUE(model->isAdmin());
  // The stored name holds tags on purpose: had the heading treated it as markup, the text compared
  // here would still need to carry them unchanged.
  EXPECT_EQ(textOf(harness, "group-info-heading", "title"), "Trip <i>2027</i>") << "plain text";
  for (const char* control :
       {"group-info-invite", "group-info-rename", "group_picture_overflow", "group-info-add-member"})
    EXPECT_TRUE(shown(harness, control)) << control;
  EXPECT_EQ(textOf(harness, "group-member-me", "title"), "Me Myself (you)");
  EXPECT_EQ(textOf(harness, "group-member-bo", "subtitle"), "@bo · owner") << "another role as the service gave it";
  EXPECT_EQ(model->memberMenu("me"), nullptr) << "no removal of oneself";
  std::unique_ptr<design::RowActionList> menu(model->memberMenu("ada"));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions()[0].key, "group-member-remove");

  // The roster stays the same and only the own id changes. "ada" is a plain member, so after the
  // reload the admin controls go and even "bo" has no menu, while leaving stays possible.
  service.own = "ada";
  model->load();
  settle();
  EXPECT_FALSE(model->isAdmin());
  for (const char* control :
       {"group-info-invite", "group-info-rename", "group_picture_overflow", "group-info-add-member"})
    EXPECT_FALSE(shown(harness, control)) << control;
  EXPECT_EQ(model->memberMenu("bo"), nullptr);
  EXPECT_TRUE(shown(harness, "group-info-leave"));
}

TEST_F(GroupInfoTest, MembersWearTheirPresenceDotsButTheOwnRowDoesNot) {
  // Written straight into states, since no model is listening yet and the first load reads them.
  presence.states["me"] = FriendPresenceState::online;
  presence.states["ada"] = FriendPresenceState::away;
  ASSERT_NE(show(), nullptr);
  // Reads the dot from the model's rows rather than from the QML, and gives -1 when no row has the
  // id.
  const auto dotOf = [this](const QString& id) {
    for (const QVariant& m : model->members()) {
      if (m.toMap().value("userId") == id) return m.toMap().value("presence").toInt();
    }
    return -1;
  };
  EXPECT_EQ(dotOf("me"), design::presence_values::None);
  EXPECT_EQ(dotOf("ada"), design::presence_values::Away);
  EXPECT_EQ(dotOf("bo"), design::presence_values::None) << "no presence known: not a friend";
  int changes = 0;
  QObject::connect(model.get(), &GroupInfoViewModel::changed, [&] { ++changes; });
  // One published change for a member must give exactly one changed signal. The same publish for
  // "zed", who is not in the roster, must leave the count at 1.
  presence.set("ada", FriendPresenceState::online);
  EXPECT_EQ(dotOf("ada"), design::presence_values::Online);
  EXPECT_EQ(changes, 1);
  presence.set("zed", FriendPresenceState::online);
  EXPECT_EQ(changes, 1) << "not a member";
}

TEST_F(GroupInfoTest, PictureMenuFollowsTheStamp) {
  ASSERT_NE(show(), nullptr);
  auto keys = [this] {
    std::unique_ptr<design::RowActionList> menu(model->pictureMenu());
    QStringList out;
    for (const design::RowAction& a : menu->actions()) out << a.key + ":" + a.label;
    return out;
  };
  EXPECT_EQ(keys(), QStringList{"set:Set group picture"});
  // The stamp alone decides the menu: without one only "set" is offered, and with "s1" the label
  // turns into a replacement and "remove" joins it. No reload of the group is needed in between.
  stage.directory.setStamp(design::FaceKind::group, "g1", QStringLiteral("s1"));
  EXPECT_EQ(keys(), (QStringList{"set:Replace group picture", "remove:Remove group picture"}));
}

TEST_F(GroupInfoTest, AddingSendsOnlyNewMembersAndRenameStartsWithTheName) {
  ASSERT_NE(show(), nullptr);
  // Both picks are already in the roster, so nothing is left to add and the service is not called.
  people.picked = QStringList{"ada", "me"};
  model->addMember();
  settle();
  EXPECT_TRUE(service.calls.isEmpty()) << "only members picked: nothing is sent";
  // "ada" is dropped as a member and the repeated "cem" is sent once, which leaves "add cem". A
  // sent addition is followed by exactly one more load.
  people.picked = QStringList{"ada", "cem", "cem"};
  const int loads = service.loads;
  model->addMember();
  settle();
  EXPECT_EQ(service.calls, QStringList{"add cem"});
  EXPECT_EQ(service.loads, loads + 1);

  // Without a stored name the title falls back to "Group".
  service.name.reset();
  model->load();
  settle();
  EXPECT_EQ(model->title(), "Group");
  overlays.nameAnswer = QStringLiteral("Trip");
  model->renameGroup();
  settle();
  EXPECT_TRUE(overlays.calls.contains("name Group name"));
  // The fake's rename() only records and its name is still unset, so another load would give
  // "Group" again. The new title therefore comes from the model itself.
  EXPECT_EQ(model->title(), "Trip");
  model->inviteLink();
  settle();
  // The new invite goes to the clipboard through the service, and the toast repeats the same link.
  EXPECT_TRUE(service.calls.contains("copy https://ravok.invalid/i/t"));
  EXPECT_TRUE(overlays.calls.contains("toast Copied invite: https://ravok.invalid/i/t"));
}

TEST_F(GroupInfoTest, RemovingSetsBusyAndLeavingCloses) {
  ASSERT_NE(show(), nullptr);
  overlays.confirmAnswer = true;
  // Must be replaced before the removal starts. The fixture's gate is already complete, and with
  // it the busy state would be over before it could be checked.
  service.gate = Completer<void>();  // the removal waits
  model->removeMember("ada");
  settle();
  EXPECT_TRUE(model->busy());
  // Three different actions are tried while "ada" is being removed. None of them may reach the
  // service, and they are not queued either: after the gate opens only the later leave() adds a
  // line.
  model->removeMember("bo");
  model->leave();
  model->removePicture();
  settle();
  EXPECT_EQ(service.calls, QStringList{"remove ada"}) << "nothing else while busy";
  service.gate.complete();
  settle();
  EXPECT_FALSE(model->busy());
  model->leave();
  settle();
  // Leaving sends the own id, and the close callback runs once.
  EXPECT_TRUE(service.calls.contains("leave me"));
  EXPECT_EQ(closed, 1);
}

TEST_F(GroupInfoTest, AFailedLoadOffersTryAgain) {
  // Set before show(), so the very first load fails. Clearing it later lets the button's retry
  // succeed, and the error goes away.
  service.failLoad = true;
  ASSERT_NE(show(), nullptr);
  EXPECT_TRUE(shown(harness, "group-info-error"));
  EXPECT_EQ(textOf(harness, "group-info-error", "body"), "Try again in a moment.");
  service.failLoad = false;
  click(harness, "group-info-try-again");
  settle();
  EXPECT_FALSE(shown(harness, "group-info-error"));
}

TEST_F(GroupInfoTest, ThePagesBackButtonCloses) {
  // Built by hand because show() loads the body alone, while the back button belongs to the page
  // around it.
  model = std::make_unique<GroupInfoViewModel>(env, service, &stage.directory, "g1", false, [this] { ++closed; });
  settle();
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/Conversations/GroupInfoPage.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(420, 640)),
            nullptr);
  // The window has to be on screen before the button is clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  click(harness, "group-info-back");
  EXPECT_EQ(closed, 1);
}

TEST_F(GroupInfoTest, Shots) {
  // Gives the directory a fuller name than the roster's "Ada" before the group is shown.
  stage.directory.setName("ada", "Ada Lovelace");
  ASSERT_NE(show(), nullptr);
  stage.shoot(harness, "conversations-group-info");
}

}  // namespace
}  // namespace ravok::conversations::test
