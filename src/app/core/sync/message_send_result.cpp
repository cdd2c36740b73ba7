/*
 * Sorts a caught error into a failure value and turns a failure into one line of text for the
 * user. MessageSendFailure::from fills either transferFailure or error, and messageIn tries those
 * two in that order before it falls back to the line of the bare reason. That last line comes from
 * a constant table, so calls share no changing state.
 */
#include "core/sync/message_send_result.h"

#include "l10n/app_localizations.h"

namespace ravok::sync {
namespace {

// Pairs a reason with its text id. A new reason needs a row in kLines, or failureReasonLine
// returns an empty string for it.
struct Line {
  MessageSendFailureReason reason;
  const char* id;
};

// noActiveDevice without a peer; with one, "sendFailurePeerNoActiveDevice".
constexpr Line kLines[] = {
    {MessageSendFailureReason::notSignedIn, "sendFailureNotSignedIn"},
    {MessageSendFailureReason::conversationNotFound, "sendFailureConversationNotFound"},
    {MessageSendFailureReason::groupMembersMissing, "sendFailureGroupMembersMissing"},
    {MessageSendFailureReason::noRecipients, "sendFailureNoRecipients"},
    {MessageSendFailureReason::messageTooLong, "sendFailureMessageTooLong"},
    {MessageSendFailureReason::attachmentFailed, "sendFailureAttachmentFailed"},
    {MessageSendFailureReason::cancelled, "sendFailureCancelled"},
    {MessageSendFailureReason::notChangeable, "sendFailureNotChangeable"},
    {MessageSendFailureReason::accountDeleted, "sendFailureAccountDeleted"},
    {MessageSendFailureReason::noActiveDevice, "sendFailureNoActiveDevice"},
    {MessageSendFailureReason::unknown, "sendFailureUnknown"},
};

}  // namespace

QString failureReasonLine(MessageSendFailureReason reason, const l10n::AppLocalizations& texts,
                          const std::optional<QString>& peer) {
  // Has to come before the table, which also holds a line for noActiveDevice and would leave the
  // peer unnamed.
  if (reason == MessageSendFailureReason::noActiveDevice && peer) {
    return texts.text("sendFailurePeerNoActiveDevice").arg(*peer);
  }
  for (const Line& line : kLines) {
    if (line.reason == reason) return texts.text(line.id);
  }
  return {};
}

MessageSendFailure MessageSendFailure::from(MessageSendFailureReason reason, const std::exception_ptr& error) {
  MessageSendFailure failure{reason, std::nullopt, nullptr};
  try {
    // Rethrowing is how the type behind an exception_ptr is found out. A null error skips both
    // handlers and leaves the reason alone.
    if (error) std::rethrow_exception(error);
  } catch (const AttachmentTransferFailure& transfer) {
    failure.transferFailure = transfer;
  } catch (...) {
    failure.error = error;
  }
  return failure;
}

QString MessageSendFailure::messageIn(const l10n::AppLocalizations& texts, const std::optional<QString>& peer) const {
  if (transferFailure) return transferFailure->messageIn(texts);
  if (error) {
    if (std::optional<QString> line = network::requestFailureLine(texts, error)) return *line;
  }
  return failureReasonLine(reason, texts, peer);
}

// A transfer failure gives nothing here, because from leaves error null for it.
std::optional<QString> MessageSendFailure::requestLineIn(const l10n::AppLocalizations& texts) const {
  if (!error) return std::nullopt;
  return network::requestFailureLine(texts, error);
}

std::optional<MessageSendFailureReason> failureReasonOf(const MessageSendResult& result) {
  if (const auto* failure = std::get_if<MessageSendFailure>(&result)) return failure->reason;
  return std::nullopt;
}

}  // namespace ravok::sync
