/*
 * Registers the makers of the notification services and builds the sign-out step and the call
 * doorbell's follower that work with them. A maker looks its dependencies up in the registry by
 * name and hands them to the service, often as small callbacks in a Parts struct. Desktop drawing
 * goes through one shared FreedesktopNotifications object, while the notifiers that draw have a
 * gateway of their own over it. Where the app does not draw its own notifications, the message,
 * channel, doorbell and friend makers give no-op objects. The callbacks hold references, so the
 * services they reach must outlive the ones made here.
 */
#include "app/notification_makers.h"

#include <QDBusConnection>
#include <QDir>
#include <QUuid>

#include "app/app_shell.h"
#include "app/call_followers.h"
#include "app/call_holders.h"
#include "core/callbridge/voip_push_bridge.h"
#include "core/keys/push_key.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/media/face_directory.h"
#include "core/navigation/content_panes.h"
#include "core/network/auth_api.h"
#include "core/network/calls_api.h"
#include "core/network/server_api.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/settings/language.h"
#include "core/settings/notification_switch.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/message_send_pipeline.h"
#include "features/notifications/call_notifiers.h"
#include "features/notifications/desktop_channel_listener.h"
#include "features/notifications/linux/freedesktop_notifications.h"
#include "features/notifications/message_notifier.h"
#include "features/notifications/notification_service.h"
#include "features/notifications/pickup_box.h"
#include "features/servers/role_cache.h"
#include "features/servers/server_openers.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {
namespace {

// Looks a service up by its registered name. Type and name are paired by hand at the call, so T
// should be the type the maker gave to built(): "WindowRaiser", for one, is stored as the
// interface and not as WindowManagerRaiser.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// The texts of the effective language, read at each draw.
notifications::NotificationGateway::Texts textsOf(ServiceRegistry& r) {
  // The service is looked up once, here, but its locale is read in each call, so a language switch
  // shows in the next text without a new notifier. The capture refers to the service itself, so
  // the function may outlive this call but not the service.
  return [&language = the<settings::EffectiveLanguage>(r, "EffectiveLanguage")] {
    return lookupAppLocalizations(language.locale());
  };
}

// The 36-character form with hyphens and without braces. The message and the channel notifier both
// get it as newId.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The window's confirmed state is focused.
std::function<QCoro::Task<bool>()> focusedOf(ServiceRegistry& r) {
  return [&lifecycle = the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")]() -> QCoro::Task<bool> {
    // The confirmed state is awaited, so the answer may come later than the question. Callers have
    // to await it and cannot use it in a synchronous check.
    const AppWindowState state = co_await lifecycle.confirmedWindowState();
    co_return state == AppWindowState::focused;
  };
}

// A notifier over a gateway of its own, kept by the one holder.
template <typename Notifier>
struct WithGateway {
  // The extra arguments go to the notifier's constructor in the order given, with the gateway
  // added as the last one. The missed-call maker passes only textsOf(r), so its notifier is built
  // from the texts and the gateway.
  template <typename... Args>
  WithGateway(ServiceRegistry& r, notifications::DesktopNotifications& service, Clock& clock, Args&&... args)
      : gateway(textsOf(r), service, clock), notifier(std::forward<Args>(args)..., gateway) {}
  // Must stay declared before notifier. Members are built in declaration order and destroyed in
  // reverse, so the gateway exists when the notifier's constructor receives it and is still there
  // while the notifier is torn down.
  notifications::NotificationGateway gateway;
  Notifier notifier;
};

// The call signalling service as the native call bridge reaches it.
class SignalingForBridge final : public callbridge::CallSignalingPort {
 public:
  // Forwards the three calls unchanged, so the bridge knows the port and not the service. It owns
  // nothing: the service must outlive it.
  explicit SignalingForBridge(roommedia::CallSignalingService& service) : service_(service) {}
  void notifyNativeAccept(const QString& callId) override { service_.notifyNativeAccept(callId); }
  void notifyNativeDecline(const QString& callId) override { service_.notifyNativeDecline(callId); }
  void handleInbound(const QJsonObject& payload, const QString& type) override {
    service_.handleInbound(payload, type);
  }

 private:
  roommedia::CallSignalingService& service_;
};

}  // namespace

QCoro::Task<void> DesktopNotificationStep::clearTokenForLogout(bool tellServer) {
  // Called before the inner step is awaited, so the sign-out callback has run even when clearing
  // the token takes long or fails.
  if (signedOut_) signedOut_();
  co_await inner_.clearTokenForLogout(tellServer);
}

