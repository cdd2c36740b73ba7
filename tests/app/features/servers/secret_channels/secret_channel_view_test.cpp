// A secret channel's thread: the rows of stored messages (grouping, highlights, uploads, verbs), the
// view's model over a scripted holder (header line, picker, preview, reveals, sends), and the view
// offscreen (failing on any QML warning) with its pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "core/media/bounded_image.h"
#include "core/storage/message_queries.h"
#include "core/sync/system_notice.h"
#include "features/servers/secret_channels/secret_channel_view.h"
#include "features/servers/views/server_user_cards.h"
#include "support/fake_clock.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"

namespace ravok::servers {
namespace {

using ravok::test::QmlHarness;
using ravok::test::waitUntil;
using storage::Message;

// Loaded as the root by load() and by the pass without a card host; the pass with a host names the
// same view inside inline QML instead.
const QUrl kView(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/SecretChannelView.qml"));
// Milliseconds since the epoch in UTC, shared by stored() and the fixture's fake clock, so a row
// at minute 0 carries exactly the clock's starting time and one at minute 6 lies 360,000 ms after
// it.
constexpr qint64 kBase = 1'700'000'000'000;

// The default status 1 falls inside the 1 to 3 range that Rules treats as editable, so a row
// counts as settled unless the caller passes another status. The id doubles as the key that tests
// use to find the row, its reactions and its QML item.
Message stored(const QString& id, const QString& sender, const QString& text, qint64 minute, int status = 1) {
  Message m;
  m.id = id;
  m.conversationId = QStringLiteral("sc1");
  m.senderId = sender;
  m.content = text;
  m.createdAt = QDateTime::fromMSecsSinceEpoch(kBase + minute * 60'000, Qt::UTC);
  m.status = status;
  return m;
}

// Copies the target's author and words into the quote fields, as they are at this moment; a later
// change to the target does not reach the reply. The author id matters to the highlight cases,
// which tell a reply to me from a reply to someone else.
Message replyTo(Message m, const Message& target) {
  m.replyTo = target.id;
  m.quoteAuthorId = target.senderId;
  m.quoteText = target.content;
  return m;
}

// Takes the message by value, so the caller's row keeps its own attachment; a second call on the
// result replaces the attachment and leaves sender and status alone. An empty storageKey stands
// for a picture that has not been uploaded yet.
Message withPhoto(Message m, const QString& storageKey) {
  ::chat::v1::Attachment a;
  a.set_storagekey(storageKey.toStdString());
  a.set_filename("whiteboard.png");
  a.set_kind(::chat::v1::ATTACHMENT_KIND_IMAGE);
  a.set_width(640);
  a.set_height(480);
  const std::string bytes = a.SerializeAsString();
  // The length is passed explicitly because serialized protobuf may contain zero bytes, at which a
  // plain C string would end. QByteArray copies the data, so the local string may go when the
  // function returns.
  m.attachment = QByteArray(bytes.data(), qsizetype(bytes.size()));
  return m;
}

// Edits follow the author and settled status; deletions the author or a moderator.
class Rules final : public composer::MessageChangeRules {
 public:
  bool editable(const Message& m, const std::optional<QString>& self) const override {
    return self && m.senderId == *self && m.status >= 1 && m.status <= 3 && !m.deletedBy;
  }
  // Status plays no part here: a failed or queued row of the user's own is deletable by this rule.
  // Where the tests expect no delete on such a row, as for m5 and m6, the view model has to
  // withhold it.
  bool deletable(const Message& m, bool moderates, const std::optional<QString>& self) const override {
    return self && (m.senderId == *self || moderates) && !m.deletedBy;
  }
  bool takesWords(const Message&, const QString& text) const override { return !text.trimmed().isEmpty(); }
};

class Preview final : public chats::MediaPreviewDoor {
 public:
  // Chooses the answer of the next preview: false returns nullopt, as if the user had dismissed
  // it, and true returns one attachment. Tests set it before they paste.
  bool confirm = false;
  QString shownCaption;
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString text,
                                                                             QList<media::PickedFile> files) override {
    shownCaption = text;
    if (!confirm) co_return std::nullopt;
    // Only the first file goes out, so the list must not be empty; the text comes back unchanged
    // as that file's caption.
    co_return std::vector<chats::OutgoingAttachment>{chats::OutgoingAttachment{files.front(), text}};
  }
};

class PictureMedia final : public chats::TileMedia {
 public:
  // Writes a real PNG of 640 by 480, the size withPhoto declares, so the view has a file to
  // decode. The folder must exist already, and every stored key is answered with this one picture.
  explicit PictureMedia(QString folder) : path_(folder + "/whiteboard.png") {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor("#5aa0e6"));
    picture.save(path_);
  }
  std::optional<QString> storedFile(const QString& key, const media::MediaOwner&) override {
    // An attachment without a key has no stored file, which keeps a picture still to be uploaded
    // apart from one already on disk.
    return key.isEmpty() ? std::nullopt : std::optional<QString>(path_);
  }
  std::optional<QString> openableCopy(const QString&, const media::MediaOwner&, const QString&) override {
    return path_;
  }
  QCoro::Task<std::optional<QString>> thumbnail(::chat::v1::Attachment, media::MediaOwner) override {
    co_return std::nullopt;
  }
  QCoro::Task<QString> download(::chat::v1::Attachment, media::MediaOwner,
                                std::function<void(qint64, qint64)>) override {
    // The body has no co_await or co_return, so this is a plain function and not a coroutine: the
    // exception leaves the call itself instead of waiting inside the returned task.
    throw std::runtime_error("offline");
  }
  bool hasDownloadPolicy() const override { return false; }
  QCoro::Task<bool> shouldAutoDownload() override { co_return false; }
  // Its files never go.
  Subscription whenFileGone(std::function<void(const QString&)>) override { return {}; }

 private:
  QString path_;
};

// The first shown item under `item` keyed `key`.
QQuickItem* shownItem(QQuickItem* item, const QString& key) {
  // QQuickItem::isVisible also reflects hidden ancestors, so an invisible item ends the search of
  // its whole subtree. A null item is accepted as well, so the result of a failed lookup can be
  // passed straight in and comes out as null.
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName() == key) return item;
  // Depth first in child order: when several rows hold an item with the same key, the one met
  // first wins. Start from a narrower item to reach a particular row's copy.
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = shownItem(child, key)) return found;
  return nullptr;
}

