/*
 * Turns the change group of a decrypted payload into a typed note and back again. Reading gives
 * nothing when no change is set or the target is refused. The words and the emoji pass through
 * unchecked; ChangeNotes tests them when it applies the note.
 */
#include "core/sync/change_note.h"

#include "shared/text/text_helpers.h"

namespace ravok::sync {

bool ReactNote::takes(const QString& emoji) {
  // The length bound comes first, so that graphemeCount is not given a long string; one grapheme
  // with many joined marks can exceed 32 units and is refused.
  if (emoji.isEmpty() || emoji.size() > 32) return false;
  if (emoji.trimmed() != emoji) return false;
  return text::graphemeCount(emoji) == 1;
}

bool ChangeNote::isChange(const chat::v1::DecryptedContent& content) {
  return content.change_case() != chat::v1::DecryptedContent::CHANGE_NOT_SET;
}

std::optional<ChangeNote> ChangeNote::of(const chat::v1::DecryptedContent& content, bool inSecretChannel) {
  switch (content.change_case()) {
    case chat::v1::DecryptedContent::kEdit: {
      const std::optional<MessageTarget> target = MessageTarget::fromProto(content.edit().target(), inSecretChannel);
      if (!target) return std::nullopt;
      return ChangeNote{EditNote{*target, QString::fromStdString(content.edit().body())}};
    }
    case chat::v1::DecryptedContent::kDelete: {
      const std::optional<MessageTarget> target = MessageTarget::fromProto(content.delete_().target(), inSecretChannel);
      if (!target) return std::nullopt;
      return ChangeNote{DeleteNote{*target}};
    }
    case chat::v1::DecryptedContent::kReact: {
      const std::optional<MessageTarget> target = MessageTarget::fromProto(content.react().target(), inSecretChannel);
      if (!target) return std::nullopt;
      return ChangeNote{ReactNote{*target, QString::fromStdString(content.react().emoji()), content.react().on()}};
    }
    case chat::v1::DecryptedContent::CHANGE_NOT_SET:
      break;
  }
  return std::nullopt;
}

const MessageTarget& ChangeNote::target() const {
  // The return type is spelled out so that the lambda yields a reference into the note instead of
  // a copy; it is valid as long as the note.
  return std::visit([](const auto& note) -> const MessageTarget& { return note.target; }, change);
}

chat::v1::DecryptedContent ChangeNote::content() const {
  chat::v1::DecryptedContent out;
  // Writing through a mutable_ accessor selects that member of the group, so a reaction with on =
  // false or an edit with an empty body still reads as a change.
  if (const auto* edit = std::get_if<EditNote>(&change)) {
    *out.mutable_edit()->mutable_target() = edit->target.proto();
    out.mutable_edit()->set_body(edit->newText.toStdString());
  } else if (const auto* del = std::get_if<DeleteNote>(&change)) {
    *out.mutable_delete_()->mutable_target() = del->target.proto();
  } else {
    const auto& react = std::get<ReactNote>(change);
    *out.mutable_react()->mutable_target() = react.target.proto();
    out.mutable_react()->set_emoji(react.emoji.toStdString());
    out.mutable_react()->set_on(react.on);
  }
  return out;
}

}  // namespace ravok::sync
