#pragma once
// The providers of what the session owner starts and asks, adapted to the session room's ports,
// the services whose rooms have not landed yet as named no-ops (each replaced by its own), the
// HTTP client's session callbacks, and the router made over the session owner (it refreshes on
// every state). Only this composition code sees both sides.
//
// Main thread, like everything they wrap; failures pass through unchanged.

#include <QObject>
#include <QPointer>
#include <memory>
#include <type_traits>

#include "core/base/task.h"
#include "core/callbridge/voip_push_bridge.h"
#include "core/deeplink/app_links.h"
#include "core/keys/prekey_top_up.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/navigation/router.h"
#include "core/network/auth_api.h"
#include "core/network/invite_api.h"
#include "core/network/session_events.h"
#include "core/network/user_api.h"
#include "core/network/ws_manager.h"
#include "core/session/account_suspension.h"
#include "core/session/local_data_eraser.h"
#include "core/session/session_services.h"
#include "core/session/session_signals.h"
#include "core/sync/community_unread_sync.h"
#include "core/sync/friends_sync.h"
#include "core/sync/message_router.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/presence.h"
#include "core/sync/upload_resumer.h"
#include "features/auth/bloc/auth_bloc.h"

namespace ravok::app {

class SocketService final : public session::AwaitedService {
 public:
  explicit SocketService(network::WsManager& socket) : socket_(socket) {}
  QCoro::Task<void> start() override { return socket_.start(); }
  QCoro::Task<void> stop() override { return socket_.stop(); }

 private:
  network::WsManager& socket_;
};

class OutboxService final : public session::BackgroundService {
 public:
  explicit OutboxService(sync::OutboxManager& outbox) : outbox_(outbox) {}
  void start() override { outbox_.start(); }
  QCoro::Task<void> dispose() override { return outbox_.dispose(); }

 private:
  sync::OutboxManager& outbox_;
};

class RouterService final : public session::AwaitedService {
 public:
  explicit RouterService(sync::MessageRouter& router) : router_(router) {}
  QCoro::Task<void> start() override { return router_.start(); }
  QCoro::Task<void> stop() override { return router_.stop(); }

 private:
  sync::MessageRouter& router_;
};

// A background service whose start and stop are plain or awaited. An awaited start runs behind
// the session's start, not awaited (friends sync: its first refresh is a round trip).
template <typename T>
class BackgroundOver final : public session::BackgroundService {
 public:
  explicit BackgroundOver(T& service) : service_(service) {}
  void start() override {
    if constexpr (std::is_void_v<decltype(service_.start())>) {
      service_.start();
    } else {
      runDetached(QStringLiteral("starting a session service"), service_.start());
    }
  }
  QCoro::Task<void> dispose() override {
    if constexpr (std::is_void_v<decltype(service_.dispose())>) {
      service_.dispose();
      co_return;
    } else {
      co_await service_.dispose();
    }
  }

 private:
  T& service_;
};

class LifecycleFollower final : public session::LifecycleFollower {
 public:
  explicit LifecycleFollower(lifecycle::AppLifecycleService& service) : service_(service) {}
  void start() override { service_.start(); }
  void stop() override { service_.stop(); }

 private:
  lifecycle::AppLifecycleService& service_;
};

class TopUpRefill final : public session::PrekeyRefill {
 public:
  explicit TopUpRefill(crypto::PreKeyTopUp& topUp) : topUp_(topUp) {}
  QCoro::Task<void> topUpIfNeeded() override;

 private:
  crypto::PreKeyTopUp& topUp_;
};

class ServiceAccountApi final : public session::SessionAccountApi {
 public:
  ServiceAccountApi(network::AuthApi& auth, network::UserApi& users, network::DeviceApi& devices,
                    network::InviteApi& invites)
      : auth_(auth), users_(users), devices_(devices), invites_(invites) {}
  QCoro::Task<bool> refreshSession() override { return auth_.refreshSession(); }
  QCoro::Task<std::optional<QString>> ownUsername() override;
  QCoro::Task<void> revokeDevice(qint64 deviceId, Millis within) override {
    return devices_.deleteDevice(deviceId, within);
  }
  QCoro::Task<void> acceptInvite(QString token) override { return invites_.acceptInvite(std::move(token)); }

 private:
  network::AuthApi& auth_;
  network::UserApi& users_;
  network::DeviceApi& devices_;
  network::InviteApi& invites_;
};

// Session services that do nothing, for a session that leaves some of them out (the loopback
// tests' session core, beside which no router or background service of message sync runs).
class AwaitedNoop final : public session::AwaitedService {
 public:
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
};
class BackgroundNoop final : public session::BackgroundService {
 public:
  void start() override {}
  QCoro::Task<void> dispose() override { co_return; }
};

// The native call bridge as the session's step: its registration, the session's end, and the
// sign-out clean-up of the call-push token.
class BridgeCallPush final : public session::CallPushBridge {
 public:
  explicit BridgeCallPush(callbridge::VoipPushBridge& bridge) : bridge_(bridge) {}
  QCoro::Task<void> registerSession() override { return bridge_.registerSession(); }
  QCoro::Task<void> endSession() override { return bridge_.endSession(); }
  QCoro::Task<void> clearForLogout(bool tellServer) override { return bridge_.clearForLogout(tellServer); }

 private:
  callbridge::VoipPushBridge& bridge_;
};

// The client's reports into the session signals and the suspension store.
network::SessionCallbacks sessionCallbacks(session::SessionSignals& slot, session::AccountSuspensionStore& store);

// The router over the session owner: its redirect reads the owner's state, and it refreshes once
// now and again on every state the owner publishes.
std::unique_ptr<navigation::Router> makeRouter(auth::AuthBloc& auth, QObject* parent = nullptr);

// The router as the pending links need it. The links are made before the session owner and the
// router after it, so the router is attached once it exists; until then the location is "/" and
// moves go nowhere (no link opens before a session runs). Until a navigator is mounted there is
// no context.
class RouterLinks final : public deeplink::LinkRouter {
 public:
  void attach(navigation::Router& router) { router_ = &router; }
  QString topLocation() const override;
  void go(const QString& location) override;
  void push(const QString& location) override;
  QCoro::Task<void> nextFrame() override;
  QCoro::Task<void> afterCurrentTask() override;
  deeplink::LinkContext* mountedContext() override { return context_; }
  void setMountedContext(deeplink::LinkContext* context) { context_ = context; }

 private:
  QPointer<navigation::Router> router_;
  deeplink::LinkContext* context_ = nullptr;
};

}  // namespace ravok::app
