// The friend picker: its model functions as a table, the rows it shows, the lookup by username and
// its refusals, "Add" only with a pick, the dialog that confirms once, and its two forms on screen.

#include "features/people/friends_picker.h"
#include "people_fakes.h"

namespace ravok::people::test {
namespace {

using ravok::test::await;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Checks the picker from its plain functions up to its dialog and page. Friends are read from the
// sources, ordered by presence and label, and narrowed by the query; a full username that matches
// no friend offers a lookup, which stores the person's face and then adds them. Each change of the
// picks is reported through onSelection, and closing sends them packed in a QVariant. Tests script
// the sources first, wait until the model is loaded, and compare rows as short strings.
storage::Friend friendOf(const QString& id, std::optional<QString> username) {
  storage::Friend f;
  f.userId = id;
  f.username = std::move(username);
  return f;
}

QStringList labels(const std::vector<PickerFriend>& friends) {
  QStringList out;
  for (const PickerFriend& f : friends) out << f.label();
  return out;
}

TEST(PickerModel, NormalisesFoldsOrdersAndFilters) {
  const struct {
    const char* query;
    const char* normal;
  } queries[] = {{"  @Ada_L  ", "ada_l"}, {"@", ""},          {"@@ada", "@ada"}, {"İlkay", "ilkay"},
                 {"ILKAY", "ilkay"},      {"ılkay", "ilkay"}, {"", ""}};
  for (const auto& q : queries) {
    EXPECT_EQ(normalizePickerQuery(QString::fromUtf8(q.query)), QString::fromUtf8(q.normal)) << q.query;
  }

  const std::vector<storage::Friend> friends{
      friendOf("u-zed", QString("zed")),    friendOf("u-amy", QString("Amy")),
      friendOf("u-bob", QString("bob")),    friendOf("u-cy", QString(" cy ")),
      friendOf("u-nameless", std::nullopt), friendOf("u-ilk", QString::fromUtf8("İlkay"))};
  const QHash<QString, FriendPresenceState> states{{"u-zed", FriendPresenceState::online},
                                                   {"u-bob", FriendPresenceState::online},
                                                   {"u-cy", FriendPresenceState::away}};
  // An id the table does not know counts as offline, as for Amy, İlkay and the friend without a
  // username.
  const auto stateOf = [&](const QString& id) { return states.value(id, FriendPresenceState::offline); };
  // Folding decides the places: " cy " is trimmed, and "İlkay" sorts as "ilkay" before
  // "u-nameless", where its raw first letter would put it last. Amy, already a member, is marked
  // but not moved.
  const std::vector<PickerFriend> ordered = orderFriendsForPicker(friends, stateOf, {"u-amy"});
  EXPECT_EQ(labels(ordered), (QStringList{"bob", "zed", "cy", "Amy", QString::fromUtf8("İlkay"), "u-nameless"}))
      << "online, then away, then offline, each by folded label; no username: the id";
  EXPECT_TRUE(ordered[3].alreadyMember);
  EXPECT_EQ(ordered[2].presence, FriendPresenceState::away);

  EXPECT_EQ(labels(filterPickerFriends(ordered, "  ")), labels(ordered));
  EXPECT_EQ(labels(filterPickerFriends(ordered, "@")), labels(ordered)) << "only \"@\" shows everybody";
  EXPECT_EQ(labels(filterPickerFriends(ordered, "ILK")), QStringList{QString::fromUtf8("İlkay")});
  EXPECT_EQ(labels(filterPickerFriends(ordered, QString::fromUtf8("ılk"))), QStringList{QString::fromUtf8("İlkay")});
  // The match may lie anywhere in the label, and a friend without a username is found by the id
  // shown instead.
  EXPECT_EQ(labels(filterPickerFriends(ordered, "namel")), QStringList{"u-nameless"});
  EXPECT_EQ(labels(filterPickerFriends(ordered, "@B")), QStringList{"bob"});
}

TEST(PickerModel, OffersALookupOnlyForAFullUnknownUsername) {
  const std::vector<PickerFriend> friends{{"u-bob", QString(" Bob "), FriendPresenceState::offline, false},
                                          {"u-x", std::nullopt, FriendPresenceState::offline, false}};
  // A candidate has 3 to 20 characters after normalising, so "ab" and the 21-character name fail
  // and the 20-character one passes. A hyphen or an accented letter rules it out, an underscore
  // does not. "bob" is refused because " Bob " among the friends is the same name.
  const struct {
    const char* query;
    std::optional<QString> candidate;
  } cases[] = {
      {"ab", std::nullopt},
      {"abc", QString("abc")},
      {"@ABC ", QString("abc")},
      {"a23456789012345678901", std::nullopt},  // 21
      {"a2345678901234567890", QString("a2345678901234567890")},
      {"ada-l", std::nullopt},
      {"ad\xc3\xa9le", std::nullopt},
      {"bob", std::nullopt},  // a friend's username, trimmed and lower-cased
      {"u_x", QString("u_x")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addByUsernameCandidate(friends, QString::fromUtf8(c.query)), c.candidate) << c.query;
  }
  // Needs both nothing to show and a query left after normalising; " @ " shrinks to nothing, so no
  // empty state appears.
  EXPECT_FALSE(showPickerEmptyState(false, " @ "));
  EXPECT_TRUE(showPickerEmptyState(false, "zz"));
  EXPECT_FALSE(showPickerEmptyState(true, "zz"));
}

class FakePickerSources final : public PickerSources {
 public:
  QCoro::Task<std::vector<storage::Friend>> friends() override {
    if (failRead) throw std::runtime_error("disk");
    co_return list;
  }
  sync::FriendPresenceStore* presence() override { return &store; }
  bool canLookUp() const override { return lookups; }
  QCoro::Task<network::UserProfile> findByUsername(QString username) override {
    calls << "find " + username;
    if (gate) {
      // A copy of its own, because a test resets the gate after completing it and the suspended
      // lookup must not depend on that member.
      Completer<void> wait = *gate;
      co_await wait.wait();
    }
    if (findFailure) std::rethrow_exception(findFailure);
    network::UserProfile p;
    p.userId = "u-" + username;
    p.username = username;
    p.avatar = QStringLiteral("s1");
    p.isBot = bot;
    co_return p;
  }
  // Runs after a profile was found, so a failure here tests the step between finding a person and
  // adding them.
  QCoro::Task<void> rememberFace(QString userId, std::optional<QString> avatar) override {
    calls << "face " + userId + " " + avatar.value_or("-");
    if (faceFailure) std::rethrow_exception(faceFailure);
    co_return;
  }

