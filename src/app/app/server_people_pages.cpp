/*
 * Registers the server members, server roles and channel placeholder pages, and supplies the ports
 * a user card works through. One PeoplePages object stands behind the page factories: it makes the
 * shared services on first use, builds the blocs over them, and keeps a single friend scope for
 * the cards. Socket events reach the members blocs through SocketDoorbells, while friend actions
 * go from a card through CubitFriendVerbScope to the friends cubit and come back as a line of
 * text. The directory's factories hold only a plain pointer to PeoplePages, so the caller must
 * keep the returned pointer for as long as pages can be made.
 */
#include "app/server_people_pages.h"

#include "app/bot_pages.h"
#include "app/service_media_sources.h"
#include "app/service_registry.h"
#include "core/base/task.h"
#include "core/media/face_directory.h"
#include "core/navigation/router.h"
#include "core/network/ws_events.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "features/conversations/conversations_env.h"
#include "features/people/friends_cubit.h"
#include "features/people/friends_page_view_model.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/pages/members_page_model.h"
#include "features/servers/pages/roles_page_model.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {

namespace {

// The socket's events that name a server, by type.
class SocketDoorbells final : public servers::ServerDoorbells {
 public:
  explicit SocketDoorbells(network::WsManager& ws) : ws_(ws) {}
  // The listener is given the id of the server whose members changed, and runs until the returned
  // Subscription ends.
  Subscription onMembersChanged(std::function<void(const QString&)> listener) override {
    return listen(QStringLiteral("server_members_changed"), std::move(listener));
  }
  Subscription onBotCommandsChanged(std::function<void(const QString&)> listener) override {
    return listen(QStringLiteral("bot_commands_changed"), std::move(listener));
  }

 private:
  // Both doorbells listen to the same socket signal and differ only in the type they let through.
  // An event of type bot_commands_changed for server "s1" calls the commands listener with "s1"
  // and is passed over by the members listener.
  Subscription listen(QString type, std::function<void(const QString&)> listener) {
    // The socket is also the connection's context, so the connection ends with the socket at the
    // latest. The lambda captures nothing of this object, so a subscription does not depend on
    // SocketDoorbells staying alive.
    const QMetaObject::Connection connection = QObject::connect(
        &ws_, &network::WsManager::eventReceived, &ws_,
        [type = std::move(type), listener = std::move(listener)](const network::WsEvent& event) {
          // Events that do not read as a server change, are of the other type or carry an empty
          // server id are ignored.
          const std::optional<network::WsServerChanged> changed = network::WsServerChanged::read(event);
          if (changed && changed->type == type && !changed->serverId.isEmpty()) listener(changed->serverId);
        });
    return Subscription([connection] { QObject::disconnect(connection); });
  }

