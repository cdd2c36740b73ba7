#pragma once
// What the message router hands to the notifications and the call and voice signalling, which
// sit above sync and are not built yet: the router owns these interfaces, and until their rooms
// land the composition gives it the no-ops below (nothing shown, every signal dropped).
//
// Main thread. A failing notifier fails only the event it was told about (logged by the router).

#include <QJsonObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/sync/inbound_message_processor.h"

namespace ravok::sync {

// Toasts of direct and group messages.
class MessageNotifier {
 public:
  virtual ~MessageNotifier() = default;
  virtual QCoro::Task<void> showForStoredMessage(InboundMessageStored stored) = 0;
  // `notify`: show the conversation's toast again; else redraw it, or cancel it when empty.
  virtual QCoro::Task<void> afterChange(QString conversationId, bool notify) = 0;
};

// The friend-request toast (only while the window is not focused).
class FriendNotifier {
 public:
  virtual ~FriendNotifier() = default;
  virtual QCoro::Task<void> showIncomingRequest(QString userId, std::optional<QString> username) = 0;
};

// Toasts of secret-channel messages.
class ChannelNotifier {
 public:
  virtual ~ChannelNotifier() = default;
  virtual QCoro::Task<void> notifySecret(QString channelId, bool mentionsMe, QString rowId, QString senderId,
                                         QString text) = 0;
  virtual QCoro::Task<void> secretChanged(QString channelId) = 0;
};

// Which conversation or channel is on screen.
class ViewingProbe {
 public:
  virtual ~ViewingProbe() = default;
  virtual bool isViewingConversation(const QString& conversationId) const = 0;
  virtual bool isViewingChannel(const QString& channelId) const = 0;
};

// Call signalling: the call frames and the relay's errors.
class CallSignals {
 public:
  virtual ~CallSignals() = default;
  virtual void handleInbound(const QJsonObject& payload, const QString& type) = 0;
  virtual void handleRelayError(const QJsonObject& payload) = 0;
};

// Voice-channel signalling.
class VoiceSignals {
 public:
  virtual ~VoiceSignals() = default;
  virtual void handleInboundKey(const QJsonObject& payload) = 0;
  virtual void handleInboundDisconnected(const QJsonObject& payload) = 0;
  virtual void handleInboundMoved(const QJsonObject& payload) = 0;
  virtual void handleInboundChannelClosed(const QJsonObject& payload) = 0;
};

class NoopRouterNeighbours final : public MessageNotifier,
                                   public FriendNotifier,
                                   public ChannelNotifier,
                                   public ViewingProbe,
                                   public CallSignals,
                                   public VoiceSignals {
 public:
  QCoro::Task<void> showForStoredMessage(InboundMessageStored) override { co_return; }
  QCoro::Task<void> afterChange(QString, bool) override { co_return; }
  QCoro::Task<void> showIncomingRequest(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<void> notifySecret(QString, bool, QString, QString, QString) override { co_return; }
  QCoro::Task<void> secretChanged(QString) override { co_return; }
  bool isViewingConversation(const QString&) const override { return false; }
  bool isViewingChannel(const QString&) const override { return false; }
  void handleInbound(const QJsonObject&, const QString&) override {}
  void handleRelayError(const QJsonObject&) override {}
  void handleInboundKey(const QJsonObject&) override {}
  void handleInboundDisconnected(const QJsonObject&) override {}
  void handleInboundMoved(const QJsonObject&) override {}
  void handleInboundChannelClosed(const QJsonObject&) override {}
};

}  // namespace ravok::sync
