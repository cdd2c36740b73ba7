/*
 * Makes the app's single voice channel holder and carries its state to whoever needs it: quitting,
 * the shortcut toggles, the server screens, the bars, the return mark and the room views. Requests
 * go in as events added to the holder. State comes back through its stateChanged signal, which
 * VoiceScreens fans out, sending status and toggle state on only when they differ from the last
 * sent. View models are made from part structs filled here, whose callbacks hold guarded pointers,
 * so one that outlives the screens or the router does nothing. The VoiceScreens constructor
 * fetches the holder by name, so its maker must be registered first.
 */
#include "app/voice_screens.h"

#include "core/base/task.h"
#include "features/voice/share_box.h"

#include <QGuiApplication>

#include "app/call_holders.h"
#include "app/service_registry.h"
#include "core/base/completer.h"
#include "core/calls/call_crypto.h"
#include "core/crypto/first_message.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/lifecycle/full_screen_display.h"
#include "core/navigation/router.h"
#include "core/network/auth_api.h"
#include "core/settings/language.h"
#include "core/settings/voice_shortcuts.h"
#include "features/servers/views/server_user_cards.h"
#include "features/voice/voice_room_page_model.h"
#include "l10n/app_localizations.h"

namespace ravok::app {

namespace {

// The name is a plain string that the compiler cannot check against T, so each call must pair the
// two exactly as the service was registered.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// Both pushed by the bar and compared with the top page in roomPage(), so the two uses must stay
// the same text.
const QString kRoomLocation = QStringLiteral("/voice/room");

// Reduces the holder's state to what the shortcut toggles read. The result is compared with the
// previous one in stateChanged(), so a field added here also decides when the toggles are told of
// a change.
roommedia::VoiceToggleState togglesOf(const voice::VoiceChannelState& s) {
  roommedia::VoiceToggleState t;
  switch (s.status) {
    case voice::VoiceChannelStatus::connecting:
      t.status = roommedia::VoiceToggleStatus::joining;
      break;
    case voice::VoiceChannelStatus::inChannel:
      t.status = roommedia::VoiceToggleStatus::inChannel;
      break;
    case voice::VoiceChannelStatus::lost:
      t.status = roommedia::VoiceToggleStatus::lost;
      break;
    // The toggles do not tell a closed channel from being out, so both end in the same status;
    // voiceStatusOf() keeps them apart.
    case voice::VoiceChannelStatus::out:
    case voice::VoiceChannelStatus::closed:
      t.status = roommedia::VoiceToggleStatus::out;
      break;
  }
  t.reconnecting = s.isReconnecting;
  t.muted = s.isMuted;
  t.deafened = s.isDeafened;
  t.serverMuted = s.isServerMuted;
  t.micHold = s.micHold;
  return t;
}

}  // namespace

// Keeps all five statuses distinct, unlike togglesOf(): a closed channel is closed here but out
// there. The out case leaves the switch and shares the final return, which also answers for a
// value outside the enumerators.
lifecycle::VoiceStatus voiceStatusOf(voice::VoiceChannelStatus status) {
  switch (status) {
    case voice::VoiceChannelStatus::connecting:
      return lifecycle::VoiceStatus::connecting;
    case voice::VoiceChannelStatus::inChannel:
      return lifecycle::VoiceStatus::inChannel;
    case voice::VoiceChannelStatus::lost:
      return lifecycle::VoiceStatus::lost;
    case voice::VoiceChannelStatus::closed:
      return lifecycle::VoiceStatus::closed;
    case voice::VoiceChannelStatus::out:
      break;
  }
  return lifecycle::VoiceStatus::out;
}

void addVoiceScreenMakers(Makers& m) {
  m.insert(QStringLiteral("VoiceChannelBloc"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Keeps the two adapters together with the bloc that holds raw pointers to them. Members are
    // destroyed in reverse order, so the bloc, declared last, goes while signaling and socket
    // still exist; moving it up would leave it with dangling pointers during its destruction.
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : signaling(the<roommedia::VoiceChannelSignalingService>(r, "VoiceChannelSignalingService")),
            socket(the<network::WsManager>(r, "WsManager")) {}
      voice::ServiceVoiceSignaling signaling;
      voice::WsVoiceSocket socket;
      std::unique_ptr<voice::VoiceChannelBloc> bloc;
    };
    auto holder = std::make_shared<Holder>(r);
    auto& devices = the<network::DeviceApi>(r, "DeviceApi");
    auto& calls = the<CallStateHolder>(r, "ActiveCallProbe");
    auto& lifecycle = the<lifecycle::AppLifecycleService>(r, "AppLifecycleService");
    auto& language = the<settings::EffectiveLanguage>(r, "EffectiveLanguage");
    voice::VoiceChannelBloc::Dependencies d;
    d.media = &the<roommedia::LiveKitRoomMedia>(r, "LiveKitRoomMedia");
    d.signaling = &holder->signaling;
    d.presence = &the<sync::VoicePresenceStore>(r, "VoicePresenceStore");
    d.signedIn = &the<storage::TokenStorage>(r, "TokenStorage");
    d.socket = &holder->socket;
    // The user id is taken by value so that the coroutine owns its text instead of referring to
    // the caller's. Only the device ids are passed on, in the order they were listed. DeviceApi is
    // captured by reference and must outlive the bloc.
    d.listDevices = [&devices](QString userId) -> QCoro::Task<QList<qint64>> {
      const QList<network::DeviceEntry> listed = co_await devices.listDevices(std::move(userId));
      QList<qint64> ids;
      for (const network::DeviceEntry& e : listed) ids.append(e.deviceId);
      co_return ids;
    };
    // Asked anew at each use. Every call state except idle and ended counts as being on a call, so
    // a state added to the enumeration counts as one too until it is excluded here.
    d.onCall = [&calls] {
      const lifecycle::CallSessionState s = calls.callState();
      return s != lifecycle::CallSessionState::idle && s != lifecycle::CallSessionState::ended;
    };
    // Reports true when the window becomes hidden and false on a change to any other state.
    // Nothing is reported at subscription, only at the next change. The returned subscription
    // carries the connection handle, which is what lets its closure disconnect the listener.
    d.windowHidden = [&lifecycle](std::function<void(bool)> hidden) {
      auto connection = std::make_shared<QMetaObject::Connection>(
          QObject::connect(&lifecycle, &lifecycle::AppLifecycleService::windowStateChanged, &lifecycle,
                           [hidden](AppWindowState state) { hidden(state == AppWindowState::hidden); }));
      return Subscription([connection] { QObject::disconnect(*connection); });
    };
    // Looks the texts up at each call, so a language changed while the holder lives is picked up.
    d.texts = [&language] { return language.localizations(); };
    d.audioPrefs = &the<storage::LocalAudioPrefs>(r, "LocalAudioPrefs");
    d.outputVolume = &the<settings::OutputVolumeService>(r, "OutputVolumeService");
    d.directory = &the<roommedia::VoiceChannelDirectory>(r, "VoiceChannelDirectory");
    d.newSeed = [] { return crypto::RandomSource::system().secret(calls::CallCrypto::seedSize); };
    holder->bloc = std::make_unique<voice::VoiceChannelBloc>(std::move(d));
    // The returned pointer points at the bloc but shares ownership of the whole Holder. Whoever
    // keeps the bloc thereby keeps its adapters alive; a pointer owning the bloc alone would lose
    // them when this function returns.
    return built(std::shared_ptr<voice::VoiceChannelBloc>(holder, holder->bloc.get()));
  });
}

