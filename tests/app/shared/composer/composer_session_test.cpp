/*
 * Runs a ComposerSession against fake adapters, a fake outbox and a real DraftStore, and checks
 * where text goes after sends, refusals, hand-backs, edits and disposal. A typical test opens a
 * session, types into its controller, calls send and later answers the request the fake chat has
 * queued. Since the answer is held back in that request, a test can start an edit, set a reply or
 * end the session before the answer arrives. The store and the outbox belong to the fixture, so
 * sessions opened one after another on "c1" share one draft slot.
 */
#include "shared/composer/composer_session.h"

#include <gtest/gtest.h>

#include "composer_fakes.h"
#include "support/task_helpers.h"

namespace ravok::composer {
namespace {

using test::channelRow;
using test::FakeChannel;
using test::FakeChat;
using test::FakeOutbox;
using test::FakeSecretChannel;
using test::message;

// Takes a copy and changes only deletedBy, so the id still matches. threadChanged then sees a
// known message become deleted, which is a different case from a message missing from the list.
storage::Message deleted(storage::Message m) {
  m.deletedBy = storage::MessageDeletedBy::author;
  return m;
}

class ComposerSessionTest : public ::testing::Test {
 protected:
  // The session sends through the adapter for as long as it lives, so a test that makes its own
  // adapter declares it before the session. Without an outbox the option stays unset, as the
  // channel tests need.
  std::unique_ptr<ComposerSession> open(ComposerAdapter& adapter, bool withOutbox = true) {
    ComposerSessionOptions options;
    if (withOutbox) options.outbox = outbox;
    return std::make_unique<ComposerSession>(
        adapter, &drafts, [this] { ++focusRequests; }, "c1", options);
  }
  // Replaces the whole field instead of appending, so callers pass the full text. typed() is a
  // step of its own: tests that call restore() or clear() on the controller change the field
  // without reporting typing.
  void type(ComposerSession& session, const QString& text) {
    session.controller()->edit(text, static_cast<int>(text.size()), static_cast<int>(text.size()));
    session.typed();
  }
  // Opens the slot anew on each call, so it shows what the store holds and not what a session
  // remembers. The result is empty when the slot has no draft.
  std::optional<storage::Draft> stored() { return drafts.open("c1").draft(); }

