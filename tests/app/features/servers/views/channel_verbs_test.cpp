// The channel verbs and the server menu as lists: which entries a row or a server offers by kind,
// role and permissions; the new order of a move; the delete texts in both languages; the flows
// that ask for a name or a confirmation and hand their request on; and the channel list's lines
// (sections, collapsed rows, dimming, voice rows by width and permission, the reveal).

#include <gtest/gtest.h>

#include "app/features/servers/servers_fakes.h"
#include "core/storage/community_cache.h"
#include "features/servers/views/channel_list_model.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/server_menu.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_secure_store.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;

// The id doubles as the name, so expected strings such as "general" or “Lobby” come straight from
// it. Without a permissions argument the row grants nothing, not even connect or manage channels.
ServerChannelRow row(const char* id, ChannelKind kind = ChannelKind::text, Permissions permissions = {}) {
  ServerChannelRow r;
  r.id = QString::fromLatin1(id);
  r.name = QString::fromLatin1(id);
  r.kind = kind;
  r.permissions = permissions;
  return r;
}

// A destructive entry gets a "!" after its label, so one comparison checks wording, order and the
// destructive flag: a delete entry that lost its flag would read "Delete" and fail against
// "Delete!".
QStringList labelsOf(const QList<design::RowAction>& actions) {
  QStringList out;
  for (const design::RowAction& a : actions) out << a.label + (a.destructive ? QStringLiteral("!") : QString());
  return out;
}

// Manage channels opens the editing entries, and connect makes a voice row tappable, so one
// constant serves both the verb tests and the list tests.
const Permissions kManager{Permission::manageChannels, Permission::connect};