// ---- the holder's faces ----

VoiceScreens::VoiceScreens(VoiceScreensParts parts)
    : parts_(parts), bloc_(parts_.registry->get<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc"))) {
  // Both last values are taken before the signal is connected, so the first stateChanged is
  // measured against the real starting state. With lastStatus_ still empty, any first change would
  // be announced as a new status.
  lastStatus_ = voiceStatus();
  lastToggles_ = toggleState();
  connect(bloc_.get(), &voice::VoiceChannelBloc::stateChanged, this, &VoiceScreens::stateChanged);
  QPointer<l10n::Translations> translations(parts_.translations);
  moderationToasts_ = std::make_unique<voice::VoiceModerationToasts>(bloc_.get(), parts_.overlays, [translations] {
    // Read for each lookup, so the toasts follow the current locale. Missing translations and an
    // empty locale name both fall back to English.
    const QString locale = translations ? translations->localeName() : QString();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  });
  bar_ = std::make_unique<voice::VoiceBarViewModel>(barParts(), voice::VoiceBarPlacement::strip);
  QPointer<VoiceScreens> self(this);
  voice::VoiceReturnMarkParts mark;
  mark.bloc = bloc_.get();
  mark.presence = &parts_.registry->ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"));
  mark.translations = parts_.translations;
  mark.serverNameOf = parts_.serverNameOf;
  mark.serverList = parts_.serverList;
  // The ids handed in are ignored: reveal() reads the server and channel from the holder's state
  // at the moment of the click.
  mark.reveal = [self](const QString&, const QString&) {
    if (self) self->reveal();
  };
  mark_ = std::make_unique<voice::VoiceReturnMarkViewModel>(std::move(mark));
}