// Looks only at the top level of the menu; reactions are held apart from it and are checked
// through actions.reactions.
bool offers(const design::MessageActions& actions, const char* key) {
  return std::any_of(actions.menu.begin(), actions.menu.end(),
                     [&](const design::RowAction& a) { return a.key == QLatin1String(key); });
}

// A ready channel of Ayşe (the user), Bora and the owner Olga, with a thread of every kind of row.
SecretChannelState everyKind() {
  SecretChannelState s;
  s.ready = true;
  s.threadLoaded = true;
  s.selfUserId = QStringLiteral("ayse");
  s.ownerId = QStringLiteral("olga");
  s.readers = {QStringLiteral("olga"), QStringLiteral("ayse"), QStringLiteral("bora"), QStringLiteral("cem")};
  s.names = {{"olga", "Olga"}, {"ayse", "Ayşe"}, {"bora", "Bora"}, {"cem", "Cem"}};
  // Cem is a reader with a name but no handle, which lets the picker test show that a missing
  // handle does not drop a reader.
  s.handles = {{"olga", "olga"}, {"ayse", "ayse"}, {"bora", "bora"}};
  Message notice = stored("n1", "ayse", QStringLiteral("Bora joined the channel."), 0);
  notice.msgType = sync::kSecretNoticeType;
  const Message plan = stored("m1", "bora", QStringLiteral("Here is the plan for the launch."), 1);
  Message photo = withPhoto(stored("m2", "bora", QStringLiteral("And the whiteboard"), 2), "dm:photo-1");
  Message answer = replyTo(stored("m3", "ayse", QStringLiteral("Looks good <@bora>!"), 3), plan);
  Message gone = stored("m4", "bora", {}, 4);
  gone.deletedBy = storage::MessageDeletedBy::author;
  Message failed = stored("m5", "ayse", QStringLiteral("This one did not go out"), 5, storage::kStatusFailed);
  Message queued = stored("m6", "ayse", QStringLiteral("On its way"), 6, storage::kStatusQueued);
  // Oldest first, by minutes 0 to 6. Tests rely on these positions: messages[1] is m1, and m1 has
  // the five rows m2 to m6 after it.
  s.messages = {notice, plan, photo, answer, gone, failed, queued};
  storage::ReactionTally party;
  party.emoji = QStringLiteral("🎉");
  party.reactorIds = {QStringLiteral("ayse"), QStringLiteral("olga")};
  // Tallies are keyed by message id, not stored in the message. The user is among the reactors
  // here, so m1 shows a reaction that includes their own.
  s.reactions.insert(QStringLiteral("m1"), {party});
  return s;
}