  // The draft store outlives the adapter: completions dropped with the adapter's requests still
  // reach the slot.
  storage::DraftStore drafts;
  // Shared with the session through its options. The fixture keeps its own share, so a test can
  // still publish a hand-back after the session was disposed.
  std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
  FakeChat chat;
  int focusRequests = 0;
};

TEST_F(ComposerSessionTest, OutboxLimitAndBlankTextKeepTheField) {
  auto session = open(chat);
  struct Case {
    int pending;
    QString text;
    bool sent;
  };
  // One session runs through all rows. 499 waiting sends still leave room, 500 do not; blank text
  // is held back even with an empty outbox.
  const Case cases[] = {{499, "hi", true}, {500, "hi", false}, {0, " \n \n ", false}, {0, "  trimmed \n", true}};
  for (const Case& c : cases) {
    outbox->setCount(c.pending);
    type(*session, c.text);
    // Requests stay unanswered here and pile up, so each row compares the growth and not the
    // total.
    const qsizetype before = chat.requests.size();
    session->send();
    EXPECT_EQ(chat.requests.size() - before, c.sent ? 1 : 0) << c.pending << " " << c.text.toStdString();
    // A send that is held back leaves the field exactly as typed, outer spaces and line breaks
    // included; trimming applies only to the text handed over.
    EXPECT_EQ(session->controller()->text(), c.sent ? "" : c.text);
  }
  EXPECT_EQ(chat.requests.last().text, "trimmed");
  // The full state notifies when it changes only.
  int changes = 0;
  QObject::connect(session.get(), &ComposerSession::changed, [&] { ++changes; });
  // Starts from 0 waiting. 499 changes nothing, 500 turns the full state on, 600 keeps it on, 0
  // turns it off and 3 keeps it off: two notifications for five counts.
  for (int count : {499, 500, 600, 0, 3}) outbox->setCount(count);
  EXPECT_EQ(changes, 2);
}

TEST_F(ComposerSessionTest, ARefusedSendComesBackAheadOfNewerTextWithItsReply) {
  auto session = open(chat);
  const storage::Message target = message("m1", "question", "peer");
  session->startReply(target);
  type(*session, "first");
  session->send();
  // The reply target leaves the session together with the text and travels in the request, so it
  // can come back on a refusal.
  EXPECT_FALSE(session->replyTo());
  ASSERT_EQ(chat.requests.size(), 1);
  EXPECT_EQ(std::get<storage::Message>(*chat.requests[0].replyTo).id, "m1");

  // Typed since, with a pick at 0.
  session->controller()->restore("@Ada next", {MentionPick(0, 4, "<@u1>")});
  chat.answer(false);
  EXPECT_EQ(session->controller()->text(), "first\n@Ada next");
  // "first" and the line break put 6 characters in front, so the pick moves from 0 to 6 and still
  // covers "@Ada".
  EXPECT_EQ(session->controller()->picks(), QList<MentionPick>{MentionPick(6, 4, "<@u1>")});
  ASSERT_TRUE(session->replyTo());
  EXPECT_EQ(std::get<storage::Message>(*session->replyTo()).id, "m1");
  EXPECT_EQ(stored()->text, "first\n@Ada next");

  // Into an empty field: exactly the text; a reply target the user set meanwhile wins.
  session->controller()->clear();
  type(*session, "second");
  session->send();
  const storage::Message other = message("m2", "other", "peer");
  session->startReply(other);
  // The request carries no claim on a target chosen after it was sent: the text returns, but m2
  // stays. With nothing in the field, no line break is added either.
  chat.answer(false);
  EXPECT_EQ(session->controller()->text(), "second");
  EXPECT_EQ(std::get<storage::Message>(*session->replyTo()).id, "m2");
}

// Clearing the list destroys the completion without a call to complete(). That must act like
// complete(false), or text whose request got lost would vanish with it.
TEST_F(ComposerSessionTest, ACompletionDroppedWithoutAnswerCountsAsRefused) {
  auto session = open(chat);
  type(*session, "kept");
  session->send();
  chat.requests.clear();  // the state holder lost the request
  EXPECT_EQ(session->controller()->text(), "kept");
}

TEST_F(ComposerSessionTest, ReturnedSendsRaiseTheHoldLineAndGoIntoTheStashDuringAnEdit) {
  auto session = open(chat);
  // A hand-back carries only the id of its reply target. The message has to be in the fake outbox
  // for the lookup after the edit to find it.
  outbox->messages.insert("m1", message("m1", "question", "peer"));
  type(*session, "draft");
  session->startEdit(message("e1", "old text"));
  EXPECT_EQ(session->controller()->text(), "old text");

  outbox->returns.publish(ReturnedSend{"c1", "returned", QStringLiteral("m1"), SendHoldReason::tryAgain});
  EXPECT_EQ(session->controller()->text(), "old text");  // the edit is left alone
  // The hold line shows at once, although the returned text itself waits in the stash until the
  // edit ends.
  EXPECT_EQ(session->holdReason(), SendHoldReason::tryAgain);
  session->endEdit();
  // The stash held "draft" when the send came back, so the returned text was put ahead of it
  // there, in the same order as for a refused send.
  EXPECT_EQ(session->controller()->text(), "returned\ndraft");
  ASSERT_TRUE(session->replyTo());  // the returned send's reply target, read from the database
  EXPECT_EQ(std::get<storage::Message>(*session->replyTo()).id, "m1");
  EXPECT_EQ(stored()->text, "returned\ndraft");

  // Typing takes the hold line down, since the user has by then acted on the returned text.
  type(*session, "returned\ndraft!");
  EXPECT_FALSE(session->holdReason());
}

// A state holder that answers while the request is still being handed over sees the session as a
// late answer would: the send's field already cleared, the edit already closed.
TEST_F(ComposerSessionTest, AnAnswerGivenAtOnceActsLikeALateOne) {
  // Both calls complete inside the handover, while send() is still running. Were the field cleared
  // or the edit closed only after the handover, that step would wipe out what the refusal had just
  // put back.
  class AtOnce final : public ChatComposerPort {
   public:
    const MessageChangeRules& changeRules() const override { return rules; }
    bool cannotSend() const override { return false; }
    std::optional<QString> selfUserId() const override { return QStringLiteral("me"); }
    bool moderates() const override { return false; }
    void sendMessage(QString, std::optional<storage::Message>, SendCompletion done) override { done.complete(false); }
    void editMessage(storage::Message, QString, SendCompletion done) override { done.complete(false); }
    test::RuleBook rules;
  } atOnce;
  auto session = open(atOnce);
  type(*session, "sent");
  session->send();
  EXPECT_EQ(session->controller()->text(), "sent");
  const storage::Message mine = message("e1", "before");
  // The message must be in the thread the session knows, because a refused edit reopens only for a
  // message found there.
  session->threadChanged({mine});
  session->controller()->clear();
  session->startEdit(mine);
  type(*session, "after");
  session->send();
  ASSERT_TRUE(session->editing());  // reopened with the refused text
  EXPECT_EQ(session->controller()->text(), "after");
}

TEST_F(ComposerSessionTest, EditsNeedWordsUnlessTheMessageCarriesAnAttachment) {
  auto session = open(chat);
  storage::Message plain = message("e1", "text");
  storage::Message withFile = message("e2", "caption");
  // Even an empty JSON object counts as an attachment: what matters is that the field is set. Such
  // a message may lose its caption, while a plain one would be left with nothing.
  withFile.attachment = QByteArray("{}");
  for (const auto& [item, handedOver] : {std::pair{plain, false}, std::pair{withFile, true}}) {
    session->startEdit(item);
    type(*session, "  ");
    const qsizetype before = chat.requests.size();
    session->send();
    EXPECT_EQ(chat.requests.size() - before, handedOver ? 1 : 0) << item.id.toStdString();
    EXPECT_EQ(session->editing().has_value(), !handedOver);
    // Closes the edit that e1 left open, so e2 starts afresh. For e2 the edit has already closed
    // on send, and the call finds nothing to end.
    session->endEdit();
  }
}

TEST_F(ComposerSessionTest, ARefusedEditReopensOnlyWhileTheMessageIsStillEditable) {
  auto session = open(chat);
  const storage::Message mine = message("e1", "before");
  session->threadChanged({mine});
  type(*session, "my draft");
  session->startEdit(mine);
  type(*session, "after");
  session->send();
  // Handing over the edit closes it at once and brings the stashed draft back, before any answer
  // is known.
  EXPECT_EQ(session->controller()->text(), "my draft");
  chat.answer(false);
  ASSERT_TRUE(session->editing());
  EXPECT_EQ(session->controller()->text(), "after");
  // Reopening a refused edit must not pull the focus to the field, since the user may be busy
  // elsewhere by the time the answer comes.
  EXPECT_EQ(focusRequests, 1);  // only startEdit asked for focus
  session->send();
  // Gone from the thread meanwhile: dropped.
  session->threadChanged({});
  chat.answer(false);
  EXPECT_FALSE(session->editing());
  EXPECT_EQ(session->controller()->text(), "my draft");
}

TEST_F(ComposerSessionTest, EditLastReplyWhileEditingAndDeletions) {
  auto session = open(chat);
  const storage::Message older = message("m1", "older");
  const storage::Message newer = message("m2", "newer");
  const storage::Message theirs = message("m3", "theirs", "peer");
  session->threadChanged({theirs});
  type(*session, "draft");
  // With no message of the user's own in the thread there is nothing to edit, and the draft must
  // not be stashed on the way to finding that out.
  EXPECT_FALSE(session->editLast());
  EXPECT_EQ(session->controller()->text(), "draft");

  session->threadChanged({older, newer, theirs});
  EXPECT_TRUE(session->editLast());
  // Picks the last of the user's own messages: m3 is newer than m2 but comes from the peer.
  EXPECT_EQ(std::get<storage::Message>(*session->editing()).id, "m2");

  // Replying ends the edit, brings the draft back and sets the target.
  session->startReply(theirs);
  EXPECT_FALSE(session->editing());
  EXPECT_EQ(session->controller()->text(), "draft");
  EXPECT_EQ(std::get<storage::Message>(*session->replyTo()).id, "m3");

  // Deleting the replied-to message clears the reply; deleting the edited one ends the edit.
  session->threadChanged({older, newer, deleted(theirs)});
  EXPECT_FALSE(session->replyTo());
  session->startEdit(older);
  session->threadChanged({deleted(older), newer});
  EXPECT_FALSE(session->editing());
  EXPECT_EQ(session->controller()->text(), "draft");

  // Being blocked stops editing and replying, yet deleting one's own message remains possible.
  chat.blocked = true;
  EXPECT_FALSE(session->editLast());
  EXPECT_FALSE(session->offersReply(theirs));
  EXPECT_TRUE(session->offersDelete(newer));  // the can-send condition does not apply
}

TEST_F(ComposerSessionTest, TheCommandDraftIsKeptAndPutAsideDuringAnEdit) {
  FakeChannel channel;
  auto session = open(channel, false);
  const CommandDraft roll(CommandBot{"bot", "Dice"}, BotCommand{"roll", {}});
  int changes = 0;
  QObject::connect(session.get(), &ComposerSession::changed, [&] { ++changes; });
  session->setCommand(roll);
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(stored());
  // The slot is kept for the command alone. Treating an empty field as an empty draft would lose
  // it.
  EXPECT_EQ(fromStoredDraft(*stored()).command, roll);  // an empty field still keeps it

  session->startEdit(channelRow(7, "hi <@u1>"));
  EXPECT_FALSE(session->command());
  // The field shows the mention by name while body() keeps the "<@u1>" form, which is what goes
  // out.
  EXPECT_EQ(session->controller()->text(), "hi @Ada");
  EXPECT_EQ(session->controller()->body(), "hi <@u1>");
  EXPECT_EQ(fromStoredDraft(*stored()).command, roll);  // the store holds the user's own draft
  session->endEdit();
  EXPECT_EQ(session->command(), roll);

  // A channel send scrolls to the newest message; the command survives the cleared field.
  type(*session, "go");
  session->send();
  EXPECT_EQ(channel.scrolledToNewest, 1);
  EXPECT_EQ(fromStoredDraft(*stored()).command, roll);
  EXPECT_EQ(fromStoredDraft(*stored()).text, "");
}

TEST_F(ComposerSessionTest, OffersPerKindOfThread) {
  FakeChannel channel;
  FakeSecretChannel secret;
  auto chatSession = open(chat);
  auto channelSession = open(channel, false);
  auto secretSession = open(secret);
  storage::Message queued = message("q", "x");
  queued.status = 0;
  storage::Message system = message("s", "x");
  system.msgType = 100;
  ChannelComposerRow unsent = channelRow(1);
  // A reply has to point at a server id, so a row that has none yet cannot be replied to.
  unsent.serverId.reset();
  ChannelComposerRow privateAnswer = channelRow(2, "x", "bot");
  privateAnswer.privateAnswer = true;
  secret.moderator = true;

  EXPECT_FALSE(chatSession->offersReply(queued));
  EXPECT_FALSE(chatSession->offersReply(system));
  EXPECT_TRUE(chatSession->offersReply(message("p", "x", "peer")));
  EXPECT_FALSE(chatSession->offersEdit(message("p", "x", "peer")));
  EXPECT_FALSE(chatSession->offersDelete(message("p", "x", "peer")));
  EXPECT_TRUE(secretSession->offersDelete(message("p", "x", "peer")));  // moderates
  EXPECT_FALSE(channelSession->offersReply(unsent));
  EXPECT_FALSE(channelSession->offersReply(privateAnswer));
  EXPECT_TRUE(channelSession->offersEdit(channelRow(3)));
  // These flags change after the session was opened, so the offers have to be worked out on each
  // call. Not being ready stops both editing and deleting; a lack of permission stops replying but
  // not deleting.
  channel.ready = false;
  EXPECT_FALSE(channelSession->offersEdit(channelRow(3)));
  EXPECT_FALSE(channelSession->offersDelete(channelRow(3)));
  channel.may = false;
  channel.ready = true;
  EXPECT_FALSE(channelSession->offersReply(channelRow(3)));
  EXPECT_TRUE(channelSession->offersDelete(channelRow(3)));
}

TEST_F(ComposerSessionTest, AfterDisposeARefusedSendGoesIntoTheDraftSlot) {
  auto session = open(chat);
  type(*session, "leaving");
  session->send();
  type(*session, "typed then left");
  session->dispose();
  // A disposed session takes no more hand-backs: "late" reaches neither the slot nor the hold
  // line. The refusal of its own open request still counts and lands in the slot ahead of the
  // newer text.
  outbox->returns.publish(ReturnedSend{"c1", "late", std::nullopt, SendHoldReason::rateLimited});
  chat.answer(false);
  EXPECT_EQ(stored()->text, "leaving\ntyped then left");
  EXPECT_FALSE(session->holdReason());

  // The thread opens again: the text is back.
  session.reset();
  auto again = open(chat);
  EXPECT_EQ(again->controller()->text(), "leaving\ntyped then left");
  again->controller()->clear();

  // Refused while the thread is open again: into the new session's field, ahead of its text.
  type(*again, "sent before leaving");
  again->send();
  again.reset();
  auto third = open(chat);
  type(*third, "new");
  // The request belongs to the destroyed session, but its text goes through the shared slot to
  // whichever session has the thread open now.
  chat.answer(false);
  EXPECT_EQ(third->controller()->text(), "sent before leaving\nnew");
  EXPECT_EQ(stored()->text, "sent before leaving\nnew");
  third.reset();

  // A forgotten thread (its slot stale) takes nothing.
  again = open(chat);
  type(*again, "x");
  again->send();
  again.reset();
  // Makes the slot that the open request refers to stale. The refusal that follows must not bring
  // back a draft for a thread that was forgotten.
  drafts.forget("c1");
  chat.answer(false);
  EXPECT_FALSE(stored());
}

}  // namespace
}  // namespace ravok::composer
