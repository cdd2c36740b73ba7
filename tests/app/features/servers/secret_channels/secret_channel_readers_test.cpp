// Who reads a secret channel: the add-readers picker (the count at the cap, Turkish folding, the
// order of choosing), the info sheet (who may do what as reader, manager and owner, its counts
// and lines, the requests and their failures, a leave whose local clear fails) and the reader pane.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "core/navigation/router.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/secret_channels/secret_channel_creation.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::ReaderList;
using network::ServerMember;
using network::ServerRole;

// Tests who may read a secret channel and who may change that. The picker and info forms are
// driven as plain objects, the pane over a real channels holder, and the views by clicks on loaded
// QML. A fake service writes each change down as a line such as "add sc1 me" and answers with a
// list the test sets beforehand, or throws, so a test sets the answer, awaits the form's
// coroutine, and compares calls, readers and error line. Reader lists may carry the owner's id,
// but the shown counts leave the owner out.
ServerMember member(const QString& id, const QString& name, ServerRole role = ServerRole::member) {
  ServerMember m;
  m.userId = id;
  m.displayName = name;
  m.role = role;
  return m;
}

QStringList idsOf(const QList<ServerMember>& members) {
  QStringList out;
  for (const ServerMember& m : members) out << m.userId;
  return out;
}

// Packs each row into one string: the tag in brackets and " -" for a row that may be removed. "Mel
// [You]" is the user's own row without a remove button, "Ben -" one with it.
QStringList rowsOf(const QVariantList& rows) {
  QStringList out;
  for (const QVariant& row : rows) {
    const QVariantMap m = row.toMap();
    QString line = m.value("name").toString();
    if (!m.value("tag").toString().isEmpty()) line += " [" + m.value("tag").toString() + "]";
    if (m.value("removable").toBool()) line += " -";
    out << line;
  }
  return out;
}

// The ids m0, m1 and so on are the ones the tests tick.
QList<ServerMember> plainMembers(int n) {
  QList<ServerMember> out;
  for (int i = 0; i < n; ++i) out << member(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i));
  return out;
}

TEST(AddReadersTest, TheCountAgainstTheCap) {
  struct Case {
    // `existing` is the number of readers already in, `chosen` the ticks, and `after` their sum,
    // which is what the cap is held against.
    int existing, chosen, after;
    bool full, mayConfirm;
  };
  // 49 + 1 is 50 and fits, 49 + 2 is 51 and does not. 51 + 0 is full before anything is ticked. 0
  // + 0 has room, but with nobody chosen there is nothing to confirm.
  const Case cases[] = {
      {49, 1, 50, false, true}, {49, 2, 51, true, false}, {51, 0, 51, true, false},
      {0, 0, 0, false, false},  {3, 2, 5, false, true},
  };
  l10n::Translations translations;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.existing << "+" << c.chosen);
    // Three candidates will do, as no case ticks more than two.
    AddReadersForm form(plainMembers(3), c.existing, translations);
    for (int i = 0; i < c.chosen; ++i) form.setChosen(QStringLiteral("m%1").arg(i), true);
    EXPECT_EQ(form.after(), c.after);
    EXPECT_EQ(form.countLine(), QStringLiteral("%1 of 50 after adding").arg(c.after));
    EXPECT_EQ(form.full(), c.full);
    EXPECT_EQ(form.capLine(), c.full ? "This Secret channel is full (50 readers max)." : "");
    EXPECT_EQ(form.mayConfirm(), c.mayConfirm);
    QStringList sent;
    QObject::connect(&form, &AddReadersForm::confirmed, [&](const QStringList& ids) { sent = ids; });
    // Called even when not allowed: confirm has to hold back the signal itself and not rely on a
    // disabled button.
    form.confirm();
    EXPECT_EQ(sent.isEmpty(), !c.mayConfirm);
  }
  // Plenty of room but nobody to offer: the rows are empty and confirm stays off.
  AddReadersForm none({}, 0, translations);
  EXPECT_TRUE(none.candidateRows().isEmpty());
  EXPECT_FALSE(none.mayConfirm());
}

TEST(AddReadersTest, SearchFoldsTurkishAndHiddenChoicesStayInTheirOrder) {
  l10n::Translations translations;
  AddReadersForm form({member("a", "Işık"), member("b", "İpek"), member("c", "irem"), member("d", "Oya")}, 2,
                      translations);
  // The dotted and dotless letters in both cases all have to find the same three names, with
  // spaces around the query ignored. Oya has none of them and stays out.
  for (const char* query : {"i", " I ", "ı", "İ"}) {
    form.setQuery(QString::fromUtf8(query));
    EXPECT_EQ(idsOf(form.shownCandidates()), (QStringList{"a", "b", "c"})) << query;
  }
  form.setQuery("");
  form.setChosen("d", true);
  form.setChosen("b", true);
  // Hides both ticked members, d and b, behind a query that matches c alone.
  form.setQuery("irem");
  EXPECT_EQ(idsOf(form.shownCandidates()), QStringList{"c"});
  QStringList chips;
  for (const QVariant& chip : form.chips()) chips << chip.toMap().value("name").toString();
  EXPECT_EQ(chips, (QStringList{"Oya", "İpek"})) << "hidden choices stay chosen, in the order ticked";
  // The 2 existing readers and the 2 ticks, although neither ticked row is shown.
  EXPECT_EQ(form.after(), 4);
  EXPECT_EQ(form.confirmLabel(), "Add 2");
  // The labels are made when they are read, so a change of language reaches a form that is already
  // open.
  translations.install("tr");
  EXPECT_EQ(form.confirmLabel(), "Ekle (2)");
  EXPECT_EQ(form.countLine(), "Ekledikten sonra 4/50");
  QStringList sent;
  QObject::connect(&form, &AddReadersForm::confirmed, [&](const QStringList& ids) { sent = ids; });
  form.confirm();
  // Ticking order, not list order, which would be b, d.
  EXPECT_EQ(sent, (QStringList{"d", "b"}));
}