// --- the rows ---

TEST(SecretRowsTest, GroupsAndHighlights) {
  const Message first = stored("a", "bora", "one", 0);
  Message notice = stored("n", "bora", "notice", 0);
  // The notice has the same sender as the next message and is one minute older, so nothing but its
  // type can make that message start a new group.
  notice.msgType = sync::kDeviceNoticeType;
  const Message soon = stored("b", "bora", "two", 1);
  const Message late = stored("c", "bora", "three", 9);
  const Message mine = stored("d", "ayse", "mine", 1);
  struct Case {
    const char* what;
    Message message;
    const Message* older;
    bool starts;
  };
  // Each case compares a message with the one just before it in time. Relative to the first row,
  // "soon" is 1 minute later and stays in the group while "late" is 9 minutes later and opens one;
  // the limit lies between and is not pinned down here.
  const Case cases[] = {
      {"the oldest", soon, nullptr, true},
      {"after a notice", soon, &notice, true},
      {"same sender soon after", soon, &first, false},
      {"same sender after a gap", late, &first, true},
      {"another sender", mine, &first, true},
  };
  for (const Case& c : cases) EXPECT_EQ(secretStartsGroup(c.message, c.older), c.starts) << c.what;

  EXPECT_TRUE(secretMentionsMe(replyTo(stored("r", "bora", "ok", 2), mine), "ayse")) << "a reply to me";
  EXPECT_FALSE(secretMentionsMe(replyTo(stored("r", "ayse", "ok", 2), mine), "ayse")) << "my reply to myself";
  EXPECT_TRUE(secretMentionsMe(stored("r", "bora", "hey <@ayse>", 2), "ayse"));
  EXPECT_TRUE(secretMentionsMe(stored("r", "bora", "@everyone look", 2), "ayse"));
  EXPECT_FALSE(secretMentionsMe(stored("r", "bora", "hey <@&mods>", 2), "ayse")) << "roles never highlight here";

  // An upload counts as running when the row is mine, still queued and has no storage key. The two
  // checks after the first change one condition at a time: a key is filled in, then another user
  // looks on.
  Message uploading = withPhoto(stored("u", "ayse", "", 2, storage::kStatusQueued), "");
  EXPECT_TRUE(secretUploadRuns(uploading, "ayse"));
  EXPECT_FALSE(secretUploadRuns(withPhoto(uploading, "dm:photo-2"), "ayse")) << "uploaded";
  EXPECT_FALSE(secretUploadRuns(uploading, "bora")) << "not mine";

  // A row that has not gone out has no id of its own yet; its local id travels as clientMsgId, so
  // code that needs to identify a queued row must use that field.
  const ChannelChatRow row = secretChannelRowOf(stored("q", "ayse", "x", 0, storage::kStatusQueued));
  EXPECT_FALSE(row.id.has_value());
  EXPECT_EQ(row.clientMsgId, QStringLiteral("q"));
  EXPECT_TRUE(row.isPending());
  EXPECT_TRUE(secretChannelRowOf(stored("f", "ayse", "x", 0, storage::kStatusFailed)).failed);
}

class SecretViewModelTest : public ::testing::Test {
 protected:
  // Tests compare English sentences, so the language is fixed before any model is built.
  SecretViewModelTest() { stage.translations.install(QStringLiteral("en")); }

