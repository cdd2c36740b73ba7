#pragma once
// The composer state of one thread (a direct or group chat, an ordinary channel, a secret
// channel): the field's controller, the typed draft kept in the draft store between visits, the
// message being answered or edited, the slash-command draft aside, and the hold line after the
// outbox handed a send back. It turns a send or an edit into a request to the thread's state holder
// (through the thread's adapter) and puts refused and returned text back into the field ahead of
// whatever was typed since, so that no typed character is lost.
//
// Modes: typing (`editing` none; every change of the field is kept in the draft store; `replyTo`
// may be set) and editing (the field holds the message's text; the user's draft, command and reply
// target wait aside and come back when the edit ends). The store is written only while typing.
//
// Dispose: the thread was left. Late completions and reads then change nothing of the session; a
// send refused after that goes ahead of the thread's draft: into the field of the thread's next
// session when the thread is open again, else into its draft slot while the slot is current, so
// the text is there when the thread opens again.
//
// Main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/broadcast.h"
#include "core/storage/draft_store.h"
#include "shared/composer/composer_controller.h"
#include "shared/composer/composer_ports.h"
#include "shared/composer/message_outbox.h"

namespace ravok::composer {

struct ComposerSessionOptions {
  // The thread's outbox view (direct and group chats, secret channels); none for ordinary channels.
  std::shared_ptr<MessageOutbox> outbox;
  bool mayMentionEveryone = false;
};

class ComposerSession final : public QObject {
  Q_OBJECT

 public:
  // The outbox refuses new sends and edits from this many queued sends on.
  static constexpr int kOutboxLimit = 500;

  ComposerSession(ComposerAdapter& adapter, storage::DraftStore* drafts, std::function<void()> requestFocus,
                  const QString& draftKey, ComposerSessionOptions options = {}, QObject* parent = nullptr);
  ~ComposerSession() override;

  ComposerController* controller() const { return controller_; }
  const std::optional<ThreadItem>& replyTo() const { return replyTo_; }
  const std::optional<ThreadItem>& editing() const { return editing_; }
  const std::optional<CommandDraft>& command() const { return command_; }
  const std::optional<SendHoldReason>& holdReason() const { return holdReason_; }
  int pending() const { return pending_; }
  bool outboxFull() const { return pending_ >= kOutboxLimit; }
  bool disposed() const { return disposed_; }

  // The thread's items, oldest first, at start and on every new state of the thread.
  void threadChanged(const QList<ThreadItem>& items);
  // The same, for a thread that answers from its own rows.
  void setThread(std::shared_ptr<const ThreadItems> items);
  void send();
  // The user edited the field (or inserted an emoji): the hold line goes.
  void typed();
  void startReply(const ThreadItem& item);
  void cancelReply();
  std::optional<ThreadItem> takeReply();
  void startEdit(const ThreadItem& item);
  void endEdit();
  // Opens the newest item that may be edited; false (and nothing changes) when there is none.
  bool editLast();
  void setCommand(std::optional<CommandDraft> command);

  bool offersReply(const ThreadItem& item) const;
  bool offersEdit(const ThreadItem& item) const;
  bool offersDelete(const ThreadItem& item) const;

  void dispose();

 signals:
  // What the composer shows changed: reply target, edit, hold line, command presence, outbox full.
  void changed();

 private:
  ComposerDraft currentDraft() const;
  void keep();
  void onPending(int count);
  void onReturned(const ReturnedSend& send);
  void sendRefused(const QString& body, const std::optional<ThreadItem>& replyTo);
  void editRefused(const ThreadItem& item, const QString& body);
  void putBack(const QString& text);
  void putBackReply(const ThreadItem& item);
  void openEdit(const ThreadItem& item, const ComposerDraft& draft);
  bool takesWords(const ThreadItem& item, const QString& body) const;
  void dispatchSend(const QString& body, const std::optional<ThreadItem>& replyTo);
  void dispatchEdit(const ThreadItem& item, const QString& body);
  // A refused send whose session is gone: into the draft slot, ahead of the stored draft.
  static void keepRefusedAfterDispose(const std::optional<storage::DraftSlot>& slot, const ComposerDraft& returned);

  ComposerAdapter& adapter_;
  std::shared_ptr<MessageOutbox> outbox_;
  std::function<void()> requestFocus_;
  std::optional<storage::DraftSlot> slot_;
  std::pair<const storage::DraftStore*, QString> threadKey_;
  std::vector<Subscription> subscriptions_;
  QPointer<ComposerController> controller_;
  std::optional<ThreadItem> replyTo_;
  std::optional<ThreadItem> editing_;
  ComposerDraft stashedDraft_;
  std::optional<ThreadItem> stashedReply_;
  std::optional<CommandDraft> command_;
  std::optional<SendHoldReason> holdReason_;
  int pending_ = 0;
  std::shared_ptr<const ThreadItems> thread_;
  bool disposed_ = false;
};

}  // namespace ravok::composer
