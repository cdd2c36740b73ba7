#pragma once
// Who may do what to one message of a direct or group thread, in one table that the thread rows and
// the chat page both read: reply, copy, edit, forward, retry, report, cancel an upload, delete and
// react, from the message's own facts (own or not, delivery status, readable, forwarded, content,
// attachment) and the thread's (the peer deleted or blocked, the own id known, the user moderating
// the group, a report flow at hand). Settled means a delivery status of 1, 2 or 3; a system row or a
// deleted message offers nothing at all. Also the reaction choice (its 20-emoji rule is the design
// system's `ReactionChoice`), whether an attachment is gone, and the delete confirmation.
//
// Pure, except `confirmThenDelete` (main thread, awaits the overlay presenter).

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/reaction_queries.h"
#include "core/storage/tables.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/thread/message_actions.h"
#include "shared/design/thread/reactions.h"

namespace ravok::conversations {

struct MessageFacts {
  bool own = false;
  int status = 0;  // 0 queued, 1 sent, 2 delivered, 3 read, 4 failed
  bool readable = true;
  bool forwarded = false;
  bool contentEmpty = false;
  qint64 msgType = 0;
  bool deleted = false;
  bool hasAttachment = false;
  bool attachmentCommitted = false;  // the attachment has its storage key

  static MessageFacts of(const storage::Message& message, const QString& ownUserId, bool attachmentCommitted);
};

struct ThreadFacts {
  bool peerGone = false;  // the direct peer is deleted or blocked
  bool ownIdKnown = true;
  bool moderates = false;  // the group's admin
  bool reportAvailable = true;
};

enum class RetryKind { none, message, attachment };

struct OfferedActions {
  bool reply = false;
  bool copy = false;
  bool edit = false;
  bool forward = false;
  RetryKind retry = RetryKind::none;
  bool report = false;
  bool cancelUpload = false;
  bool remove = false;
  // The message can carry reactions (the choice is shown), and whether picking is enabled.
  bool carriesReactions = false;
  bool react = false;
  bool operator==(const OfferedActions&) const = default;
};

bool isSettled(int status);
OfferedActions offeredActions(const MessageFacts& message, const ThreadFacts& thread, bool attachmentGone);

// For a committed attachment: kept when the device holds its file; otherwise gone once its
// download window is past at `now`.
bool attachmentGone(bool storedOnDevice, const std::optional<QDateTime>& downloadUntil, const QDateTime& now);

// The reaction choice of a message that carries reactions, none otherwise. `toggle` is called only
// while `peerGoneNow` says the peer is still there.
std::optional<design::ReactionChoice> reactionChoiceFor(const OfferedActions& offered, storage::ReactionTallies tallies,
                                                        QString ownUserId, std::function<bool()> peerGoneNow,
                                                        std::function<void(const QString&, bool)> toggle);

// What each offered verb does; the thread supplies them.
struct MessageHandlers {
  std::function<void()> reply;
  std::function<void()> edit;
  std::function<void()> forward;
  std::function<void()> retryMessage;
  std::function<void()> retryAttachment;
  std::function<void()> report;
  std::function<void()> cancelUpload;
  std::function<void()> remove;  // asks first (see confirmThenDelete)
  std::function<void(const QString&)> copy;
  std::function<void()> react;
};

// The menu and hover glyphs of one message: only the offered verbs, in the design system's order.
design::MessageActions messageActionsFor(const OfferedActions& offered, const QString& content,
                                         const MessageHandlers& handlers,
                                         std::optional<design::ReactionChoice> reactions);

// "Delete message?": runs `remove` only when confirmed.
QCoro::Task<void> confirmThenDelete(design::OverlayPresenter& overlays, std::function<void()> remove);

}  // namespace ravok::conversations
