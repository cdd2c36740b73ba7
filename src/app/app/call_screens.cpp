/*
 * Puts the call holder into the service registry and dresses it for the screens. Three makers
 * build the microphone gateway, the CallBloc and the shell's probe over that bloc; CallScreens
 * then takes the same bloc from the registry, installs the shared controls kit, builds the docked
 * strip, and gives each page's view model an environment with the bloc, stored names and router
 * moves. The router is held weakly throughout those moves, while the bloc is held by a shared
 * pointer. At a session's end a coroutine hangs up, waits a bounded time for the call to end, and
 * only then resets the bloc.
 */
#include "app/call_screens.h"

#include <QTimer>

#include "app/call_holders.h"
#include "app/router_pages.h"
#include "app/service_registry.h"
#include "core/base/completer.h"
#include "core/calls/call_crypto.h"
#include "core/crypto/first_message.h"
#include "core/identity/user_label.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/navigation/router.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"
#include "core/storage/app_database.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/token_storage.h"
#include "features/calls/active_call_view_model.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/calls/call_strip_model.h"
#include "features/calls/ring_screens.h"
#include "shared/callcontrols/call_controls.h"
#include "shared/callcontrols/control_ports.h"
#include "shared/design/links/url_launcher.h"

namespace ravok::app {

namespace {

// The reference carries no ownership. Code that must keep a service alive takes `get` instead, as
// Held does for the CallBloc.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// These must equal the router's locations character for character: a page knows it is on top by
// comparing its own constant with the top route's location.
const QString kOutgoing = QStringLiteral("/calls/outgoing");
const QString kIncoming = QStringLiteral("/calls/incoming");
const QString kActive = QStringLiteral("/calls/active");

// The caller's name from what this device stored: the face directory, then the conversation.
class StoredCallerNames final : public callscreens::CallerNames {
 public:
  explicit StoredCallerNames(storage::AppDatabase& database) : database_(database) {}
  // A stored row with neither a display name nor a username counts as no name at all, so the
  // caller gets nullopt instead of something resolved from the bare id.
  QCoro::Task<std::optional<QString>> faceName(QString userId) override {
    auto read = [userId](storage::Connection& db) {
      return storage::faceDirectoryNames(db, QStringLiteral("user"), {userId});
    };
    const QHash<QString, storage::FaceNames> names = co_await database_.run(std::move(read));
    const auto row = names.constFind(userId.trimmed());
    if (row == names.constEnd() || (!row->displayName && !row->username)) co_return std::nullopt;
    co_return identity::resolveUserName(row->displayName, userId, row->username);
  }
  // Reads every conversation and scans for the id. A blank participant name does not count: "  "
  // trims to an empty string, the loop goes on, and the answer ends as nullopt.
  QCoro::Task<std::optional<QString>> conversationName(QString conversationId) override {
    auto read = [](storage::Connection& db) { return storage::getConversations(db); };
    const std::vector<storage::Conversation> rows = co_await database_.run(std::move(read));
    for (const storage::Conversation& row : rows) {
      if (row.id != conversationId) continue;
      const QString name = row.participantName.value_or(QString()).trimmed();
      if (!name.isEmpty()) co_return name;
    }
    co_return std::nullopt;
  }