  std::vector<storage::Friend> list{friendOf("u-ada", QString("ada")), friendOf("u-bo", QString("bo")),
                                    friendOf("u-cem", QString("cem"))};
  sync::FriendPresenceStore store;
  bool lookups = true;
  bool failRead = false;
  bool bot = false;
  std::exception_ptr findFailure;
  std::exception_ptr faceFailure;
  std::optional<Completer<void>> gate;
  QStringList calls;
};

// Each row reads kind:title:subtitle, with [x] when ticked. Kind 0 is a person added by lookup, 1
// the offer to look one up, 2 a friend. The three texts go into one arg call, so a percent sign in
// a title is not filled in again.
QStringList rowsOf(FriendsPickerModel& model) {
  QStringList out;
  for (const PickerRowsModel::Row& r : model.rows()->rows()) {
    out << QStringLiteral("%1:%2:%3%4").arg(int(r.kind)).arg(r.title, r.subtitle, r.checked ? " [x]" : "");
  }
  return out;
}

struct PickerTest : PeopleScreen, ::testing::Test {
  // The listener is set before the wait, so no report is missed. The wait uses EXPECT because
  // ASSERT needs a function that returns void.
  FriendsPickerModel& make(QSet<QString> members = {}) {
    model = std::make_unique<FriendsPickerModel>(env, sources, std::move(members), true, "Add members");
    model->onSelection([this](const std::vector<PickedUser>& picked) {
      QStringList ids;
      for (const PickedUser& p : picked) ids << p.userId;
      // One entry per report with the whole selection in it, so both the number of reports and
      // their contents can be checked.
      reported << ids.join(',');
    });
    EXPECT_TRUE(waitUntil([&] { return model->loaded(); }));
    return *model;
  }
  // Declared before the model, which was given a reference to it, so it outlives the model.
  FakePickerSources sources;
  QStringList reported;
  std::unique_ptr<FriendsPickerModel> model;
  QmlHarness harness;
};

TEST_F(PickerTest, RowsFollowPresenceMembersAndPicks) {
  sources.store.apply(QJsonObject{{"user_id", "u-cem"}, {"state", "online"}});
  make({"u-bo"});
  // u-bo's tick marks membership, not a pick: the row says so in place of the presence, and "Add"
  // stays disabled.
  EXPECT_EQ(rowsOf(*model), (QStringList{"2:cem:Online", "2:ada:Offline", "2:bo:Already in this group [x]"}));
  EXPECT_FALSE(model->canConfirm());
  model->toggleFriend("u-bo", false);
  EXPECT_TRUE(reported.isEmpty()) << "a member cannot be unticked";
  model->toggleFriend("u-ada", true);
  model->toggleFriend("u-cem", true);
  EXPECT_EQ(reported, (QStringList{"u-ada", "u-ada,u-cem"}));
  EXPECT_TRUE(model->canConfirm());
  // The change rebuilds the rows, and ada's tick has to survive that.
  sources.store.apply(QJsonObject{{"user_id", "u-ada"}, {"state", "away"}});
  EXPECT_EQ(rowsOf(*model)[1], "2:ada:Away [x]") << "presence follows live";
  model->toggleFriend("u-ada", false);
  model->toggleFriend("u-cem", false);
  EXPECT_FALSE(model->canConfirm()) << "unticking the last pick disables Add";

  model->setQuery("zz");
  EXPECT_TRUE(model->rows()->rows().empty());
  EXPECT_TRUE(model->emptyState()) << "neither a friend nor a username";
  // The third letter makes it a possible username. The offer row then counts as something to show,
  // which ends the empty state.
  model->setQuery("zzz");
  EXPECT_EQ(rowsOf(*model), QStringList{"1:Add @zzz:Not in your friends \u2014 look them up"});
  EXPECT_FALSE(model->emptyState());
}

TEST_F(PickerTest, ALookupAddsThePersonOnceAndRefusesBotsAndUnknownNames) {
  make({"u-ada"});
  model->setQuery("@Dan");
  // The lookup runs find, then face, then adds the person and clears the query. The log proves the
  // first two steps and their order.
  model->resolveByUsername("dan");
  EXPECT_TRUE(model->errorLine().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !model->resolving(); }));
  EXPECT_EQ(sources.calls, (QStringList{"find dan", "face u-dan s1"}));
  EXPECT_EQ(model->query(), "") << "the field empties";
  EXPECT_EQ(rowsOf(*model).first(), "0:dan:Added");
  EXPECT_EQ(reported.last(), "u-dan");
  model->setQuery("dan");
  EXPECT_EQ(rowsOf(*model), QStringList{"0:dan:Added"}) << "no second offer for the same name";
  model->toggleFriend("u-bo", true);
  EXPECT_EQ(reported.last(), "u-bo,u-dan") << "picked friends first, then the people looked up";
  // Takes out the person looked up and leaves the friend picked beside them.
  model->removeNonFriend("u-dan");
  EXPECT_EQ(reported.last(), "u-bo");