// Fills what the window's strip and the server view's column bars have in common. selectChannel is
// left unset here; voicePanes() sets it for the column.
voice::VoiceBarParts VoiceScreens::barParts() {
  voice::VoiceBarParts bar;
  bar.bloc = bloc_.get();
  bar.presence = &parts_.registry->ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"));
  bar.translations = parts_.translations;
  bar.pushToTalk = &parts_.registry->ref<settings::PushToTalkService>(QStringLiteral("PushToTalkService"));
  QPointer<navigation::Router> router(parts_.router);
  bar.openRoom = [router] {
    if (router) router->push(kRoomLocation);
  };
  QPointer<VoiceScreens> self(this);
  bar.openShareBox = [self] {
    if (self) self->openShareBox();
  };
  return bar;
}

QObject* VoiceScreens::returnMark() const { return mark_.get(); }

QUrl VoiceScreens::voiceBarView() const {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceBar.qml"));
}

QUrl VoiceScreens::returnMarkView() const {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceReturnMark.qml"));
}

void VoiceScreens::openShareBox() {
  // The flag is raised before the box is asked for and lowered when the wait ends, so a second
  // request in between is dropped. Without an overlay presenter nothing opens and the flag stays
  // down.
  if (!parts_.overlays || shareBoxOpen_) return;
  shareBoxOpen_ = true;
  QPointer<VoiceScreens> self(this);
  // The pointers are passed as parameters instead of being captured. A coroutine copies its
  // parameters into its own frame, while captures live in the lambda object, a temporary that is
  // gone at the end of this statement, long before the box is answered.
  runDetached(QStringLiteral("share box"),
              [](QPointer<VoiceScreens> self, design::OverlayPresenter* overlays,
                 QPointer<voice::VoiceChannelBloc> bloc, l10n::Translations* translations) -> QCoro::Task<void> {
                co_await voice::askForShareBox(*overlays, bloc, translations);
                // The screens may have been destroyed while the box was open, so the guarded
                // pointer is checked again after the wait.
                if (self) self->shareBoxOpen_ = false;
              }(self, parts_.overlays, bloc_.get(), parts_.translations));
}

VoiceScreens::~VoiceScreens() = default;

// Runs at each change of the holder. The first two announcements go out every time, the other two
// only for a new value. Muting in a channel, for example, leaves the status at inChannel, so
// statuses_ stays silent, while muted turns from false to true and toggles_ publishes.
void VoiceScreens::stateChanged() {
  emit changed();
  // The number carries nothing; changes() drops it before calling its listener.
  changes_.publish(0);
  const lifecycle::VoiceStatus status = voiceStatus();
  if (status != lastStatus_) {
    // Stored before listeners are told, so that a listener causing another state change is
    // compared with the new value and not told the same status twice.
    lastStatus_ = status;
    statuses_.notify(status);
  }
  const roommedia::VoiceToggleState toggles = toggleState();
  if (toggles != lastToggles_) {
    lastToggles_ = toggles;
    toggles_.publish(toggles);
  }
}

