#pragma once
// What a send reports: success (the message is stored and queued, and its first attempt was made,
// which may have found the socket offline), or a failure with its reason and the error that caused
// it. Refusals are results, not errors; delivery and later refusals show only in the stored
// delivery status and in the outbox's returned sends.
//
// Pure values; any thread. The lines are English or Turkish by the caller's language.

#include <QString>
#include <exception>
#include <optional>
#include <variant>

#include "core/network/api_exception.h"
#include "core/sync/attachment_ports.h"

namespace ravok::sync {

// In this order.
enum class MessageSendFailureReason {
  notSignedIn,           // the session holds no own user id
  conversationNotFound,  // the id names neither a conversation nor a secret channel
  groupMembersMissing,   // a group scope has no members
  noRecipients,          // a group or secret channel gives no device to address
  messageTooLong,        // too long for a sender-key message
  attachmentFailed,      // describing, staging, uploading or copying an attachment failed
  cancelled,             // the attachment send was cancelled
  notChangeable,         // an edit, delete or reaction the rules refuse, or one without a target
  accountDeleted,        // the other user of a direct conversation is deleted
  noActiveDevice,        // the other user of a direct conversation has no device
  unknown,               // any other error, an error answer, or no answer in time
};

struct MessageSendSuccess {
  bool operator==(const MessageSendSuccess&) const = default;
};

struct MessageSendFailure {
  MessageSendFailureReason reason = MessageSendFailureReason::unknown;
  std::optional<AttachmentTransferFailure> transferFailure;
  std::exception_ptr error;

  // The reason alone.
  static MessageSendFailure of(MessageSendFailureReason reason) { return {reason, std::nullopt, nullptr}; }
  // An attachment failure goes to transferFailure, any other error to error.
  static MessageSendFailure from(MessageSendFailureReason reason, const std::exception_ptr& error);

  // The transfer failure's own line; else the request-failure line of the error when it has one;
  // else the reason's line (noActiveDevice names the peer when one is given).
  QString messageIn(const l10n::AppLocalizations& texts, const std::optional<QString>& peer = std::nullopt) const;
  // The line of the error alone, when it has one.
  std::optional<QString> requestLineIn(const l10n::AppLocalizations& texts) const;
  bool operator==(const MessageSendFailure& other) const {
    return reason == other.reason && transferFailure == other.transferFailure && error == other.error;
  }
};

using MessageSendResult = std::variant<MessageSendSuccess, MessageSendFailure>;

inline bool succeeded(const MessageSendResult& result) { return std::holds_alternative<MessageSendSuccess>(result); }
// The failure of a result; null for a success.
inline const MessageSendFailure* failureOf(const MessageSendResult& result) {
  return std::get_if<MessageSendFailure>(&result);
}
// The failure's reason; absent for a success.
std::optional<MessageSendFailureReason> failureReasonOf(const MessageSendResult& result);

// The reason's own line.
QString failureReasonLine(MessageSendFailureReason reason, const l10n::AppLocalizations& texts,
                          const std::optional<QString>& peer = std::nullopt);

}  // namespace ravok::sync
