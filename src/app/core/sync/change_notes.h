#pragma once
// Whether a change note takes effect, and its effect on the stored message: edits, deletes and
// reactions are decided by server time (a later note wins, an equal time loses), and a message
// carries at most 20 distinct emojis. A note whose target has not arrived is held in
// held_changes and applied, in server-time order, inside the transaction that stores the target;
// a held delete already marks the quotes of replies stored before it. Replies keep their quotes
// current: an edit rewrites them, a delete marks them deleted, the arrival of the quoted message
// rewrites them from it. A delete of someone else's unread message uncounts it. The files of a
// deleted message are removed only after the caller's transaction has committed, and only when
// the message is still deleted then, so a rolled-back delete keeps its files.
//
// Threads: the rules are pure. The operations taking a Connection run inside the caller's
// transaction on the database worker; the files they remember are kept under a lock and removed
// by removeFilesOfDeleted on the main thread. Failures: a note the rules refuse is dropped (an
// absent or false result); store failures reach the caller and end its transaction; a failed file
// removal is logged and skips the rest of that message's files.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/change_note.h"
#include "core/sync/message_targets.h"

namespace ravok::sync {

// At most this many distinct emojis stand on one message.
inline constexpr int kMaxReactionEmojis = 20;

class ChangeNotes {
 public:
  ChangeNotes(storage::AppDatabase& database, MediaStore& media) : database_(database), media_(media) {}

  // --- rules of screens and the send pipeline (pure) ---
  // Not a notice row and not deleted.
  static bool carriesReactions(const storage::Message& message);
  // Carries reactions, is readable, and is neither queued (0) nor failed (4).
  static bool reactable(const storage::Message& message);
  // The own message, changeable, with text, neither queued nor failed.
  static bool editable(const storage::Message& message, const std::optional<QString>& ownUserId);
  // The own message or a moderator's delete; not a notice row, not deleted, neither queued nor failed.
  static bool deletable(const storage::Message& message, bool isModerator, const std::optional<QString>& ownUserId);
  // Text that is not blank, or a message with an attachment (its caption may go).
  static bool takesWords(const storage::Message& message, const QString& newText);

  // --- inside the caller's transaction ---
  struct Taken {
    ChangeNote note;
    storage::Message target;
  };
  // The note of another device or user: applied to its target (the note and the target as it was
  // before), held when the target is missing (absent), or dropped when refused (absent).
  std::optional<Taken> take(storage::Connection& db, const chat::v1::DecryptedContent& content, const QString& sender,
                            const QString& noteId, const QString& scopeId, bool inSecretChannel,
                            const MessageSelf& self, const QDateTime& serverTime);
  // The user's own note, applied at once (the caller makes its time later than the stamp it
  // meets); whether it changed anything.
  bool applyOwn(storage::Connection& db, const ChangeNote& note, const storage::Message& message, const QDateTime& time,
                const QString& ownUserId);
  // Right after a message is stored: the notes held for it, oldest server time first, each
  // deleted whether it took effect or not; then its replies' quotes follow it. Whether the message
  // is deleted now.
  bool applyHeld(storage::Connection& db, const QString& scopeId, const QString& rowId);
  // The reply to store with a new message: the quoted row's current quote when it is stored (none
  // when it lies elsewhere or is a notice), a deleted quote when a delete by its author or a
  // moderator waits for it, else the reply as sent.
  static std::optional<StoredReply> withCurrentQuote(storage::Connection& db, const std::optional<StoredReply>& reply,
                                                     const QString& scopeId);
  static std::optional<QDateTime> reactionStamp(storage::Connection& db, const QString& messageId,
                                                const QString& reactorId, const QString& emoji);
  static bool hasRoomFor(storage::Connection& db, const QString& messageId, const QString& emoji);

  // --- after the commit (main thread) ---
  QCoro::Task<void> removeFilesOfDeleted();

 private:
  struct Files {
    QStringList keys;
    MediaOwner owner;
  };

  bool apply(storage::Connection& db, const ChangeNote& note, const storage::Message& message, const QDateTime& time,
             const QString& sender, const QString& scopeId, const std::optional<QString>& ownUserId);
  bool react(storage::Connection& db, const storage::Message& message, const ReactNote& note, const QDateTime& time,
             const QString& reactor, const QString& scopeId);
  bool remove(storage::Connection& db, const storage::Message& message, const QString& deleter, const QString& scopeId,
              const std::optional<QString>& ownUserId);
  bool edit(storage::Connection& db, const storage::Message& message, const EditNote& note, const QDateTime& time,
            const QString& editor, const QString& scopeId);
  void keepFilesOf(const storage::Message& message);

  storage::AppDatabase& database_;
  MediaStore& media_;
  std::mutex filesLock_;
  QHash<QString, Files> filesToRemove_;  // by message id
};

}  // namespace ravok::sync