// Each change is recorded before it can throw, so a refused request shows in `calls` as well.
// Reading the user id or the members leaves no entry, which lets a test demand an empty list to
// prove that no change was sent.
class FakeReaderCalls final : public SecretReaderCalls {
 public:
  QCoro::Task<std::optional<QString>> userId() override { co_return std::optional<QString>(me); }
  QCoro::Task<QList<ServerMember>> listMembers(QString) override {
    // Read on each call, so a test can let one load fail and the next succeed.
    if (failMembers) std::rethrow_exception(unreachable());
    co_return QList<ServerMember>(members);
  }
  QCoro::Task<ReaderList> addReaders(QString channelId, QStringList ids) override {
    calls << "add " + channelId + " " + ids.join(',');
    if (refuse) std::rethrow_exception(refuse);
    // The answer is what the test has set, not worked out from the ids. A form that shows it has
    // taken the service's word and not its own guess.
    co_return ReaderList{answer, 2, true, {}};
  }
  QCoro::Task<ReaderList> removeReader(QString channelId, QString id) override {
    calls << "remove " + channelId + " " + id;
    if (refuse) std::rethrow_exception(refuse);
    // The flag after the count turns false when "me" is the one removed, that is when the user has
    // left.
    co_return ReaderList{answer, 2, id != "me", {}};
  }
  QCoro::Task<void> deleteChannel(QString channelId) override {
    calls << "delete " + channelId;
    if (refuse) std::rethrow_exception(refuse);
    co_return;
  }
  QCoro::Task<void> localClear(QString channelId) override {
    calls << "clear " + channelId;
    // Fails the first `clearFailures` times and then works: with 1, the first call throws and the
    // second goes through.
    if (clearFailures > 0) {
      --clearFailures;
      throw std::runtime_error("disk full");
    }
    co_return;
  }

  QString me = "me";
  QList<ServerMember> members{member("own", "Olga", ServerRole::owner), member("me", "Mel"), member("ben", "Ben"),
                              member("cem", "Cem")};
  bool failMembers = false;
  // While this is set, adding, removing and deleting all throw it; null accepts. The local clear
  // has its own counter, because it can fail after the service has said yes.
  std::exception_ptr refuse;
  QStringList answer;
  int clearFailures = 0;
  QStringList calls;
};

// In these tests a manager is someone with this permission, whatever their role in the member
// list.
network::Permissions managing() { return network::Permissions{network::Permission::manageChannels}; }

struct Info {
  // The default list leaves Cem out, so there is one member to offer. The user's id is set first
  // because loading the form reads it, and the load is awaited so that a test starts with names
  // and rows in place.
  Info(const QString& me, bool isReader, bool manager, QStringList readers = {"own", "me", "ben"}) {
    calls.me = me;
    navigation::ChannelRouteArgs args;
    args.serverId = "s1";
    args.channelId = "sc1";
    args.channelName = "vault";
    args.serverName = "Atlas";
    args.kind = ChannelKind::secret;
    args.permissions = manager ? managing() : network::Permissions{};
    // The form keeps using this same `calls` object, so a test can change answers and failures
    // after the form is built.
    form = std::make_unique<SecretChannelInfoForm>(SecretChannelInfoForm::Setup{
        args, std::move(readers), isReader, calls, ServersEnv{translations, overlays, {}},
        [this](QList<ServerMember> candidates, int existing) -> QCoro::Task<std::optional<QStringList>> {
          // Stands in for the picker: notes what it was offered and returns `pick` at once. An
          // empty pick comes back as a present but empty list, and that too must send nothing.
          offered = idsOf(candidates);
          offeredCount = existing;
          co_return std::optional<QStringList>(pick);
        },
        [this] { ++handBacks; }});
    ravok::test::await(form->loaded());
  }
  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
  FakeReaderCalls calls;
  QStringList offered;
  // -1 tells "the picker was not asked" from a real count of 0.
  int offeredCount = -1;
  QStringList pick;
  int handBacks = 0;
  // Last, so that it is destroyed before the members its callbacks and setup refer to.
  std::unique_ptr<SecretChannelInfoForm> form;
};

