// The chat page's view model over fakes: hydration with and without a stored conversation, sender
// labels and the deleted-account senders, one toast per refusal, reveals, the jump threshold, the
// preview round trip, the outbox's pending-sends limit and a send asked for before the thread loaded.

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "chat_view_fakes.h"
#include "features/chat/chat_page_reads.h"
#include "features/chat/chat_view_model.h"
#include "support/database_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_media_platform.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::chats {
namespace {

using namespace ravok::chats::test;

using ravok::test::waitUntil;

// The members arrive as raw JSON text so that a test can store duplicates, empty ids or text that
// doesn't parse. The admin is "me", the same id FakeReads gives as its own.
storage::Conversation group(const QString& membersJson) {
  storage::Conversation c;
  c.id = "c1";
  c.convType = "group";
  c.groupName = "Team";
  c.memberCount = 3;
  c.memberIdsJson = membersJson;
  c.groupAdminId = "me";
  return c;
}

// The type matters to the sender lookup: the default 1 is treated as a person's message, while a
// test passes 100 for one whose sender must not be looked up.
storage::Message message(const QString& id, const QString& sender, qint64 type = 1) {
  storage::Message m;
  m.id = id;
  m.conversationId = "c1";
  m.senderId = sender;
  m.content = "text " + id;
  m.msgType = type;
  return m;
}

ChatState readyState(std::vector<storage::Message> messages, std::optional<sync::MessageSendFailure> failure = {},
                     std::optional<MessageReveal> reveal = {}) {
  // The serial is shared by all calls, so every state built here differs from the one before even
  // when its contents are equal.
  static quint64 serial = 0;
  ChatReady ready;
  ready.conversationId = "c1";
  ready.messages = std::move(messages);
  ready.failure = std::move(failure);
  ready.reveal = std::move(reveal);
  return ChatState{++serial, ready};
}

class ChatViewModelTest : public ::testing::Test {
 protected:
  // Passing false for start leaves the model as constructed, so a test can check what it shows
  // before hydration and then start it itself.
  std::unique_ptr<ChatViewModel> make(std::optional<conversations::ConversationFacts> facts = std::nullopt,
                                      bool start = true) {
    auto model = std::make_unique<ChatViewModel>(ChatViewPorts{reads, peers, preview, toasts, platform, rules,
                                                               [this](ChatEvent e) { events.push_back(e); }, outbox},
                                                 l10n::AppLocalizations::lookup("en"), "c1", facts, true, nullptr);
    if (start) model->start();
    return model;
  }

