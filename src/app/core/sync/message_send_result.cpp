#include "core/sync/message_send_result.h"

namespace ravok::sync {
namespace {

using network::LineLanguage;

struct Lines {
  MessageSendFailureReason reason;
  const char* en;
  const char* tr;
};

// noActiveDevice without a peer; with one, the lines below.
constexpr Lines kLines[] = {
    {MessageSendFailureReason::notSignedIn, "Not signed in", "Oturum açık değil"},
    {MessageSendFailureReason::conversationNotFound, "Conversation not found", "Sohbet bulunamadı"},
    {MessageSendFailureReason::groupMembersMissing, "Group members not loaded", "Grup üyeleri yüklenmedi"},
    {MessageSendFailureReason::noRecipients, "No recipients", "Alıcı yok"},
    {MessageSendFailureReason::messageTooLong, "Message too long", "Mesaj çok uzun"},
    {MessageSendFailureReason::attachmentFailed, "That photo could not be sent", "Bu fotoğraf gönderilemedi"},
    {MessageSendFailureReason::cancelled, "Upload cancelled", "Yükleme iptal edildi"},
    {MessageSendFailureReason::notChangeable, "This message can't be changed", "Bu mesaj değiştirilemez"},
    {MessageSendFailureReason::accountDeleted, "This account was deleted.", "Bu hesap silindi."},
    {MessageSendFailureReason::noActiveDevice, "They aren't signed in on any device right now.",
     "Şu anda hiçbir cihazda oturum açmış değil."},
    {MessageSendFailureReason::unknown, "Couldn't send this message.", "Bu mesaj gönderilemedi."},
};

constexpr const char* kPeerNoDeviceEn = " isn't signed in on any device right now.";
constexpr const char* kPeerNoDeviceTr = " şu anda hiçbir cihazda oturum açmış değil.";

}  // namespace

QString failureReasonLine(MessageSendFailureReason reason, LineLanguage language, const std::optional<QString>& peer) {
  const bool turkish = language == LineLanguage::Turkish;
  if (reason == MessageSendFailureReason::noActiveDevice && peer) {
    return *peer + QString::fromUtf8(turkish ? kPeerNoDeviceTr : kPeerNoDeviceEn);
  }
  for (const Lines& lines : kLines) {
    if (lines.reason == reason) return QString::fromUtf8(turkish ? lines.tr : lines.en);
  }
  return {};
}

MessageSendFailure MessageSendFailure::from(MessageSendFailureReason reason, const std::exception_ptr& error) {
  MessageSendFailure failure{reason, std::nullopt, nullptr};
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AttachmentTransferFailure& transfer) {
    failure.transferFailure = transfer;
  } catch (...) {
    failure.error = error;
  }
  return failure;
}

QString MessageSendFailure::messageIn(LineLanguage language, const std::optional<QString>& peer) const {
  if (transferFailure) return transferFailure->messageIn(language);
  if (error) {
    if (std::optional<QString> line = network::requestFailureLine(language, error)) return *line;
  }
  return failureReasonLine(reason, language, peer);
}

std::optional<QString> MessageSendFailure::requestLineIn(LineLanguage language) const {
  if (!error) return std::nullopt;
  return network::requestFailureLine(language, error);
}

std::optional<MessageSendFailureReason> failureReasonOf(const MessageSendResult& result) {
  if (const auto* failure = std::get_if<MessageSendFailure>(&result)) return failure->reason;
  return std::nullopt;
}

}  // namespace ravok::sync
