/*
 * Builds the two reply payloads and turns a payload text back into one alternative of
 * ToastPayload, or into none. The parser compares the two fixed texts first, then tries the
 * prefixes in turn and takes what follows as the argument. The prefixes written by the builders,
 * here and inline in the header, must stay equal to those parse() tests, since only the spelling
 * ties the two sides together.
 */
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {
namespace {

// The argument after `prefix`, when the text starts with it and the argument is not empty.
std::optional<QString> argumentOf(const QString& text, QLatin1String prefix) {
  // A bare prefix counts as no match, so "msg:" alone parses to none instead of a toast with an
  // empty id.
  if (!text.startsWith(prefix) || text.size() == prefix.size()) return std::nullopt;
  return text.mid(prefix.size());
}

}  // namespace

QString ToastPayloadCodec::reply(const QString& conversationId, const std::optional<QString>& replyTo) {
  QString out = QStringLiteral("act:reply:") + conversationId;
  if (replyTo) out += QLatin1Char(':') + *replyTo;
  return out;
}

QString ToastPayloadCodec::channelReply(const QString& channelId, std::optional<qint64> replyTo) {
  QString out = QStringLiteral("act:chreply:") + channelId;
  if (replyTo) out += QLatin1Char(':') + QString::number(*replyTo);
  return out;
}

std::optional<ToastPayload> ToastPayloadCodec::parse(const QString& text) {
  if (text == kFriendPayload) return FriendToast{};
  if (text == kTrayPayload) return TrayToast{};
  if (auto arg = argumentOf(text, QLatin1String("act:reply:"))) {
    // "act:reply:c1:m7" gives conversation "c1" and replyTo "m7"; "act:reply:c1:" and
    // "act:reply:c1" both give "c1" with no replyTo.
    const qsizetype colon = arg->indexOf(QLatin1Char(':'));
    if (colon < 0) return ConversationReply{*arg, std::nullopt};
    const QString after = arg->mid(colon + 1);
    return ConversationReply{arg->left(colon), after.isEmpty() ? std::nullopt : std::optional<QString>(after)};
  }
  if (auto arg = argumentOf(text, QLatin1String("act:chreply:"))) {
    const qsizetype colon = arg->indexOf(QLatin1Char(':'));
    if (colon < 0) return ChannelReply{*arg, std::nullopt};
    // A number that doesn't parse or overflows drops only replyTo: "act:chreply:c1:x" still opens
    // a reply in channel "c1".
    bool ok = false;
    const qint64 replyTo = arg->mid(colon + 1).toLongLong(&ok, 10);
    return ChannelReply{arg->left(colon), ok ? std::optional<qint64>(replyTo) : std::nullopt};
  }
  if (auto arg = argumentOf(text, QLatin1String("act:retry:"))) return RetryAction{*arg};
  if (auto arg = argumentOf(text, QLatin1String("msg:"))) return ConversationToast{*arg};
  if (auto arg = argumentOf(text, QLatin1String("chan:"))) return ChannelToast{*arg};
  // The id must be present but is not kept, as CallToast has no field for it.
  if (argumentOf(text, QLatin1String("call:"))) return CallToast{};
  return std::nullopt;
}

std::optional<QString> ToastPayloadCodec::replyText(const QVariantMap& input) {
  // A missing key yields an invalid QVariant, whose text is empty, so one test covers both absent
  // and empty input. Blanks are returned as typed.
  const QString text = input.value(kReplyInput).toString();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace ravok::notifications