  // The model is given these fakes as ports and is a local of each test, so it is destroyed before
  // them.
  FakeReads reads;
  FakePeers peers;
  FakePreview preview;
  FakeToasts toasts;
  ravok::test::FakeMediaPlatform platform{QDir::tempPath()};
  FakeRules rules;
  std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
  std::vector<ChatEvent> events;
};

TEST_F(ChatViewModelTest, HydratesAGroupWithCachedLabelsLeavingTheOwnIdOut) {
  // Own id, a duplicate and an empty id in one list: the lookup below must receive just u1 and u2,
  // in stored order.
  reads.row = group(R"(["me","u1","u2","u1",""])");
  reads.faces["u1"] = storage::FaceNames{false, QStringLiteral("Ada"), QStringLiteral("ada")};
  reads.faces["u2"] = storage::FaceNames{false, std::nullopt, std::nullopt};  // nothing to call it by
  auto model = make(std::nullopt, false);
  EXPECT_EQ(model->hint(), "");  // neither facts nor hydration yet
  model->start();
  ASSERT_TRUE(waitUntil([&] { return model->hydrated(); }));
  EXPECT_TRUE(model->isGroup());
  EXPECT_TRUE(model->moderates());
  EXPECT_EQ(reads.asked.value(0), (QStringList{"u1", "u2"}));
  EXPECT_EQ(model->senderLabels(), (QHash<QString, QString>{{"u1", "Ada"}}));
  EXPECT_EQ(model->nameOf("u1"), "Ada");
  EXPECT_EQ(model->nameOf("u2"), std::nullopt);
  EXPECT_EQ(model->hint(), "Message Team");
  // The stored list was usable, so the service isn't asked for members.
  EXPECT_EQ(reads.fetches, 0);
}

TEST_F(ChatViewModelTest, WithoutARowKeepsTheParticipantAndClearsTheNames) {
  conversations::ConversationFacts facts;
  facts.title = "Bo";
  facts.participantId = "u-bo";
  facts.composerName = "Bo";
  auto model = make(facts, false);
  EXPECT_EQ(model->hint(), "Message Bo");
  EXPECT_EQ(model->nameOf("u-bo"), "Bo");
  // Blocking is looked up when asked, not kept from construction: the set changes after the model
  // was made and the answer follows without a start.
  peers.blockedIds = {"u-bo"};
  EXPECT_TRUE(model->peerBlocked());
  model->start();
  ASSERT_TRUE(waitUntil([&] { return model->hydrated(); }));
  // Hydration found no row, so the name given at construction is dropped and the hint falls back
  // to its nameless form.
  EXPECT_EQ(model->peerName(), std::nullopt);
  EXPECT_EQ(model->hint(), "Message");
  EXPECT_TRUE(model->peerBlocked());  // the participant id stayed
}

TEST_F(ChatViewModelTest, AGroupWithoutStoredMembersFetchesThemAndAFailureLeavesNoLabels) {
  // Text that doesn't parse counts as no stored members, which is what sends the model to the
  // service.
  reads.row = group("not json");
  reads.faces["u1"] = storage::FaceNames{false, QStringLiteral("Ada"), std::nullopt};
  reads.members = QStringList{"u1", "me"};
  auto model = make();
  ASSERT_TRUE(waitUntil([&] { return model->hydrated() && !model->labelsPending(); }));
  EXPECT_EQ(reads.fetches, 1);
  EXPECT_EQ(model->nameOf("u1"), "Ada");

  // With no members set the fetch throws. The second model must still finish hydrating and stop
  // waiting for labels, or a page opened offline would stay pending.
  reads.members.reset();
  auto failed = make();
  ASSERT_TRUE(waitUntil([&] { return failed->hydrated() && !failed->labelsPending(); }));
  EXPECT_TRUE(failed->senderLabels().isEmpty());
}

TEST_F(ChatViewModelTest, UnlabelledSendersAreAskedOnceAndDeletedOnesMarked) {
  reads.row = group(R"(["me","u1"])");
  reads.faces["u1"] = storage::FaceNames{false, QStringLiteral("Ada"), std::nullopt};
  reads.faces["gone"] = storage::FaceNames{true, std::nullopt, std::nullopt};
  auto model = make();
  ASSERT_TRUE(waitUntil([&] { return model->hydrated(); }));
  // Drops the lookup made while hydrating, so the record holds only what the messages cause.
  reads.asked.clear();
  // Of four senders only "gone" needs a lookup: u1 has its label, "me" is the own id, and x wrote
  // a message of type 100.
  model->apply(readyState({message("1", "u1"), message("2", "gone"), message("3", "me"), message("4", "x", 100)}));
  ASSERT_TRUE(waitUntil([&] { return model->deletedSenders().contains("gone"); }));
  EXPECT_EQ(reads.asked, (QList<QStringList>{{"gone"}}));
  // A new message from a sender already looked up must not ask again. Events are processed before
  // the check so that a queued lookup would have shown itself.
  model->apply(readyState({message("1", "u1"), message("2", "gone"), message("5", "gone")}));
  QCoreApplication::processEvents();
  EXPECT_EQ(reads.asked.size(), 1);
}

TEST_F(ChatViewModelTest, OneToastPerRefusalAndRevealsOfMissingMessages) {
  auto model = make();
  const auto refused = sync::MessageSendFailure::of(sync::MessageSendFailureReason::messageTooLong);
  const std::vector<storage::Message> list{message("a", "me"), message("b", "peer"), message("c", "me")};
  // Four states give two toasts: the first refusal, its repeat that stays silent, a state without
  // it that ends it, and its return as a new one.
  model->apply(readyState(list, refused));
  model->apply(readyState(list, refused));  // the same refusal carried on
  model->apply(readyState(list));
  model->apply(readyState(list, refused));  // a new one
  EXPECT_EQ(toasts.lines.size(), 2);
  EXPECT_TRUE(toasts.lines[0].startsWith("!"));
  QSignalSpy reveals(model.get(), &ChatViewModel::revealAt);
  model->apply(readyState(list, std::nullopt, MessageReveal{"a", true}));
  ASSERT_EQ(reveals.count(), 1);
  // The view counts rows from the newest, so "a", first of three in the list, is at 3 - 1 - 0 = 2.
  EXPECT_EQ(reveals[0][0].toInt(), 2);  // newest first from the bottom
  // A reveal that wasn't found becomes a toast without the "!" mark, as it is a notice and not a
  // failure.
  model->apply(readyState(list, std::nullopt, MessageReveal{"zz", false}));
  EXPECT_EQ(toasts.lines.last(), "This message isn't on this device");
}

TEST_F(ChatViewModelTest, TheJumpButtonShowsBeyond320) {
  auto model = make();
  QSignalSpy changes(model.get(), &ChatViewModel::showJumpChanged);
  // The limit itself is excluded: 320 hides the button and 321 shows it. Going on to 900 changes
  // nothing, so the signal fires twice in all, once for showing and once for hiding.
  model->scrolled(320);
  EXPECT_FALSE(model->showJump());
  model->scrolled(321);
  model->scrolled(900);
  EXPECT_TRUE(model->showJump());
  model->scrolled(0);
  EXPECT_FALSE(model->showJump());
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(ChatViewModelTest, ADismissedPreviewRestoresTheTextAndAConfirmedOneSendsEachFileInOrder) {
  auto model = make();
  composer::ComposerController* field = model->session().controller();
  field->restore("caption words", {});
  // The fake's answer is still unset, so this preview counts as dismissed: the words handed to it
  // must return to the field and no event may go out.
  model->presentAndSend({media::PickedFile::inMemory("a.png", "A")});
  ASSERT_TRUE(waitUntil([&] { return !field->text().isEmpty(); }));
  EXPECT_EQ(preview.shownText, "caption words");
  EXPECT_EQ(field->text(), "caption words");
  EXPECT_TRUE(events.empty());

  // The captions come from the preview's answer, not from the field, whose words were handed over
  // and must not stay behind after a confirmation.
  preview.answer = std::vector<OutgoingAttachment>{{media::PickedFile::inMemory("a.png", "A"), "first"},
                                                   {media::PickedFile::inMemory("b.pdf", "B"), ""}};
  model->presentAndSend({media::PickedFile::inMemory("a.png", "A"), media::PickedFile::inMemory("b.pdf", "B")});
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(field->text(), "");
  const auto& first = std::get<SendAttachment>(events[0]);
  const auto& second = std::get<SendAttachment>(events[1]);
  EXPECT_EQ(first.fileName, "a.png");
  EXPECT_EQ(first.bytes, "A");
  EXPECT_EQ(first.caption, "first");
  EXPECT_EQ(second.fileName, "b.pdf");
  // An empty pick must stop before the preview, since the fake would still answer with two files
  // and add two more events.
  model->presentAndSend({});
  QCoreApplication::processEvents();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ChatViewModelTest, FiveHundredPendingSendsDisableTheComposer) {
  // This count reaches the model through the call made on subscribing, the next one through the
  // broadcast, so both paths are covered. 499 still allows sending and 500 does not.
  outbox->count = 499;
  auto model = make();
  EXPECT_TRUE(model->composerEnabled());
  outbox->count = 500;
  outbox->counts.publish(500);
  EXPECT_FALSE(model->composerEnabled());
}

}  // namespace
}  // namespace ravok::chats

