#pragma once
// A change note: an encrypted message that changes an earlier one instead of adding one, an edit
// of its text, a delete, or a reaction switched on or off. Inside the payload it is the change
// group of the DecryptedContent (edit, delete, react), naming its target as a MessageTarget does;
// a note carries nothing but its change (and, in a direct copy, the payload's conversation id).
//
// Pure values; any thread.

#include <QString>
#include <optional>
#include <variant>

#include "chat/v1/envelope.pb.h"
#include "core/sync/message_targets.h"

namespace ravok::sync {

struct EditNote {
  MessageTarget target;
  QString newText;
  bool operator==(const EditNote&) const = default;
};

struct DeleteNote {
  MessageTarget target;
  bool operator==(const DeleteNote&) const = default;
};

struct ReactNote {
  MessageTarget target;
  QString emoji;
  bool on = true;

  // 1 to 32 UTF-16 code units, exactly one grapheme cluster (a family joined by zero-width
  // joiners, a flag, an emoji with its skin tone), no white space around it.
  static bool takes(const QString& emoji);
  bool operator==(const ReactNote&) const = default;
};

struct ChangeNote {
  std::variant<EditNote, DeleteNote, ReactNote> change;

  // Whether the content's change group is set.
  static bool isChange(const chat::v1::DecryptedContent& content);
  // Absent without a change, or when its target is refused.
  static std::optional<ChangeNote> of(const chat::v1::DecryptedContent& content, bool inSecretChannel);

  const MessageTarget& target() const;
  // A content holding this change alone, its target as the note names it.
  chat::v1::DecryptedContent content() const;
  bool operator==(const ChangeNote&) const = default;
};

}  // namespace ravok::sync