// Who may do what, as reader, manager and owner.
TEST(SecretChannelInfoTest, WhoMayDoWhat) {
  struct Case {
    // `me` is the user, `reader` and `manager` what they are, and the rest what the sheet should
    // then show.
    const char* me;
    bool reader, manager;
    bool addReaders, addMyself, leave, del;
    QStringList rows;
  };
  // Adding others and removing take both reading and managing. Managing from outside allows adding
  // oneself and deleting, no more. A plain reader may just leave. The owner who reads and manages
  // gets no leave button. Neither the user's own row nor the owner's has a remove mark.
  const Case cases[] = {
      {"me", true, true, true, false, true, true, {"Olga [Owner · always here]", "Mel [You]", "Ben -"}},
      {"me", true, false, false, false, true, false, {"Olga [Owner · always here]", "Mel [You]", "Ben"}},
      {"own", true, true, true, false, false, true, {"Olga [Owner · always here]", "Mel -", "Ben -"}},
      {"me", false, true, false, true, false, true, {"Olga [Owner · always here]", "Ben"}},
      {"me", false, false, false, false, false, false, {"Olga [Owner · always here]", "Ben"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.me << c.reader << c.manager);
    // The owner is in both lists; what changes is whether "me" is there.
    const QStringList readers = c.reader ? QStringList{"own", "me", "ben"} : QStringList{"own", "ben"};
    Info info(c.me, c.reader, c.manager, readers);
    SecretChannelInfoForm& f = *info.form;
    EXPECT_EQ(f.showsAddReaders(), c.addReaders);
    EXPECT_EQ(f.showsAddMyself(), c.addMyself);
    EXPECT_EQ(f.mayAddMyself(), c.addMyself);
    EXPECT_EQ(f.showsLeave(), c.leave);
    EXPECT_EQ(f.showsDelete(), c.del);
    EXPECT_EQ(f.outside(), !c.reader);
    EXPECT_EQ(rowsOf(f.rowItems()), c.rows);
  }
}

TEST(SecretChannelInfoTest, CountsLinesAndLoading) {
  // The second id has no entry in the members list, as with someone who has left the server.
  Info info("me", true, true, {"own", "ghost1234567"});
  // Two ids less the owner make 1, which also takes the singular noun.
  EXPECT_EQ(info.form->readerLine(), "1 reader · End-to-end encrypted") << "the owner is not counted";
  EXPECT_EQ(info.form->secrecyLine(), "Secret from everyone in Atlas except its owner, Olga.");
  // The short label uses the first eight characters of the id: "ghost1234567" becomes "ghost123".
  EXPECT_EQ(rowsOf(info.form->rowItems()), (QStringList{"Olga [Owner · always here]", "user ghost123 -"}))
      << "a reader the members list lacks shows the short label and may still be removed";
  info.translations.install("tr");
  EXPECT_EQ(info.form->readerLine(), "1 okuyucu · Uçtan uca şifreli");
  EXPECT_EQ(info.form->secrecyLine(), "Atlas sunucusundaki herkesten gizli; sunucunun sahibi Olga hariç.");

  // An owner who is no reader: no owner row, and every reader counts.
  Info outsideOwner("me", true, false, {"me", "ben"});
  // Both ids count, since the owner is not among them and nothing is taken off.
  EXPECT_EQ(outsideOwner.form->readerLine(), "2 readers · End-to-end encrypted");

  Info failing("me", true, true);
  // The constructor has already loaded once without trouble, so this is a reload that fails. It
  // must end loading as well as set failed, and the next good load must clear failed again.
  failing.calls.failMembers = true;
  ravok::test::await(failing.form->loaded());
  EXPECT_TRUE(failing.form->failed());
  EXPECT_FALSE(failing.form->loading());
  failing.calls.failMembers = false;
  ravok::test::await(failing.form->loaded());
  EXPECT_FALSE(failing.form->failed());
}

TEST(SecretChannelInfoTest, AddingAndRemovingTakeTheServicesAnswer) {
  // A manager outside adds themselves and turns into a reader in place.
  Info outside("me", false, true, {"own", "ben"});
  // Has to be set before the call, because the fake returns it as it stands.
  outside.calls.answer = {"own", "ben", "me"};
  ravok::test::await(outside.form->added({"me"}));
  EXPECT_EQ(outside.calls.calls, QStringList{"add sc1 me"});
  // No reload lies between: the answer to the add is enough to turn the user into a reader and to
  // swap the buttons.
  EXPECT_TRUE(outside.form->isReader());
  EXPECT_FALSE(outside.form->showsAddMyself());
  EXPECT_TRUE(outside.form->showsAddReaders());
  EXPECT_TRUE(outside.form->showsLeave());

  // The picker is offered everyone but the readers and the owner, with the count without the owner.
  Info reader("me", true, true);
  // Of the four members, Olga owns the server and Mel and Ben read already, so Cem is the one left
  // to offer.
  reader.pick = {"cem"};
  reader.calls.answer = {"own", "me", "ben", "cem"};
  ravok::test::await(reader.form->pickedAndAdded());
  EXPECT_EQ(reader.offered, QStringList{"cem"});
  // Mel and Ben. The owner's id is in the reader list but takes no seat.
  EXPECT_EQ(reader.offeredCount, 2);
  // readers() is the raw list with the owner in it, so it is one more than the shown count.
  EXPECT_EQ(reader.form->readers().size(), 4);

  // Closing the picker or cancelling a confirmation sends nothing.
  reader.calls.calls.clear();
  reader.pick = {};
  ravok::test::await(reader.form->pickedAndAdded());
  // The fake presenter declines until confirmAnswer is set, so this stands for a cancelled dialog.
  // The message is kept all the same and can be checked.
  ravok::test::await(reader.form->removed("ben"));
  EXPECT_EQ(reader.overlays.lastConfirm.message,
            "Remove Ben from vault? New messages stop reaching them, and the channel is removed from their devices. "
            "Messages already delivered stay theirs.");
  EXPECT_TRUE(reader.calls.calls.isEmpty());

  // A refusal shows its line and keeps the list.
  reader.overlays.confirmAnswer = true;
  // This code has a line of its own that tells the user what is wrong, not a general failure text.
  reader.calls.refuse = refusal(403, "SECRET_CHANNEL_OUTSIDE");
  ravok::test::await(reader.form->removed("ben"));
  EXPECT_EQ(reader.calls.calls, QStringList{"remove sc1 ben"});
  EXPECT_EQ(reader.form->errorLine(), "Only a reader of this Secret channel can change who reads it.");
  // The row goes when the service has answered, not before, so a refusal has nothing to undo.
  EXPECT_EQ(reader.form->readers().size(), 4);
  EXPECT_FALSE(reader.form->busy());
  reader.calls.refuse = nullptr;
  reader.calls.answer = {"own", "me", "cem"};
  // The same removal again, now accepted: it clears the old line and takes the answer as the new
  // list.
  ravok::test::await(reader.form->removed("ben"));
  EXPECT_EQ(reader.form->errorLine(), "");
  EXPECT_EQ(reader.form->readers(), (QStringList{"own", "me", "cem"}));
}

// Leaving: a refused leave keeps the sheet with its line; once the service let the user go, a
// failing local clear is tried again and the sheet ends all the same (a retry of the leave would
// be refused: the user is no reader any more).
TEST(SecretChannelInfoTest, LeaveEndsOnceTheServiceLetTheUserGo) {
  struct Case {
    bool refused;
    int clearFailures;
    QStringList calls;
    bool finished;
  };
  // Leaving is the removal of one's own id, followed by the local clear. Refused, it stops before
  // the clear. One failure is made good by the second try. With 5 failures there are still two
  // clears: one retry, then the form gives up on the clear but finishes.
  const Case cases[] = {
      {true, 0, {"remove sc1 me"}, false},
      {false, 0, {"remove sc1 me", "clear sc1"}, true},
      {false, 1, {"remove sc1 me", "clear sc1", "clear sc1"}, true},
      {false, 5, {"remove sc1 me", "clear sc1", "clear sc1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refused << c.clearFailures);
    Info info("me", true, false);
    info.overlays.confirmAnswer = true;
    info.calls.clearFailures = c.clearFailures;
    if (c.refused) info.calls.refuse = unreachable();
    int finished = 0;
    // Counted, not just noted, so that finishing twice would fail the test.
    QObject::connect(info.form.get(), &SecretChannelInfoForm::finished, [&] { ++finished; });
    ravok::test::await(info.form->left());
    EXPECT_EQ(info.overlays.lastConfirm.title, "Leave channel");
    EXPECT_EQ(info.calls.calls, c.calls);
    EXPECT_EQ(finished, c.finished ? 1 : 0);
    // The hand-back goes with the finish: a refused leave keeps the sheet and tells the opener
    // nothing.
    EXPECT_EQ(info.handBacks, c.finished ? 1 : 0);
    EXPECT_EQ(info.form->errorLine().isEmpty(), c.finished);
    // After a refusal busy ends so that the user can try again. After success it stays on and
    // keeps a second leave from being sent.
    EXPECT_EQ(info.form->busy(), c.finished) << "busy stays on until the sheet is gone";
  }
}

TEST(SecretChannelInfoTest, DeleteAsksForTheTypedName) {
  Info info("me", false, true, {"own", "ben"});
  // Declined by the fake's default. The question carries the channel's name to be typed, and
  // nothing is sent.
  ravok::test::await(info.form->deleted());
  EXPECT_EQ(info.overlays.lastConfirm.typedName, std::optional<QString>("vault"));
  EXPECT_TRUE(info.calls.calls.isEmpty());
  info.overlays.confirmAnswer = true;
  info.calls.refuse = refusal(403, "FORBIDDEN");
  ravok::test::await(info.form->deleted());
  // The sheet stays with some line to read; its wording is not fixed here.
  EXPECT_FALSE(info.form->errorLine().isEmpty());
  EXPECT_EQ(info.handBacks, 0);
  info.calls.refuse = nullptr;
  ravok::test::await(info.form->deleted());
  // The refused request and the accepted one. The declined question left no entry, and unlike a
  // leave, a delete calls no local clear from the form.
  EXPECT_EQ(info.calls.calls, (QStringList{"delete sc1", "delete sc1"}));
  EXPECT_EQ(info.handBacks, 1);
}

// The reader pane over a real channels holder (one secret channel) and a members holder.
class PaneDirectory final : public ChannelDirectory {
 public:
  // Builds the channel afresh from `readers` on each read and counts the reads, which is how a
  // test sees that the pane asked for the list again.
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString) override {
    ++lists;
    network::ChannelSummary c;
    c.id = "sc1";
    c.name = "vault";
    c.kind = ChannelKind::secret;
    c.readers = ReaderList{readers, 1, true, {}};
    co_return QList<network::ChannelSummary>{c};
  }
  QCoro::Task<void> createChannel(QString, ChannelKind, QString, QStringList) override { co_return; }
  QCoro::Task<void> renameChannel(QString, QString) override { co_return; }
  QCoro::Task<void> deleteChannel(QString) override { co_return; }
  QCoro::Task<void> reorderChannels(QString, QStringList) override { co_return; }
  QCoro::Task<QList<network::Role>> listRoles(QString) override { co_return QList<network::Role>{}; }
  QStringList readers;
  int lists = 0;
};

// Clears nothing, so the channel holder can run without touching stored channels.
class NoSweep final : public ChannelSweep {
 public:
  QCoro::Task<void> clearChannelsOutside(QString, QSet<QString>) override { co_return; }
};

class DoneMarks final : public FirstSyncMarks {
 public:
  QCoro::Task<bool> isDone(QString) override { co_return true; }
  QCoro::Task<void> markDone(QString) override { co_return; }
};

class ReaderPaneTest : public storage::test::DatabaseTest {
 protected:
  // Builds the holder, loads it, and puts the pane on top. A second call in the same test replaces
  // holder and pane, so a reference from an earlier call must not be used after it.
  SecretReaderPaneModel& make(QStringList readers, bool manager) {
    // Set before the load, since the directory copies it into the channel it returns.
    directory.readers = std::move(readers);
    channels = std::make_unique<ServerChannelsBloc>(
        ServerChannelsServices{directory, database(), drafts, levels, media, nudge, sweep, unread, marks, {}}, "s1");
    channels->add(ServerChannelsLoadRequested{});
    // The cache may answer first with an earlier list: wait for the service's.
    EXPECT_TRUE(ravok::test::waitUntil([&] {
      // Each part may still be missing: the ready state, a row, the row's reader list. They are
      // checked in that order before the lists are compared.
      const ServerChannelsReady* ready = channels->ready();
      return ready && !ready->rows.isEmpty() && ready->rows[0].readers &&
             ready->rows[0].readers->readers == directory.readers;
    }));
    EXPECT_TRUE(members.load(
        {member("own", "Olga", ServerRole::owner), member("me", "Mel"), member("ben", "Ben"), member("cem", "Cem")}));
    navigation::ChannelRouteArgs args;
    args.serverId = "s1";
    args.channelId = "sc1";
    args.channelName = "vault";
    args.kind = ChannelKind::secret;
    // The pane learns from these permissions whether the user manages the channel. The user's id
    // comes from `calls` and is "me" by default.
    args.permissions = manager ? managing() : network::Permissions{};
    // The pane works on the holders behind these pointers and does not own them. It is declared
    // after both in the fixture and so goes before them.
    pane = std::make_unique<SecretReaderPaneModel>(
        args, channels.get(), members.bloc.get(), calls, ServersEnv{*texts, overlays, {}},
        [this](QList<ServerMember> candidates, int existing) -> QCoro::Task<std::optional<QStringList>> {
          offered = idsOf(candidates);
          offeredCount = existing;
          co_return std::optional<QStringList>(pick);
        });
    return *pane;
  }
  // No tags here, because the pane hands out the owner apart from the rows through ownerItem.
  static QStringList rows(const SecretReaderPaneModel& pane) {
    QStringList out;
    for (const QVariant& row : pane.rowItems()) {
      const QVariantMap m = row.toMap();
      out << m.value("name").toString() + (m.value("removable").toBool() ? " -" : "");
    }
    return out;
  }

  // The services stand above the holder that uses them, and the holder above the pane, so they are
  // destroyed in the reverse, needed order.
  PaneDirectory directory;
  storage::DraftStore drafts;
  FakeLevels levels;
  RecordingMedia media;
  sync::ServerPermissionsNudge nudge;
  NoSweep sweep;
  sync::CommunityUnreadStore unread;
  DoneMarks marks;
  std::unique_ptr<ServerChannelsBloc> channels;
  LoadedMembers members;
  l10n::Translations translations;
  // A pointer, so that a derived fixture can choose other translations before make builds the pane
  // with them.
  l10n::Translations* texts = &translations;
  ravok::test::FakeOverlayPresenter overlays;
  FakeReaderCalls calls;
  QStringList offered;
  int offeredCount = -1;
  QStringList pick;
  std::unique_ptr<SecretReaderPaneModel> pane;
};

TEST_F(ReaderPaneTest, RowsCountsAndWhoMayRemove) {
  SecretReaderPaneModel& p = make({"own", "me", "ben", "ghost1234567"}, true);
  // Four ids less the owner. The reader without a member entry counts like the others.
  EXPECT_EQ(p.subtitle(), "3 of 50");
  EXPECT_EQ(p.readersLabel(), "Readers — 3 of 50");
  EXPECT_EQ(p.ownerItem().value("name").toString(), "Olga");
  EXPECT_EQ(rows(p), (QStringList{"Mel", "Ben -", "user ghost123 -"})) << "never on the user's own row";
  translations.install("tr");
  EXPECT_EQ(p.readersLabel(), "Okuyucular — 3/50");

  SecretReaderPaneModel& looker = make({"own", "me", "ben"}, false);
  EXPECT_EQ(rows(looker), (QStringList{"Mel", "Ben"})) << "a non-manager removes nobody";
  // add() gives nothing to await, so settle allows time for a picker that should not open. The
  // count still at -1 shows that it was not asked.
  looker.add();
  settle();
  EXPECT_EQ(offeredCount, -1) << "nor adds";

  SecretReaderPaneModel& ownerOutside = make({"me", "ben"}, true);
  // An owner outside the reader list gets no item, and then both ids count.
  EXPECT_TRUE(ownerOutside.ownerItem().isEmpty());
  EXPECT_EQ(ownerOutside.countedReaders(), 2);
}

TEST_F(ReaderPaneTest, ChangesRereadTheListAndRefusalsShowALine) {
  SecretReaderPaneModel& p = make({"own", "me", "ben"}, true);
  // make has read the list already. The test later waits for more reads than this and not for an
  // exact number, which leaves room for extra ones.
  const int before = directory.lists;
  ravok::test::await(p.removed("ben"));
  EXPECT_TRUE(calls.calls.isEmpty()) << "a cancelled confirmation sends nothing";

  overlays.confirmAnswer = true;
  ravok::test::await(p.removed("ben"));
  EXPECT_EQ(calls.calls, QStringList{"remove sc1 ben"});
  // Unlike the info form, the pane takes its rows from the channels holder, so a change shows once
  // the holder has read the list again. The fake's answer is left empty here.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return directory.lists > before; })) << "the list is read again";

  pick = {"cem"};
  ravok::test::await(p.added());
  // The directory still lists Ben, as the fake removal does not touch it. So he is not offered
  // again, and the count stays at 2, Mel and Ben.
  EXPECT_EQ(offered, QStringList{"cem"}) << "neither readers nor the owner are offered";
  EXPECT_EQ(offeredCount, 2);
  EXPECT_EQ(calls.calls.last(), "add sc1 cem");

  // The refused add must leave its line and end busy; the next accepted one clears the line.
  calls.refuse = refusal(409, "SECRET_CHANNEL_FULL");
  ravok::test::await(p.added());
  EXPECT_EQ(p.errorLine(), "This Secret channel is full (50 readers max).");
  EXPECT_FALSE(p.busy());
  calls.refuse = nullptr;
  ravok::test::await(p.added());
  EXPECT_EQ(p.errorLine(), "");
}

// The pane as the workspace shows it, for a manager.
class ReaderPaneViewTest : public ReaderPaneTest {
 protected:
  // The pane has to speak the same language as the stage's view, so this is switched before a test
  // calls make.
  ReaderPaneViewTest() { texts = &stage.translations; }
  ravok::test::ViewStage stage;
  std::unique_ptr<ravok::test::QmlHarness> harness;
};

TEST_F(ReaderPaneViewTest, Shots) {
  // Five ids, one without a member entry, so the picture shows the short label too.
  SecretReaderPaneModel& p = make({"own", "me", "ben", "cem", "ghost1234567"}, true);
  harness = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/SecretReaderPane.qml"),
                          {{"viewModel", QVariant::fromValue(&p)}}, QSize(320, 420)),
            nullptr);
  EXPECT_TRUE(ravok::test::shown(*harness, "secret-reader-pane-owner"));
  // Ben's row has a button and the user's own has none, even for a manager.
  EXPECT_TRUE(ravok::test::shown(*harness, "reader-pane-remove-ben"));
  EXPECT_FALSE(ravok::test::shown(*harness, "reader-pane-remove-me"));
  stage.shoot(*harness, "secret-reader-pane");
  harness.reset();
}

