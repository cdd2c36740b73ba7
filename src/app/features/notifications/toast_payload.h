#pragma once
// The short texts a toast carries for its activation (its launch argument and each button's
// arguments), written and parsed back. Pure: no state, no service calls.
//
// The first argument of a two-part payload never holds ":" (conversation, channel and retry ids are
// UUID texts); the parser splits at the first colon only.

#include <QString>
#include <QVariantMap>
#include <optional>
#include <variant>

namespace ravok::notifications {

struct ConversationToast {
  QString conversationId;
  bool operator==(const ConversationToast&) const = default;
};
struct ChannelToast {
  QString channelId;
  bool operator==(const ChannelToast&) const = default;
};
struct CallToast {
  bool operator==(const CallToast&) const = default;
};
struct FriendToast {
  bool operator==(const FriendToast&) const = default;
};
struct TrayToast {
  bool operator==(const TrayToast&) const = default;
};
struct ConversationReply {
  QString conversationId;
  std::optional<QString> replyTo;
  bool operator==(const ConversationReply&) const = default;
};
struct ChannelReply {
  QString channelId;
  std::optional<qint64> replyTo;
  bool operator==(const ChannelReply&) const = default;
};
struct RetryAction {
  QString retryId;
  bool operator==(const RetryAction&) const = default;
};

using ToastPayload = std::variant<ConversationToast, ChannelToast, CallToast, FriendToast, TrayToast, ConversationReply,
                                  ChannelReply, RetryAction>;

inline const QString kFriendPayload = QStringLiteral("friend:");
inline const QString kTrayPayload = QStringLiteral("tray:");
// The input of a toast's inline reply.
inline const QString kReplyInput = QStringLiteral("reply");

struct ToastPayloadCodec {
  static QString message(const QString& conversationId) { return QStringLiteral("msg:") + conversationId; }
  static QString channel(const QString& channelId) { return QStringLiteral("chan:") + channelId; }
  static QString call(const QString& callId) { return QStringLiteral("call:") + callId; }
  static QString reply(const QString& conversationId, const std::optional<QString>& replyTo);
  static QString channelReply(const QString& channelId, std::optional<qint64> replyTo);
  static QString retry(const QString& retryId) { return QStringLiteral("act:retry:") + retryId; }

  static std::optional<ToastPayload> parse(const QString& text);
  // The text typed into the toast's input "reply"; none when absent or empty.
  static std::optional<QString> replyText(const QVariantMap& input);
};

}  // namespace ravok::notifications