TEST(ChannelVerbsTest, ActionsForByKindPlaceAndPermissions) {
  QStringList done;
  ChannelVerbs verbs;
  verbs.showNotifications = true;
  verbs.notificationEntry = [](const ServerChannelRow&, const QString& label) {
    design::RowAction a;
    a.label = label;
    return a;
  };
  // The four callbacks write to one shared list, so it shows which entry called which callback,
  // for which row, and in what order.
  verbs.onRename = [&](const ServerChannelRow& r) { done << "rename " + r.id; };
  verbs.onDelete = [&](const ServerChannelRow& r) { done << "delete " + r.id; };
  verbs.onPermissions = [&](const ServerChannelRow& r) { done << "permissions " + r.id; };
  verbs.onMove = [&](const ServerChannelRow& r, int step) { done << QStringLiteral("move %1 %2").arg(r.id).arg(step); };
  // The text channels t1, t2 and t3 are not neighbours: k1 and v1 stand between t2 and t3. A move
  // must look at channels of the same kind, or t2 would seem to be the last one and lose "Move
  // down".
  const QList<ServerChannelRow> rows = {row("t1", ChannelKind::text, kManager), row("t2", ChannelKind::text, kManager),
                                        row("k1", ChannelKind::secret, kManager),
                                        row("v1", ChannelKind::voice, kManager),
                                        row("t3", ChannelKind::text, {Permission::sendMessages})};
  struct Case {
    // An index into rows above, not a channel id; the trace in the loop prints this number when a
    // case fails.
    int row;
    bool mayReorder;
    QStringList labels;
  };
  const Case cases[] = {
      // The first text channel: down but not up.
      {0, true, {"Notifications", "Rename", "Move down", "Permissions", "Delete!"}},
      {1, true, {"Notifications", "Rename", "Move up", "Move down", "Permissions", "Delete!"}},
      {1, false, {"Notifications", "Rename", "Permissions", "Delete!"}},
      // A secret channel never offers permissions.
      {2, true, {"Notifications", "Rename", "Delete!"}},
      // The only voice channel: no notifications, no moves.
      {3, true, {"Rename", "Permissions", "Delete!"}},
      // Without manage channels on the row: only notifications and the moves the server allows.
      {4, true, {"Notifications", "Move up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The full list goes in beside the row, because whether a move up or down exists depends on
    // the row's place among the others of its kind.
    EXPECT_EQ(labelsOf(verbs.actionsFor(english(), rows[c.row], c.mayReorder, rows)), c.labels);
  }
  const QList<design::RowAction> actions = verbs.actionsFor(english(), rows[1], true, rows);
  for (const design::RowAction& a : actions) {
    // The notifications entry has no handler here, so it is skipped instead of calling an empty
    // function.
    if (a.onSelected) a.onSelected();
  }
  // Six entries leave five records, in menu order. Move up hands on step -1 and move down +1, the
  // same steps that reorderedChannelIds takes.
  EXPECT_EQ(done, (QStringList{"rename t2", "move t2 -1", "move t2 1", "permissions t2", "delete t2"}));
  // Index 4 is "Permissions", after Notifications, Rename, Move up and Move down. The key is the
  // same whatever the language, unlike the label.
  EXPECT_EQ(actions[4].key, "channel-permissions");
  // With mayReorder false both moves drop out, although t2 has neighbours on either side.
  EXPECT_EQ(labelsOf(verbs.actionsFor(turkish(), rows[1], false, rows)),
            (QStringList{"Bildirimler", "Yeniden adlandır", "İzinler", "Sil!"}));
}

TEST(ChannelVerbsTest, ReorderedChannelIds) {
  // The kinds are mixed on purpose: the returned order is grouped as text, secret, voice, whatever
  // order the rows came in.
  const QList<ServerChannelRow> rows = {row("v1", ChannelKind::voice), row("t1"), row("k1", ChannelKind::secret),
                                        row("t2"), row("v2", ChannelKind::voice)};
  struct Case {
    const char* id;
    int step;
    // No value means the move leads nowhere: the channel is at the edge of its kind, alone in it,
    // or unknown. A successful move gives the ids of all the channels, not only the two that
    // swapped. For v2 with step -1, the text pair t1, t2 and the secret k1 keep their order and
    // only v1 and v2 change places.
    std::optional<QStringList> order;
  };
  const Case cases[] = {
      {"t2", +1, std::nullopt},  // the last text channel down
      {"t1", -1, std::nullopt},
      {"nope", +1, std::nullopt},
      {"v2", -1, QStringList{"t1", "t2", "k1", "v2", "v1"}},
      {"t1", +1, QStringList{"t2", "t1", "k1", "v1", "v2"}},
      {"k1", +1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(reorderedChannelIds(rows, QString::fromLatin1(c.id), c.step), c.order);
  }
}

TEST(ChannelVerbsTest, DeleteTextsInBothLanguages) {
  ServerChannelRow voice = row("Lobby", ChannelKind::voice);
  // The count of people in the voice channel is a separate argument, not part of the row. Three
  // people add a second paragraph in the plural.
  EXPECT_EQ(deleteChannelConfirm(english(), voice, 3).message,
            "Delete “Lobby”? It disappears for everyone. Messages already sent are not removed.\n\n"
            "3 people are in this voice channel right now and will be disconnected.");
  // Turkish needs its own singular: one person gives "bağlantısı kesilecek", while four below give
  // "bağlantıları kesilecek".
  EXPECT_EQ(deleteChannelConfirm(turkish(), voice, 1).message,
            "“Lobby” silinsin mi? Kanal herkes için kaybolur. Önceden gönderilmiş mesajlar silinmez.\n\n"
            "Şu anda bu ses kanalında 1 kişi var; bağlantısı kesilecek.");
  // The warning brings its own blank line in front, so it can be appended to the delete message
  // without any joining logic.
  EXPECT_EQ(voiceDeleteWarning(turkish(), 4), "\n\nŞu anda bu ses kanalında 4 kişi var; bağlantıları kesilecek.");
  EXPECT_EQ(voiceDeleteWarning(english(), 1),
            "\n\n1 person is in this voice channel right now and will be disconnected.");
  // An empty channel gives an empty string, without the leading blank line, so the message ends
  // cleanly.
  EXPECT_EQ(voiceDeleteWarning(english(), 0), "");
  const design::ConfirmSpec plain = deleteChannelConfirm(english(), row("general"), 0);
  // Only the secret channel below asks for its name to be typed; an ordinary channel needs just
  // the confirm button.
  EXPECT_FALSE(plain.typedName);
  EXPECT_TRUE(plain.message.endsWith("not removed."));
  // The count of 2 is passed for a secret channel and leaves no trace in the message: the warning
  // about people being disconnected belongs to voice channels.
  const design::ConfirmSpec secretOne = deleteChannelConfirm(turkish(), row("vault", ChannelKind::secret), 2);
  // The typed name is the channel's own name, and the message repeats it in its last sentence, so
  // the two must stay the same.
  EXPECT_EQ(secretOne.typedName, "vault");
  EXPECT_EQ(secretOne.title, "Kanalı sil");
  EXPECT_EQ(secretOne.message,
            "vault silinsin mi? Kanal ve mesajları tüm okuyucuların cihazlarından kaldırılır. Bu işlem geri "
            "alınamaz. Onaylamak için vault yaz.");
  EXPECT_EQ(readerCountLabel(english(), 1), "1 reader");
  EXPECT_EQ(readerCountLabel(turkish(), 3), "3 okuyucu");
  EXPECT_EQ(voiceCountLabel(turkish(), 2), "Kanalda 2 kişi");
  // Nobody in the channel gives no label at all, not "0", so a caller can leave the line out.
  EXPECT_EQ(voiceCountLabel(english(), 0), std::nullopt);
  EXPECT_EQ(voiceRefusalLabel(english(), VoiceJoinRefusal::onCall), "Finish your call to join");
}

// A channels holder that only records what it was asked.
struct FlowTest : ::testing::Test {
  // The expected texts of the flows are English, so the language is installed before a test body
  // builds its first env.
  FlowTest() { translations.install(QStringLiteral("en")); }
  // The third member is left empty here; the notification level tests fill it with a function that
  // says whether the window is a desktop one.
  ServersEnv env() { return ServersEnv{translations, overlays, {}}; }
  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
};

TEST_F(FlowTest, NameFormsAndConfirmationsHandOnTheirRequest) {
  struct Recorder final : ChannelDirectory {
    QCoro::Task<QList<network::ChannelSummary>> listChannels(QString) override { co_return {}; }
    QCoro::Task<void> createChannel(QString, ChannelKind kind, QString name, QStringList) override {
      calls << "create " + wireName(kind) + " " + name;
      co_return;
    }
    QCoro::Task<void> renameChannel(QString id, QString name) override {
      calls << "rename " + id + " " + name;
      co_return;
    }
    QCoro::Task<void> deleteChannel(QString id) override {
      calls << "delete " + id;
      co_return;
    }
    QCoro::Task<void> reorderChannels(QString, QStringList) override { co_return; }
    QCoro::Task<QList<network::Role>> listRoles(QString) override { co_return {}; }
    QStringList calls;
  };
  // The holder is not needed beyond its add(): a closed-over pointer that stays null sends nothing.
  QPointer<ServerChannelsBloc> none;
  // The fake returns this text from the name form. The spaces around it are there to show that the
  // flow trims the answer.
  overlays.nameAnswer = QStringLiteral("  general  ");
  // The holder is null, so the flow must check it after the form closes: the name is given, yet
  // there is nobody to send the request to.
  ravok::test::await(createChannel(env(), none, ChannelKind::voice));
  // The fake records the form as "name" and its title, which shows that the kind chose the title.
  EXPECT_EQ(overlays.calls.last(), "name New voice channel");
  EXPECT_EQ(overlays.lastNameForm.label, "Channel name");
  EXPECT_EQ(ravok::test::await(askChannelName(env(), "t", "x")), "general");
  // Only spaces trim down to nothing, and that counts as no name: the caller gets the same empty
  // result as for a cancelled form, and no blank name is passed on.
  overlays.nameAnswer = QStringLiteral("   ");
  EXPECT_EQ(ravok::test::await(askChannelName(env(), "t")), std::nullopt);
  // Without an answer the fake acts like a form the user cancelled.
  overlays.nameAnswer.reset();
  EXPECT_EQ(ravok::test::await(askChannelName(env(), "t")), std::nullopt);
  // The form is still cancelled, so this checks only how it opens: prefilled with the current
  // name, which is "c1" because row uses the id for both.
  ravok::test::await(renameChannel(env(), none, row("c1")));
  EXPECT_EQ(overlays.lastNameForm.initialText, "c1");
  EXPECT_EQ(overlays.lastNameForm.title, "Rename channel");
}

// The server's actions by role and permissions, and the two confirmations.
TEST_F(FlowTest, ServerActionsByRoleAndPermissions) {
  FakeNotificationLevels levels;
  // The report callback stays unset at first, and that alone keeps "Report server" out of the
  // first lists.
  ServerMenuPorts ports{env(), {}, {}, &levels};
  // The owner has manage roles but not manage server, so "Roles" appears here and the picture
  // entry does not appear until the menu below.
  navigation::ServerRouteArgs owner{"s1", "Atlas", network::ServerRole::owner,
                                    Permissions{Permission::manageRoles, Permission::manageChannels}};
  navigation::ServerRouteArgs member{"s1", "Atlas", network::ServerRole::member, Permissions{}};
  // The role decides the last entry: an owner deletes the server, a member leaves it. Without the
  // options argument "Members" is listed too.
  EXPECT_EQ(labelsOf(serverActions(ports, nullptr, owner)),
            (QStringList{"Members", "Notifications", "Invite", "Roles", "Delete server!"}));
  // A false in the first option removes "Members"; the owner's second list below differs from the
  // first by that entry alone.
  EXPECT_EQ(labelsOf(serverActions(ports, nullptr, member, {false, {}, {}})),
            (QStringList{"Notifications", "Invite", "Leave server!"}));
  ports.report = [](const navigation::ServerRouteArgs&) {};
  EXPECT_EQ(labelsOf(serverActions(ports, nullptr, member, {false, {}, {}})),
            (QStringList{"Notifications", "Invite", "Report server", "Leave server!"}));
  // The report callback is set by now, but the owner is still not offered a report of their own
  // server.
  EXPECT_EQ(labelsOf(serverActions(ports, nullptr, owner, {false, {}, {}})),
            (QStringList{"Notifications", "Invite", "Roles", "Delete server!"}));
  EXPECT_EQ(labelsOf(joinOrCreateActions(ports)), (QStringList{"Join a server", "Create a server"}));
  // The entries follow the order of the kinds passed in, secret before text, with no sorting of
  // their own.
  EXPECT_EQ(labelsOf(newChannelActions(ports, {}, "s1", {ChannelKind::secret, ChannelKind::text})),
            (QStringList{"New secret channel", "New text channel"}));

  // The menu: new channels with manage channels, the picture entries with manage server.
  struct NoPictures final : ServerPictures {
    QCoro::Task<bool> pickAndUpload(QPointer<QObject>, QString) override { co_return false; }
    QCoro::Task<bool> remove(QPointer<QObject>, QString) override { co_return false; }
  } pictures;
  // The ports hold only a pointer, so the fake has to outlive the menus built from them; as a
  // local declared before them it does.
  ports.pictures = &pictures;
  // The copy keeps the owner role but gets other permissions. "Roles" then disappears, because it
  // follows manage roles and not the role, while "Delete server" stays, because it follows the
  // role.
  navigation::ServerRouteArgs manager = owner;
  manager.permissions = Permissions{Permission::manageChannels, Permission::manageServer};
  ServerMenuModel menu(ports, manager, {}, nullptr, {{}, [] {}, {}});
  EXPECT_EQ(labelsOf(menu.actions()),
            (QStringList{"New text channel", "New voice channel", "New secret channel", "Set server picture", "Members",
                         "Notifications", "Invite", "Delete server!"}));
  // The ports still have the pictures, but a member without permissions gets neither the picture
  // entry nor the new channel entries.
  ServerMenuModel plain(ports, member, {}, nullptr, {});
  EXPECT_EQ(labelsOf(plain.actions()), (QStringList{"Notifications", "Invite", "Report server", "Leave server!"}));

  // Leaving: the name in curly quotes; the request goes with onGone right after.
  bool gone = false;
  // A declined confirmation must stop before onGone: the flag stays false, so the user is not sent
  // away from a server they are still in.
  overlays.confirmAnswer = false;
  ravok::test::await(confirmLeaveServer(ports, member, [&] { gone = true; }));
  EXPECT_FALSE(gone);
  EXPECT_EQ(overlays.lastConfirm.message, "Leave “Atlas”? You will need a fresh invite to return.");
  overlays.confirmAnswer = true;
  ravok::test::await(confirmDeleteServer(ports, owner, [&] { gone = true; }));
  EXPECT_TRUE(gone);
  // Deleting asks for the server's name to be typed, in addition to the confirm button.
  EXPECT_EQ(overlays.lastConfirm.typedName, "Atlas");
  EXPECT_EQ(overlays.lastConfirm.confirmLabel, "Delete server");
}

struct ChannelListTest : FlowTest {
  // The saved sections are loaded before any model exists, so a model never starts against a store
  // that is still loading.
  ChannelListTest() : collapsed(store) { ravok::test::await(collapsed.load()); }
  // Each call replaces the model but keeps the collapsed sections and the voice presence, so a
  // test can set those up first, or switch servers with the state intact.
  ChannelListModel& make(ChannelListInput input) {
    model = std::make_unique<ChannelListModel>(env(), &collapsed, &presence);
    model->setInput(std::move(input));
    return *model;
  }
  // "#section", "row" with "*" dimmed, "[n]" trailing, "(subtitle)", "!" live, "@h" min height,
  // "x" when it cannot be tapped, ">" selected.
  QStringList lines() const {
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) {
      const QModelIndex at = model->index(i);
      const auto get = [&](int role) { return model->data(at, role); };
      // A section line has only its title to show, so the row markers are skipped for it.
      if (get(ChannelListModel::TypeRole).toString() == "section") {
        out << "#" + get(ChannelListModel::TitleRole).toString();
        continue;
      }
      QString line = get(ChannelListModel::TitleRole).toString();
      // The markers are appended in a fixed order, so expected strings must follow it. A dimmed
      // row with a trailing 2 and a height of 48 reads "vault*[2]@48"; a selected row always ends
      // in ">".
      if (get(ChannelListModel::DimmedRole).toBool()) line += "*";
      if (!get(ChannelListModel::TrailingRole).toString().isEmpty())
        line += "[" + get(ChannelListModel::TrailingRole).toString() + "]";
      if (!get(ChannelListModel::SubtitleRole).toString().isEmpty())
        line += "(" + get(ChannelListModel::SubtitleRole).toString() + ")";
      if (get(ChannelListModel::LiveRole).toBool()) line += "!";
      line += "@" + QString::number(get(ChannelListModel::MinHeightRole).toInt());
      if (!get(ChannelListModel::TappableRole).toBool()) line += "x";
      if (get(ChannelListModel::SelectedRole).toBool()) line += ">";
      out << line;
    }
    return out;
  }
  // Declared before the collapsed sections, which are constructed from it; members are built in
  // this order.
  ravok::test::FakeSecureStore store;
  settings::CollapsedSectionsService collapsed;
  sync::VoicePresenceStore presence;
  // Declared last, so it is destroyed first: the model keeps plain pointers to the collapsed
  // sections and the presence above.
  std::unique_ptr<ChannelListModel> model;
};

TEST_F(ChannelListTest, SectionsDimmingAndVoiceRows) {
  ServerChannelRow locked = row("vault", ChannelKind::secret);
  locked.readers = network::ReaderList{{"o", "a", "b"}, 1, false, {}};
  const QList<ServerChannelRow> rows = {row("v1", ChannelKind::voice, kManager), row("general"), locked,
                                        row("v2", ChannelKind::voice, {Permission::viewChannel})};
  // The second occupant has no display name but still counts, which gives "2 in channel". Ada's
  // sharing flag adds "Ada is sharing" in front.
  presence.apply(QJsonObject{
      {"channel_id", "v1"},
      {"occupants", QJsonArray{QJsonObject{{"user_id", "u1"}, {"display_name", "Ada"}, {"is_sharing", true}},
                               QJsonObject{{"user_id", "u2"}}}}});
  make({"s1", rows, false, {}, {}, QStringLiteral("general"), false, {}});
  // v1 comes first in the input but is listed under the voice section at the end. The subtitle
  // raises its height from 48 to 56. v2 lacks connect, so it is marked as not tappable.
  EXPECT_EQ(lines(), (QStringList{"#Text channels", "general@48>", "#Secret channels", "vault*[2]@48",
                                  "#Voice channels", "v1(Ada is sharing · 2 in channel)!@56", "v2@48x"}));
  // Index 3 is the vault row, since section headers count as rows: header, general, header, vault.
  EXPECT_EQ(model->data(model->index(3), ChannelListModel::TrailingLabelRole), "2 readers");
  // Wide: dense rows, the count as a figure, no subtitle.
  ChannelListInput wide = model->input();
  wide.wide = true;
  model->setInput(wide);
  EXPECT_EQ(lines()[5], "v1[2]!@28");
  // A refused join shows its line on that channel only; joined, a channel without connect taps.
  wide.voiceState = VoiceChannelView{lifecycle::VoiceStatus::connecting, QStringLiteral("v2"), VoiceJoinRefusal::full,
                                     QStringLiteral("v1")};
  model->setInput(wide);
  // The refusal takes the place of the count, so "[2]" is gone while the line shows; the live mark
  // stays, since Ada is still sharing.
  EXPECT_EQ(lines()[5], "v1(Full)!@28");
  // v2 still has no connect permission, but the "x" is gone because it is the channel being
  // joined, which also marks it as selected.
  EXPECT_EQ(lines()[6], "v2(Connecting… securing audio)@28>");
  // The voice row's menu: "Join" only while not in it and allowed to connect.
  EXPECT_EQ(labelsOf(model->rowActions(5)).first(), "Join");
  // v2 is the current channel, so there is no "Join", and without manage channels nothing else is
  // offered either.
  EXPECT_TRUE(labelsOf(model->rowActions(6)).isEmpty());
}

TEST_F(ChannelListTest, CollapsedSectionsKeepTheSelectedAndTheJoinedChannel) {
  const QList<ServerChannelRow> rows = {row("a"), row("b"), row("v1", ChannelKind::voice, kManager),
                                        row("v2", ChannelKind::voice, kManager)};
  // Collapsing is stored per server and per kind, and both are set before the model is made, so
  // its first rows already respect them.
  ravok::test::await(collapsed.setCollapsed("s1", ChannelKind::text, true));
  ravok::test::await(collapsed.setCollapsed("s1", ChannelKind::voice, true));
  make({"s1",
        rows,
        true,
        VoiceChannelView{lifecycle::VoiceStatus::lost, QStringLiteral("v2")},
        {},
        QStringLiteral("b"),
        false,
        {}});
  // Of four channels two remain: b because it is selected, and v2 because it is the joined one,
  // even with its connection lost. Hiding v2 would take the user's own call off the list.
  EXPECT_EQ(lines(), (QStringList{"#Text channels", "b@48>", "#Voice channels", "v2@48>"}));
  EXPECT_TRUE(model->data(model->index(0), ChannelListModel::CollapsedRole).toBool());
  EXPECT_EQ(labelsOf(model->sectionActions(0)), QStringList{"Expand"});
  model->toggleSection(0);
  // The toggle is not awaited, so the test waits for the rows to change: two headers, a, b and v2
  // make 5.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return model->rowCount() == 5; }, 2000));
  EXPECT_EQ(labelsOf(model->sectionActions(0)), QStringList{"Collapse"});
  // Another server's sections are its own.
  make({"s2", rows, false, {}, {}, {}, false, {}});
  // Both sections are open for s2, so two headers and four channels make 6, although the voice
  // section of s1 is still collapsed.
  EXPECT_EQ(model->rowCount(), 6);
}

TEST_F(ChannelListTest, ARevealIsCarriedOutOncePerRequest) {
  const QList<ServerChannelRow> rows = {row("a"), row("b"), row("c")};
  make({"s1", rows, false, {}, {}, {}, true, {}});
  int requests = 0;
  // Connected after make, because make builds a new model and a connection to an older one would
  // be lost.
  QObject::connect(model.get(), &ChannelListModel::revealRequested, [&] { ++requests; });
  ChannelListInput input = model->input();
  input.revealChannelId = QStringLiteral("c");
  model->setInput(input);
  // The header is row 0, so a, b and c are rows 1 to 3. The reveal gives a row index, not a
  // channel's place in the input.
  EXPECT_EQ(model->revealIndex(), 3);
  // The same input again, as happens when anything else about the list changes, must not scroll
  // the user back to c.
  model->setInput(input);
  EXPECT_EQ(requests, 1);
  // A different id counts as a new request, so the signal comes a second time.
  input.revealChannelId = QStringLiteral("a");
  model->setInput(input);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(model->revealIndex(), 1);
}

}  // namespace
}  // namespace ravok::servers::test