  void make(bool withTiles = true, bool reports = true) {
    // The model gets a function that returns a reference to current, not a copy of the state, so
    // whatever current holds when the model asks is what it sees. Events are collected in the
    // order they are raised.
    SecretChannelViewPorts ports([this]() -> const SecretChannelState& { return current; },
                                 [this](SecretChannelEvent event) { events.push_back(std::move(event)); }, preview,
                                 platform, rules, [this](const QString& line) { toasts << line; });
    ports.faces = &stage.services;
    ports.copy = [](const QString&) {};
    ports.forward = [](Message) {};
    // With reports false the port stays empty, which is how the model learns that there is no
    // report flow to offer.
    if (reports) ports.report = [this](Message m) { reported << m.id; };
    if (withTiles) ports.tiles.emplace(chats::TileServices{media, platform, presenter, clock, true, nullptr});
    navigation::ChannelRouteArgs args;
    args.serverId = QStringLiteral("s1");
    args.channelId = QStringLiteral("sc1");
    args.channelName = QStringLiteral("vault");
    args.kind = ChannelKind::secret;
    // The ports are moved into the model, so optional ones have to be filled in before this line.
    // Starting it raises SecretChannelOpened, the first entry in events.
    model = std::make_unique<SecretChannelViewModel>(std::move(ports), l10n::AppLocalizations::lookup("en"), args, true,
                                                     &presenter);
    model->start();
  }
  void show(SecretChannelState state) {
    // Every state shown gets a higher serial than the last, even when a test passes the same local
    // state again. The parameter is a copy, so the test's own state keeps its old serial.
    state.serial = ++serial;
    // current is replaced before apply, because the model can also read the state through its port
    // and both must agree.
    current = std::move(state);
    model->apply(current);
  }
  template <typename E>
  int count() const {
    return int(std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<E>(e); }));
  }
  // Looks the row up in the state last shown; an id that is not there gives empty actions, with no
  // menu and no reactions.
  design::MessageActions actionsOf(const QString& id) {
    for (const Message& m : current.messages) {
      if (m.id == id) return model->actionsOf(m);
    }
    return {};
  }

  test::ViewStage stage;
  ravok::test::FakeClock clock{kBase};
  test::FakeOverlayPresenter presenter;
  Rules rules;
  Preview preview;
  // A folder of its own: the program's shots and its other tests run side by side, and one's
  // picture written over the other's while it is read shows nothing.
  ravok::test::TempDir folder;
  test::FakeMediaPlatform platform{folder.path()};
  PictureMedia media{folder.path()};
  SecretChannelState current;
  quint64 serial = 0;
  std::vector<SecretChannelEvent> events;
  QStringList toasts;
  QStringList reported;
  // Declared last so that it is destroyed first: it holds references to the presenter, rules,
  // preview, media, platform and clock above. The temporary folder likewise comes before the two
  // fakes that are built from its path.
  std::unique_ptr<SecretChannelViewModel> model;
};

TEST_F(SecretViewModelTest, StartsTheHolderAndCountsTheHeadersReaders) {
  make();
  EXPECT_EQ(count<SecretChannelOpened>(), 1);
  EXPECT_EQ(model->headerLine(), QString()) << "not ready";
  EXPECT_FALSE(model->loaded());
  SecretChannelState s;
  s.ready = true;
  show(s);
  EXPECT_EQ(model->headerLine(), QStringLiteral("0 readers · End-to-end encrypted"));
  EXPECT_FALSE(model->loaded()) << "ready, thread not loaded: placeholders";
  // The user is left out of the count and the owner is not: Ayşe and Olga make "1 reader", and
  // everyKind's four readers make 3.
  s.readers = {QStringLiteral("ayse"), QStringLiteral("olga")};
  show(s);
  EXPECT_EQ(model->headerLine(), QStringLiteral("1 reader · End-to-end encrypted"));
  show(everyKind());
  EXPECT_EQ(model->headerLine(), QStringLiteral("3 readers · End-to-end encrypted"));
  EXPECT_EQ(model->ownerLine(), QStringLiteral("Olga owns this server and is always a reader here."));
  SecretChannelState ownerless = everyKind();
  ownerless.ownerId.reset();
  show(ownerless);
  EXPECT_EQ(model->ownerLine(), QString());
}

