// Who may do what to a message: the action table over status, ownership and the thread's facts.

#include <gtest/gtest.h>

#include "shared/conversations/message_actions_policy.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"

namespace ravok::conversations {
namespace {

// "R C E F T P U D X": reply, copy, edit, forward, reTry, rePort, Upload cancel, Delete, react.
QString letters(const OfferedActions& o) {
  // Nine fixed positions, one for each verb, so a failed row shows at once which verb differs: a
  // delivered message of one's own reads "RCEF---DX".
  QString s;
  s += o.reply ? 'R' : '-';
  s += o.copy ? 'C' : '-';
  s += o.edit ? 'E' : '-';
  s += o.forward ? 'F' : '-';
  // Both kinds of retry share this position, T for the message and A for the attachment, so a row
  // also pins down which of the two is offered.
  s += o.retry == RetryKind::message ? 'T' : o.retry == RetryKind::attachment ? 'A' : '-';
  s += o.report ? 'P' : '-';
  s += o.cancelUpload ? 'U' : '-';
  s += o.remove ? 'D' : '-';
  // X means one may react; x means the row still carries reactions but none can be toggled.
  // Because react is tested first, an X says nothing about carriesReactions.
  s += o.react ? 'X' : (o.carriesReactions ? 'x' : '-');
  return s;
}

MessageFacts own(int status) {
  MessageFacts m;
  m.own = true;
  m.status = status;
  return m;
}
// Leaves own at its default, which has to be false for the "theirs" rows to test what they say.
MessageFacts theirs(int status) {
  MessageFacts m;
  m.status = status;
  return m;
}

TEST(MessageActionsPolicy, TheTable) {
  // The baseline. Each of the other threads differs from it in a single field, so a changed letter
  // can be put down to that field.
  const ThreadFacts thread;
  ThreadFacts gone;
  gone.peerGone = true;
  ThreadFacts admin;
  admin.moderates = true;
  ThreadFacts noReports;
  noReports.reportAvailable = false;
  ThreadFacts noOwnId;
  noOwnId.ownIdKnown = false;

  MessageFacts forwarded = own(2);
  forwarded.forwarded = true;
  // Without text there is nothing to copy or edit: "RCEF---DX" becomes "R--F---DX". With the gone
  // flag set as well, Forward goes too.
  MessageFacts attachmentOnly = own(2);
  attachmentOnly.contentEmpty = true;
  attachmentOnly.hasAttachment = true;
  attachmentOnly.attachmentCommitted = true;
  // Compared with a queued text, "-C-F----x", the attachment takes Forward away and adds the
  // upload's cancel: "-C----U-x".
  MessageFacts uploading = own(0);
  uploading.hasAttachment = true;
  MessageFacts failedAttachment = own(4);
  failedAttachment.hasAttachment = true;
  MessageFacts unreadable = theirs(2);
  unreadable.readable = false;
  MessageFacts deleted = own(2);
  deleted.deleted = true;
  MessageFacts system = theirs(2);
  system.msgType = 100;

  struct Case {
    const char* name;
    MessageFacts message;
    ThreadFacts thread;
    // Whether the attachment is gone, passed as the third argument. It is unrelated to the thread
    // called gone above, where the peer is.
    bool gone;
    const char* offered;
  };
  // Statuses 1 to 3 give the same letters, while 0 and 4 lose reply, edit, delete and react. An
  // admin gains Delete on another's message, but not while its status is 0.
  const Case cases[] = {
      {"own queued text", own(0), thread, false, "-C-F----x"},
      {"own sent", own(1), thread, false, "RCEF---DX"},
      {"own delivered", own(2), thread, false, "RCEF---DX"},
      {"own read", own(3), thread, false, "RCEF---DX"},
      {"own failed text", own(4), thread, false, "-C-FT---x"},
      {"own failed attachment", failedAttachment, thread, false, "-C--A---x"},
      {"theirs delivered", theirs(2), thread, false, "RC-F-P--X"},
      {"theirs, no report flow", theirs(2), noReports, false, "RC-F----X"},
      {"theirs as the group's admin", theirs(2), admin, false, "RC-F-P-DX"},
      {"theirs queued as admin", theirs(0), admin, false, "-C-F-P--x"},
      {"own, the peer gone", own(2), gone, false, "-C-F---Dx"},
      {"own failed, the peer gone", own(4), gone, false, "-C-F----x"},
      {"theirs, the peer gone", theirs(2), gone, false, "-C-F-P--x"},
      {"own without an own id", own(2), noOwnId, false, "RCEF----X"},
      {"forwarded own", forwarded, thread, false, "RC-F---DX"},
      {"attachment only", attachmentOnly, thread, false, "R--F---DX"},
      {"attachment gone", attachmentOnly, thread, true, "R------DX"},
      {"uploading", uploading, thread, false, "-C----U-x"},
      {"unreadable", unreadable, thread, false, "-----P--x"},
      {"deleted", deleted, thread, false, "---------"},
      {"system row", system, thread, false, "---------"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(letters(offeredActions(c.message, c.thread, c.gone)), QString::fromLatin1(c.offered))
        << c.name << ": " << letters(offeredActions(c.message, c.thread, c.gone)).toStdString();
  }
}

TEST(MessageActionsPolicy, AttachmentGone) {
  // A fixed clock puts the expiry of 10 in the past and that of 2000 ahead, whatever the real
  // time. A missing expiry counts as not gone.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1000);
  EXPECT_FALSE(attachmentGone(true, QDateTime::fromSecsSinceEpoch(10), now)) << "the file is on the device";
  EXPECT_TRUE(attachmentGone(false, QDateTime::fromSecsSinceEpoch(10), now));
  EXPECT_FALSE(attachmentGone(false, QDateTime::fromSecsSinceEpoch(2000), now));
  EXPECT_FALSE(attachmentGone(false, std::nullopt, now));
}

TEST(MessageActionsPolicy, ReactionsFollowTheTwentyEmojiRuleAndThePeerAtThatMoment) {
  storage::ReactionTallies tallies;
  // The emoji are the letters from 'A' upwards, so the "A" and "B" toggled below are already in
  // the tallies and stay allowed at the limit. The single reactor is "other", so "me" has not used
  // them yet.
  for (int i = 0; i < design::kMaxDistinctReactions; ++i) {
    storage::ReactionTally tally;
    tally.emoji = QString(QChar(0x41 + i));
    tally.reactorIds = {"other"};
    tallies.push_back(tally);
  }
  // Captured by reference, so the choice asks again at every toggle and does not keep the answer
  // from when it was built.
  bool peerGone = false;
  QStringList toggled;
  const OfferedActions offered = offeredActions(theirs(2), ThreadFacts{}, false);
  std::optional<design::ReactionChoice> choice = reactionChoiceFor(
      offered, tallies, "me", [&] { return peerGone; },
      [&](const QString& emoji, bool on) { toggled << emoji + (on ? "+" : "-"); });
  ASSERT_TRUE(choice);
  EXPECT_FALSE(choice->more()) << "at 20 distinct emoji no new one is offered";
  EXPECT_TRUE(choice->offers("A"));
  EXPECT_FALSE(choice->offers(QStringLiteral("😀")));
  choice->toggle("A");
  peerGone = true;
  // "B" was on offer when the choice was made, but the peer has gone since, so the callback must
  // not run and the list stays at "A+".
  choice->toggle("B");
  EXPECT_EQ(toggled, QStringList{"A+"});

  tallies.pop_back();
  choice = reactionChoiceFor(offered, tallies, "me", {}, {});
  EXPECT_TRUE(choice->more());
  MessageFacts system = theirs(2);
  system.msgType = 101;
  EXPECT_FALSE(reactionChoiceFor(offeredActions(system, ThreadFacts{}, false), tallies, "me", {}, {}));
  // A row marked x still gets a choice, so its reactions can be shown, with canReact off. The
  // system row above, marked '-', gets none at all.
  const auto disabled = reactionChoiceFor(offeredActions(theirs(0), ThreadFacts{}, false), tallies, "me", {}, {});
  ASSERT_TRUE(disabled);
  EXPECT_FALSE(disabled->canReact);
}

TEST(MessageActionsPolicy, TheMenuHoldsOnlyOfferedVerbsAndDeleteAsksFirst) {
  int removed = 0;
  // Handlers are set even for verbs a queued message lacks, such as reply and edit, so the menu's
  // size of 2 comes from the offered facts and not from missing handlers.
  MessageHandlers handlers;
  handlers.reply = [] {};
  handlers.edit = [] {};
  handlers.forward = [] {};
  handlers.retryMessage = [] {};
  handlers.report = [] {};
  handlers.remove = [&] { ++removed; };
  handlers.copy = [](const QString&) {};
  const design::MessageActions queued =
      messageActionsFor(offeredActions(own(0), ThreadFacts{}, false), "hello", handlers, std::nullopt);
  QStringList labels;
  for (const design::RowAction& a : queued.menu) labels << a.key;
  EXPECT_EQ(queued.menu.size(), 2) << labels.join(',').toStdString();  // copy text and forward

  ravok::test::FakeOverlayPresenter overlays;
  // The fake presenter gives this answer to the question. A refusal must leave the counter at 0,
  // and the later yes must raise it exactly once.
  overlays.confirmAnswer = false;
  ravok::test::await(confirmThenDelete(overlays, handlers.remove));
  EXPECT_EQ(removed, 0);
  overlays.confirmAnswer = true;
  ravok::test::await(confirmThenDelete(overlays, handlers.remove));
  EXPECT_EQ(removed, 1);
}

}  // namespace
}  // namespace ravok::conversations