 private:
  storage::AppDatabase& database_;
};

}  // namespace

void addCallScreenMakers(Makers& m) {
  m.insert(QStringLiteral("MicPermissionGateway"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    // The gateway keeps a pointer to the launcher, so both live in one allocation, and the
    // launcher is declared first so that it is destroyed last.
    struct Holder {
      design::DesktopUrlLauncher launcher;
      callscreens::DefaultMicPermissionGateway gateway{&launcher};
    };
    auto holder = std::make_shared<Holder>();
    // An aliasing pointer: it points at the gateway but shares ownership of the whole Holder, so
    // the launcher lives as long as anyone holds the gateway.
    return built(std::shared_ptr<callscreens::MicPermissionGateway>(holder, &holder->gateway));
  });
  m.insert(QStringLiteral("CallBloc"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The bloc is declared after the signaling adapter it points to, so it is destroyed first and
    // never sees a dead adapter.
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : signaling(the<roommedia::CallSignalingService>(r, "CallSignalingService")) {}
      callscreens::ServiceCallSignaling signaling;
      std::unique_ptr<callscreens::CallBloc> bloc;
    };
    auto holder = std::make_shared<Holder>(r);
    auto& lifecycle = the<lifecycle::AppLifecycleService>(r, "AppLifecycleService");
    callscreens::CallBloc::Dependencies d;
    d.signaling = &holder->signaling;
    d.media = &the<roommedia::LiveKitRoomMedia>(r, "LiveKitRoomMedia");
    // Called for each new seed, so every one is drawn afresh from the system's random source at
    // the length CallCrypto asks for.
    d.newSeed = [] { return crypto::RandomSource::system().secret(calls::CallCrypto::seedSize); };
    d.microphone = &the<callscreens::MicPermissionGateway>(r, "MicPermissionGateway");
    d.signedIn = &the<storage::TokenStorage>(r, "TokenStorage");
    // The desktop has no native call service.
    d.native = nullptr;
    // The listener hears true for the hidden state and false for every other window state. The
    // connection sits behind a shared pointer so that the Subscription's closure can cut it later.
    d.windowHidden = [&lifecycle](std::function<void(bool)> hidden) {
      auto connection = std::make_shared<QMetaObject::Connection>(
          QObject::connect(&lifecycle, &lifecycle::AppLifecycleService::windowStateChanged, &lifecycle,
                           [hidden](AppWindowState state) { hidden(state == AppWindowState::hidden); }));
      return Subscription([connection] { QObject::disconnect(*connection); });
    };
    d.audioPrefs = &the<storage::LocalAudioPrefs>(r, "LocalAudioPrefs");
    d.outputVolume = &the<settings::OutputVolumeService>(r, "OutputVolumeService");
    // Made last, once the holder has its final heap address, because the dependencies already
    // carry a raw pointer to its signaling member.
    holder->bloc = std::make_unique<callscreens::CallBloc>(std::move(d));
    return built(std::shared_ptr<callscreens::CallBloc>(holder, holder->bloc.get()));
  });
  // The shell's face of the holder: what the strip, the doorbell, the voice holder and quitting read.
  m.insert(QStringLiteral("ActiveCallProbe"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<CallStateHolder>(the<navigation::Router>(r, "Router"),
                                                   r.get<callscreens::CallBloc>(QStringLiteral("CallBloc"))));
  });
}

struct CallScreens::Held {
  explicit Held(CallScreensParts p)
      : parts(p),
        bloc(p.registry->get<callscreens::CallBloc>(QStringLiteral("CallBloc"))),
        names(the<storage::AppDatabase>(*p.registry, "AppDatabase")),
        picks(the<roommedia::AudioDevicePicks>(*p.registry, "AudioDevicePicks")),
        noise(the<roommedia::NoiseSuppressionLevels>(*p.registry, "NoiseSuppressionLevels")),
        kit({&picks, &noise, p.overlays, p.translations, {}}),
        fallbackToasts(&noise, p.overlays, p.translations) {
    // Installed process-wide from the constructor body, when the kit and the picks and levels it
    // points to are fully built.
    callcontrols::CallControlsKit::install(&kit);
    // The strip is no page, so it asks with an empty location and takes only what does not depend
    // on one: the clock, push to talk, `push` and `routerChanges`. Its `onTop` goes unused.
    const callscreens::CallScreenEnv dock = env(QString());
    callscreens::CallStripMoves moves;
    QPointer<navigation::Router> router(p.router);
    moves.topLocation = [router] { return router ? navigation::topLocationOf(*router) : QString(); };
    moves.routerChanges = dock.moves.routerChanges;
    moves.push = dock.moves.push;
    strip = std::make_unique<callscreens::CallStripModel>(*bloc, *dock.clock, p.translations, std::move(moves));
    strip->setPushToTalk(dock.pushToTalk);
  }
  // Withdraws the kit only if it is still the current one, so a kit installed later by someone
  // else stays. This body runs before the members are destroyed, so the global pointer is cleared
  // while the kit still exists.
  ~Held() {
    if (callcontrols::CallControlsKit::current() == &kit) callcontrols::CallControlsKit::install(nullptr);
  }

  // What a call screen at `location` is given.
  callscreens::CallScreenEnv env(const QString& location) {
    callscreens::CallScreenEnv e;
    e.bloc = bloc.get();
    e.translations = parts.translations;
    e.overlays = parts.overlays;
    e.names = &names;
    e.pushToTalk = &parts.registry->ref<settings::PushToTalkService>(QStringLiteral("PushToTalkService"));
    e.audioPrefs = &parts.registry->ref<storage::LocalAudioPrefs>(QStringLiteral("LocalAudioPrefs"));
    // The moves may be called after the router is gone. Then `onTop` and `canPop` answer false,
    // and the navigating ones do nothing.
    QPointer<navigation::Router> router(parts.router);
    e.moves.onTop = [router, location] {
      const navigation::StackPage* top = router ? router->topPage() : nullptr;
      return top && top->route.location == location;
    };
    e.moves.canPop = [router] { return router && router->canPop(); };
    e.moves.pop = [router] {
      if (router) router->pop();
    };
    e.moves.go = [router](const QString& to) {
      if (router) router->go(to);
    };
    e.moves.replace = [router](const QString& to) {
      if (router) router->pushReplacement(to);
    };
    e.moves.push = [router](const QString& to) {
      if (router) router->push(to);
    };
    // The connection has no receiver object, so it lasts until the Subscription cuts it or the
    // router is destroyed; a listener that captures an object must not outlive that object. With
    // no router the Subscription is empty.
    e.moves.routerChanges = [router](std::function<void()> listener) {
      if (!router) return Subscription();
      auto connection =
          std::make_shared<QMetaObject::Connection>(QObject::connect(router, &navigation::Router::changed, listener));
      return Subscription([connection] { QObject::disconnect(*connection); });
    };
    return e;
  }

