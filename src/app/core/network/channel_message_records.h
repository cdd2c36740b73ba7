#pragma once
// Ordinary channel messages as the service hands them out, in history replies and in the
// "channel_message" socket frame.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravok::network {

enum class ChannelMessageKind { message, botAdded, readAllOn, unknown };

struct ChannelSender {
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  bool isBot = false;
  bool deleted = false;
  static std::optional<ChannelSender> maybeFrom(const QJsonValue& value);
};

struct ChannelQuote {
  qint64 id = 0;
  QString fromUser;
  QString text;
  QString kind = QStringLiteral("text");
  QString filename;
  bool deleted = false;

  // None unless an object whose "id" is a number and "from_user" a text.
  static std::optional<ChannelQuote> maybeFrom(const QJsonValue& value);
  ChannelQuote asDeleted() const;
  ChannelQuote withText(const QString& text) const;
  bool operator==(const ChannelQuote&) const = default;
};

struct ChannelDeletedMark {
  bool byModerator = false;
  static std::optional<ChannelDeletedMark> maybeFrom(const QJsonValue& value);
};

struct ChannelReaction {
  QString emoji;
  qint64 count = 0;
  bool me = false;

  // Tallies with a text emoji and a positive count, in order; everything else is skipped.
  static QList<ChannelReaction> listFrom(const QJsonValue& value);
  QString toString() const;
  bool operator==(const ChannelReaction&) const = default;
};
size_t qHash(const ChannelReaction& r, size_t seed = 0);

struct ChannelAttachmentDescriptor {
  QString storageKey;
  QString kind = QStringLiteral("file");
  QString thumbStorageKey;
  QString filename;
  qint64 size = 0;
  qint64 width = 0;
  qint64 height = 0;
  QString blurhash;
  QDateTime expiresAt;  // the epoch when absent or unparsable
  bool unreadable = false;

  // None unless an object with a non-empty "storage_key"; a wrong-typed optional key fails.
  static std::optional<ChannelAttachmentDescriptor> maybeFrom(const QJsonValue& value);
};

struct ChannelMessage {
  qint64 id = 0;
  QString channelId;
  QString fromUser;
  QString text;
  QDateTime serverTs;
  bool unreadable = false;
  bool forwarded = false;
  std::optional<ChannelAttachmentDescriptor> attachment;
  std::optional<ChannelSender> sender;
  ChannelMessageKind kind = ChannelMessageKind::message;
  std::optional<QString> botId;
  bool readAll = false;
  std::optional<ChannelSender> bot;
  std::optional<QString> usedBy;
  std::optional<QString> usedCommand;
  std::optional<QString> commandId;
  std::optional<ChannelSender> usedByUser;
  std::optional<ChannelQuote> replyTo;
  std::optional<QDateTime> editedAt;
  std::optional<ChannelDeletedMark> deleted;
  QList<ChannelReaction> reactions;

  // Whether "id" (or, without one, "message_id") is a number: frames failing it are dropped.
  static bool isParsable(const QJsonObject& o);
  static ChannelMessage fromJson(const QJsonObject& o);
  // Whether the message replies to `userId` (never a message of that user itself).
  bool answers(const QString& userId) const;
};

struct ChannelReactors {
  QString emoji;
  QStringList userIds;
  static QList<ChannelReactors> listFrom(const QJsonValue& value);
};

}  // namespace ravok::network
