/*
 * Registers the pages of the servers part in a page directory and builds what their models take:
 * flows, menu ports, invite ports and bloc factories. The page factories call into one
 * `ServerScreens`, which looks services up in the registry on first use: `services()` makes the
 * small set that the list needs, and `channels()` adds the larger set behind channel lists and
 * menus. Ports and factories handed out carry plain pointers into that object and into the
 * registry's services, so both must outlive the pages. Dialogs opened from menus run as detached
 * tasks, which is why their coroutines take ids and pointers by value.
 */
#include "app/server_screens.h"

#include "app/channel_chat_adapters.h"
#include "app/design_faces.h"
#include "app/secret_channel_screens.h"
#include "app/server_people_pages.h"
#include "app/service_registry.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/navigation/router.h"
#include "core/network/server_invite_api.h"
#include "core/settings/sections_and_emoji.h"
#include "core/storage/draft_store.h"
#include "core/storage/people_queries.h"
#include "core/sync/community_unread_sync.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/secret_notices.h"
#include "features/people/picture_flow.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "features/servers/pages/server_list_page_model.h"
#include "features/servers/pages/server_page_model.h"
#include "features/servers/pages/server_route_pages.h"
#include "features/servers/secret_channels/secret_channel_creation.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {

namespace {

// The media store as the channel lists prune it.
class ChannelMedia final : public sync::MediaStore {
 public:
  // Keeps a reference, so the media store must outlive this adapter. Both calls go straight
  // through to it.
  explicit ChannelMedia(media::MediaStore& store) : store_(store) {}
  // The sync and media layers have separate owner types, so the three ids are copied across by
  // hand, in the order surface, conversation, message. A field added to either type has to be
  // carried over here too.
  QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) override {
    return store_.remove(std::move(storageKey),
                         media::MediaOwner{owner.surface, owner.conversationId, owner.messageId});
  }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    return store_.pruneMediaOfChannels(std::move(channelIds));
  }

 private:
  media::MediaStore& store_;
};

// A server's picture through the people screens' picture flow, worded for a server.
class ServerPicturesThroughFlow final : public servers::ServerPictures {
 public:
  // The list is held weakly and reads as null once it is destroyed, while the platform and the
  // avatar api are plain references that must outlive this object.
  ServerPicturesThroughFlow(people::PeopleEnv env, media::MediaPlatform& platform, network::AvatarApi& avatars,
                            QPointer<servers::ServerListBloc> list)
      : env_(std::move(env)), platform_(platform), avatars_(avatars), list_(std::move(list)) {}

  // The flow lives in this coroutine's frame, so it stays valid until the awaited pick and upload
  // end. The upload callback gets the JPEG bytes from the flow and captures the api, the list
  // pointer and the id directly, not `this`. The list goes along to `uploadServerPicture`, which
  // the removal below has no counterpart for.
  QCoro::Task<bool> pickAndUpload(QPointer<QObject> context, QString serverId) override {
    people::PictureFlow flow(env_, platform_, people::PictureSurface::serverPicture);
    auto upload = [&avatars = avatars_, list = list_, serverId](QByteArray jpeg) {
      return servers::uploadServerPicture(avatars, list, serverId, std::move(jpeg));
    };
    co_return co_await flow.pickAndUpload(std::move(context), std::move(upload));
  }
  // Goes through the flow's `run` instead of its picker, since there is no image to choose. The
  // result is whatever the flow reports for the delete call.
  QCoro::Task<bool> remove(QPointer<QObject> context, QString serverId) override {
    people::PictureFlow flow(env_, platform_, people::PictureSurface::serverPicture);
    auto removal = [&avatars = avatars_, serverId] { return avatars.deleteIcon(network::FaceKind::server, serverId); };
    co_return co_await flow.run(std::move(context), std::move(removal));
  }

 private:
  people::PeopleEnv env_;
  media::MediaPlatform& platform_;
  network::AvatarApi& avatars_;
  QPointer<servers::ServerListBloc> list_;
};

}  // namespace