namespace ravok::chats {
namespace {

// The reads over a real store: the stored row, the admin's moderation and a missing row.
TEST(DatabaseChatPageReads, ReadTheStoredConversation) {
  // The directory is declared before the database, so it is removed only after the database object
  // is gone.
  ravok::test::TempDir dir;
  ravok::test::FakeClock clock{1'700'000'000'000};
  storage::AppDatabase database{storage::test::testDatabaseSetup(dir, clock)};
  auto insert = [](storage::Connection& c) {
    c.insert(storage::ConversationsCompanion::insert("g1", QString(), {}, {}, QStringLiteral("group"),
                                                     QStringLiteral(R"(["me","u1"])"), QStringLiteral("Team"), 2,
                                                     QStringLiteral("me")));
  };
  ravok::test::await(database.run(std::move(insert)));
  DatabaseChatPageReads reads(database,
                              []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("me"); });
  const auto row = ravok::test::await(reads.conversation("g1"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->groupName, "Team");
  // A conversation that isn't stored is an empty answer, not an error.
  EXPECT_FALSE(ravok::test::await(reads.conversation("nope")));
  EXPECT_TRUE(ravok::test::await(reads.moderates("g1", "me")));
  EXPECT_FALSE(ravok::test::await(reads.moderates("g1", "u1")));
  EXPECT_FALSE(ravok::test::await(reads.predatesDevice("g1")));
  // The conversation lists u1 as a member, but no user was stored, so there is no name to return.
  EXPECT_TRUE(ravok::test::await(reads.userNames({"u1"})).isEmpty());
  // These reads were built without a way to fetch members, so they offer no task.
  EXPECT_FALSE(reads.fetchMembers("g1"));
  ravok::test::await(database.close());
}

}  // namespace
}  // namespace ravok::chats

