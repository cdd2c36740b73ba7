// A text channel's state holder, made as the app makes it over a real sync core's clients and
// socket, against the loopback service: the acknowledgement and the echo of a send in either
// order leave one row, a "rate_limited" refusal fails the row with its line; edits, deletions
// and reactions show when the service echoes them; a jump 500 messages back, then newer pages
// until what was posted meanwhile shows, once; a reconnect after 120 missed messages finds the
// gap; a test bot answers a slash command in public and in private; the read position reaches
// the service.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUuid>

#include "app/channel_chat_adapters.h"
#include "core/network/server_invite_api.h"
#include "l10n/app_localizations.h"
#include "media_side.h"
#include "servers_fixture.h"
#include "shared/composer/command_draft.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;
using servers::ChannelChatReady;
using servers::RowRef;

// The static local is looked up once and lives until the program ends, so the returned reference
// stays valid for every caller.
const l10n::AppLocalizations& english() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}

// A channel's holder over one core, opened.
class ChannelSide {
 public:
  // Builds a holder over the core's own socket and database, sends it the opened event and returns
  // once its first rows are ready, so a test can call ready() straight away. Without `media` the
  // describer, uploads and store keep their defaults, which is enough for tests that send only
  // text.
  ChannelSide(SyncCore& core, const QString& serverId, const QString& channelId, MediaSide* media = nullptr)
      : channels_(*core.api), commands_(*core.api), positions_(*core.api) {
    app::ChannelChatServices services{channels_, *core.ws, *core.tokens};
    if (media) {
      services.describer = &media->sender;
      services.uploads = &media->uploads;
      services.media = &media->store;
    }
    services.servers = core.servers.get();
    services.database = core.db.get();
    services.nudge = &core.permissionsNudge;
    services.commands = &commands_;
    services.readPositions = &positions_;
    services.unread = &unread;
    navigation::ChannelRouteArgs args;
    args.serverId = serverId;
    args.channelId = channelId;
    bloc = app::makeChannelChatBloc(services, args);
    bloc->add(servers::ChannelChatOpened{});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing function
    // in a way a constructor does not allow.
    EXPECT_TRUE(waitUntil([&] { return bloc->state().ready() != nullptr; }));
  }
  // Closed here, in the destructor's body, while the API clients the holder was given still exist:
  // they are declared after `bloc`, so they are destroyed before it.
  ~ChannelSide() { bloc->close(); }

  // Dereferences without a check, so call it only once the state is ready. The constructor waits
  // for that, and until() tests it again before each look.
  const ChannelChatReady& ready() const { return *bloc->state().ready(); }
  // Until `done` holds of the ready state.
  bool until(const std::function<bool(const ChannelChatReady&)>& done, int timeoutMs = 5000) const {
    return waitUntil([&] { return bloc->state().ready() && done(ready()); }, timeoutMs);
  }
  // Ids in the order of the rows. A row without an id, such as a refused send, is left out, so
  // this list can be shorter than the rows.
  QList<qint64> ids() const {
    QList<qint64> out;
    ready().rows.forEach([&](qsizetype, const RowRef& row) {
      if (row->id) out << *row->id;
    });
    return out;
  }
  // Counts rows with or without an id, so a second row left behind by a send is counted too.
  int rowsOfText(const QString& text) const {
    int n = 0;
    ready().rows.forEach([&](qsizetype, const RowRef& row) { n += row->text == text ? 1 : 0; });
    return n;
  }
  // The last matching row, or a null one when none matches. Callers dereference it at once, so the
  // text must already be shown.
  RowRef rowOf(const QString& text) const {
    RowRef found;
    ready().rows.forEach([&](qsizetype, const RowRef& row) {
      if (row->text == text) found = row;
    });
    return found;
  }
  // True does not mean that the service took the message: the refused send below returns true as
  // well, and its row fails afterwards. Wait for the row's id to know that it was accepted.
  bool send(const QString& text) {
    Completer<bool> done;
    bloc->add(servers::ChannelChatSendRequested{text, {}, done});
    return await(done.wait());
  }

