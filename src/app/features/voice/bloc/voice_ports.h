#pragma once
// What the voice channel's holder reaches outside itself, each as a small port: the voice
// signalling on the socket, the socket's state, the native session side (silent on the desktop),
// and the adapters of the app's own services to them (ServiceVoiceSignaling, WsVoiceSocket).
//
// Main thread. Sends that need the socket throw its WsStateError when it is not connected.

#include <QList>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/crypto/secret_bytes.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/native_call_pieces.h"
#include "core/roommedia/voice_channel_signaling_service.h"

namespace ravok::voice {

using VoiceKeyRecipient = roommedia::VoiceChannelSignalingService::Recipient;

class VoiceSignaling {
 public:
  virtual ~VoiceSignaling() = default;
  virtual void sendJoin(const QString& channelId) = 0;
  virtual void sendLeave(const QString& channelId) = 0;
  // One "voice_key" frame to the devices whose seal worked.
  virtual QCoro::Task<void> sendKey(QString channelId, qint64 keyVersion, QList<VoiceKeyRecipient> recipients,
                                    crypto::SecretBytes seed) = 0;
  [[nodiscard]] virtual Subscription listenKeys(std::function<void(const roommedia::VoiceKeyEvent&)> listener) = 0;
  [[nodiscard]] virtual Subscription listenChannelClosed(std::function<void(const QString&)> listener) = 0;
  [[nodiscard]] virtual Subscription listenModerationOrders(
      std::function<void(const roommedia::VoiceModerationOrder&)> listener) = 0;
};

class VoiceSocket {
 public:
  virtual ~VoiceSocket() = default;
  virtual network::WsConnectionState state() const = 0;
  // False once the session stopped the socket (signed out, quitting).
  virtual bool isStarted() const = 0;
  [[nodiscard]] virtual Subscription listenStates(std::function<void(network::WsConnectionState)> listener) = 0;
};

// The native session side of mobile builds: screen lock, audio focus, the session notification's
// actions and its service. The desktop's (DesktopSessionBridge) hears nothing and starts nothing.
class SessionBridge {
 public:
  virtual ~SessionBridge() = default;
  [[nodiscard]] virtual Subscription listenScreenLock(std::function<void(bool locked)> listener) = 0;
  [[nodiscard]] virtual Subscription listenAudioFocus(std::function<void(bool lost)> listener) = 0;
  [[nodiscard]] virtual Subscription listenActions(std::function<void(roommedia::SessionAction)> listener) = 0;
  // True when the service runs; an answer missing after 5 s counts as false.
  virtual QCoro::Task<bool> startChannelService(roommedia::SessionNotificationContent content) = 0;
  virtual void updateSessionNotification(const roommedia::SessionNotificationContent& content) = 0;
  virtual void stopChannelService() = 0;
};

class DesktopSessionBridge final : public SessionBridge {
 public:
  Subscription listenScreenLock(std::function<void(bool)>) override { return Subscription(); }
  Subscription listenAudioFocus(std::function<void(bool)>) override { return Subscription(); }
  Subscription listenActions(std::function<void(roommedia::SessionAction)>) override { return Subscription(); }
  QCoro::Task<bool> startChannelService(roommedia::SessionNotificationContent) override { co_return false; }
  void updateSessionNotification(const roommedia::SessionNotificationContent&) override {}
  void stopChannelService() override {}
};

// --- the app's services behind the ports ---

class ServiceVoiceSignaling final : public VoiceSignaling {
 public:
  explicit ServiceVoiceSignaling(roommedia::VoiceChannelSignalingService& service) : service_(service) {}
  void sendJoin(const QString& channelId) override { service_.sendJoin(channelId); }
  void sendLeave(const QString& channelId) override { service_.sendLeave(channelId); }
  QCoro::Task<void> sendKey(QString channelId, qint64 keyVersion, QList<VoiceKeyRecipient> recipients,
                            crypto::SecretBytes seed) override;
  Subscription listenKeys(std::function<void(const roommedia::VoiceKeyEvent&)> listener) override {
    return service_.listenKeys(std::move(listener));
  }
  Subscription listenChannelClosed(std::function<void(const QString&)> listener) override {
    return service_.listenChannelClosed(std::move(listener));
  }
  Subscription listenModerationOrders(std::function<void(const roommedia::VoiceModerationOrder&)> listener) override {
    return service_.listenModerationOrders(std::move(listener));
  }

 private:
  roommedia::VoiceChannelSignalingService& service_;
};

class WsVoiceSocket final : public VoiceSocket {
 public:
  explicit WsVoiceSocket(network::WsManager& socket) : socket_(socket) {}
  network::WsConnectionState state() const override { return socket_.state(); }
  bool isStarted() const override { return socket_.isStarted(); }
  Subscription listenStates(std::function<void(network::WsConnectionState)> listener) override;

 private:
  network::WsManager& socket_;
};

}  // namespace ravok::voice