namespace ravok::chats {
namespace {

// The texts chosen here follow a language switch: the composer's hints and its attach label.
TEST_F(ChatViewModelTest, TheComposersTextsFollowTheLanguage) {
  conversations::ConversationFacts facts;
  facts.title = QStringLiteral("Ayşe");
  facts.participantId = QStringLiteral("u-ayse");
  facts.composerName = QStringLiteral("Ayşe");
  auto model = make(facts, false);
  l10n::Translations translations;
  translations.install("en");
  // The model is the connection's context object, so Qt drops the connection when the model is
  // destroyed.
  QObject::connect(&translations, &l10n::Translations::changed, model.get(), &ChatViewModel::setLanguage);
  EXPECT_EQ(model->composerModel()->hint(), "Message Ayşe");
  EXPECT_EQ(model->composerModel()->attachTooltip(), "Attach");
  // The spy starts after the first install, so it records only the signals caused by the switches
  // below.
  QSignalSpy changed(model.get(), &ChatViewModel::changed);
  translations.install("tr");
  EXPECT_EQ(model->hint(), "Ayşe için mesaj");
  EXPECT_EQ(model->composerModel()->hint(), "Ayşe için mesaj");
  EXPECT_EQ(model->shortHint(), "Mesaj");
  EXPECT_EQ(model->composerModel()->attachTooltip(), "Ekle");
  EXPECT_FALSE(changed.isEmpty());
  // Switching back shows that the texts are built anew from the kept name and not translated once.
  translations.install("en");
  EXPECT_EQ(model->composerModel()->hint(), "Message Ayşe");
}

}  // namespace
}  // namespace ravok::chats

namespace ravok::chats {
namespace {

// Enter in a chat whose thread has not loaded yet (a new chat on a busy machine): the words stay in
// the field, go once the thread's first state arrives, and go once.
TEST_F(ChatViewModelTest, ASendBeforeTheThreadLoadedGoesWhenItHas) {
  auto model = make();
  composer::ComposerController* field = model->session().controller();
  field->restore("Merhaba Bora", {});
  // Enter is reported as handled even though nothing can go yet. Together with the button press
  // below it makes two requests, which must end in a single send.
  EXPECT_TRUE(model->composerModel()->keyEvent(Qt::Key_Return, Qt::NoModifier, true, false, false));
  model->composerModel()->send();  // the send button as well
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(field->text(), "Merhaba Bora");

  // An empty thread is enough to count as loaded; the waiting send goes within this call.
  model->apply(readyState({}));
  ASSERT_EQ(events.size(), 1u);
  auto& sent = std::get<SendMessage>(events[0]);
  EXPECT_EQ(sent.text, "Merhaba Bora");
  EXPECT_EQ(field->text(), "");
  // Answering the completer ends the send, so the next state arrives with nothing in flight. A
  // request still remembered from before loading would go out a second time there.
  sent.done->complete(true);
  model->apply(readyState({message("a", "me")}));
  QCoreApplication::processEvents();
  EXPECT_EQ(events.size(), 1u);
}

// Emptied before the thread loaded: nothing goes.
TEST_F(ChatViewModelTest, ASendBeforeTheThreadLoadedOfAFieldEmptiedMeanwhileSendsNothing) {
  auto model = make();
  composer::ComposerController* field = model->session().controller();
  field->restore("typo", {});
  model->composerModel()->send();
  // The waiting request holds no copy of the words: what is sent is read from the field when the
  // thread loads, and by then it is empty.
  field->restore("", {});
  model->apply(readyState({}));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace ravok::chats