  struct Case {
    std::exception_ptr find;
    std::exception_ptr face;
    bool bot;
    const char* line;
  };
  // A 404 means an unknown name only when it carries an error code; the bare "not found" reply is
  // a failed lookup like being offline. In the fifth case the profile is found but its face cannot
  // be stored, and a bot is found but refused; neither is added.
  const Case cases[] = {
      {apiError(404, "NOT_FOUND"), nullptr, false, "No one by that name."},
      {apiError(404, "USER_GONE"), nullptr, false, "No one by that name."},
      {std::make_exception_ptr(network::ApiException::fromReply(404, "", "not found")), nullptr, false,
       "Lookup failed."},
      {std::make_exception_ptr(std::runtime_error("offline")), nullptr, false, "Lookup failed."},
      {nullptr, std::make_exception_ptr(std::runtime_error("disk")), false, "Lookup failed."},
      {nullptr, nullptr, true, "Bots can't be in direct chats or groups."},
  };
  for (const Case& c : cases) {
    sources.findFailure = c.find;
    sources.faceFailure = c.face;
    sources.bot = c.bot;
    model->setQuery("eve");
    model->resolveByUsername("eve");
    ASSERT_TRUE(waitUntil([&] { return !model->resolving(); }));
    EXPECT_EQ(model->errorLine(), QString::fromUtf8(c.line));
    EXPECT_EQ(reported.last(), "u-bo") << "nothing added";
    // One space more changes what is typed though not the name it stands for, and that is enough
    // to clear the error.
    model->setQuery("eve ");
    EXPECT_TRUE(model->errorLine().isEmpty()) << "typing clears the error";
  }