  // Declared before `bloc`, which gets a pointer to it, so it is destroyed after the holder.
  // Public so that a test can read what the holder wrote there.
  sync::CommunityUnreadStore unread;
  std::shared_ptr<servers::ChannelChatBloc> bloc;

 private:
  network::ChannelApi channels_;
  network::ChannelCommandsApi commands_;
  network::ReadPositionApi positions_;
};

class ChannelChatFlowTest : public ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    owner = member("owner");
    other = member("other");
    server = await(owner->servers->createServer("Club"));
    join(*other, server.id);
    general = service->makeChannel(server.id, "text", "general");
  }
  std::unique_ptr<SyncCore> owner;
  std::unique_ptr<SyncCore> other;
  network::ServerSummary server;
  QString general;
};

TEST_F(ChannelChatFlowTest, EitherOrderOfAckAndEchoLeavesOneRowAndARefusalFailsIt) {
  ChannelSide side(*owner, server.id, general);
  for (const bool echoFirst : {false, true}) {
    service->setEchoBeforeAck(owner->deviceId, echoFirst);
    const QString text = echoFirst ? QStringLiteral("echo first") : QStringLiteral("ack first");
    ASSERT_TRUE(side.send(text));
    ASSERT_TRUE(side.until([&](const ChannelChatReady&) { return side.rowOf(text)->id.has_value(); }))
        << text.toStdString();
    // Anything still on its way has arrived: the other order's frame came too.
    ASSERT_TRUE(await(owner->ws->confirmSent()));
    // The condition never holds, so this simply runs for 200 ms. The row has its id after the
    // first of the two frames; a duplicate would appear only once the second is handled.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(side.rowsOfText(text), 1) << text.toStdString();
  }
  // Back to the acknowledgement first, so the refusal below does not run under the order left by
  // the loop's last round.
  service->setEchoBeforeAck(owner->deviceId, false);

  service->refuseNextSends(owner->deviceId, "rate_limited");
  ASSERT_TRUE(side.send("too fast"));
  ASSERT_TRUE(side.until([](const ChannelChatReady& r) { return r.rows.last()->failed; }));
  // A refused send keeps its row but gets no id, and the service's own list of texts below shows
  // that it was not stored.
  EXPECT_FALSE(side.rowOf("too fast")->id);
  EXPECT_EQ(side.ready().error(english()), "Slow down — try again in a few seconds.");
  EXPECT_EQ(service->channelTexts(general), (QStringList{"ack first", "echo first"}));
}

