// The voice room on screen over a real voice holder and its fakes: the room from outside, while
// connecting, in the channel, reconnecting, lost, closed and refused; 17 people paged on wide and
// compact windows; a moderator's mute in the row; marks and spoken labels; a speaking change that
// rewrites one role of one seat; the own seat's menu; and the pictures of each state.

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>

#include "core/network/calls_api.h"
#include "features/voice/voice_room_view_model.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

const QUrl kView(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceRoomView.qml"));
const QString v1 = QStringLiteral("v1");

// Holds one view model and the QML view loaded over it, on top of the base fixture's holder,
// presence and media. A test sets the roster first, calls make(), then acts through the named
// items and reads either the view model or the holder's state.
class VoiceRoomViewTest : public VoiceBlocTest {
 protected:
  // English is installed before a view is built because the tests compare literal English texts.
  VoiceRoomViewTest() { stage.translations.install(QStringLiteral("en")); }
  // The view goes first because it was given the view model as a raw pointer. Both go before the
  // stage, the overlays and the base fixture, which the view model's parts point to.
  ~VoiceRoomViewTest() override {
    harness.reset();
    room.reset();
  }

  // Builds the view model for channel v1 on server s1 and shows it at the given window size; 1100
  // wide gives the wide layout. openCard is copied into the parts here, so a test must set it
  // beforehand. Before a second call, reset harness and then room: assigning room would otherwise
  // destroy the old view model under a view that still points to it.
  VoiceRoomViewModel& make(QSize window = QSize(1100, 720)) {
    VoiceRoomParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.overlays = &overlays;
    parts.openCard = openCard;
    room = std::make_unique<VoiceRoomViewModel>(parts, v1, QStringLiteral("Lounge"), QStringLiteral("s1"));
    harness = std::make_unique<QmlHarness>();
    // The cast yields null when nothing loads. The view model is still returned then, so checks on
    // room can run while the item lookups fail.
    view = qobject_cast<QQuickItem*>(harness->load(kView, {{"viewModel", QVariant::fromValue(room.get())}}, window));
    if (view) {
      view->setSize(QSizeF(window));
      settle();
    }
    return *room;
  }
  // The condition never holds, so this waits out its whole limit of 30. That gives pending updates
  // time to reach the view before a test reads it.
  void settle() {
    ravok::test::sleepUntil([] { return false; }, 30);
  }
  QQuickItem* item(const QString& name) const { return harness->find<QQuickItem>(name); }
  // A missing item yields a marker with its name instead of an empty string, since one case below
  // expects an empty line and must not pass because the item is gone.
  QString text(const QString& name) const {
    QObject* found = harness->find(name);
    return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }
  // Qt reports an item as visible only if its ancestors are too. A missing item also counts as not
  // shown, so an EXPECT_FALSE holds both for a hidden item and for one that was not created.
  bool shown(const QString& name) const {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  // Like visibility, enabled takes the ancestors into account, so a control inside a disabled row
  // counts as not acting. A missing item gives false as well.
  bool acts(const QString& name) const {
    QQuickItem* found = item(name);
    return found && found->isEnabled();
  }
  // Emits the item's clicked signal by name instead of sending a mouse event. The handler
  // therefore runs even on a disabled or hidden control, which is why the tests check acts() and
  // shown() separately. The assertion ends only this helper; the calling test goes on.
  void click(const QString& name) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name.toStdString();
    QMetaObject::invokeMethod(found, "clicked");
  }
  // The own user comes first and numbered people fill the rest: people(17) gives "me" and "u01" to
  // "u16". The zero padding keeps the ids equally long.
  QStringList people(int count) {
    QStringList entries{QStringLiteral("me")};
    for (int i = 1; i < count; ++i) entries << QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'));
    return entries;
  }

  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  std::unique_ptr<VoiceRoomViewModel> room;
  std::unique_ptr<QmlHarness> harness;
  // Points into what the harness loaded, so it is stale once the harness is reset, until make()
  // sets it again. It stays null in a test that loads the QML itself.
  QQuickItem* view = nullptr;
  // Left empty, it stands for an app without a card surface; make() reads it only while building
  // the view model.
  decltype(VoiceRoomParts::openCard) openCard;
};

// Walks one join from the outside to the channel and back out. The roster alone feeds the seats
// and the count at first, because the holder has not joined yet.
TEST_F(VoiceRoomViewTest, FromOutsideTheRoomCountsThePresenceStoresPeopleAndJoinsWithTheViewsServer) {
  roster(v1, {QStringLiteral("ada"), QStringLiteral("bo"), QStringLiteral("cy")});
  make();
  EXPECT_EQ(room->subtitle(), QStringLiteral("Voice channel · encrypted · 3 of 50"));
  EXPECT_EQ(room->seats()->rowCount(), 3);
  EXPECT_TRUE(shown(QStringLiteral("room-join")));
  EXPECT_FALSE(shown(QStringLiteral("room-control-row")));
  EXPECT_EQ(room->joinLabel(), QStringLiteral("Join"));
  EXPECT_TRUE(acts(QStringLiteral("room-join")));
  EXPECT_EQ(room->seats()->seats()[0].hasMenu, false);

  // Keeps the media connection pending, so the join stops at connecting and that state can be
  // examined until comeUp() completes it.
  media.upAtOnce = false;
  click(QStringLiteral("room-join"));
  settle();
  EXPECT_EQ(state().status, VoiceChannelStatus::connecting);
  // The join button passes no server itself; s1 is the one make() gave the view model.
  EXPECT_EQ(state().serverId, QStringLiteral("s1"));
  EXPECT_TRUE(shown(QStringLiteral("room-connecting")));
  EXPECT_TRUE(shown(QStringLiteral("room-control-row")));
  // While connecting there is nothing to mute or film yet, but leaving must work so that a slow
  // join can be abandoned.
  EXPECT_FALSE(acts(QStringLiteral("room-mute")));
  EXPECT_FALSE(acts(QStringLiteral("room-camera")));
  EXPECT_TRUE(acts(QStringLiteral("room-leave")));
  EXPECT_FALSE(shown(QStringLiteral("room-more")));

  media.last().comeUp();
  settle();
  EXPECT_FALSE(shown(QStringLiteral("room-connecting")));
  EXPECT_TRUE(acts(QStringLiteral("room-mute")));
  EXPECT_TRUE(shown(QStringLiteral("room-more")));
  click(QStringLiteral("room-mute"));
  // Read without settling: the click runs its handler directly and the holder's state has changed
  // when it returns. Only the view needs the wait.
  EXPECT_TRUE(state().isMuted);
  EXPECT_EQ(room->muteLabel(), QStringLiteral("Unmute"));
  click(QStringLiteral("room-leave"));
  EXPECT_EQ(state().status, VoiceChannelStatus::out);
}

// Each case drives the same holder into another state, then the foot's line, label and button are
// compared with it.
TEST_F(VoiceRoomViewTest, TheJoinFootSaysWhereTheUserStandsInThisChannel) {
  make();
  struct Case {
    const char* what;
    std::function<void()> into;
    QString line;
    QString label;
    bool acts;
  };
  // The order matters: each case starts from what the one before left behind, such as a dropped
  // socket or a closed channel, and undoes only what it has to.
  const Case cases[] = {
      {"refused here",
       [&] {
         // The call is on only during the join attempt. The refusal stays on screen after the call
         // has ended, and the button acts so that the user can try again.
         onCall = true;
         join();
         onCall = false;
       },
       QStringLiteral("Finish your call to join"), QStringLiteral("Join"), true},
      {"reconnecting here",
       [&] {
         join();
         socketDown();
         // The clock moves 30 seconds past the socket's drop, after which the foot speaks of
         // reconnecting. The button is disabled because a rejoin is already under way.
         clock.advance(Millis(30'000));
       },
       QStringLiteral("Reconnecting…"), QStringLiteral("Rejoin"), false},
      {"lost here",
       [&] {
         // Leaving ends the reconnecting state of the previous case, so the join starts afresh.
         bloc().add(VoiceChannelLeaveRequested{});
         join();
         socketDown();
         clock.advance(Millis(30'000));
         // Another 120 seconds without a socket, 150 in all, and the holder gives up: the button
         // acts again and the rejoin is left to the user.
         clock.advance(Millis(120'000));
       },
       QStringLiteral("Connection lost — click to rejoin"), QStringLiteral("Rejoin"), true},
      {"closed here",
       [&] {
         // The lost case left the socket down, so it is brought back before this join.
         socketUp();
         bloc().add(VoiceChannelLeaveRequested{});
         join();
         // The closing names the channel by its id. Joining is disabled afterwards, unlike after a
         // refusal or a loss, where another try can succeed.
         signaling.closed.publish(v1);
       },
       QStringLiteral("This channel was deleted"), QStringLiteral("Join"), false},
      {"another channel's refusal",
       [&] {
         bloc().add(VoiceChannelLeaveRequested{});
         // The attempt must stay pending, or there would be nothing left for failUp() to fail.
         media.upAtOnce = false;
         join(QStringLiteral("v2"));
         // The holder's last refusal now concerns v2. This view shows v1, so its line must stay
         // empty and its button must act.
         media.last().failUp(std::make_exception_ptr(network::VoiceChannelFullException()));
       },
       QString(), QStringLiteral("Join"), true},
  };
  for (const Case& c : cases) {
    c.into();
    settle();
    EXPECT_EQ(room->joinLine(), c.line) << c.what;
    EXPECT_EQ(text(QStringLiteral("room-join-line")), c.line) << c.what;
    EXPECT_EQ(room->joinLabel(), c.label) << c.what;
    EXPECT_EQ(acts(QStringLiteral("room-join")), c.acts) << c.what;
    EXPECT_FALSE(shown(QStringLiteral("room-control-row"))) << c.what;
  }
  // The rejoin of a lost channel carries the remembered server.
  media.upAtOnce = true;
  join();
  socketDown();
  // The 30 seconds until reconnecting and the 120 until lost, taken in one step.
  clock.advance(Millis(150'000));
  click(QStringLiteral("room-join"));
  EXPECT_EQ(state().status, VoiceChannelStatus::inChannel);
  EXPECT_EQ(state().serverId, QStringLiteral("s1"));
}

// A page holds 16 seats, so 17 people make a full page and a second one with a single seat.
TEST_F(VoiceRoomViewTest, SeventeenPeoplePageInsideTheGridOnAWideWindowAndBelowItOnACompactOne) {
  roster(v1, people(17));
  make();
  EXPECT_TRUE(room->pager());
  EXPECT_TRUE(room->pagerInside());
  EXPECT_EQ(text(QStringLiteral("room-pager-page")), QStringLiteral("1 / 2"));
  EXPECT_EQ(room->seats()->rowCount(), 16);
  EXPECT_FALSE(acts(QStringLiteral("room-pager-previous")));
  click(QStringLiteral("room-pager-next"));
  settle();
  EXPECT_EQ(text(QStringLiteral("room-pager-page")), QStringLiteral("2 / 2"));
  EXPECT_EQ(room->seats()->rowCount(), 1);
  // The 17th leaves: the page is clamped.
  roster(v1, people(16));
  settle();
  // With 16 people one page is enough, so the pager disappears. The model must move back from page
  // 2 by itself, or the grid would be left empty.
  EXPECT_FALSE(room->pager());
  EXPECT_EQ(room->seats()->rowCount(), 16);
  EXPECT_FALSE(shown(QStringLiteral("room-pager")));

  roster(v1, people(17));
  // The window and the root item are both resized, as make() also sizes the item apart from the
  // window.
  harness->window()->resize(600, 800);
  view->setSize(QSizeF(600, 800));
  settle();
  EXPECT_TRUE(room->compact());
  EXPECT_TRUE(room->pager());
  EXPECT_FALSE(room->pagerInside());
  // The compact header has only the count, without the encryption note and the limit of 50.
  EXPECT_EQ(room->subtitle(), QStringLiteral("17 in channel"));
}

// In the roster codes a trailing "~" marks a person muted by a moderator.
TEST_F(VoiceRoomViewTest, AModeratorsMuteDisablesTheMuteControlAndSaysSoUnderTheRow) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  make();
  join();
  // The mute arrives after the join, so the controls have to follow a change of presence and not
  // just the state found on joining.
  roster(v1, {QStringLiteral("me~"), QStringLiteral("ada")});
  settle();
  // The user never muted themselves; the label follows the moderator's mute, and the control is
  // disabled because the user can't lift it.
  EXPECT_EQ(room->muteLabel(), QStringLiteral("Unmute"));
  EXPECT_FALSE(acts(QStringLiteral("room-mute")));
  EXPECT_EQ(item(QStringLiteral("room-mute"))->property("tooltip").toString(), QStringLiteral("Muted by a moderator"));
  EXPECT_TRUE(shown(QStringLiteral("room-server-muted")));
  EXPECT_EQ(text(QStringLiteral("room-server-muted")), QStringLiteral("Muted by a moderator"));
  // The own seat's menu lists no mute entry while a moderator holds it.
  QStringList keys;
  for (const design::RowAction& a : room->ownActions()) keys << a.key;
  EXPECT_EQ(keys, (QStringList{QStringLiteral("seat-deafen"), QStringLiteral("seat-leave")}));
  // Deafened: the crossed-out headset, highlighted.
  bloc().add(VoiceChannelDeafenToggled{});
  settle();
  EXPECT_EQ(room->deafenGlyph(), QStringLiteral("headset_off"));
  EXPECT_EQ(room->deafenTooltip(), QStringLiteral("Undeafen"));
  EXPECT_TRUE(item(QStringLiteral("room-deafen"))->property("lit").toBool());
}

TEST_F(VoiceRoomViewTest, ASpeakingChangeRewritesOneRoleOfOneSeatAndLightsItsBorder) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("bo")});
  make();
  join();
  settle();
  // Kept to compare with a later lookup: the same pointer proves that the delegate was updated in
  // place and not created again.
  QQuickItem* ada = item(QStringLiteral("seat:ada"));
  ASSERT_NE(ada, nullptr);
  QList<QList<int>> changes;
  QObject::connect(room->seats(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                     // Each entry is the changed row followed by its roles, so front() gives the
                     // row.
                     changes << (QList<int>{from.row()} + roles);
                   });
  // A reset would make the view build all its delegates again, so it must not happen for a mere
  // change in speaking.
  int resets = 0;
  QObject::connect(room->seats(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  // A "*" marks who is speaking. The part before the colon matches the roster's user id, so only
  // ada, on row 1, changes; bo is reported too but stays silent and must cause no signal.
  media.staged.showSpeaking({QStringLiteral("ada:1*"), QStringLiteral("bo:1")});
  settle();
  EXPECT_EQ(resets, 0);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].front(), 1);
  EXPECT_TRUE(changes[0].contains(RoomSeatsModel::SpeakingRole));
  EXPECT_EQ(item(QStringLiteral("seat:ada")), ada) << "the same delegate";
  QQuickItem* ring = ada->findChild<QQuickItem*>(QStringLiteral("tile-ring"));
  ASSERT_NE(ring, nullptr);
  // The border is an object of its own, so the colour is read through it. An alpha above 0 means
  // that the ring is really drawn.
  EXPECT_GT(ring->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 0);
  EXPECT_TRUE(ada->findChild<QQuickItem*>(QStringLiteral("speaking-bars"))->isVisible());
  EXPECT_EQ(room->seats()->seats()[1].spokenLabel, QStringLiteral("ada, speaking"));
}

// The three seats take their marks from different sources: the own seat from the join, ada from
// presence and the media room together, and helper from the roster alone, where "!" marks a bot.
TEST_F(VoiceRoomViewTest, MarksAndSpokenLabelsFollowEachPerson) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada~"), QStringLiteral("helper!")});
  make();
  join(v1, true, true);
  calls::RoomParticipant ada;
  ada.identity = QStringLiteral("ada:1");
  // Both flags are set to show that being deafened swallows the plain mute: the seat gets one mark
  // for the two.
  ada.muted = true;
  ada.deafened = true;
  media.staged.show(calls::RoomPresence{{ada}, false});
  settle();
  // A reference into the model, so it is taken only after the last update has settled.
  const QList<Seat>& seats = room->seats()->seats();
  ASSERT_EQ(seats.size(), 3);
  EXPECT_EQ(seats[0].spokenLabel, QStringLiteral("me, you, camera off, deafened"));
  EXPECT_EQ(seats[1].marks, (QList<TileMark>{TileMark::deafened, TileMark::serverMuted}))
      << "deafened and muted: only the deafen mark, besides the moderator's";
  EXPECT_EQ(seats[1].spokenLabel, QStringLiteral("ada, deafened, muted by a moderator"));
  EXPECT_EQ(seats[2].spokenLabel, QStringLiteral("helper, BOT"));
  QQuickItem* own = item(QStringLiteral("seat:me"));
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->findChild<QQuickItem*>(QStringLiteral("tile-you"))->isVisible());
  EXPECT_TRUE(own->findChild<QQuickItem*>(QStringLiteral("deafen-mark"))->isVisible());
  EXPECT_FALSE(own->findChild<QQuickItem*>(QStringLiteral("mic-off-mark"))->isVisible());
  EXPECT_TRUE(
      item(QStringLiteral("seat:ada"))->findChild<QQuickItem*>(QStringLiteral("server-mute-mark"))->isVisible());
}

TEST_F(VoiceRoomViewTest, OutsideTheRoomNoSeatHasTheOwnMenuAndBeforeTheFirstJoinTheOwnSeatIsAnybodys) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  make();
  // The roster names "me", but nothing marks that seat as one's own until a join tells the holder
  // who the user is.
  EXPECT_FALSE(room->seats()->seats()[0].tile.isSelf) << "the holder has not learnt the own id yet";
  media.upAtOnce = false;
  join();
  settle();
  EXPECT_TRUE(room->seats()->seats()[0].hasMenu);
  QStringList keys;
  for (const design::RowAction& a : room->ownActions()) keys << a.key;
  // The menu grows with the state: connecting offers only leaving, while in the channel deafening
  // is offered too.
  EXPECT_EQ(keys, QStringList{QStringLiteral("seat-leave")}) << "while connecting";
  // Makes the fake presenter pick this entry when the menu opens, so openSeatMenu() below ends in
  // a leave.
  overlays.chooseKey = QStringLiteral("seat-leave");
  room->openSeatMenu(0, item(QStringLiteral("seat:me")), QPointF(10, 10));
  settle();
  EXPECT_EQ(state().status, VoiceChannelStatus::out);
  EXPECT_FALSE(room->seats()->seats()[0].hasMenu);
}

// Another's tile opens their card over the tile, with what the room knows of them; the own tile
// keeps its menu, and without a card surface no tile offers one.
TEST_F(VoiceRoomViewTest, AnothersTileOpensTheirCardOverTheTile) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  QStringList opened;
  QQuickItem* openedOver = nullptr;
  // Records each opened card as one string, here "ada in v1 at 10,20", and the item it was opened
  // over. It must be set before make(), which copies it.
  openCard = [&](const sync::VoiceOccupant& occupant, QString channelId, QQuickItem* context, QPointF at) {
    opened << occupant.userId + " in " + channelId + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
    openedOver = context;
  };
  make();
  join();
  settle();
  const QList<Seat>& seats = room->seats()->seats();
  ASSERT_EQ(seats.size(), 2);
  EXPECT_FALSE(seats[0].opensCard) << "the own seat";
  EXPECT_TRUE(seats[1].opensCard);
  room->openSeatMenu(1, item(QStringLiteral("seat:ada")), QPointF(10, 20));
  EXPECT_EQ(opened, QStringList{"ada in v1 at 10,20"});
  EXPECT_EQ(openedOver, item(QStringLiteral("seat:ada")));
  room->openSeatMenu(0, item(QStringLiteral("seat:me")), QPointF(10, 20));
  EXPECT_EQ(opened.size(), 1) << "the own seat opens its menu, not a card";

  // Clearing the member affects only the next view model, so the view is built anew. The holder
  // stays in the channel, which leaves the absent card as the only difference.
  openCard = {};
  harness.reset();
  room.reset();
  make();
  settle();
  EXPECT_FALSE(room->seats()->seats()[1].opensCard);
}

// Names come from other people: markup in them is shown as written, never read.
TEST_F(VoiceRoomViewTest, NamesAreDrawnAsTheirOwnTextInTheTileTheHeaderAndTheSpokenLabel) {
  const QString name = QStringLiteral("<b>Ada</b> & <i>co</i>");
  // Presence is fed directly here because the test needs a display name that differs from the user
  // id.
  presence.apply(QJsonObject{
      {QStringLiteral("channel_id"), v1},
      {QStringLiteral("occupants"), QJsonArray{QJsonObject{{QStringLiteral("user_id"), QStringLiteral("ada")},
                                                           {QStringLiteral("display_name"), name}}}}});
  VoiceRoomParts parts;
  parts.bloc = &bloc();
  parts.presence = &presence;
  parts.translations = &stage.translations;
  parts.overlays = &overlays;
  // Built by hand because make() always uses the title "Lounge", and the title needs markup as
  // well.
  room = std::make_unique<VoiceRoomViewModel>(parts, v1, QStringLiteral("<h1>Lounge</h1>"), QStringLiteral("s1"));
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(kView, {{"viewModel", QVariant::fromValue(room.get())}}), nullptr);
  settle();
  QQuickItem* seat = item(QStringLiteral("seat:ada"));
  ASSERT_NE(seat, nullptr);
  auto* label = seat->findChild<QQuickItem*>(QStringLiteral("tile-name"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("text").toString(), name);
  // Comparing the text is not enough: a Qt Quick Text in its default format detects markup and
  // renders it while its text property still holds the source.
  EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
  auto* title = item(QStringLiteral("pane-header-title-text"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("<h1>Lounge</h1>"));
  EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
  EXPECT_TRUE(room->seats()->seats()[0].spokenLabel.startsWith(name));
}

// Takes one picture per state along a single run. The steps build on each other, so moving one
// changes the pictures after it.
TEST_F(VoiceRoomViewTest, Shots) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("bo~"), QStringLiteral("helper!")});
  make();
  stage.shoot(*harness, QStringLiteral("voice-room-outside"));
  media.upAtOnce = false;
  join();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-connecting"));
  media.last().comeUp();
  media.staged.showSpeaking({QStringLiteral("ada:1*"), QStringLiteral("bo:1"), QStringLiteral("helper:1")});
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-in"));
  socketDown();
  clock.advance(Millis(30'000));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-reconnecting"));
  clock.advance(Millis(120'000));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-lost"));
  // The socket returns and the lost channel is left before joining again. Media connections are
  // still held back, so the closing reaches a join that is still connecting.
  socketUp();
  bloc().add(VoiceChannelLeaveRequested{});
  join();
  signaling.closed.publish(v1);
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-closed"));
  bloc().add(VoiceChannelLeaveRequested{});
  onCall = true;
  join();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-refused"));
  onCall = false;
  roster(v1, people(17));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-paged"));
  harness->window()->resize(420, 760);
  view->setSize(QSizeF(420, 760));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-compact"));
}

}  // namespace
}  // namespace ravok::voice::test