// The info sheet and the add dialog over the app's overlay layer: as a reader who manages the
// channel, the picker at the cap, and as a manager outside the channel.
struct SecretInfoDialogTest : ::testing::Test {
  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  // Created up front but still empty; the presenter is installed before a test loads QML into it.
  std::unique_ptr<ravok::test::QmlHarness> harness = std::make_unique<ravok::test::QmlHarness>();

  // Motion and the blinking cursor would make pictures differ from run to run.
  SecretInfoDialogTest() {
    stage.theme.setReducedMotion(true);
    design::QmlOverlayPresenter::install(&presenter);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  // The window is closed and its last events delivered while the presenter is still installed. The
  // global pointer is cleared last, before the presenter dies with the fixture.
  ~SecretInfoDialogTest() override {
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
};

// A channel of 49 readers besides the owner, and four members outside it.
FakeReaderCalls atlasReaders(QStringList& readers) {
  FakeReaderCalls calls;
  const char* names[] = {"Bora", "Cem", "Deniz", "Ece", "Fırat", "Gül", "Hakan", "Işıl", "İpek"};
  calls.members = {member("own", QString::fromUtf8("Ayşe Yılmaz"), ServerRole::owner), member("me", "Mel")};
  // Overwrites whatever the caller passed in; the test gets its reader list through this
  // reference.
  readers = {"own", "me"};
  for (int i = 0; i < 53; ++i) {
    const QString id = QStringLiteral("m%1").arg(i);
    calls.members << member(id, QString::fromUtf8(names[i % 9]) + QStringLiteral(" %1").arg(i));
    // m0 to m47 are 48 readers, and with Mel 49 beside the owner. m48 to m52 stay outside. So one
    // more reader fits and a second one does not.
    if (i < 48) readers << id;
  }
  return calls;
}

// The user manages the channel in each view test. Whether they also read it is passed to
// showSecretChannelInfo on its own.
navigation::ChannelRouteArgs vaultArgs() {
  navigation::ChannelRouteArgs args;
  args.serverId = "s1";
  args.channelId = "sc1";
  args.channelName = "vault";
  args.serverName = "Atlas";
  args.kind = ChannelKind::secret;
  args.permissions = managing();
  return args;
}

// The picker opens over the sheet and closes again while the sheet's coroutine goes on; that one
// is awaited at the end, after the sheet is closed.
TEST_F(SecretInfoDialogTest, Shots) {
  QStringList readers;
  FakeReaderCalls calls = atlasReaders(readers);
  ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Design\nItem { OverlayLayer { anchors.fill: parent } }",
                                {}, QSize(900, 760)),
            nullptr);
  harness->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  const ServersEnv env{stage.translations, presenter, [] { return true; }};
  int handBacks = 0;
  // `calls`, `handBacks` and `readers` are used while the sheet is open, so they are locals that
  // live until it has been awaited.
  auto sheet = showSecretChannelInfo(
      env, calls, vaultArgs(), true, [&] { ++handBacks; }, readers);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*harness, "secret-add-readers"); }));
  EXPECT_TRUE(ravok::test::shown(*harness, "secret-remove-m0"));
  EXPECT_TRUE(ravok::test::shown(*harness, "secret-leave-channel"));
  EXPECT_FALSE(ravok::test::shown(*harness, "secret-add-myself"));
  stage.shoot(*harness, "secret-info-reader");

  ravok::test::click(*harness, "secret-add-readers");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*harness, "add-readers-search"); }));
  // 49 + 1 is 50, still allowed. The next tick, m50, makes 51, shows the cap line and turns
  // confirm off.
  ravok::test::click(*harness, "add-reader-m48");
  settle();  // the chips push the rows down
  ravok::test::click(*harness, "add-reader-m50");
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "add-readers-cap"));
  EXPECT_FALSE(harness->find<QQuickItem>("add-readers-confirm")->isEnabled());
  stage.shoot(*harness, "secret-add-readers-full");
  // A click on the chip unticks the member, which brings the count back to 50 and confirm back on.
  ravok::test::click(*harness, "add-reader-pill-m50");
  settle();
  // Set before the click, because the fake answers with it as soon as the request comes.
  calls.answer = readers;
  calls.answer << "m48";
  ravok::test::click(*harness, "add-readers-confirm");
  // First the request, then the picker's going: two waits, so a failure tells which of them did
  // not happen.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return calls.calls.contains("add sc1 m48"); }));
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !ravok::test::shown(*harness, "add-readers-search"); }));
  EXPECT_EQ(ravok::test::textOf(*harness, "secret-info-error"), "");

  // Closing the sheet hands nothing back.
  ravok::test::click(*harness, "form-dialog-close");
  ravok::test::await(std::move(sheet));
  // The hand-back belongs to a leave or a delete; closing leaves the channel as it was.
  EXPECT_EQ(handBacks, 0);
}