  // The order of these members matters. The kit takes the addresses of `picks` and `noise`, the
  // toasts that of `noise`, and the strip refers to the bloc; since destruction runs backwards,
  // each goes before what it points to.
  CallScreensParts parts;
  std::shared_ptr<callscreens::CallBloc> bloc;
  StoredCallerNames names;
  callcontrols::AppDevicePicks picks;
  callcontrols::AppNoiseLevels noise;
  callcontrols::CallControlsKit kit;
  // Over the shell's own overlays: a call or voice room falling back from High is told on
  // whatever page is open, once per room.
  callcontrols::NoiseSuppressionFallbackToasts fallbackToasts;
  std::unique_ptr<callscreens::CallStripModel> strip;
};

CallScreens::CallScreens(CallScreensParts parts) : held_(std::make_unique<Held>(parts)) {}

CallScreens::~CallScreens() = default;

// Still owned by CallScreens: the pointer is good only as long as that object lives.
callscreens::CallStripModel* CallScreens::strip() const { return held_->strip.get(); }

QUrl CallScreens::stripView() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Calls/CallStrip.qml")); }

void CallScreens::addPages(PageDirectory& directory) {
  // The page factories capture this raw pointer, so the directory must not make a call page once
  // CallScreens is gone. The view models also get the address of `names` inside it. Each opening
  // builds a fresh environment, and the model belongs to the given parent.
  Held* held = held_.get();
  directory.add(QStringLiteral("IncomingCallPage"),
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Calls/IncomingCallPage.qml")),
                 [held](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return new callscreens::IncomingCallViewModel(held->env(kIncoming), parent);
                 }});
  directory.add(QStringLiteral("OutgoingCallPage"),
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Calls/OutgoingCallPage.qml")),
                 [held](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return new callscreens::OutgoingCallViewModel(held->env(kOutgoing), parent);
                 }});
  directory.add(QStringLiteral("ActiveCallPage"),
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Calls/ActiveCallPage.qml")),
                 [held](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return new callscreens::ActiveCallViewModel(held->env(kActive), {}, parent);
                 }});
}

// The bloc is taken by value so that the coroutine's frame keeps it alive across the wait. A null
// bloc means there is nothing to end.
QCoro::Task<void> endCallAtSessionEnd(std::shared_ptr<callscreens::CallBloc> bloc) {
  if (!bloc) co_return;
  const calls::CallState now = bloc->state().session.state;
  if (now != calls::CallState::idle && now != calls::CallState::ended) {
    // The state watcher and the timer each hold a copy; whichever completes it first ends the
    // wait.
    Completer<void> out;
    // Connected before the hang-up is added, or a call that ends inside `add` would change state
    // with nobody listening.
    const QMetaObject::Connection watch =
        QObject::connect(bloc.get(), &callscreens::CallBloc::stateChanged, bloc.get(), [bloc, out]() mutable {
          const calls::CallState s = bloc->state().session.state;
          if (s == calls::CallState::idle || s == calls::CallState::ended) out.complete();
        });
    // The hang-up ends the call at once whatever the socket does; the bound only keeps a holder
    // that never answers from holding up the sign-out.
    QTimer::singleShot(5000, bloc.get(), [out]() mutable { out.complete(); });
    bloc->add(callscreens::CallHangup{});
    // Read again because the hang-up may already have taken effect. If an active call is `ended`
    // by now, the wait is skipped; if it is still on its way down, the coroutine suspends until
    // the watcher or the timer answers.
    const calls::CallState after = bloc->state().session.state;
    if (after != calls::CallState::idle && after != calls::CallState::ended) co_await out.wait();
    // The watcher's closure owns a share of the bloc, and the bloc owns the connection as its
    // sender. Without this disconnect the two would keep each other alive for good.
    QObject::disconnect(watch);
  }
  // Reached on every path with a bloc: with no call running, after a clean end, and after the
  // timeout. So what an already ended call left behind is cleared too.
  bloc->add(callscreens::CallReset{});
  bloc->forgetOwnUser();
}

}  // namespace ravok::app
