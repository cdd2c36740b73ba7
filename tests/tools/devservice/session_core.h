#pragma once
// One installation with its session layer over the loopback service, as the app wires it: the
// admitter, the eraser, the session owner over the real client, socket and outbox, and the router
// over the session owner.

#include <QRegularExpression>

#include "app/session_adapters.h"
#include "core/callbridge/voip_push_bridge.h"
#include "core/network/invite_api.h"
#include "core/session/local_data_eraser.h"
#include "core/session/session_admitter.h"
#include "core/session/session_signals.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/notifications/pickup_box.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {

using ravok::test::await;
using ravok::test::waitUntil;

class NoShownNotifications final : public session::ShownNotifications {
 public:
  QCoro::Task<void> clearAll() override { co_return; }
};

// No push provider and no launch notification on this desktop: the notification session does nothing.
class QuietNotifications final : public session::NotificationSession {
 public:
  QCoro::Task<void> startSession() override { co_return; }
  QCoro::Task<void> stopSession() override { co_return; }
  QCoro::Task<void> clearTokenForLogout(bool) override { co_return; }
  QCoro::Task<void> openLaunchNotification() override { co_return; }
  void forgetLaunchNotification() override {}
};

class QuietLifecycle final : public session::LifecycleFollower {
 public:
  void start() override {}
  void stop() override {}
};

// One installation with its session layer, over `folder` (a fresh one when empty).
struct SessionCore {
  explicit SessionCore(const QUrl& service, const QString& folder = {})
      : core(service, folder),
        eraser(*core.db, *core.tokens, &drafts, *core.keys, nullptr, shown, *core.secrets),
        admitter(*core.keys, *core.keyApi, *core.tokens, eraser, *core.auth, *core.db),
        inviteApi(*core.api),
        account(*core.auth, *core.users, *core.devices, inviteApi),
        socket(*core.ws),
        outbox(*core.outbox),
        refill(*core.topUp),
        bridge(bridgeParts()),
        callPush(bridge),
        invite(links),
        addLink(links) {
    core.refreshDenied = [this](std::optional<QString> code) {
      return sessionSignals.dispatchRefreshDenied(std::move(code));
    };
    auth::AuthBloc::Collaborators c;
    c.tokens = core.tokens.get();
    c.api = &account;
    c.pendingInvite = &invite;
    c.pendingAddLink = &addLink;
    c.sessionSignals = &sessionSignals;
    c.eraser = &eraser;
    c.services = session::RealtimeServices{&lifecycle,  &collector,     &socket,      &unrouted,  &unrouted,
                                           &outbox,     &friends,       &presenceOff, &unreadOff, &reporterOff,
                                           &resumerOff, &notifications, &callPush,    &refill};
    c.timing.sink = [this](const QString& line) { lines << line; };
    bloc = std::make_unique<auth::AuthBloc>(std::move(c));
    router = app::makeRouter(*bloc);
    links.attach(*router);
  }

  // The native call bridge over this core's client: the desktop has no native side.
  callbridge::VoipPushBridge::Parts bridgeParts() {
    callbridge::VoipPushBridge::Parts parts;
    parts.session = core.tokens.get();
    parts.signaling = &noSignaling;
    parts.putToken = [this](QString token) { return core.devices->putVoipPushToken(std::move(token)); };
    parts.deleteToken = [this] { return core.devices->deleteVoipPushToken(); };
    parts.decline = [](QString, QString, QString) -> QCoro::Task<void> { co_return; };
    parts.channel = MethodChannel(callbridge::kVoipPushChannel, ChannelSide::App, &bridgeBus);
    return parts;
  }

  const auth::AuthState& state() const { return bloc->state(); }
  QString location() const { return navigation::topLocationOf(*router); }
  bool connected() {
    return waitUntil([&] { return core.ws->state() == network::WsConnectionState::Connected; }, 5000);
  }
  bool admit(const network::AuthAdmitResult& result) {
    return await(bloc->admit(result.userId, result.deviceId, result.username));
  }

  // The step labels of the summary line of `operation`, in order.
  QStringList labels(const QString& operation) const {
    for (const QString& line : lines) {
      if (!line.startsWith(operation + QStringLiteral(": "))) continue;
      QStringList out;
      static const QRegularExpression step(QStringLiteral("^(.*) (\\d+ ms|unfinished)$"));
      for (const QString& part : line.section(QLatin1Char('('), 1).chopped(1).split(QStringLiteral(", ")))
        out << step.match(part).captured(1);
      return out;
    }
    return {};
  }

  SyncCore core;
  storage::DraftStore drafts;
  NoShownNotifications shown;
  session::LocalDataEraser eraser;
  session::SessionAdmitter admitter;
  network::InviteApi inviteApi;
  app::ServiceAccountApi account;
  app::SocketService socket;
  app::OutboxService outbox;
  app::TopUpRefill refill;
  app::BackgroundOver<sync::FriendsSyncManager> friends{*core.friendsSync};
  // The pick-up box's location finds no folder here, as on the desktop.
  notifications::SharedContainerPickupBoxLocation nowhere;
  notifications::PickupBox box{nowhere};
  notifications::PickupBoxCollector collector{
      box, [this](sync::InboundMessage m, sync::InboundIntakeContext c) { return core.processor->intake(m, c); },
      *core.tokens};
  // The tests here hand events to the core themselves: no router or background service of message
  // sync runs beside them.
  app::AwaitedNoop unrouted;
  app::BackgroundNoop presenceOff;
  app::BackgroundNoop unreadOff;
  app::BackgroundNoop reporterOff;
  app::BackgroundNoop resumerOff;
  QuietLifecycle lifecycle;
  QuietNotifications notifications;
  callbridge::NoCallSignaling noSignaling;
  ChannelMessenger bridgeBus;
  callbridge::VoipPushBridge bridge;
  app::BridgeCallPush callPush;
  app::RouterLinks links;
  deeplink::PendingInvite invite;
  deeplink::PendingAddLink addLink;
  session::SessionSignals sessionSignals;
  QStringList lines;
  std::unique_ptr<auth::AuthBloc> bloc;
  std::unique_ptr<navigation::Router> router;
};

}  // namespace ravok::devservice::test