// A fixture type of its own gives this test another suite name, since one suite cannot hold two
// tests called Shots.
struct SecretInfoOutsideTest : SecretInfoDialogTest {};

// A manager outside the channel sees who is in, may add themselves or delete the channel.
TEST_F(SecretInfoOutsideTest, Shots) {
  QStringList readers;
  FakeReaderCalls calls = atlasReaders(readers);
  ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Design\nItem { OverlayLayer { anchors.fill: parent } }",
                                {}, QSize(900, 760)),
            nullptr);
  const ServersEnv env{stage.translations, presenter, [] { return true; }};
  // Passes three readers of its own and uses the helper just for the member names. False says that
  // the user is not a reader, and no hand-back is given.
  auto sheet = showSecretChannelInfo(env, calls, vaultArgs(), false, {}, QStringList{"own", "m0", "m1"});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*harness, "secret-add-myself"); }));
  EXPECT_FALSE(ravok::test::shown(*harness, "secret-add-readers"));
  EXPECT_FALSE(ravok::test::shown(*harness, "secret-leave-channel"));
  // The permission to manage is there, yet no remove button: from outside one may not change who
  // else reads.
  EXPECT_FALSE(ravok::test::shown(*harness, "secret-remove-m0"));
  EXPECT_TRUE(ravok::test::shown(*harness, "secret-delete-channel"));
  stage.shoot(*harness, "secret-info-outside");
  ravok::test::click(*harness, "form-dialog-close");
  ravok::test::await(std::move(sheet));
}