roommedia::VoiceToggleState VoiceScreens::toggleState() const { return togglesOf(bloc_->state()); }

void VoiceScreens::reveal() {
  const voice::VoiceChannelState& s = bloc_->state();
  // Needs the workspace callback and both ids, otherwise nothing happens. A missing channel name
  // does not stop it and is passed as an empty string.
  if (parts_.showInWorkspace && s.serverId && s.channelId) {
    parts_.showInWorkspace(*s.serverId, *s.channelId, s.channelName.value_or(QString()));
  }
}

QCoro::Task<void> VoiceScreens::leaveForSessionEnd() { co_await leaveVoiceRoomAtSessionEnd(bloc_); }

// Takes the shared pointer by value so the coroutine keeps the holder alive across its wait. An
// active room is left and waited for, a closed one is only dismissed, and a holder that is already
// out goes straight to forgetting the user.
QCoro::Task<void> leaveVoiceRoomAtSessionEnd(std::shared_ptr<voice::VoiceChannelBloc> bloc) {
  if (!bloc) co_return;
  if (bloc->state().isActive()) {
    Completer<void> out;
    // Connected before the leave is requested, so a change that happens inside add() is not
    // missed.
    const QMetaObject::Connection watch =
        QObject::connect(bloc.get(), &voice::VoiceChannelBloc::stateChanged, bloc.get(), [bloc, out]() mutable {
          if (!bloc->state().isActive()) out.complete();
        });
    bloc->add(voice::VoiceChannelLeaveRequested{});
    // If add() already ended the room, there is nothing left to wait for.
    if (bloc->state().isActive()) co_await out.wait();
    // The connected lambda holds a share of the holder that emits to it. Disconnecting releases
    // that share; left connected, the holder would keep itself alive.
    QObject::disconnect(watch);
  } else if (bloc->state().status == voice::VoiceChannelStatus::closed) {
    bloc->add(voice::VoiceChannelLeaveRequested{});
  }
  // Comes after the wait, because voiceState() still reads the own user id while the room is
  // active.
  bloc->forgetOwnUser();
}

servers::VoiceChannelView VoiceScreens::voiceState() const {
  const voice::VoiceChannelState& s = bloc_->state();
  servers::VoiceChannelView view;
  view.status = voiceStatusOf(s.status);
  view.channelId = s.channelId;
  view.refusal = s.refusal;
  view.refusedChannelId = s.refusedChannelId;
  view.muted = s.isMuted;
  view.deafened = s.isDeafened;
  // The own user id is given only while the room is active; otherwise the view keeps its default.
  if (s.isActive()) view.selfUserId = bloc_->ownUserId();
  return view;
}

// Null unless the holder is in exactly this channel, so callers must check. The view belongs to
// the media engine, not to the caller.
roommedia::RoomView* VoiceScreens::roomOf(const QString& channelId) {
  if (!bloc_->state().isIn(channelId)) return nullptr;
  return &bloc_->media().view(channelId);
}

void VoiceScreens::join(const servers::VoiceChannelJoinRequested& request) {
  // The fields are matched by position. The two ids, the two flags and the two names are of like
  // types, so swapping a pair would still compile.
  bloc_->add(voice::VoiceChannelJoinRequested{request.channelId, request.serverId, request.muted, request.deafened,
                                              request.channelName, request.serverName});
}

void VoiceScreens::channelsNarrowed(const QString& serverId, const QHash<QString, QString>& names) {
  bloc_->add(voice::VoiceChannelChannelsNarrowed{serverId, names});
}