// Who may do what to each row of the thread.
TEST_F(SecretViewModelTest, EachRowOffersWhatItsStatusAndAuthorAllow) {
  make();
  SecretChannelState s = everyKind();
  show(s);
  struct Case {
    const char* id;
    bool reply, edit, retry, report, remove, react;
  };
  // m5 and m6 belong to the user, so Rules alone would allow deleting them; the false in that
  // column shows that the model also looks at status. A failed row offers retry, a queued one none
  // of these verbs.
  const Case cases[] = {
      {"m1", true, false, false, true, false, true},     // Bora's, settled
      {"m3", true, true, false, false, true, true},      // mine, settled
      {"m5", false, false, true, false, false, false},   // mine, failed
      {"m6", false, false, false, false, false, false},  // mine, queued
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const design::MessageActions a = actionsOf(QString::fromLatin1(c.id));
    EXPECT_EQ(offers(a, "message-menu-reply"), c.reply);
    EXPECT_EQ(offers(a, "message-menu-edit"), c.edit);
    EXPECT_EQ(offers(a, "message-menu-retry"), c.retry);
    EXPECT_EQ(offers(a, "message-menu-report"), c.report);
    EXPECT_EQ(offers(a, "message-menu-delete"), c.remove);
    EXPECT_EQ(a.reactions && a.reactions->canReact, c.react);
  }
  // The notice is stored with the user as sender and status 1, so Rules would allow both edit and
  // delete; it is the message type that must empty the menu.
  EXPECT_TRUE(actionsOf("n1").menu.isEmpty()) << "a notice row offers nothing";
  // A moderator may delete Bora's message.
  s.moderates = true;
  show(s);
  EXPECT_TRUE(offers(actionsOf("m1"), "message-menu-delete"));
  // Report runs the stored-message report; retry reaches the holder.
  for (const design::RowAction& a : actionsOf("m1").menu)
    if (a.key == "message-menu-report") a.onSelected();
  EXPECT_EQ(reported, QStringList{"m1"});
  for (const design::RowAction& a : actionsOf("m5").menu)
    if (a.key == "message-menu-retry") a.onSelected();
  EXPECT_EQ(count<SecretChannelRetryRequested>(), 1);
  // Without a report flow nothing offers it.
  model.reset();
  // The old model was dropped first because make() constructs the new one before its assignment
  // would release the old, and the two would otherwise live side by side for a moment.
  make(true, false);
  show(everyKind());
  EXPECT_FALSE(offers(actionsOf("m1"), "message-menu-report"));
}

TEST_F(SecretViewModelTest, ThePickerOffersTheOtherReadersOnly) {
  make();
  show(everyKind());
  composer::ComposerController* field = model->session().controller();
  // A lone "@" is enough to open the picker with no filter typed, so the rows listed are all the
  // candidates it has.
  field->restore(QStringLiteral("@"), {});
  ASSERT_TRUE(model->mentionPicker()->shown());
  ChannelMentionPickerState& picker = *model->mentionPicker();
  QStringList ids;
  for (int i = 0; i < picker.rowCount(); ++i)
    ids << picker.data(picker.index(i), ChannelMentionPickerState::UserIdRole).toString();
  EXPECT_FALSE(ids.contains(QStringLiteral("ayse"))) << ids.join(',').toStdString();
  EXPECT_TRUE(ids.contains(QStringLiteral("bora")));
  EXPECT_TRUE(ids.contains(QStringLiteral("cem"))) << "a reader without a handle, by name";
}