// On a compact window the info and its picker are pages: the info over 49 readers scrolls within
// the window, the picker's page hands its ids back before it goes, and the info's back hands
// nothing back. A leave pops the page and then hands back.
using SecretInfoPageTest = SecretInfoDialogTest;
// The test plays the page stack for two pages, one over the other: it builds each model from the
// top route, and destroys view and model once the router has popped the page.
TEST_F(SecretInfoPageTest, Shots) {
  QStringList readers;
  FakeReaderCalls calls = atlasReaders(readers);
  // A fake in place of the real presenter: it answers the leave question by itself, and its log
  // shows that no sheet was opened.
  ravok::test::FakeOverlayPresenter overlays;
  overlays.confirmAnswer = true;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  router.go(QStringLiteral("/servers"));
  const ServersEnv compact{stage.translations, overlays, [] { return false; }};
  // The pushed pages as the page directory makes them; the stack drops a page's model as it goes.
  std::unique_ptr<SecretChannelInfoPageModel> info;
  // Each view is declared after its model, so it goes first if an ASSERT ends the test early.
  std::unique_ptr<ravok::test::QmlHarness> infoView;
  std::unique_ptr<AddReadersPageModel> picker;
  std::unique_ptr<ravok::test::QmlHarness> pickerView;
  // Returns an empty push when nothing is on top, so a null page is not followed. The check is an
  // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  auto topPush = [&](const char* page) {
    const navigation::StackPage* top = router.topPage();
    EXPECT_TRUE(top && top->route.page == page) << page;
    return top ? top->route.extra.value<navigation::SheetPagePush>() : navigation::SheetPagePush{};
  };
  // Gives a bool so that the caller can ASSERT on it. Used again for the second sheet, when the
  // first page has been dropped.
  auto showInfo = [&] {
    info = std::make_unique<SecretChannelInfoPageModel>(&router, topPush("SecretChannelInfoPage"));
    infoView = std::make_unique<ravok::test::QmlHarness>();
    return infoView->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/SecretChannelInfoPage.qml"),
                          {{"viewModel", QVariant::fromValue(info.get())}}, QSize(400, 760)) != nullptr;
  };

  int handBacks = 0;
  auto sheet = showSecretChannelInfo(
      compact, calls, vaultArgs(), true, [&] { ++handBacks; }, readers, &router);
  // The server and channel ids from the args make up the path.
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1/channels/sc1/info");
  ASSERT_TRUE(showInfo());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*infoView, "secret-add-readers"); }));
  settle();
  EXPECT_FALSE(overlays.calls.contains("sheet")) << "no sheet on a compact window";
  EXPECT_EQ(ravok::test::textOf(*infoView, "secret-info-page-heading", "title"), "vault");
  // The list ends inside the window and scrolls to its last button.
  auto* list = infoView->find<QQuickItem>("secret-info-list");
  ASSERT_NE(list, nullptr);
  // 760 is the height given to the page, so the lower edge of the list must lie within it.
  EXPECT_LE(list->mapToScene(QPointF(0, list->height())).y(), 760);
  // There has to be something to scroll, or the check of the last button would prove nothing.
  EXPECT_GT(list->property("contentHeight").toReal(), list->height());
  auto* remove = infoView->find<QQuickItem>("secret-remove-m0");
  ASSERT_NE(remove, nullptr);
  EXPECT_LT(remove->mapToScene(QPointF(0, 0)).y(), 760) << "the first readers show under the heading";
  stage.shoot(*infoView, "secret-info-page");
  // Content height less visible height is the furthest scroll position, which brings the last
  // button to the lower edge.
  list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
  settle();
  auto* del = infoView->find<QQuickItem>("secret-delete-channel");
  ASSERT_NE(del, nullptr);
  const qreal delBottom = del->mapToScene(QPointF(0, del->height())).y();
  // One pixel of slack for rounding. With the next check this places the whole button between the
  // list's upper and lower edge.
  EXPECT_LE(delBottom, list->mapToScene(QPointF(0, list->height())).y() + 1);
  EXPECT_GT(del->mapToScene(QPointF(0, 0)).y(), list->mapToScene(QPointF(0, 0)).y());
  stage.shoot(*infoView, "secret-info-page-end");
  // Back to the top, because the add button is clicked next and has to be in view.
  list->setProperty("contentY", 0);
  settle();

  // The picker's page: ticking and confirming hands the ids back, then the info adds them.
  ravok::test::click(*infoView, "secret-add-readers");
  ASSERT_TRUE(ravok::test::waitUntil(
      [&] { return navigation::topLocationOf(router) == "/servers/s1/channels/sc1/readers/add"; }));
  // The info page stays alive under the picker, as it is still in the stack and receives the ids.
  picker = std::make_unique<AddReadersPageModel>(&router, topPush("AddReadersPage"));
  pickerView = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(pickerView->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/AddReadersPage.qml"),
                             {{"viewModel", QVariant::fromValue(picker.get())}}, QSize(400, 760)),
            nullptr);
  settle();
  EXPECT_EQ(ravok::test::textOf(*pickerView, "add-readers-page-header", "title"), picker->form()->title());
  ravok::test::click(*pickerView, "add-reader-m48");
  settle();
  stage.shoot(*pickerView, "secret-add-readers-page");
  // Must be in place before confirm: the info adds the ids as soon as the picker hands them over.
  calls.answer = readers;
  calls.answer << "m48";
  ravok::test::click(*pickerView, "add-readers-confirm");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return calls.calls.contains("add sc1 m48"); }));
  // The picker's page is already gone from the router by the time the add is recorded, so its view
  // and model can be dropped now.
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1/channels/sc1/info");
  pickerView.reset();
  picker.reset();

  // The picker left by its back adds nothing.
  ravok::test::click(*infoView, "secret-add-readers");
  ASSERT_TRUE(ravok::test::waitUntil(
      [&] { return navigation::topLocationOf(router) == "/servers/s1/channels/sc1/readers/add"; }));
  // No view this time. The tick on m49 is there to show that a choice left by back is not sent.
  picker = std::make_unique<AddReadersPageModel>(&router, topPush("AddReadersPage"));
  picker->form()->setChosen("m49", true);
  picker->back();
  ASSERT_TRUE(
      ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers/s1/channels/sc1/info"; }));
  picker.reset();
  settle();
  // One entry, the earlier m48, so the second visit sent nothing.
  EXPECT_EQ(calls.calls.filter("add ").size(), 1);

  // Leaving: the page goes, then the opener's hand-back runs once.
  list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
  // The list was scrolled to its end again, since the leave button stands there and a click needs
  // it in view.
  settle();
  ravok::test::click(*infoView, "secret-leave-channel");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  // The page is dropped after its pop and before the await, as the stack would do it; the
  // hand-back is counted once the coroutine has ended.
  infoView.reset();
  info.reset();
  ravok::test::await(std::move(sheet));
  EXPECT_TRUE(calls.calls.contains("remove sc1 me"));
  EXPECT_EQ(handBacks, 1);

  // The info left by its back hands nothing back.
  auto again = showSecretChannelInfo(
      compact, calls, vaultArgs(), true, [&] { ++handBacks; }, readers, &router);
  // The same reader list is passed again. The fake keeps no state from the leave, so the user is a
  // reader once more.
  ASSERT_TRUE(showInfo());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::shown(*infoView, "secret-info-page-back"); }));
  ravok::test::click(*infoView, "secret-info-page-back");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }));
  infoView.reset();
  info.reset();
  ravok::test::await(std::move(again));
  // Still the one from the leave.
  EXPECT_EQ(handBacks, 1);
}

}  // namespace
}  // namespace ravok::servers::test
