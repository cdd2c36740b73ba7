#pragma once
// The world of a text channel's state holder in tests: a channel's history kept as the service
// keeps it (pages newest first, "around" with up to half a page newer than the message), a socket
// that records its frames and delivers what the test says, the server's reads, the command menu,
// the read-position client, the media store, the upload manager and the screen. Replies can be
// held and released in any order; every fake records what it was asked. Main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "core/base/completer.h"
#include "core/network/api_exception.h"
#include "core/sync/attachment_ports.h"
#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::servers::test {

inline constexpr int kPage = ChannelChatBloc::kPageSize;

// A channel message as the service sends it.
inline QJsonObject messageJson(qint64 id, const QString& from = QStringLiteral("u1"), const QString& text = {},
                               const QJsonObject& more = {}) {
  QJsonObject o{{"id", id},
                {"channel_id", "c1"},
                {"from_user", from},
                {"text", text.isEmpty() ? QStringLiteral("m%1").arg(id) : text},
                {"server_ts", 1'700'000'000'000 + id * 1000}};
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}
inline network::ChannelMessage message(qint64 id, const QString& from = QStringLiteral("u1"), const QString& text = {},
                                       const QJsonObject& more = {}) {
  return network::ChannelMessage::fromJson(messageJson(id, from, text, more));
}

// The channel's messages as the service keeps them, by id.
class ChannelHistoryModel {
 public:
  QMap<qint64, QJsonObject> messages;

  void add(const QJsonObject& m) { messages.insert(m.value("id").toInteger(), m); }
  void addRange(qint64 from, qint64 to, const QString& sender = QStringLiteral("u1")) {
    for (qint64 id = from; id <= to; ++id) add(messageJson(id, sender));
  }
  // Newest first, with at most one cursor, as the service answers.
  QList<network::ChannelMessage> page(int limit, std::optional<qint64> before, std::optional<qint64> after,
                                      std::optional<qint64> around) const;
};

struct HistoryCall {
  std::optional<qint64> before;
  std::optional<qint64> after;
  std::optional<qint64> around;
};

class FakeHistory final : public ChannelHistory {
 public:
  struct Pending {
    HistoryCall call;
    Completer<QList<network::ChannelMessage>> reply;
    QList<network::ChannelMessage> answer;  // what the service had when asked
  };

  QCoro::Task<QList<network::ChannelMessage>> history(QString channelId, int limit, std::optional<qint64> before,
                                                      std::optional<qint64> after,
                                                      std::optional<qint64> around) override;

  // Answers the oldest held call as the service had it when asked (or fails it).
  void release(std::size_t index = 0, bool fail = false);
  void releaseAll() {
    while (!pending.empty()) release();
  }

  ChannelHistoryModel model;
  bool hold = false;
  int failNext = 0;
  QList<HistoryCall> calls;
  std::deque<Pending> pending;
};

class FakeSocket final : public ChannelSocket {
 public:
  Subscription onEvent(std::function<void(const network::WsEvent&)> listener) override {
    return events_.listen(std::move(listener));
  }
  Subscription onConnectionState(std::function<void(network::WsConnectionState)> listener) override {
    return states_.listen(std::move(listener));
  }
  void sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                          const std::optional<QJsonObject>& attachment, std::optional<qint64> replyTo) override;
  void sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text) override;
  void sendChannelDelete(const QString& channelId, qint64 messageId) override;
  void sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on) override;
  void sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                      const QString& clientCmdId, const QString& command) override;

  void deliver(const QString& type, const QJsonObject& payload) { events_.publish(network::WsEvent{type, payload}); }
  void deliverBare(const QString& type) { events_.publish(network::WsEvent{type, std::nullopt}); }
  void setState(network::WsConnectionState state) { states_.publish(state); }
  // The last frame of `type`, or an empty object.
  QJsonObject last(const QString& type) const;
  int count(const QString& type) const;

  bool connected = true;
  QList<QJsonObject> sent;  // {"type", "payload"}
  std::function<void(const QJsonObject&)> onSent;

 private:
  void write(const QString& type, const QJsonObject& payload);
  Broadcast<network::WsEvent> events_;
  Broadcast<network::WsConnectionState> states_;
};