TEST_F(SecretViewModelTest, ThePreviewSendsOneFileOrPutsTheTextBack) {
  make();
  show(everyKind());
  composer::ComposerController* field = model->session().controller();
  field->restore(QStringLiteral("for <@bora>"), {});
  // Picks and text are read back from the field after the restore, so the comparison is with what
  // the field really held, mention included.
  const QList<composer::MentionPick> picks = field->picks();
  const QString text = field->text();
  model->pasted(media::PickedFile::inMemory(QStringLiteral("a.png"), QByteArray("png")));
  ASSERT_TRUE(waitUntil([&] { return field->text() == text; }));
  EXPECT_EQ(field->picks(), picks);
  EXPECT_EQ(count<SecretChannelAttachmentRequested>(), 0);

  preview.confirm = true;
  model->pasted(media::PickedFile::inMemory(QStringLiteral("a.png"), QByteArray("png")));
  ASSERT_TRUE(waitUntil([&] { return count<SecretChannelAttachmentRequested>() == 1; }));
  // This reference points into the events vector, so it holds only until another event is
  // appended.
  const auto& sent = std::get<SecretChannelAttachmentRequested>(events.back());
  EXPECT_EQ(sent.caption, text);
  EXPECT_EQ(sent.fileName, QStringLiteral("a.png"));
  EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(SecretViewModelTest, ARevealScrollsOnceOrSaysItIsNotHere) {
  make();
  SecretChannelState s = everyKind();
  show(s);
  // The spy is attached before anything can be revealed, so a scroll that came too early would
  // show up in the count.
  QSignalSpy scrolls(model.get(), &SecretChannelViewModel::revealAt);
  model->revealQuoted(QStringLiteral("m1"));
  // Asking for a quoted message only sends a request. The scroll follows when the holder answers
  // with a state whose reveal names the message and says whether it was found.
  ASSERT_EQ(count<SecretChannelRevealRequested>(), 1);
  s.reveal = chats::MessageReveal{QStringLiteral("m1"), true};
  show(s);
  // wait() succeeds only for a signal that arrives while it runs, so the scroll has to come from
  // the event loop after apply has returned.
  ASSERT_TRUE(scrolls.wait(2000));
  // Rows are numbered from the newest: m6 is 0, m5 is 1, m4 is 2, m3 is 3, m2 is 4, which puts m1
  // at 5.
  EXPECT_EQ(scrolls.front().at(0).toInt(), 5) << "six rows newer than it";
  s.reveal.reset();
  show(s);
  // Gives a scroll that was put off to the event loop its chance to run; without this the count
  // could still be 1 merely because nothing had been delivered.
  QCoreApplication::processEvents();
  EXPECT_EQ(scrolls.size(), 1) << "a state without a new reveal does nothing";
  s.reveal = chats::MessageReveal{QStringLiteral("gone"), false};
  show(s);
  EXPECT_EQ(toasts, QStringList{"This message isn't on this device"});
}

TEST_F(SecretViewModelTest, SendsGoToTheHolderWithTheirReplyTarget) {
  make();
  show(everyKind());
  // Index 1 is m1, Bora's message. The author shown above the composer is the name from the state,
  // "Bora", not the stored sender id "bora".
  model->session().startReply(composer::ThreadItem(current.messages[1]));
  EXPECT_TRUE(model->replying());
  EXPECT_EQ(model->replyAuthor(), QStringLiteral("Bora"));
  model->session().controller()->restore(QStringLiteral("On it"), {});
  model->session().send();
  ASSERT_EQ(count<SecretChannelSendRequested>(), 1);
  const auto& send = std::get<SecretChannelSendRequested>(events.back());
  EXPECT_EQ(send.text, QStringLiteral("On it"));
  ASSERT_TRUE(send.replyTo.has_value());
  EXPECT_EQ(send.replyTo->id, QStringLiteral("m1"));
}

// --- the view ---

class SecretChannelViewTest : public SecretViewModelTest {
 protected:
  void load(QSize size = QSize(900, 760)) {
    make();
    harness = std::make_unique<QmlHarness>();
    // The engine takes ownership of the provider, so each new harness needs a new one. It is
    // registered before the view loads, so that pictures can be resolved from the first frame.
    harness->engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                       new media::BoundedImageProvider);
    ASSERT_NE(harness->load(kView, {{"viewModel", QVariant::fromValue(model.get())}}, size), nullptr);
  }
  void TearDown() override {
    // The QML holds a bare pointer to the model, so the window and its bindings have to go before
    // the model does.
    harness.reset();
    model.reset();
  }
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(SecretChannelViewTest, AThreadWithEveryRowKind) {
  load();
  auto* list = harness->find<QQuickItem>(QStringLiteral("secret-thread"));
  ASSERT_NE(list, nullptr);
  // load() builds the view while current is still a default state, so this checks the view before
  // any thread has arrived.
  EXPECT_FALSE(list->isVisible()) << "placeholders until the thread is loaded";
  SecretChannelState s = everyKind();
  s.predatesDevice = true;
  s.error = sync::MessageSendFailure::of(sync::MessageSendFailureReason::unknown);
  show(s);
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->isVisible());
  // The seven messages of everyKind, with deleted, failed and queued ones counted like the others,
  // and one row more.
  EXPECT_EQ(list->property("count").toInt(), 7 + 1);
  for (const char* key : {"secret-system-n1", "channel-row-m1", "channel-row-m2", "channel-bubble", "channel-row-m3",
                          "channel-quote", "channel-deleted", "channel-failed-line", "channel-pending",
                          "reaction-chips", "secret-owner-row", "secret-error", "secret-predates-device"}) {
    // Searching from the window's content item with shownItem means that an item which exists but
    // is hidden counts as absent.
    EXPECT_NE(shownItem(harness->window()->contentItem(), QString::fromLatin1(key)), nullptr) << key;
  }
  // The failed row's line retries it.
  QMetaObject::invokeMethod(harness->find(QStringLiteral("channel-row-m5")), "retryRequested");
  EXPECT_EQ(count<SecretChannelRetryRequested>(), 1);
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// The rows are the text channel's: under a card host (the workspace's, the route page's) a row's
// sender opens that reader's card; without one it opens nothing.
TEST_F(SecretChannelViewTest, ASendersCardOpensUnderACardHostOnly) {
  // Uses make() and not load(), since the loop below picks a different root for each pass while
  // both share this one model.
  make();
  presenter.chooseKey = QStringLiteral("user-card-view-profile");  // names the card's user as it opens
  QStringList profiles;
  UserCardPorts ports;
  ports.showUserProfile = [&profiles](QObject*, navigation::UserProfileArgs args) { profiles << args.userId; };
  ServerUserCards cards(ServersEnv{stage.translations, presenter, [] { return true; }}, ports, nullptr,
                        UserCardHostSetup{});
  // The scope hands its own required viewModel on to the view inside it, so one set of initial
  // properties serves both; opener is the scope's link to the card host.
  const QByteArray underCards(
      "import QtQuick\nimport Ravok.Design\nimport Ravok.Features.Servers\n"
      "UserCardScope {\n"
      "  id: scope\n"
      "  required property SecretChannelViewModel viewModel\n"
      "  SecretChannelView { anchors.fill: parent; viewModel: scope.viewModel }\n"
      "}\n");
  auto clickBorasName = [&] {
    // Both logs are emptied before the click, so the second pass cannot succeed or fail on what
    // the first one left behind.
    presenter.calls.clear();
    profiles.clear();
    // The search starts inside the row of m1, because other rows may carry a sender door under the
    // same key.
    QQuickItem* door =
        shownItem(harness->find<QQuickItem>(QStringLiteral("channel-row-m1")), QStringLiteral("channel-sender-door"));
    ASSERT_NE(door, nullptr);
    // The click lands 4 pixels inside the door's corner, turned from the item's coordinates into
    // the scene's, which are those of the window.
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, door->mapToScene(QPointF(4, 4)).toPoint());
  };
  for (const bool host : {true, false}) {
    harness = std::make_unique<QmlHarness>();
    harness->engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                       new media::BoundedImageProvider);
    if (host) {
      ASSERT_NE(
          harness->loadInline(
              underCards, {{"viewModel", QVariant::fromValue(model.get())}, {"opener", QVariant::fromValue(&cards)}},
              QSize(900, 760)),
          nullptr);
    } else {
      ASSERT_NE(harness->load(kView, {{"viewModel", QVariant::fromValue(model.get())}}, QSize(900, 760)), nullptr);
    }
    // The state is applied again after each load, so the new view receives it as an update, as it
    // would from the holder.
    show(everyKind());
    QCoreApplication::processEvents();
    clickBorasName();
    // One comparison covers both passes: with a host the sheet of actions must appear, without one
    // it must not.
    EXPECT_EQ(presenter.calls.contains(QStringLiteral("actions")), host) << "host " << host;
    EXPECT_EQ(profiles, host ? QStringList{QStringLiteral("bora")} : QStringList{}) << "host " << host;
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
  }
  harness.reset();  // before the card host goes
}

TEST_F(SecretChannelViewTest, Shots) {
  load();
  SecretChannelState s = everyKind();
  show(s);
  // Lets pending layout and binding work finish before the picture is taken.
  QCoreApplication::processEvents();
  stage.shoot(*harness, QStringLiteral("secret-thread"));
  s.predatesDevice = true;
  s.error = sync::MessageSendFailure::of(sync::MessageSendFailureReason::unknown);
  show(s);
  // The reply starts after show(), because it takes its target from current; the second picture
  // then has the reply bar together with the error and the older-messages notice.
  model->session().startReply(composer::ThreadItem(current.messages[1]));
  QCoreApplication::processEvents();
  stage.shoot(*harness, QStringLiteral("secret-thread-notices"));
}

}  // namespace
}  // namespace ravok::servers