TEST_F(ChannelChatFlowTest, EditsDeletionsAndReactionsShowAsTheServiceEchoesThem) {
  ChannelSide mine(*owner, server.id, general);
  ChannelSide theirs(*other, server.id, general);
  ASSERT_TRUE(mine.send("first draft"));
  ASSERT_TRUE(theirs.until([](const ChannelChatReady& r) { return !r.rows.isEmpty(); }));
  // The edit and the deletion below both need the service's id, and `*acked->id` is dereferenced
  // without a check.
  ASSERT_TRUE(mine.until([&](const ChannelChatReady&) { return mine.rowOf("first draft")->id.has_value(); }));
  const RowRef acked = mine.rowOf("first draft");

  Completer<bool> edited;
  // The spaces around the text are deliberate: both sides must end up with "second draft",
  // trimmed.
  mine.bloc->add(servers::ChannelChatEditRequested{acked, " second draft ", edited});
  ASSERT_TRUE(await(edited.wait()));
  for (ChannelSide* side : {&mine, &theirs}) {
    EXPECT_TRUE(side->until(
        [&](const ChannelChatReady& r) { return r.rows.last()->text == "second draft" && r.rows.last()->editedAt; }));
  }

  theirs.bloc->add(servers::ChannelChatReactRequested{theirs.ready().rows.last(), "👍", true});
  mine.bloc->add(servers::ChannelChatReactRequested{mine.ready().rows.last(), "👍", true});
  for (ChannelSide* side : {&mine, &theirs}) {
    // Two people using the same emoji make one entry with count 2, not two entries. `me` is each
    // viewer's own: after the owner withdraws theirs, the count is 1 and the other member's entry
    // still says `me`.
    ASSERT_TRUE(side->until([](const ChannelChatReady& r) {
      return r.rows.last()->reactions.size() == 1 && r.rows.last()->reactions.first().count == 2;
    }));
  }
  EXPECT_TRUE(mine.ready().rows.last()->reactions.first().me);
  mine.bloc->add(servers::ChannelChatReactRequested{mine.ready().rows.last(), "👍", false});
  ASSERT_TRUE(theirs.until([](const ChannelChatReady& r) {
    return !r.rows.last()->reactions.isEmpty() && r.rows.last()->reactions.first().count == 1;
  }));
  EXPECT_TRUE(theirs.ready().rows.last()->reactions.first().me);

  // Deletes by the id from the row taken before the edit, since an edit leaves the id unchanged.
  // The row stays in place on both sides, emptied of its text and reactions.
  mine.bloc->add(servers::ChannelChatDeleteRequested{*acked->id});
  for (ChannelSide* side : {&mine, &theirs}) {
    EXPECT_TRUE(side->until([](const ChannelChatReady& r) {
      return r.rows.last()->isDeleted() && r.rows.last()->text.isEmpty() && r.rows.last()->reactions.isEmpty();
    }));
  }
  EXPECT_EQ(theirs.ready().rows.last()->deletedBy, storage::MessageDeletedBy::author);
}

TEST_F(ChannelChatFlowTest, AJumpFarBackThenNewerPagesUntilWhatCameMeanwhileShowsOnce) {
  service->seedMessages(general, 620);
  ChannelSide side(*owner, server.id, general);
  const qint64 newest = side.ids().last();
  // Counts on the seeded ids being consecutive: were they 1 to 620, the target would be 120, with
  // 119 older messages before it and 500 newer ones after it.
  const qint64 target = newest - 500;
  side.bloc->add(servers::ChannelChatRevealRequested{target});
  ASSERT_TRUE(side.until([&](const ChannelChatReady& r) { return r.reveal && r.hasNewer; }));
  EXPECT_TRUE(side.ready().reveal->found);
  EXPECT_EQ(side.bloc->epoch(), 1u);

  // Posted while the old slice is shown: held back.
  QList<qint64> posted;
  for (int i = 0; i < 3; ++i)
    posted << service->postAs(other->userId(), general, QStringLiteral("meanwhile %1").arg(i));
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(side.ids().contains(posted.first()));

  // Each round asks for one page and waits until rows were added or nothing newer is left. The
  // limit of 20 rounds makes paging that never ends fail at the check below instead of hanging.
  for (int guard = 0; guard < 20 && side.ready().hasNewer; ++guard) {
    const qsizetype held = side.ready().rows.size();
    side.bloc->add(servers::ChannelChatNewerRequested{});
    ASSERT_TRUE(side.until([&](const ChannelChatReady& r) { return r.rows.size() > held || !r.hasNewer; }));
  }
  ASSERT_FALSE(side.ready().hasNewer);
  const QList<qint64> ids = side.ids();
  ASSERT_FALSE(ids.isEmpty());
  // One unbroken run of ids from the jump's page to the newest, each once.
  for (qsizetype i = 1; i < ids.size(); ++i) ASSERT_EQ(ids[i], ids[i - 1] + 1) << i;
  // At most, not equal: the jump's page may also hold messages older than the target.
  EXPECT_LE(ids.first(), target);
  EXPECT_EQ(ids.last(), posted.last());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(side.rowsOfText(QStringLiteral("meanwhile %1").arg(i)), 1);
}