class FakeTokens final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  std::optional<QString> userId = QStringLiteral("me");
};

class FakeServerReads final : public ChannelServerReads {
 public:
  QCoro::Task<QList<network::ServerMember>> listMembers(QString) override;
  QCoro::Task<QList<network::Role>> listRoles(QString) override;
  QCoro::Task<QStringList> channelReadAllBots(QString) override;
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString) override;

  QJsonArray members;
  QJsonArray roles;
  QJsonArray channels;
  QStringList readAll;
  bool failMembers = false;
  bool failRoles = false;
  bool failReadAll = false;
  int memberReads = 0;
  int readAllReads = 0;
};

class FakeRoleCache final : public RoleCache {
 public:
  QCoro::Task<QList<network::Role>> read(QString serverId) override;
  QCoro::Task<void> write(QString serverId, QList<network::Role> roles) override;
  QHash<QString, QList<network::Role>> stored;
};

class FakeCommands final : public ChannelCommands {
 public:
  QCoro::Task<QList<CommandBot>> menu(QString channelId) override;
  // Answers the oldest held read with the menu as it is now.
  void release();
  QList<CommandBot> bots;
  bool hold = false;
  bool fail = false;
  int reads = 0;
  std::deque<Completer<QList<CommandBot>>> pending;
};

class FakeReadPositions final : public ReadPositions {
 public:
  QCoro::Task<void> setReadPosition(QString channelId, qint64 messageId) override;
  QList<qint64> written;  // every request, also failed ones
  int failNext = 0;
};

class FakeMedia final : public ChannelMedia {
 public:
  QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) override;
  QCoro::Task<void> reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete) override;
  QCoro::Task<void> channelMessageStored(QString channelId, QString clientMsgId, QString messageId) override;
  QStringList calls;
  bool fail = false;
  bool holdStored = false;  // "stored" waits until the test releases it
  std::deque<Completer<bool>> storing;
};

class FakeDescriber final : public sync::AttachmentSender {
 public:
  // "huge.*" is over its limit.
  QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes) override;
};

class FakeUploads final : public ChannelUploads {
 public:
  QCoro::Task<void> requireRoomFor(qint64 size) override;
  QCoro::Task<QString> stage(QString channelId, chat::v1::Attachment described, QString clientMsgId, QByteArray bytes,
                             QString serverId) override;
  // Held until the test finishes or fails it.
  QCoro::Task<CarriedUpload> carry(QString uploadId) override;
  bool isCancelled(const QString& uploadId) const override { return cancelled.contains(uploadId); }
  QCoro::Task<void> complete(QString uploadId) override;
  QCoro::Task<void> cancel(QString uploadId) override;

  void finish(const QString& uploadId);
  void failUpload(const QString& uploadId);

  static sync::AttachmentTransferFailure failure(AttachmentProblem problem);

  bool full = false;
  QStringList staged;  // "<upload id> <client id> <surface server>"
  QStringList completed;
  QSet<QString> cancelled;
  std::map<QString, Completer<CarriedUpload>> carrying;
  int uploads = 0;
};

class FakeOnScreen final : public ChannelsOnScreen {
 public:
  bool isViewingChannel(const QString& channelId) const override {
    return !channelId.isEmpty() && viewing.contains(channelId);
  }
  Subscription onScreenChanges(std::function<void()> listener) override {
    return changes_.listen([listener = std::move(listener)](const bool&) { listener(); });
  }
  void show(const QString& channelId, bool on) {
    if (on) {
      viewing.insert(channelId);
    } else {
      viewing.remove(channelId);
    }
    changes_.publish(true);
  }
  QSet<QString> viewing;

 private:
  Broadcast<bool> changes_;
};

}  // namespace ravok::servers::test