// What the channel lists and menus read, each made on first use and held for the run.
struct ServerScreens::Channels {
  // Members are initialised in the order of their declaration, not of this list. The adapters at
  // the end are built from references set earlier, such as `stored` from `media` and `marks` from
  // `store`, so those references must stay declared above them.
  explicit Channels(ServiceRegistry& r)
      : api(r.ref<network::ServerApi>(QStringLiteral("ServerApi"))),
        database(r.ref<storage::AppDatabase>(QStringLiteral("AppDatabase"))),
        drafts(r.ref<storage::DraftStore>(QStringLiteral("DraftStore"))),
        levelApi(r.ref<network::NotificationLevelApi>(QStringLiteral("NotificationLevelApi"))),
        media(r.ref<media::MediaStore>(QStringLiteral("MediaStore"))),
        nudge(r.ref<sync::ServerPermissionsNudge>(QStringLiteral("ServerPermissionsNudge"))),
        notices(r.ref<sync::SecretNotices>(QStringLiteral("SecretNotices"))),
        unread(r.ref<sync::CommunityUnreadStore>(QStringLiteral("CommunityUnreadStore"))),
        unreadSync(r.ref<sync::CommunityUnreadSync>(QStringLiteral("CommunityUnreadSync"))),
        store(r.ref<storage::SecureStore>(QStringLiteral("SecureStore"))),
        collapsed(r.ref<settings::CollapsedSectionsService>(QStringLiteral("CollapsedSectionsService"))),
        presence(r.ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore"))),
        platform(r.ref<media::MediaPlatform>(QStringLiteral("MediaPlatform"))),
        avatarApi(r.ref<network::AvatarApi>(QStringLiteral("AvatarApi"))),
        faces(r.ref<media::FaceDirectory>(QStringLiteral("FaceDirectory")),
              r.ref<media::AvatarCache>(QStringLiteral("AvatarCache"))),
        directory(api),
        channelLevels(levelApi),
        levels(levelApi),
        stored(media),
        sweep(notices),
        marks(store),
        readerCalls(api, r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage")), notices) {}

  network::ServerApi& api;
  storage::AppDatabase& database;
  storage::DraftStore& drafts;
  network::NotificationLevelApi& levelApi;
  media::MediaStore& media;
  sync::ServerPermissionsNudge& nudge;
  sync::SecretNotices& notices;
  sync::CommunityUnreadStore& unread;
  sync::CommunityUnreadSync& unreadSync;
  storage::SecureStore& store;
  settings::CollapsedSectionsService& collapsed;
  sync::VoicePresenceStore& presence;
  media::MediaPlatform& platform;
  network::AvatarApi& avatarApi;
  // From here on the members are objects owned by this struct, while those above are references to
  // services that the registry hands out. Pointers to these objects go into ports and workspace
  // parts, so they stay valid just as long as this struct does.
  DesignFaces faces;
  servers::ServiceChannelDirectory directory;
  servers::ServiceChannelLevels channelLevels;
  servers::ServiceNotificationLevels levels;
  ChannelMedia stored;
  servers::NoticesChannelSweep sweep;
  servers::StoredFirstSyncMarks marks;
  servers::ServiceSecretReaderCalls readerCalls;
  // Null after the constructor: `channels()` fills it right afterwards, because it needs the
  // translations, overlays and window size from the screens' parts, which the registry constructor
  // does not get.
  std::unique_ptr<servers::ServerPictures> pictures;
};

// The first step of the lookup, enough for the server list and the invite flows. `badges` and
// `channels` start null and are filled by the accessors of the same names, so opening a join form
// does not bring up the channel services.
struct ServerScreens::Services {
  explicit Services(ServiceRegistry& r)
      : list(r.ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"))),
        invites(r.ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"))) {}

  servers::ServerListBloc& list;
  servers::ServiceInviteLookups invites;
  // Shared with the registry's `get`, unlike the list above, which is a plain reference.
  std::shared_ptr<servers::ServerBadgesCubit> badges;
  std::unique_ptr<Channels> channels;
};

ServerScreens::ServerScreens(ServerScreensParts parts) : parts_(std::move(parts)) {}

// Defined here because destroying the held `Services`, and the `Channels` inside it, needs their
// full definitions, which stand in this file.
ServerScreens::~ServerScreens() = default;

// The registry pointer is dereferenced without a check, so it must be set in the parts before
// anything here is called. Later calls return the same object.
ServerScreens::Services& ServerScreens::services() {
  if (!services_) services_ = std::make_unique<Services>(*parts_.registry);
  return *services_;
}

servers::ServerListBloc& ServerScreens::list() { return services().list; }

// Asks the registry once and keeps the shared pointer, so the returned reference holds for as long
// as these screens live.
servers::ServerBadgesCubit& ServerScreens::badges() {
  Services& s = services();
  if (!s.badges) s.badges = parts_.registry->get<servers::ServerBadgesCubit>(QStringLiteral("ServerBadgesCubit"));
  return *s.badges;
}

servers::ServerFlows ServerScreens::flows() {
  auto size = parts_.windowSize;
  // Without a window size callback the window counts as not compact, that is, as desktop. The size
  // is read at each call of the predicate, not when the flows are built, so a resize in between is
  // followed.
  const auto compact = [size] { return size && !design::desktopSurfacesOf(size()); };
  // The environment asks the opposite question, whether desktop surfaces apply, so it gets the
  // negated predicate while the openers below get the plain one.
  servers::ServersEnv env{*parts_.translations, *parts_.overlays, [compact] { return !compact(); }};
  servers::ServerOpeners openers{parts_.router, parts_.workspace, &services().list, compact};
  return servers::ServerFlows{env, openers, services().invites};
}

ServerScreens::Channels& ServerScreens::channels() {
  Services& s = services();
  if (!s.channels) {
    // Must come before the pictures, which take the platform and the avatar api from it.
    s.channels = std::make_unique<Channels>(*parts_.registry);
    auto size = parts_.windowSize;
    const people::PeopleEnv people{Clock::system(), *parts_.translations, *parts_.overlays,
                                   [size] { return !size || design::desktopSurfacesOf(size()); }};
    s.channels->pictures =
        std::make_unique<ServerPicturesThroughFlow>(people, s.channels->platform, s.channels->avatarApi, &s.list);
  }
  return *s.channels;
}

// Asking for the levels makes the whole channel set on first use, not just this adapter.
servers::NotificationLevels* ServerScreens::levels() { return &channels().levels; }

// Builds a fresh set of ports at each call, but the levels and pictures behind them are the shared
// ones in `Channels`. Callbacks that capture `this` rely on the screens outliving the ports.
servers::ServerMenuPorts ServerScreens::menuPorts() {
  Channels& c = channels();
  const servers::ServerFlows made = flows();
  servers::ServerMenuPorts ports{made.env, parts_.router, &services().list, &c.levels, c.pictures.get()};
  // A weak pointer for the report callback, which captures no `this` and so has to check by itself
  // that the anchor still exists.
  QPointer<QObject> anchor(&anchor_);
  ports.join = [this] { openJoinServer(&anchor_); };
  ports.create = [this] { openCreateServer(&anchor_); };
  const servers::ServersEnv env = made.env;
  // The secret channel page comes with its screens.
  QPointer<navigation::Router> router = parts_.router;
  // The invite ports are made when the entry is used, not when the menu is built, so the invite
  // services are not looked up until then.
  ports.invite = [this, env, router](const navigation::ServerRouteArgs& server) {
    runDetached(QStringLiteral("server invite"), servers::showServerInvite(env, invitePorts(env), server, router));
  };
  // Captures the api, the people and the router but not `this`. The coroutine copies the id and
  // the channel list's weak pointer, because it runs on after this callback has returned.
  ports.newSecretChannel = [env, people = parts_.serverPeople, api = &c.api, router](
                               QPointer<servers::ServerChannelsBloc> channels, const QString& serverId) {
    runDetached(QStringLiteral("new secret channel"), newSecretChannel(env, people, *api, channels, serverId, router));
  };
  // The order matters: `offersReports` is not asked when there is no report callback. The choice
  // is made while the ports are built, so a menu keeps its answer until new ports are made. When
  // either test fails, `report` stays empty.
  if (parts_.people.reportServer && parts_.people.offersReports()) {
    ports.report = [report = parts_.people.reportServer, anchor](const navigation::ServerRouteArgs& server) {
      // The name goes before the id. Swapping them may well compile and would report the wrong
      // thing.
      if (anchor) report(anchor.data(), server.name, server.serverId);
    };
  }
  return ports;
}

// Reads the registry directly instead of going through `channels()`, so an invite does not bring
// up the channel services.
servers::InvitePorts ServerScreens::invitePorts(const servers::ServersEnv& env) {
  ServiceRegistry& r = *parts_.registry;
  storage::AppDatabase* database = &r.ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  network::ServerApi* api = &r.ref<network::ServerApi>(QStringLiteral("ServerApi"));
  sync::MessageSendPipeline* pipeline = &r.ref<sync::MessageSendPipeline>(QStringLiteral("MessageSendPipeline"));
  servers::InviteFriendsPorts friends;
  // The friends come from the local database and the member ids from the server, each read when
  // the callback is called, so the lists are as fresh as that call.
  friends.friends = [database] { return readFriends(*database); };
  friends.memberIds = [api](QString serverId) { return memberIdsOf(*api, std::move(serverId)); };
  friends.ensureDirectConversation = parts_.ensureDirectConversation;
  friends.sendText = [pipeline](QString conversationId, QString text) {
    return pipeline->send(std::move(conversationId), std::move(text));
  };
  friends.presence = &r.ref<sync::FriendPresenceStore>(QStringLiteral("FriendPresenceStore"));
  // Made once, with the environment of the first call; later calls reuse it whatever environment
  // they pass. The ports below borrow it and the clipboard, so both must outlive the invite sheet.
  if (!share_) share_ = std::make_unique<servers::CopyingShareSheet>(clipboard_, env);
  return servers::InvitePorts{&r.ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi")),
                              std::make_shared<const servers::InviteFriends>(std::move(friends)), &clipboard_,
                              share_.get()};
}

servers::SecretReaderCalls* ServerScreens::readerCalls() { return &channels().readerCalls; }

// Gathers what a list or server page needs. The result is new at each call, yet it points at the
// same badges, collapsed sections, presence and faces, so pages opened one after another share
// that state. The blocs are handed out as factories, and the page that calls one owns what it
// gets.
servers::ServerWorkspaceParts ServerScreens::workspaceParts() {
  Channels& c = channels();
  servers::ServerBlocs blocs;
  blocs.database = &c.database;
  // Stays valid when the factories run later, because the channel set is allocated once and not
  // replaced while the screens live.
  Channels* held = &c;
  // Two pages on the same server get two separate blocs over the same adapters and stores.
  blocs.channelsFor = [held](const navigation::ServerRouteArgs& server) {
    // The bloc's pull callback returns at once, with the pull running detached. The sync is
    // captured as a pointer of its own, so the callback does not depend on this lambda, which may
    // be gone by then.
    sync::CommunityUnreadSync* pulls = &held->unreadSync;
    return std::make_unique<servers::ServerChannelsBloc>(
        servers::ServerChannelsServices{held->directory, held->database, held->drafts, held->channelLevels,
                                        held->stored, held->nudge, held->sweep, held->unread, held->marks,
                                        [pulls](QString serverId) {
                                          runDetached(QStringLiteral("pulling a server's unread marks"),
                                                      pulls->pull(std::move(serverId)));
                                        }},
        server.serverId);
  };
  ServiceRegistry* registry = parts_.registry;
  blocs.channelChatFor = [registry](const navigation::ChannelRouteArgs& channel) {
    return makeChannelChatBloc(*registry, channel);
  };
  // Services are looked up when an overrides bloc is made. The role and both ids come from the
  // route's arguments, so the caller has to fill them in.
  blocs.overridesFor = [registry](const navigation::ChannelRouteArgs& channel) {
    return std::make_unique<servers::ChannelOverridesBloc>(
        registry->ref<network::ServerApi>(QStringLiteral("ServerApi")),
        registry->ref<storage::TokenStorage>(QStringLiteral("TokenStorage")), channel.channelId,
        registry->ref<sync::ServerPermissionsNudge>(QStringLiteral("ServerPermissionsNudge")), channel.role,
        channel.serverId);
  };
  blocs.channelBodyFor = parts_.channelBodies;
  // The secret bloc and body factories are set together or not at all, so a check of either one
  // tells whether secret channels can be shown.
  if (parts_.secretBodies) {
    blocs.secretChannelFor = [registry](const navigation::ChannelRouteArgs& channel) {
      return makeSecretChannelBloc(*registry, channel);
    };
    blocs.secretBodyFor = parts_.secretBodies;
  }
  ServerPeople* people = parts_.serverPeople;
  // Yields null when there is no people object, so callers must check the result before using it.
  // The cards below fall back to empty ports in the same case.
  blocs.membersFor = [people](const QString& serverId, const std::optional<network::Permissions>& permissions) {
    return people ? people->membersFor(serverId, permissions) : nullptr;
  };
  // The values are matched by position, so their order must follow the order in the parts struct.
  // A new field there has to be added here at the same place.
  return servers::ServerWorkspaceParts{menuPorts(),
                                       parts_.workspace,
                                       &services().list,
                                       &badges(),
                                       blocs,
                                       parts_.voice,
                                       &c.collapsed,
                                       &c.presence,
                                       &c.faces,
                                       supportAddress(),
                                       people ? people->cardPorts() : servers::UserCardPorts{},
                                       parts_.voicePanes,
                                       &c.readerCalls};
}

// Needs no screens object, just the database, which must live until the task ends. The query runs
// on the connection that `run` passes in.
QCoro::Task<std::vector<storage::Friend>> ServerScreens::readFriends(storage::AppDatabase& database) {
  auto read = [](storage::Connection& c) { return storage::getFriends(c); };
  co_return co_await database.run(std::move(read));
}

// A set, so a user id listed twice counts once: members a, b, a give two ids. No members gives an
// empty set, and an exception from the api call passes on to whoever awaits this.
QCoro::Task<QSet<QString>> ServerScreens::memberIdsOf(network::ServerApi& api, QString serverId) {
  const QList<network::ServerMember> members = co_await api.listMembers(std::move(serverId));
  QSet<QString> ids;
  for (const network::ServerMember& member : members) ids.insert(member.userId);
  co_return ids;
}

// Runs detached, so the id, the environment and the weak pointers are taken by value. The api and
// the people stay borrowed and must outlive the open form.
QCoro::Task<void> ServerScreens::newSecretChannel(servers::ServersEnv env, ServerPeople* people,
                                                  network::ServerApi& api,
                                                  QPointer<servers::ServerChannelsBloc> channels, QString serverId,
                                                  QPointer<navigation::Router> router) {
  // The form's own members holder, for the candidates and the owner; it goes with the form.
  const std::unique_ptr<servers::ServerMembersBloc> members =
      people ? people->membersFor(serverId, std::nullopt) : nullptr;
  // Hands the api's task back to the form, which therefore decides when a channel is created and
  // sees the outcome. The readers picked in the form go into the same call that creates the
  // channel.
  auto create = [&api, serverId](QString name, QStringList readers) {
    return api.createChannel(serverId, ChannelKind::secret, std::move(name), std::move(readers));
  };
  // The form borrows the members holder until this await ends, and gets null when there is no
  // people object.
  co_await servers::showCreateSecretChannel(env, channels, members.get(), std::move(create), serverId, router);
  // Closed after the form has finished with it and before the pointer destroys it at the end of
  // the coroutine.
  if (members) members->close();
}

// The macro must expand to a string literal when this is compiled, since `QStringLiteral` cannot
// take a runtime value.
QString ServerScreens::supportAddress() { return QStringLiteral(RAVOK_SUPPORT_ADDRESS); }

// Passes no code, which differs from passing an empty one. Returns at once while the dialog runs
// on its own.
void ServerScreens::openJoinServer(QObject* context) {
  runDetached(QStringLiteral("join a server"), servers::showJoinServer(flows(), context, std::nullopt));
}

void ServerScreens::openCreateServer(QObject* context) {
  runDetached(QStringLiteral("create a server"), servers::showCreateServer(flows(), context));
}

// Does nothing once the router is gone, so callers need no check of their own.
void ServerScreens::push(const QString& location) {
  if (parts_.router) parts_.router->push(location);
}

// The form for callers that want to wait until the dialog is done, and the one that can bring a
// code with it. The screens' own anchor serves as the context.
QCoro::Task<void> ServerScreens::showJoinServer(std::optional<QString> code) {
  co_await servers::showJoinServer(flows(), &anchor_, std::move(code));
}

// The factories below capture a plain pointer, not the shared one, so the caller must keep the
// returned object for as long as the directory can still make pages. Registering looks up no
// services; that waits until a page is made.
std::shared_ptr<ServerScreens> addServerPages(PageDirectory& directory, ServerScreensParts parts) {
  auto screens = std::make_shared<ServerScreens>(std::move(parts));
  ServerScreens* s = screens.get();
  // Joins the bare file name to the module's resource path, so `view("ServerPage.qml")` gives
  // `qrc:/qt/qml/Ravok/Features/Servers/ServerPage.qml`.
  const auto view = [](const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file));
  };
  directory.add(QStringLiteral("JoinServerPage"),
                {view("JoinServerPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   // "/servers/join/:code" gives its code (the empty text when missing); "/servers/join" none.
                   std::optional<QString> code;
                   // Tests for the key, not for an empty value, so that a route with an empty code
                   // stays distinct from one without any: the first gives an empty string, the
                   // second `nullopt`.
                   if (page.params.contains(QStringLiteral("code"))) {
                     code = page.params.value(QStringLiteral("code")).toString();
                   }
                   return servers::joinServerPageModel(s->flows(), code, parent);
                 }});
  directory.add(QStringLiteral("ServerListPage"),
                {view("ServerListPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   // The model is owned by `parent` and goes with it, while the services behind
                   // its parts live on for the next visit.
                   return new servers::ServerListPageModel(s->workspaceParts(), parent);
                 }});
  directory.add(QStringLiteral("ServerPage"),
                {view("ServerPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   // The page takes a part of the workspace's values, again by position. The list,
                   // badges and support address are left out.
                   const servers::ServerWorkspaceParts w = s->workspaceParts();
                   servers::ServerPageParts parts{w.ports,    w.blocs, w.voice, w.collapsed,
                                                  w.presence, w.faces, w.cards, w.readerCalls};
                   // A route whose extra holds no server arguments gives default ones here instead
                   // of failing, so whoever pushes this page has to attach them.
                   return new servers::ServerPageModel(page.extra.value<navigation::ServerRouteArgs>(),
                                                       std::move(parts), parent);
                 }});
  directory.add(QStringLiteral("ServerInvitePage"),
                {view("ServerInvitePage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   // Taken once so that the model and its invite ports work with the same
                   // environment.
                   const servers::ServersEnv env = s->env();
                   return new servers::ServerInvitePageModel(env, s->invitePorts(env), s->router(),
                                                             page.extra.value<navigation::ServerRouteArgs>(), parent);
                 }});
  directory.add(QStringLiteral("ChannelOverridesPage"),
                {view("ChannelOverridesPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   const auto channel = page.extra.value<navigation::ChannelRouteArgs>();
                   // Copied out of a temporary. The overrides factory captures the registry and
                   // nothing from the copy, so the bloc it makes outlives this local.
                   const servers::ServerBlocs blocs = s->workspaceParts().blocs;
                   return new servers::ChannelOverridesPageModel(
                       s->env(), s->router(), channel, blocs.overridesFor ? blocs.overridesFor(channel) : nullptr,
                       parent);
                 }});
  // This page and the three sheet pages after it get the router and the push that came with the
  // route. What a form works on has to travel in that push, since nothing is taken from the
  // services here.
  directory.add(
      QStringLiteral("CreateSecretChannelPage"),
      {view("CreateSecretChannelPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         return new servers::CreateSecretChannelPageModel(s->router(), page.extra.value<navigation::SheetPagePush>(),
                                                          parent);
       }});
  directory.add(
      QStringLiteral("SecretChannelInfoPage"),
      {view("SecretChannelInfoPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         return new servers::SecretChannelInfoPageModel(s->router(), page.extra.value<navigation::SheetPagePush>(),
                                                        parent);
       }});
  directory.add(QStringLiteral("AddReadersPage"),
                {view("AddReadersPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   return new servers::AddReadersPageModel(s->router(), page.extra.value<navigation::SheetPagePush>(),
                                                           parent);
                 }});
  directory.add(QStringLiteral("OverrideFormPage"),
                {view("OverrideFormPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   return new servers::OverrideFormPageModel(s->router(), page.extra.value<navigation::SheetPagePush>(),
                                                             parent);
                 }});
  directory.add(QStringLiteral("CreateServerPage"),
                {view("CreateServerPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return servers::createServerPageModel(s->flows(), parent);
                 }});
  // Dropping this pointer while the directory is still in use would leave the captured pointers
  // dangling.
  return screens;
}

}  // namespace ravok::app