TEST_F(ChannelChatFlowTest, AReconnectAfter120MissedMessagesFindsTheGap) {
  service->seedMessages(general, 80);
  ChannelSide side(*owner, server.id, general);
  await(owner->ws->stop());
  qint64 last = 0;
  for (int i = 0; i < 120; ++i) last = service->postAs(other->userId(), general, QStringLiteral("missed %1").arg(i));
  await(owner->ws->start());
  ASSERT_TRUE(waitUntil([&] { return owner->ws->state() == network::WsConnectionState::Connected; }));
  owner->permissionsNudge.reconnected();  // as the router says when the socket came back
  ASSERT_TRUE(side.until([&](const ChannelChatReady& r) { return r.rows.greatestId() == last; }));
  const QList<qint64> ids = side.ids();
  // Only the newest 50 remain. With ids 1 to 80 seeded and 81 to 200 missed, the rows are 151 to
  // 200: the old ones are dropped rather than shown next to a hole, and `hasMore` says that the
  // rest can be paged in.
  EXPECT_EQ(ids.size(), 50);
  EXPECT_EQ(ids.first(), last - 49);
  EXPECT_TRUE(side.ready().hasMore);
  EXPECT_EQ(side.bloc->epoch(), 1u);
}

TEST_F(ChannelChatFlowTest, ATestBotAnswersInPublicAndInPrivate) {
  const QString dice = service->seatTestBot(server.id, "dice", DevService::testBotCommands());
  ChannelSide side(*other, server.id, general);
  ChannelSide bystander(*owner, server.id, general);
  ASSERT_TRUE(side.until([](const ChannelChatReady& r) { return r.hasCommands(); }));
  const CommandBot bot = side.ready().commandBots.first();
  ASSERT_EQ(bot.userId, dice);
  const auto command = [&](const QString& name) {
    for (const BotCommand& c : bot.commands) {
      if (c.name == name) return c;
    }
    return BotCommand{};
  };
  composer::CommandDraft roll(bot, command("roll"));
  // withText() returns a new draft, so the result has to be assigned. The first blank is filled
  // only when the command has one.
  if (!roll.command().blanks.isEmpty()) roll = roll.withText(roll.command().blanks.first().name, "6");
  side.bloc->add(servers::ChannelChatCommandRequested{roll});
  // Checked without waiting: the asker's line must be there as soon as the event has been added.
  ASSERT_EQ(side.ready().askerLines.size(), 1);
  // The answer names the use: it ends the line, and everyone sees it.
  ASSERT_TRUE(side.until([&](const ChannelChatReady& r) {
    return r.askerLines.isEmpty() && !r.rows.isEmpty() && r.rows.last()->senderId == dice;
  }));
  EXPECT_EQ(side.ready().rows.last()->usedCommand, "roll");
  EXPECT_EQ(side.ready().rows.last()->usedBy, other->userId());
  EXPECT_TRUE(side.ready().isBot(dice));
  EXPECT_TRUE(
      bystander.until([&](const ChannelChatReady& r) { return !r.rows.isEmpty() && r.rows.last()->senderId == dice; }));

  side.bloc->add(servers::ChannelChatCommandRequested{composer::CommandDraft(bot, command("whisper"))});
  ASSERT_TRUE(
      side.until([&](const ChannelChatReady& r) { return r.askerLines.isEmpty() && r.rows.last()->isPrivate; }));
  EXPECT_EQ(side.ready().rows.last()->senderId, dice);
  EXPECT_EQ(side.ready().rows.last()->usedCommand, "whisper");
  waitUntil([] { return false; }, 300);
  // The bystander's last row is still the public answer to "roll", after 300 ms in which a leaked
  // private one would have arrived.
  EXPECT_FALSE(bystander.ready().rows.last()->isPrivate);
}