  network::WsManager& ws_;
};

// The window's friends holder as the friend verb reads and drives it.
class CubitFriendVerbScope final : public servers::FriendVerbScope {
 public:
  // Holds the cubit through a QPointer, as the cubit belongs to someone else and may go first. The
  // translations and overlays are plain references and must outlive the scope.
  CubitFriendVerbScope(people::FriendsCubit& friends, l10n::Translations& translations,
                       design::OverlayPresenter& overlays, std::function<QSizeF()> windowSize)
      : friends_(&friends), translations_(translations), overlays_(overlays), windowSize_(std::move(windowSize)) {
    // Passes the cubit's state changes on as this scope's own signal, so a card has to follow only
    // the scope.
    connect(friends_, &StateHolderBase::stateChanged, this, &FriendVerbScope::changed);
  }
  servers::FriendsView view() const override {
    // A snapshot built anew at each call, keeping only user ids. With the cubit gone it is a
    // default view.
    servers::FriendsView out;
    if (!friends_) return out;
    const people::FriendsState& state = friends_->state();
    out.loaded = state.loaded();
    for (const storage::Friend& f : state.friends) out.friends.insert(f.userId);
    for (const storage::FriendRequest& r : state.incoming) out.incoming.insert(r.userId);
    for (const storage::FriendRequest& r : state.outgoing) out.outgoing.insert(r.userId);
    return out;
  }
  QCoro::Task<servers::TextLine> sendRequestById(QString userId) override {
    // With the cubit gone, none() stands in for the call, so the caller gets the same default line
    // as when nothing was refused. accept and cancel work the same way.
    return lineOf(friends_ ? friends_->sendRequestById(std::move(userId)) : none());
  }
  QCoro::Task<servers::TextLine> accept(QString userId) override {
    return lineOf(friends_ ? friends_->accept(std::move(userId)) : none());
  }
  QCoro::Task<servers::TextLine> cancel(QString userId) override {
    return lineOf(friends_ ? friends_->cancel(std::move(userId)) : none());
  }
  QCoro::Task<void> confirmUnfriend(QString name, QString userId) override {
    // Copied so that the callback inside env does not reach back into this scope. An unset window
    // size counts as desktop.
    auto size = windowSize_;
    people::PeopleEnv env{Clock::system(), translations_, overlays_,
                          [size] { return !size || design::desktopSurfacesOf(size()); }};
    co_await people::confirmUnfriend(env, friends_, std::move(name), std::move(userId));
  }

 private:
  static QCoro::Task<std::optional<people::LineChoice>> none() { co_return std::nullopt; }
  // Takes the task by value, so the coroutine owns it while waiting. No refusal becomes a default
  // TextLine.
  static QCoro::Task<servers::TextLine> lineOf(QCoro::Task<std::optional<people::LineChoice>> call) {
    const std::optional<people::LineChoice> refusal = co_await std::move(call);
    if (!refusal) co_return servers::TextLine();
    const people::LineChoice choice = *refusal;
    // The text is not fixed here: the line keeps the choice and words it when it is given the
    // localizations, so it follows the language in use at that time.
    co_return servers::TextLine([choice](const l10n::AppLocalizations& texts) { return choice.line(texts); });
  }

  QPointer<people::FriendsCubit> friends_;
  l10n::Translations& translations_;
  design::OverlayPresenter& overlays_;
  std::function<QSizeF()> windowSize_;
};

// What the pages share, made on first use.
struct PeopleServices {
  // Initialised in the order the members are declared; api has to come before members, which is
  // built from it.
  explicit PeopleServices(ServiceRegistry& r)
      : api(r.ref<network::ServerApi>(QStringLiteral("ServerApi"))),
        tokens(r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage"))),
        nudge(r.ref<sync::ServerPermissionsNudge>(QStringLiteral("ServerPermissionsNudge"))),
        members(api),
        faces(r.ref<media::FaceDirectory>(QStringLiteral("FaceDirectory"))),
        roleCache(r.ref<storage::AppDatabase>(QStringLiteral("AppDatabase"))),
        doorbells(r.ref<network::WsManager>(QStringLiteral("WsManager"))) {}

  // Each call makes a new bloc over the same adapters, so separate pages share the role cache and
  // the doorbells but not their state.
  std::unique_ptr<servers::ServerMembersBloc> membersFor(const QString& serverId,
                                                         const std::optional<network::Permissions>& rights) {
    return std::make_unique<servers::ServerMembersBloc>(
        servers::ServerMembersServices{members, tokens, &faces, roleCache, doorbells, nudge}, rights, serverId);
  }

  network::ServerApi& api;
  storage::TokenStorage& tokens;
  sync::ServerPermissionsNudge& nudge;
  servers::ServiceServerMembers members;
  MediaFaceDirectory faces;
  servers::DatabaseRoleCache roleCache;
  SocketDoorbells doorbells;
};

// The state behind the page factories and the cards. Both made and friendScope start out empty and
// are filled on first need.
struct PeoplePages final : ServerPeople {
  PeoplePages(ServerScreensParts p, ServerCardDoors d) : parts(std::move(p)), doors(std::move(d)) {}
  // Delays the registry lookups until a page or bloc is wanted, so the pages can be added to the
  // directory before the services are used.
  PeopleServices& services() {
    if (!made) made = std::make_unique<PeopleServices>(*parts.registry);
    return *made;
  }
  // Translations and overlays are dereferenced here, so both must be set by the time a page is
  // made. Without a window size the desktop form is used.
  servers::ServersEnv env() const {
    auto size = parts.windowSize;
    return servers::ServersEnv{*parts.translations, *parts.overlays,
                               [size] { return !size || design::desktopSurfacesOf(size()); }};
  }