// Shared by the workspace's voice pane and the full page. Each call returns a fresh struct, which
// lets roomPage() clear openCard without touching the pane's.
voice::VoiceRoomParts VoiceScreens::roomParts() {
  voice::VoiceRoomParts parts;
  parts.bloc = bloc_.get();
  parts.presence = &parts_.registry->ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"));
  parts.audioPrefs = &parts_.registry->ref<storage::LocalAudioPrefs>(QStringLiteral("LocalAudioPrefs"));
  parts.pushToTalk = &parts_.registry->ref<settings::PushToTalkService>(QStringLiteral("PushToTalkService"));
  parts.translations = parts_.translations;
  parts.overlays = parts_.overlays;
  parts.fullScreen = &parts_.registry->ref<lifecycle::FullScreenDisplay>(QStringLiteral("FullScreenDisplay"));
  QPointer<VoiceScreens> self(this);
  parts.openShareBox = [self](QQuickItem*) {
    if (self) self->openShareBox();
  };
  // A tile opens its occupant's card through the card host of the server view around it.
  parts.openCard = [](const sync::VoiceOccupant& occupant, QString channelId, QQuickItem* context, QPointF at) {
    // With no card host above the tile, the request is dropped.
    if (servers::ServerUserCards* cards = servers::UserCardScope::openerAbove(context))
      cards->open(occupant, channelId, context, at);
  };
  return parts;
}

// The factories run later, once per pane or bar, and return null if the screens are gone by then.
// What they return is owned by the parent passed in.
servers::VoicePanes VoiceScreens::voicePanes() {
  servers::VoicePanes panes;
  panes.view = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceRoomView.qml"));
  QPointer<VoiceScreens> self(this);
  panes.make = [self](const QString& channelId, const QString& channelName, const QString& serverId,
                      QObject* parent) -> QObject* {
    if (!self) return nullptr;
    return new voice::VoiceRoomViewModel(self->roomParts(), channelId, channelName, serverId, parent);
  };
  panes.barView = voiceBarView();
  panes.makeBar = [self](const QString& serverId,
                         std::function<void(const QString& channelId, const QString& title)> select,
                         QObject* parent) -> QObject* {
    if (!self) return nullptr;
    voice::VoiceBarParts parts = self->barParts();
    parts.selectChannel = std::move(select);
    return new voice::VoiceBarViewModel(std::move(parts), voice::VoiceBarPlacement::column, serverId, parent);
  };
  return panes;
}

QObject* VoiceScreens::roomPage(QObject* parent) {
  voice::RoomPageMoves moves;
  QPointer<navigation::Router> router(parts_.router);
  moves.canPop = [router] { return router && router->canPop(); };
  moves.pop = [router] {
    if (router) router->pop();
  };
  moves.onTop = [router] {
    const navigation::StackPage* top = router ? router->topPage() : nullptr;
    return top && top->route.location == kRoomLocation;
  };
  // The listener is connected without a context object, so only the returned subscription or the
  // router's end stops it. The subscription must therefore go before whatever the listener refers
  // to. Without a router an empty subscription is returned.
  moves.routerChanges = [router](std::function<void()> listener) {
    if (!router) return Subscription();
    auto connection =
        std::make_shared<QMetaObject::Connection>(QObject::connect(router, &navigation::Router::changed, listener));
    return Subscription([connection] { QObject::disconnect(*connection); });
  };
  // The page stands outside every server view, so no card host is above its tiles.
  voice::VoiceRoomParts parts = roomParts();
  parts.openCard = {};
  return new voice::VoiceChannelRoomPageModel(std::move(parts), std::move(moves), {}, parent);
}

void addVoicePages(PageDirectory& directory, VoiceScreens& screens) {
  QPointer<VoiceScreens> held(&screens);
  directory.add(QStringLiteral("VoiceChannelRoomPage"),
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceChannelRoomPage.qml")),
                 [held](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   if (!held) return nullptr;
                   return held->roomPage(parent);
                 }});
}

}  // namespace ravok::app