  // A lookup that ends after the picker went is dropped; without a user client the row does nothing.
  sources.findFailure = nullptr;
  sources.bot = false;
  sources.gate.emplace();
  model->resolveByUsername("fay");
  model->resolveByUsername("gus");
  // Dan's lookup, the six cases and fay make eight; gus was asked for while fay's was still
  // waiting and never reached the sources.
  EXPECT_EQ(sources.calls.filter("find").size(), 8) << "one lookup at a time";
  // Destroyed while fay's lookup hangs at the gate. The gate opens afterwards, so the rest of that
  // lookup runs without a model and must not touch it.
  model.reset();
  sources.gate->complete();
  settle();
  sources.gate.reset();
  sources.lookups = false;
  make();
  model->resolveByUsername("hal");
  EXPECT_FALSE(model->resolving());
}

TEST_F(PickerTest, TheDialogConfirmsOnceAndEnterFiresAddOutsideTheField) {
  make();
  QList<QVariant> closed;
  QObject::connect(model.get(), &FriendsPickerModel::closeRequested, [&](const QVariant& v) { closed << v; });
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/FriendsPickerDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 720)),
            nullptr);
  settle();
  EXPECT_FALSE(harness.find("friends-picker-confirm")->property("enabled").toBool());
  click(harness, "picker-friend-u-bo");
  EXPECT_TRUE(harness.find("friends-picker-confirm")->property("enabled").toBool());
  // Stands for any focused item other than the search field. Enter confirms there, while inside
  // the search field it is left to the field.
  QObject field;
  EXPECT_TRUE(model->enterConfirms(&field));
  EXPECT_FALSE(model->enterConfirms(harness.find("friends-picker-search")->property("field").value<QObject*>()));
  click(harness, "friends-picker-confirm");
  // Called directly after the click, as a double activation would be; a second close would appear
  // as a second entry.
  model->confirm();
  ASSERT_EQ(closed.size(), 1) << "a second activation does nothing";
  const std::vector<PickedUser> picked = pickedFromVariant(closed.first());
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], (PickedUser{"u-bo", QString("bo")}));
}

TEST_F(PickerTest, ShowFriendsPickerOpensADialogOrAPage) {
  // The window class picks the overlay: wide goes through the fake's sheet call, compact through
  // its dialog call, as the log at the end shows.
  wide = true;
  overlays.sheetAnswer = QVariant(pickedToVariant({{"u-bo", QString("bo")}}));
  const auto picked = await(showFriendsPicker(env, sources, {}, "Add members"));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->front().userId, "u-bo");
  wide = false;
  // An invalid QVariant is what going back leaves, and it has to become an empty optional, not an
  // empty selection.
  overlays.dialogAnswer = QVariant();
  EXPECT_FALSE(await(showFriendsPicker(env, sources, {}, "Add members"))) << "back leaves with nothing";
  EXPECT_EQ(overlays.calls, (QStringList{"sheet", "dialog"}));
}

TEST_F(PickerTest, APageInCompactWindows) {
  // Built here and not by make(), which passes true for the dialog form; the page form takes
  // false.
  model = std::make_unique<FriendsPickerModel>(env, sources, QSet<QString>{}, false, "Add members");
  ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/FriendsPickerPage.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(400, 700)),
            nullptr);
  settle();
  EXPECT_FALSE(harness.find("friends-picker-confirm")->property("enabled").toBool());
  click(harness, "picker-friend-u-cem");
  EXPECT_TRUE(harness.find("friends-picker-confirm")->property("enabled").toBool());
  QList<QVariant> closed;
  QObject::connect(model.get(), &FriendsPickerModel::closeRequested, [&](const QVariant& v) { closed << v; });
  // A friend is ticked at this point, so the invalid value also shows that going back throws the
  // pick away.
  click(harness, "friends-picker-back");
  ASSERT_EQ(closed.size(), 1);
  EXPECT_FALSE(closed.first().isValid()) << "back gives nothing";
}

TEST_F(PickerTest, Shots) {
  sources.store.apply(QJsonObject{{"user_id", "u-cem"}, {"state", "online"}});
  sources.store.apply(QJsonObject{{"user_id", "u-ada"}, {"state", "away"}});
  make({"u-bo"});
  model->toggleFriend("u-cem", true);
  // Adds a person by lookup so that the picture has that kind of row next to friends and a member.
  model->resolveByUsername("dan");
  ASSERT_TRUE(waitUntil([&] { return !model->resolving(); }));
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/FriendsPickerDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 760)),
            nullptr);
  settle();
  stage.shoot(harness, "friends-picker");
  // Matches no friend and is a valid username, so the second picture shows the lookup offer.
  model->setQuery("erin_k");
  settle();
  stage.shoot(harness, "friends-picker-lookup");
}

}  // namespace
}  // namespace ravok::people::test