  servers::ServerListBloc& list() {
    return parts.registry->ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
  }

  std::unique_ptr<servers::ServerMembersBloc> membersFor(const QString& serverId,
                                                         const std::optional<network::Permissions>& rights) override {
    return services().membersFor(serverId, rights);
  }

  // Gathers what a user card may ask or do. Most ports look their answer up when called, so a card
  // shows current facts instead of those from when the ports were made.
  servers::UserCardPorts cardPorts() override {
    ServiceRegistry& r = *parts.registry;
    servers::UserCardPorts ports;
    const servers::ServerPeopleDoors& people = parts.people;
    // Set even when the door behind it is missing, in which case the call does nothing. The
    // message port below behaves alike.
    ports.showUserProfile = [open = people.showUserProfile](QObject* context, navigation::UserProfileArgs args) {
      if (open) open(context, std::move(args));
    };
    // Captures a copy of the doors, although people is a reference here, so the port does not
    // depend on this object. The question is asked anew at each call.
    ports.reportOffered = [people] { return people.offersReports(); };
    ports.reportUser = people.reportUser;
    ports.blockAction = people.blockAction;
    ports.message = [open = doors.showNewChat](QObject* context, const QString& userId) {
      if (open) open(context, userId);
    };
    // The scope is made the first time rootFriends yields a cubit, and later cards reuse it. Until
    // then the friends port is null and the next call tries again.
    if (!friendScope && doors.rootFriends) {
      if (people::FriendsCubit* friends = doors.rootFriends()) {
        friendScope =
            std::make_unique<CubitFriendVerbScope>(*friends, *parts.translations, *parts.overlays, parts.windowSize);
      }
    }
    ports.friends = friendScope.get();
    sync::BlockList* blocks = &r.ref<sync::BlockList>(QStringLiteral("BlockList"));
    ports.isBlocked = [blocks](const QString& userId) { return blocks->isBlocked(userId); };
    media::FaceDirectory* faces = &r.ref<media::FaceDirectory>(QStringLiteral("FaceDirectory"));
    ports.knownDeleted = [faces](const QString& userId) { return faces->knownDeleted(userId); };
    ports.knownHandle = [faces](const QString& userId) { return faces->knownHandle(userId); };
    // The presence source is fetched at each question, so one that appears later is picked up.
    // Without a source the answer is no presence.
    ports.presenceOf = [presence = doors.presence](const QString& userId) -> std::optional<FriendPresenceState> {
      conversations::PresenceFacts* facts = presence ? presence() : nullptr;
      return facts ? facts->presenceOf(userId) : std::nullopt;
    };
    // Bot profiles need the user client, which may not be registered; the port then stays unset.
    // The block list, faces, audio preferences and voice directory are looked up without such a
    // check.
    if (r.isRegistered(QStringLiteral("UserApi"))) {
      ports.botProfiles = [&users = r.ref<network::UserApi>(QStringLiteral("UserApi"))](QString id) {
        return users.getProfile(std::move(id));
      };
    }
    ports.audio = &r.ref<storage::LocalAudioPrefs>(QStringLiteral("LocalAudioPrefs"));
    ports.voice = parts.voice;
    ports.directory = &r.ref<roommedia::VoiceChannelDirectory>(QStringLiteral("VoiceChannelDirectory"));
    return ports;
  }