TEST_F(ChannelChatFlowTest, TheReadPositionReachesTheService) {
  service->seedMessages(general, 5);
  ChannelSide side(*other, server.id, general);
  network::ReadPositionApi positions(*other->api);
  // Asks the service through a client of its own, so it sees what was stored there and not what
  // the holder believes. No entry for the channel gives nullopt, which equals no id, so the waits
  // below keep polling.
  const auto position = [&]() -> std::optional<qint64> {
    for (const network::ChannelReadPosition& p : await(positions.listReadPositions(server.id))) {
      if (p.channelId == general) return p.lastReadMessageId;
    }
    return std::nullopt;
  };
  const qint64 opened = side.ids().last();
  ASSERT_TRUE(waitUntil([&] { return position() == opened; }));
  EXPECT_EQ(side.unread.channel(general).lastRead, opened);
  // A message of someone else moves it 400 ms later.
  const qint64 posted = service->postAs(owner->userId(), general, "later");
  ASSERT_TRUE(side.until([&](const ChannelChatReady& r) { return r.rows.greatestId() == posted; }));
  EXPECT_TRUE(waitUntil([&] { return position() == posted; }));
  EXPECT_EQ(side.bloc->lastReadWritten(), posted);
}

// A file sent in the channel reaches a member who sees it through the channel's grant, with the
// blob's key that its message carries; nobody outside the server is granted it, nor a key that no
// message of the channel carries.
TEST_F(ChannelChatFlowTest, AChannelsFileIsGrantedToItsMembersAndOnlyForItsOwnKeys) {
  MediaSide ownerMedia(*owner);
  ChannelSide sender(*owner, server.id, general, &ownerMedia);
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
  sender.bloc->add(servers::ChannelChatAttachmentRequested{bytes, QStringLiteral("harbour.jpg"), QString(), {}});
  RowRef sent;
  // The row counts as sent only when it has an attachment and an id and is no longer uploading;
  // the download below needs its id and storage key. The upload gets 20 seconds instead of the
  // usual 5.
  ASSERT_TRUE(sender.until(
      [&](const ChannelChatReady& r) {
        r.rows.forEach([&](qsizetype, const RowRef& row) {
          if (row->attachment && row->id && !row->uploading) sent = row;
        });
        return sent != nullptr;
      },
      20000));

  // The member's own media side, with its own store, so the file has to come through the grant and
  // the transport rather than from the sender's store.
  MediaSide otherMedia(*other);
  network::ChannelAttachmentApi grants(*other->api);
  media::ChannelAttachmentDownloader downloader(grants, otherMedia.transport, otherMedia.store, otherMedia.guard);
  const QString path = await(downloader.download(general, sent->attachment->filename, QString::number(*sent->id),
                                                 sent->attachment->size, sent->attachment->storageKey));
  QFile stored(path);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), bytes) << "the member opened what was sent";

  // Turns the outcome into one string: the refusal's code, "no code" when it carries none, or
  // "granted" when nothing was thrown.
  const auto refusal = [&](network::ChannelAttachmentApi& api, const QString& key) {
    try {
      await(api.grant(general, {key}));
    } catch (const network::ApiException& e) {
      return e.code().value_or(QStringLiteral("no code"));
    }
    return QStringLiteral("granted");
  };
  const std::unique_ptr<SyncCore> stranger = member("stranger");
  network::ChannelAttachmentApi outside(*stranger->api);
  // Any refusal will do for someone outside the server; the code is not pinned.
  EXPECT_NE(refusal(outside, sent->attachment->storageKey), QStringLiteral("granted"));
  const QString notCarried = QStringLiteral("com/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Asked by a member who was just granted the real file, so it is the key that is refused here
  // and not the caller.
  EXPECT_EQ(refusal(grants, notCarried), QStringLiteral("ATTACHMENT_UNAVAILABLE"));
}

}  // namespace
}  // namespace ravok::devservice::test