notifications::DesktopNotifications& appDesktopNotifications(ServiceRegistry& r) {
  // Read back from the handler's parts, which the "NotificationHandler" maker fills from the
  // shared slot. The caller so gets the same object the notifiers' gateways draw on and not a
  // second one.
  return *the<notifications::NotificationHandler>(r, "NotificationHandler").parts().service;
}

std::shared_ptr<home::CallFollower> doorbellFollower(CallStateHolder& holder, ServiceRegistry& registry) {
  auto doorbell = std::make_shared<notifications::IncomingCallDoorbell>(
      the<notifications::CallDoorbell>(registry, "CallDoorbell"), focusedOf(registry));
  // Both closures share the doorbell, which keeps it alive for as long as the follower keeps
  // either of them: one binds it to the session's stream and its present value, the other disposes
  // of it.
  return sessionFollower(
      holder, [doorbell](const auto& stream, const auto& now) { doorbell->bind(stream, now); },
      [doorbell] { doorbell->dispose(); });
}

// The makers run after this function has returned. They keep clock by reference, so it must
// outlive them and what they build; window is copied and asked at the time of use, and may answer
// null while there is no window.
void addNotificationMakers(Makers& m, Clock& clock, std::function<lifecycle::QtWindowManager*()> window) {
  // The process's one service over the session bus, made with its first user.
  auto service = std::make_shared<std::shared_ptr<notifications::FreedesktopNotifications>>();
  // The outer pointer is a slot that the copies of this lambda share. Makers capture serviceOf by
  // value, so the first one to call it fills the slot for the others too; with a plain shared
  // pointer here, each copy would make a service of its own. The returned reference holds as long
  // as some maker keeps the slot.
  const auto serviceOf = [service](ServiceRegistry& r) -> notifications::DesktopNotifications& {
    // The folder lies under the database's storage root: a root of /data/app gives
    // /data/app/notifications. The bus is passed as a function, so the service asks for the
    // connection itself.
    if (!*service) {
      const QString folder =
          QDir(the<storage::AppDatabase>(r, "AppDatabase").storageRoot()).filePath(QStringLiteral("notifications"));
      *service = std::make_shared<notifications::FreedesktopNotifications>([] { return QDBusConnection::sessionBus(); },
                                                                           folder);
    }
    return **service;
  };

  m.insert(QStringLiteral("NotificationRouter"), [window](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The app's router is made after the services that ask what is on screen.
    auto router = [&r]() -> navigation::Router* {
      // Looked up anew in each call, so the router is found once it has been made; until then the
      // answer is null and users of this function must allow for that. The registry is held by
      // reference and must outlive the notification router.
      const QString name = QStringLiteral("Router");
      return r.isBuilt(name) ? &r.ref<navigation::Router>(name) : nullptr;
    };
    // True only when there is a window and its size does not reach the desktop layout. Without a
    // window the answer is false, so the shell counts as not compact. The size is read in each
    // call, so resizing the window changes the answer.
    auto compact = [window] {
      lifecycle::QtWindowManager* shown = window();
      return shown && shown->window() && !design::desktopSurfacesOf(QSizeF(shown->window()->size()));
    };
    notifications::NotificationRouter::Parts parts;
    parts.router = router;
    parts.panes = &the<navigation::ContentPanes>(r, "ContentPanes");
    parts.compactShell = compact;
    // The router is resolved when a channel is opened, not when this maker runs, and may still be
    // null then. The compact check is handed on as a function, so it reflects the window at the
    // moment the opener asks.
    parts.openChannelOverServer = [router, compact](const navigation::ServerRouteArgs& server,
                                                    const navigation::ChannelRouteArgs& channel) {
      servers::ServerOpeners openers;
      openers.router = router();
      openers.compact = compact;
      servers::openChannelOverServer(openers, channel, server);
    };
    return built(std::make_shared<notifications::NotificationRouter>(std::move(parts)));
  });
  m.insert(QStringLiteral("WindowRaiser"), [window](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    // The raiser gets a lookup and not a window, so it can be made before the window is.
    auto raiser = std::make_shared<notifications::WindowManagerRaiser>(
        [window]() -> lifecycle::WindowManager* { return window(); });
    return built(std::shared_ptr<notifications::WindowRaiser>(raiser));
  });
  m.insert(QStringLiteral("ChannelTargets"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // A reference captured by reference binds to the object behind it, so the lambdas below stay
    // valid after this maker returns, for as long as the API lives. The other makers rely on the
    // same rule.
    auto& api = the<network::ServerApi>(r, "ServerApi");
    return built(std::make_shared<notifications::ChannelTargets>([&api] { return api.listServers(); },
                                                                 [&api](QString id) { return api.listChannels(id); }));
  });
  m.insert(QStringLiteral("WsMessageNotifier"), [serviceOf, &clock](ServiceRegistry& r, const QList<Built>&,
                                                                    const QVariant&) {
    // The name is registered either way, so NotificationHandler can take the address of a message
    // notifier without asking which build it runs in. The check comes before serviceOf(r), so this
    // maker does not create the desktop service when it is not needed.
    if (!AppConstants::drawsOwnNotifications()) {
      return built(
          std::shared_ptr<notifications::WsMessageNotifier>(std::make_shared<notifications::NoopWsMessageNotifier>()));
    }
    // WithGateway does not fit here: the notifier needs a Parts struct that is put together in the
    // constructor's body, so it is made last, behind a unique_ptr, once the gateway stands. The
    // gateway is declared first and therefore destroyed after it.
    struct Holder {
      Holder(ServiceRegistry& r, notifications::DesktopNotifications& service, Clock& clock)
          : gateway(textsOf(r), service, clock) {
        auto& previews = the<settings::NotificationPreviewToggleService>(r, "NotificationPreviewToggleService");
        auto& receipts = the<settings::ReadReceiptToggleService>(r, "ReadReceiptToggleService");
        auto& pipeline = the<sync::MessageSendPipeline>(r, "MessageSendPipeline");
        auto& socket = the<network::WsManager>(r, "WsManager");
        notifications::DesktopWsMessageNotifier::Parts parts;
        parts.database = &the<storage::AppDatabase>(r, "AppDatabase");
        parts.signedIn = &the<storage::TokenStorage>(r, "TokenStorage");
        parts.texts = textsOf(r);
        // The setting is loaded before it is read. The captured reference is used again after the
        // await, and captures live in the lambda object, not in the coroutine's frame, so the
        // function that holds this lambda must live until the task has ended.
        parts.previewsOn = [&previews]() -> QCoro::Task<bool> {
          co_await previews.load();
          co_return previews.isEnabled();
        };
        // Synchronous, unlike previewsOn: no load is awaited, so the answer is what the service
        // holds at that moment.
        parts.receiptsOn = [&receipts] { return receipts.isEnabled(); };
        parts.send = [&pipeline](QString conversation, QString text,
                                 std::optional<storage::Message> quoted) -> QCoro::Task<bool> {
          // The pipeline's detailed result is narrowed to a yes or no here; sync::succeeded()
          // decides which results count as sent, and the notifier does not learn the reason for a
          // failure.
          const sync::MessageSendResult result =
              co_await pipeline.send(std::move(conversation), std::move(text), std::move(quoted));
          co_return sync::succeeded(result);
        };
        parts.sendRead = [&socket](QString conversation, qint64 upTo) { socket.sendRead(conversation, upTo); };
        parts.newId = newUuid;
        notifier = std::make_unique<notifications::DesktopWsMessageNotifier>(std::move(parts), gateway);
      }
      notifications::NotificationGateway gateway;
      std::unique_ptr<notifications::DesktopWsMessageNotifier> notifier;
    };
    auto holder = std::make_shared<Holder>(r, serviceOf(r), clock);
    // An aliasing pointer: it points at the notifier but shares ownership of the whole holder, so
    // the gateway lives as long as somebody keeps the notifier. A pointer that owned the notifier
    // alone would leave it with a dead gateway. The other holders are handed out in the same way.
    return built(std::shared_ptr<notifications::WsMessageNotifier>(holder, holder->notifier.get()));
  });
  m.insert(QStringLiteral("ChannelNotificationListener"), [serviceOf, &clock](ServiceRegistry& r, const QList<Built>&,
                                                                              const QVariant&) {
    if (!AppConstants::drawsOwnNotifications()) {
      return built(std::shared_ptr<notifications::ChannelNotificationListener>(
          std::make_shared<notifications::NoopChannelNotificationListener>()));
    }
    struct Holder {
      Holder(ServiceRegistry& r, notifications::DesktopNotifications& service, Clock& clock)
          : gateway(textsOf(r), service, clock) {
        using Listener = notifications::DesktopChannelNotificationListener;
        auto& previews = the<settings::NotificationPreviewToggleService>(r, "NotificationPreviewToggleService");
        auto& socket = the<network::WsManager>(r, "WsManager");
        auto& servers = the<network::ServerApi>(r, "ServerApi");
        auto& levels = the<network::NotificationLevelApi>(r, "NotificationLevelApi");
        auto& faces = the<media::FaceDirectory>(r, "FaceDirectory");
        auto& lifecycle = the<lifecycle::AppLifecycleService>(r, "AppLifecycleService");
        auto& router = the<notifications::NotificationRouter>(r, "NotificationRouter");
        auto& database = the<storage::AppDatabase>(r, "AppDatabase");
        Listener::Parts parts;
        parts.database = &database;
        parts.signedIn = &the<storage::TokenStorage>(r, "TokenStorage");
        parts.texts = textsOf(r);
        parts.previewsOn = [&previews]() -> QCoro::Task<bool> {
          co_await previews.load();
          co_return previews.isEnabled();
        };
        // The context object bounds the subscription: Qt drops the connection when either the
        // context or the socket is destroyed, so no handle is returned for it.
        parts.subscribe = [&socket](QObject* context, Listener::EventSink sink) {
          QObject::connect(&socket, &network::WsManager::eventReceived, context, std::move(sink));
        };
        // Builds the index from channel id to names with one request for the servers and one for
        // the channels of each openable server, sent one after another: three openable servers
        // take four requests. An exception from one of them ends the whole build, since nothing is
        // caught here and no partial index is returned. If a channel id came twice, the later
        // entry would replace the earlier.
        parts.channels = [&servers]() -> QCoro::Task<QHash<QString, Listener::ChannelEntry>> {
          QHash<QString, Listener::ChannelEntry> index;
          const QList<network::ServerSummary> listed = co_await servers.listServers();
          for (const network::ServerSummary& server : network::openable(listed)) {
            const QList<network::ChannelSummary> channels = co_await servers.listChannels(server.id);
            for (const network::ChannelSummary& channel : channels) {
              index.insert(channel.id, Listener::ChannelEntry{channel.name, server.id, server.name});
            }
          }
          co_return index;
        };
        parts.level = [&levels](QString channelId) -> QCoro::Task<network::NotificationLevel> {
          const network::NotificationLevelState state = co_await levels.getChannelLevel(std::move(channelId));
          co_return state.level;
        };
        parts.members = [&servers](QString serverId) { return servers.listMembers(std::move(serverId)); };
        // Turns the member list into one bulk call: the stamps keep the listing's order and pair a
        // user id with an avatar that may be absent, while the names are keyed by id. Thirty
        // members give thirty stamps and a single upsert; an empty list still makes the call, with
        // both collections empty.
        parts.rememberFaces = [&faces](QList<network::ServerMember> members) -> QCoro::Task<void> {
          std::vector<std::pair<QString, std::optional<QString>>> stamps;
          QHash<QString, media::PersonNames> names;
          for (const network::ServerMember& member : members) {
            stamps.emplace_back(member.userId, member.avatar);
            names.insert(member.userId, media::PersonNames{member.displayName, member.username});
          }
          co_await faces.upsertManyStamped(network::FaceKind::user, std::move(stamps), std::move(names));
        };
        parts.cachedRoles = [&database](QString serverId) {
          return servers::readCachedRoles(database, std::move(serverId));
        };
        parts.viewing = [&router](const QString& channelId) { return router.isViewingChannel(channelId); };
        parts.focused = [&lifecycle]() -> QCoro::Task<bool> {
          const AppWindowState state = co_await lifecycle.confirmedWindowState();
          co_return state == AppWindowState::focused;
        };
        // Merges two sources into one subscription: the router's screen changes and the window's
        // state changes. Both call changed without a value, so the listener has to ask viewing and
        // focused again. The lifecycle service is itself the connection's context, so that
        // connection would last as long as the service; cancelling the returned subscription is
        // what ends both sooner.
        parts.screenChanges = [&router, &lifecycle](std::function<void()> changed) {
          auto screens = std::make_shared<Subscription>(router.onScreenChanges(changed));
          const QMetaObject::Connection focus =
              QObject::connect(&lifecycle, &lifecycle::AppLifecycleService::windowStateChanged, &lifecycle,
                               [changed](AppWindowState) { changed(); });
          return Subscription([screens, focus] {
            screens->cancel();
            QObject::disconnect(focus);
          });
        };
        parts.send = [&socket](QString channelId, QString clientId, QString text, std::optional<qint64> replyTo) {
          socket.sendChannelMessage(channelId, clientId, text, std::nullopt, false, replyTo);
        };
        parts.newId = newUuid;
        listener = std::make_unique<Listener>(std::move(parts), gateway);
      }
      notifications::NotificationGateway gateway;
      std::unique_ptr<notifications::DesktopChannelNotificationListener> listener;
    };
    auto holder = std::make_shared<Holder>(r, serviceOf(r), clock);
    return built(std::shared_ptr<notifications::ChannelNotificationListener>(holder, holder->listener.get()));
  });
  m.insert(QStringLiteral("NotificationHandler"),
           [serviceOf](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             notifications::NotificationHandler::Parts parts;
             parts.router = &the<notifications::NotificationRouter>(r, "NotificationRouter");
             parts.raiser = &the<notifications::WindowRaiser>(r, "WindowRaiser");
             parts.messages = &the<notifications::WsMessageNotifier>(r, "WsMessageNotifier");
             parts.channels = &the<notifications::ChannelNotificationListener>(r, "ChannelNotificationListener");
             parts.targets = &the<notifications::ChannelTargets>(r, "ChannelTargets");
             // The same object the notifiers draw on, since it comes from the shared slot. This
             // call is made on every build, so the desktop service is created here even where the
             // notifiers are no-ops.
             parts.service = &serviceOf(r);
             parts.texts = textsOf(r);
             parts.session = &the<storage::TokenStorage>(r, "TokenStorage");
             parts.resumed = [&lifecycle = the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")] {
               // Before the dot, lifecycle is the captured service; before the double colon it is
               // the namespace, because name lookup there skips variables. This reads the last
               // reported state without waiting, unlike the confirmed window state used for focus.
               return lifecycle.lastLifecycleState() == lifecycle::LifecycleState::resumed;
             };
             return built(std::make_shared<notifications::NotificationHandler>(std::move(parts)));
           });
  m.insert(QStringLiteral("NotificationService"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock) : pushKey(the<storage::SecureStore>(r, "SecureStore")) {
        auto& devices = the<network::DeviceApi>(r, "DeviceApi");
        notifications::NotificationService::Parts parts;
        parts.handler = &the<notifications::NotificationHandler>(r, "NotificationHandler");
        parts.registerToken = [&devices](QString token, std::optional<QString> key) {
          return devices.registerPushToken(std::move(token), std::move(key));
        };
        parts.clearToken = [&devices] { return devices.clearPushToken(); };
        // Captures the holder itself, which works because make_shared builds it in place and it is
        // not moved afterwards. pushKey is declared before service, so it is still alive while the
        // service is destroyed. The public half is what this callback gives out.
        parts.pushKey = [this] { return pushKey.publicHalf(); };
        // No push provider on this build: the push layer stays out.
        parts.mobilePush = AppConstants::kMobilePush;
        parts.clock = &clock;
        service = std::make_unique<notifications::NotificationService>(std::move(parts));
      }
      crypto::PushKey pushKey;
      std::unique_ptr<notifications::NotificationService> service;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return built(std::shared_ptr<notifications::NotificationService>(holder, holder->service.get()));
  });
  m.insert(QStringLiteral("ShownNotifications"), [serviceOf](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The service is set up first, so that it is reached even when nothing was shown in this run.
    auto& setUp = the<notifications::NotificationService>(r, "NotificationService");
    // initialize() is passed as a callback and not run here, so making this object does not yet
    // set the service up.
    return built(
        std::shared_ptr<session::ShownNotifications>(std::make_shared<notifications::DesktopShownNotifications>(
            serviceOf(r), [&setUp] { return setUp.initialize(); })));
  });
  m.insert(QStringLiteral("CallDoorbell"), [serviceOf, &clock](ServiceRegistry& r, const QList<Built>&,
                                                               const QVariant&) {
    if (!AppConstants::drawsOwnNotifications())
      return built(std::shared_ptr<notifications::CallDoorbell>(std::make_shared<notifications::NoopCallDoorbell>()));
    using Holder = WithGateway<notifications::DesktopCallDoorbell>;
    auto& previews = the<settings::NotificationPreviewToggleService>(r, "NotificationPreviewToggleService");
    std::function<QCoro::Task<bool>()> previewsOn = [&previews]() -> QCoro::Task<bool> {
      co_await previews.load();
      co_return previews.isEnabled();
    };
    // Past the clock, the arguments reach the doorbell's constructor as texts, database, preview
    // check and then the gateway. A mismatch with that constructor shows up as a compile error
    // inside WithGateway, not on this line.
    auto holder = std::make_shared<Holder>(r, serviceOf(r), clock, textsOf(r),
                                           the<storage::AppDatabase>(r, "AppDatabase"), std::move(previewsOn));
    return built(std::shared_ptr<notifications::CallDoorbell>(holder, &holder->notifier));
  });
  m.insert(
      QStringLiteral("FriendNotifier"), [serviceOf, &clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
        if (!AppConstants::drawsOwnNotifications())
          return built(std::shared_ptr<sync::FriendNotifier>(std::make_shared<notifications::NoopFriendNotifier>()));
        using Holder = WithGateway<notifications::DesktopFriendNotifier>;
        // Unlike the call doorbell, this notifier is given the focus check itself; the doorbell's
        // check is added by doorbellFollower.
        auto holder = std::make_shared<Holder>(r, serviceOf(r), clock, textsOf(r), focusedOf(r),
                                               the<storage::AppDatabase>(r, "AppDatabase"));
        return built(std::shared_ptr<sync::FriendNotifier>(holder, &holder->notifier));
      });
  m.insert(QStringLiteral("MissedCallNotice"),
           [serviceOf, &clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             // Always the desktop's: an invitation that cannot be opened is told of on every build.
             using Holder = WithGateway<notifications::DesktopMissedCallNotice>;
             auto holder = std::make_shared<Holder>(r, serviceOf(r), clock, textsOf(r));
             return built(std::shared_ptr<roommedia::MissedCallNotice>(holder, &holder->notifier));
           });
  m.insert(QStringLiteral("PickupBoxLocation"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<notifications::PickupBoxLocation>(
        std::make_shared<notifications::SharedContainerPickupBoxLocation>()));
  });
  m.insert(QStringLiteral("PickupBox"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Intake asks it as message sync's box; the eraser empties it as the session's.
    return built(
        std::make_shared<notifications::PickupBox>(the<notifications::PickupBoxLocation>(r, "PickupBoxLocation")));
  });
  m.insert(QStringLiteral("PickupBoxCollector"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto& processor = the<sync::InboundMessageProcessor>(r, "InboundMessageProcessor");
    // The collector gets the intake as a function, with message and context moved through, so it
    // does not depend on the processor's type. The processor must outlive it.
    auto intake = [&processor](sync::InboundMessage message, sync::InboundIntakeContext context) {
      return processor.intake(std::move(message), std::move(context));
    };
    return built(std::shared_ptr<lifecycle::PickupBoxCollector>(std::make_shared<notifications::PickupBoxCollector>(
        the<notifications::PickupBox>(r, "PickupBox"), std::move(intake),
        the<storage::TokenStorage>(r, "TokenStorage"))));
  });
  m.insert(QStringLiteral("VoipPushBridge"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : signaling(r.ref<roommedia::CallSignalingService>(QStringLiteral("CallSignalingService"))) {
        auto& devices = the<network::DeviceApi>(r, "DeviceApi");
        auto& calls = the<network::CallsApi>(r, "CallsApi");
        callbridge::VoipPushBridge::Parts parts;
        parts.session = &the<storage::TokenStorage>(r, "TokenStorage");
        parts.signaling = &signaling;
        parts.putToken = [&devices](QString token) { return devices.putVoipPushToken(std::move(token)); };
        parts.deleteToken = [&devices] { return devices.deleteVoipPushToken(); };
        // Declining through the API needs the caller and the conversation as well as the call id,
        // while notifyNativeDecline on the signalling port takes the call id alone.
        parts.decline = [&calls](QString callId, QString callerId, QString conversationId) {
          return calls.decline(std::move(callId), std::move(callerId), std::move(conversationId));
        };
        bridge = std::make_unique<callbridge::VoipPushBridge>(std::move(parts));
      }
      // The bridge is given this member's address, so it must stay declared before bridge: built
      // earlier and destroyed later.
      SignalingForBridge signaling;
      std::unique_ptr<callbridge::VoipPushBridge> bridge;
    };
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<callbridge::VoipPushBridge>(holder, holder->bridge.get()));
  });
  m.insert(QStringLiteral("NotificationSwitch"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Uses the store registered as "SecureStore", the same one the push key of NotificationService
    // is built over.
    return built(std::make_shared<settings::NotificationSwitch>(the<storage::SecureStore>(r, "SecureStore")));
  });
}

}  // namespace ravok::app