  ServerScreensParts parts;
  ServerCardDoors doors;
  std::unique_ptr<PeopleServices> made;
  std::unique_ptr<CubitFriendVerbScope> friendScope;
};

// The form in a sheet of its own; a save hands the draft on and closes it.
QCoro::Task<void> showRoleForm(servers::ServersEnv env, servers::RoleFormSetup setup,
                               std::function<void(servers::RoleDraft)> save) {
  // The form model lives in this coroutine's frame, so it lasts until the sheet awaited at the end
  // has closed. The arguments are taken by value for the same reason: the caller has returned long
  // before.
  design::SurfaceModel<servers::RoleFormModel> form(
      new servers::RoleFormModel(std::move(setup), std::move(save), env.translations));
  design::SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/RoleFormPage.qml"));
  sheet.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(form.get()));
  sheet.scrollable = false;
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace

std::shared_ptr<ServerPeople> addServerPeoplePages(PageDirectory& directory, ServerScreensParts parts,
                                                   ServerCardDoors doors) {
  auto pages = std::make_shared<PeoplePages>(std::move(parts), std::move(doors));
  // The factories capture this plain pointer rather than the shared one, which leaves ownership
  // with the caller.
  PeoplePages* p = pages.get();
  const auto view = [](const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file));
  };
  directory.add(QStringLiteral("ServerMembersPage"),
                {view("ServerMembersPage.qml"), [p](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   // If the route carries something other than ServerRouteArgs, this yields
                   // default arguments, with an empty server id.
                   const auto server = page.extra.value<navigation::ServerRouteArgs>();
                   // Made before the page's parts because the bots' part below needs the bloc as
                   // well.
                   auto bloc = p->membersFor(server.serverId, server.permissions);
                   navigation::Router* router = p->parts.router;
                   servers::MembersPageParts members{p->env(),
                                                     server.name,
                                                     server.permissions,
                                                     [router] { router->pop(); },
                                                     [router, list = &p->list()] {
                                                       // Leaving tells nobody else: the rail and the secret
                                                       // channels' messages go with the next read of the list.
                                                       list->add(servers::ServerListRefreshRequested{});
                                                       // go switches to the server list's route, whereas
                                                       // the back action above pops just this page.
                                                       router->go(QStringLiteral("/servers"));
                                                     },
                                                     {},
                                                     p->cardPorts()};
                   // Has to run before the next line, which moves both the bloc and the parts into
                   // the page model. Without bots the parts stay as filled above.
                   if (p->parts.bots) p->parts.bots->fillMembersPage(members, server, *bloc);
                   return new servers::ServerMembersPageModel(std::move(bloc), std::move(members), parent);
                 }});
  directory.add(QStringLiteral("ServerRolesPage"),
                {view("ServerRolesPage.qml"), [p](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   const auto server = page.extra.value<navigation::ServerRouteArgs>();
                   PeopleServices& s = p->services();
                   // Unlike the members bloc, this one takes the server's role too and reads
                   // straight from the shared api, tokens and nudge.
                   auto bloc = std::make_unique<servers::ServerRolesBloc>(s.api, s.tokens, s.nudge, server.permissions,
                                                                          server.role, server.serverId);
                   navigation::Router* router = p->parts.router;
                   const servers::ServersEnv env = p->env();
                   servers::RolesPageParts roles{
                       env, server.name,
                       [env](servers::RoleFormSetup setup, std::function<void(servers::RoleDraft)> save) {
                         // The page's callback cannot wait, so the form runs detached. It works on
                         // its own copies of env, the setup and save, and therefore does not need
                         // the frame of this factory.
                         runDetached(QStringLiteral("a role's form"), showRoleForm(env, std::move(setup), save));
                       },
                       [router] { router->pop(); }};
                   return new servers::ServerRolesPageModel(std::move(bloc), std::move(roles), parent);
                 }});
  // A channel route without its channel.
  directory.add(QStringLiteral("ChannelPlaceholderPage"), {view("ChannelPlaceholderPage.qml"), {}});
  return pages;
}

}  // namespace ravok::app
