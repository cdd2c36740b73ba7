/*
 * Joins the friends, profile, block and report screens to the rest of the app. addPeopleMakers
 * registers the friend cubits by name; addPeoplePages builds one Shared and gives the page
 * directory factories that work through it; serverDoorsOver wraps such an object for the server
 * screens. Shared looks services up by name, wraps them in ports when first asked and lends the
 * same wrappers to later pages and flows. Two adapters tie it to the conversation screens, one for
 * each direction. The makers must be registered before a FriendsCubit is asked for, and Shared
 * must outlive the pages and flows that borrow from it.
 */
#include "app/people_pages.h"

#include <QPointer>
#include <QTimer>

#include "app/call_holders.h"
#include "app/home_sources.h"
#include "core/base/task.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/navigation/router.h"
#include "core/navigation/settings_category.h"
#include "core/network/attachment_api.h"
#include "core/network/friend_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/friends_sync.h"
#include "core/sync/presence.h"
#include "features/conversations/conversations_env.h"
#include "features/conversations/service_ports.h"
#include "features/people/block_flow.h"
#include "features/people/blocked_users.h"
#include "features/people/friend_presence.h"
#include "features/people/friends_page_view_model.h"
#include "features/people/friends_picker.h"
#include "features/people/open_user_profile.h"
#include "features/people/picture_flow.h"
#include "features/people/profile_body.h"
#include "features/people/profile_frames.h"
#include "features/people/report_flow.h"
#include "features/people/service_sources.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {
namespace {

// For a service the caller can't work without: it makes no check that the name is registered. The
// name and T must match the registration, since the compiler sees no link between them.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// For a service that may be missing: the name is tested first, and null means it isn't registered
// at this moment. Callers that store the answer keep that null even if the service is registered
// later.
template <typename T>
T* optional(ServiceRegistry& r, const char* name) {
  const QString key = QString::fromLatin1(name);
  return r.isRegistered(key) ? &r.ref<T>(key) : nullptr;
}

// The file name is appended as it stands, so "FriendsPage.qml" gives
// "qrc:/qt/qml/Ravok/Features/People/FriendsPage.qml".
QUrl peopleView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/") + QLatin1String(file));
}

// A FriendsCubit with the ports it stands on.
struct FriendsCubitHolder {
  FriendsCubitHolder(storage::AppDatabase& database, network::FriendApi& api, sync::FriendsSyncManager& manager)
      : verbs(api), sync(manager), cubit(database, verbs, sync) {}
  // The order of these fields matters: the cubit is built from the two ports, so they come first,
  // and being destroyed in reverse order they are still there while the cubit goes.
  people::ServiceFriendVerbs verbs;
  people::ManagerFriendsSyncing sync;
  people::FriendsCubit cubit;
};

// Keeps a shared object alive as long as the QObject it is a child of.
template <typename T>
class Keep final : public QObject {
 public:
  // The parent deletes this child in the QObject part of its destruction, after the destructor and
  // members of its own class are done, so a page may still use the kept object while it is torn
  // down.
  Keep(std::shared_ptr<T> kept, QObject* parent) : QObject(parent), kept_(std::move(kept)) {}

 private:
  std::shared_ptr<T> kept_;
};

// Declared ahead because the two types need each other: PeopleForConversations refers to Shared,
// and Shared holds a PeopleForConversations by value. The methods that reach into Shared are
// therefore defined below it.
struct Shared;

// The workspace's selection as a mutual server opens it.
class WorkspaceServerSelection final : public people::ServerSelection {
 public:
  explicit WorkspaceServerSelection(servers::ServerWorkspaceCubit& cubit) : cubit_(&cubit) {}
  void selectServer(const navigation::ServerRouteArgs& server) override {
    if (cubit_) cubit_->selectServer(server);
  }

 private:
  // Becomes null when the cubit is destroyed, and a selection asked for after that does nothing.
  QPointer<servers::ServerWorkspaceCubit> cubit_;
};

// The presence rule, made with the window's FriendsCubit when first asked (the services it reads
// exist only once a session has begun).
class LazyPresence final : public conversations::PresenceFacts {
 public:
  // `make` runs on each call, not just the first, so it must hand back the same object every time;
  // Shared::madePresence does this by keeping what it made.
  explicit LazyPresence(std::function<conversations::PresenceFacts&()> make) : make_(std::move(make)) {}
  std::optional<FriendPresenceState> presenceOf(const QString& userId) const override {
    return make_().presenceOf(userId);
  }
  // Subscribing also counts as asking, so a listener added before any lookup makes the presence
  // facts too.
  Subscription presenceChanges(std::function<void(const QString&)> listener) override {
    return make_().presenceChanges(std::move(listener));
  }

 private:
  std::function<conversations::PresenceFacts&()> make_;
};

// What the people screens open in the conversation screens.
class ConversationsForPeople final : public people::PeopleDoors {
 public:
  ConversationsForPeople(ConversationDoors doors, navigation::Router* router)
      : doors_(std::move(doors)), router_(router) {}
  // With no door given, or with the view already gone, the request is dropped silently.
  void showNewChat(QPointer<QObject> context, QString userId) override {
    if (doors_.showNewChat && context) doors_.showNewChat(context.data(), userId);
  }
  // The caller needs an id back, so a missing door is an error here and not a silent skip. As this
  // is a coroutine, the exception is held in the task and comes out where the task is awaited.
  QCoro::Task<QString> ensureDirectConversation(QString userId) override {
    if (!doors_.ensureDirectConversation) throw std::logic_error("no conversation screens to open a chat");
    co_return co_await doors_.ensureDirectConversation(std::move(userId));
  }
  void openConversation(QString conversationId) override {
    if (router_) router_->push(QStringLiteral("/chat/") + conversationId);
  }
  // The context is tested before the call starts; the id is taken by value so that it lives in the
  // coroutine's frame across the wait.
  QCoro::Task<void> placeCallFromConversation(QPointer<QObject> context, QString conversationId, bool video) override {
    if (doors_.placeCall && context) co_await doors_.placeCall(context.data(), std::move(conversationId), video);
  }

 private:
  ConversationDoors doors_;
  QPointer<navigation::Router> router_;
};

// What the conversation screens open in the people screens.
class PeopleForConversations final : public QObject, public conversations::PeopleDoors {
 public:
  // Shared is still being constructed when this runs, so the reference may be stored here but not
  // used.
  explicit PeopleForConversations(Shared& shared) : shared_(shared) {}
  void showUserProfile(QObject* context, const QString& userId, bool fromConversation) override;
  std::optional<design::RowAction> blockAction(const QString& userId, const QString& name) override;
  QCoro::Task<std::optional<QStringList>> pickFriends(QStringList alreadyIn, QString title) override;
  QCoro::Task<bool> setGroupPicture(QString conversationId) override;
  design::OverlayContent friendsPickerBody(QObject* parent, std::function<void(QStringList)> onPicked) override;

 private:
  Shared& shared_;
};

// The state behind the people screens: the parts given by the app, the window's FriendsCubit and
// the wrappers made on demand. Adapters and page factories hold its address, so it must stay where
// it was created and not be copied or moved.
struct Shared final : PeoplePages {
  explicit Shared(PeoplePagesParts p)
      : parts(std::move(p)),
        doorsForPeople(parts.conversations, parts.router),
        doorsForConversations(*this),
        lazyPresence([this]() -> conversations::PresenceFacts& { return madePresence(); }) {}

  // Clock, translations and overlays must be non-null, as they are dereferenced here. The last
  // field is a question and not a fixed answer: it reads the window size each time it is asked,
  // and answers true (desktop) when no size function was given.
  people::PeopleEnv env() const {
    auto size = parts.windowSize;
    return people::PeopleEnv{*parts.clock, *parts.translations, *parts.overlays,
                             [size] { return !size || design::desktopSurfacesOf(size()); }};
  }
  ServiceRegistry& registry() { return *parts.registry; }

  std::shared_ptr<people::FriendsCubit> makeFriends() {
    return registry().get<people::FriendsCubit>(QStringLiteral("FriendsCubit"));
  }
  // The window's own FriendsCubit, fetched once and held until Shared goes. Presence, the profiles
  // and the block flows all work on this one, while FriendsPage fetches its own through
  // makeFriends().
  people::FriendsCubit* rootFriends() override {
    if (!root) root = makeFriends();
    return root.get();
  }
  conversations::PeopleDoors& conversationDoors() override { return doorsForConversations; }
  conversations::PresenceFacts& presence() override { return lazyPresence; }
  QObject* profileBody(QObject* parent) override { return new people::ProfileBodyModel(env(), ownProfile(), parent); }
  QObject* blockedUsersBody(QObject* parent) override {
    return new people::BlockedUsersBodyModel(env(), services(), parent);
  }

  // What the profiles, reports and blocks reach, made when first asked.
  people::PeopleServices services() {
    // The result is a bundle of borrowed pointers, null where a service is missing, and it must
    // not outlive Shared. A wrapper whose service isn't registered yet stays unmade, and the next
    // call tries again; once made it is kept for good.
    ServiceRegistry& r = registry();
    people::PeopleServices out;
    out.blocks = optional<sync::BlockList>(r, "BlockList");
    out.database = optional<storage::AppDatabase>(r, "AppDatabase");
    if (!reports) {
      if (auto* api = optional<network::ReportApi>(r, "ReportApi"))
        reports = std::make_unique<people::ServiceReports>(*api);
    }
    out.reports = reports.get();
    if (!faces) {
      if (auto* directory = optional<media::FaceDirectory>(r, "FaceDirectory"))
        faces = std::make_unique<people::ServiceProfileFaces>(*directory);
    }
    out.faces = faces.get();
    // UserApi decides whether the lookup is made at all. TokenStorage is read in that same moment:
    // if it is missing then, the lookup keeps null for it, even if it is registered later.
    if (!profiles) {
      if (auto* users = optional<network::UserApi>(r, "UserApi"))
        profiles =
            std::make_unique<people::ServiceProfileLookup>(*users, optional<storage::TokenStorage>(r, "TokenStorage"));
    }
    out.profiles = profiles.get();
    if (!callEnding && parts.call) callEnding = std::make_unique<HolderCallEnding>(*parts.call);
    out.call = callEnding.get();
    if (!serverSelection && parts.serverWorkspace)
      serverSelection = std::make_unique<WorkspaceServerSelection>(*parts.serverWorkspace);
    out.servers = serverSelection.get();
    out.pictures = parts.faces;
    // Gathering the services fetches the window's FriendsCubit as well, so even a plain
    // reportOffered() brings it into being on first use.
    out.friends = rootFriends();
    out.navigation = navigation();
    return out;
  }
  // The moves hold the router weakly and copy the size function, so they may be kept by a page
  // longer than the router lives; push and go then do nothing.
  people::PeopleNavigation navigation() {
    QPointer<navigation::Router> router(parts.router);
    auto size = parts.windowSize;
    people::PeopleNavigation moves;
    moves.push = [router](const QString& location, const QVariant& extra) {
      if (router) router->push(location, extra);
    };
    moves.go = [router](const QString& location, const QVariant& extra) {
      if (router) router->go(location, extra);
    };
    // On the next loop turn: the move closes the page that asked.
    moves.pop = [router] {
      // canPop() is asked when the timer fires, not when the pop is requested. With one page left
      // to pop and two pops queued, the first closes it and the second finds nothing to do. Naming
      // the router as context also drops a waiting pop if the router is destroyed first.
      QTimer::singleShot(0, router.data(), [router] {
        if (router && router->canPop()) router->pop();
      });
    };
    moves.openSettingsCategory = [router, size](const QString& id, const QString& route) {
      // The second argument is true just when a size is known and it is not a desktop one. An
      // absent size function gives false, in step with env(), which then answers desktop.
      navigation::openSettingsCategory(router.data(), size && !design::desktopSurfacesOf(size()), id, route);
    };
    return moves;
  }
  // Carries the address of doorsForPeople, so a flow started with this kit depends on Shared
  // staying alive until it ends.
  people::ProfileKit kit() { return people::ProfileKit{env(), services(), &doorsForPeople}; }

  // Returns at once while the flow runs on detached. The arguments are moved into the flow and the
  // context is held weakly, because the caller and its view may be gone before the flow ends.
  void showUserProfile(QObject* context, navigation::UserProfileArgs args) override {
    runDetached(QStringLiteral("opening a profile"),
                people::showUserProfile(kit(), QPointer<QObject>(context), nullptr, std::move(args)));
  }
  bool reportOffered() override { return people::reportOffered(services()); }
  void reportUser(QObject* context, bool isBot, std::optional<QString> displayName, QString userId,
                  std::optional<QString> username) override {
    runDetached(QStringLiteral("reporting a person"),
                people::reportUser(env(), services(), context, isBot, std::move(displayName), std::move(userId),
                                   std::move(username)));
  }
  void reportServer(QObject* context, QString serverName, QString serverId) override {
    runDetached(QStringLiteral("reporting a server"),
                people::reportServer(env(), services(), context, std::move(serverName), std::move(serverId)));
  }
  void reportChannelMessage(QObject* context, QString channelId, QString messageId, QString senderId, bool senderIsBot,
                            std::optional<QString> displayName, std::optional<QString> username) override {
    runDetached(
        QStringLiteral("reporting a message"),
        people::reportChannelMessage(env(), services(), context, std::move(channelId), std::move(messageId),
                                     std::move(senderId), senderIsBot, std::move(displayName), std::move(username)));
  }
  // `place` tells where the message was written and goes through unchanged; callers coming by
  // serverDoorsOver have no such argument and get a fixed one there.
  void reportStoredMessage(QObject* context, storage::Message message,
                           std::function<std::optional<QString>(const QString&)> names,
                           network::ReportPlace place) override {
    runDetached(QStringLiteral("reporting a message"),
                people::reportStoredMessage(env(), services(), context, std::move(message), std::move(names), place));
  }
  std::optional<design::RowAction> blockAction(QObject* context, QString name, QString userId,
                                               std::optional<QString> username) override {
    return people::blockRowAction(env(), services(), context, name, userId, username);
  }
  design::OverlayContent blockedBanner(QObject* parent, QString peerId, bool wide) override {
    design::OverlayContent content;
    // An empty peer id gives content with no url and no model, so a caller can tell from the empty
    // url that there is no banner to show.
    if (peerId.isEmpty()) return content;
    auto* model = new people::BlockedBannerModel(env(), services(), std::move(peerId), wide, parent);
    content.url = peopleView("BlockedBanner.qml");
    // Cast to QObject* so that the variant holds the plain object pointer type, which QML can use
    // as a view model without knowing the C++ class.
    content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(model))}};
    return content;
  }
  // Made once from the window's FriendsCubit and the presence store. A store that isn't registered
  // at that first call stays null in the facts, which is why LazyPresence puts the call off until
  // presence is really asked for.
  conversations::PresenceFacts& madePresence() {
    if (!presenceFacts) {
      presenceFacts = std::make_unique<FriendPresenceFacts>(
          rootFriends(), optional<sync::FriendPresenceStore>(registry(), "FriendPresenceStore"));
    }
    return *presenceFacts;
  }
  // The database is required and the other three may be missing. What is missing when the picker
  // is first opened stays missing for later pickers, since the sources are built once.
  people::PickerSources& pickerSources() {
    if (!picker) {
      ServiceRegistry& r = registry();
      picker = std::make_unique<people::ServicePickerSources>(
          the<storage::AppDatabase>(r, "AppDatabase"), optional<sync::FriendPresenceStore>(r, "FriendPresenceStore"),
          optional<network::UserApi>(r, "UserApi"), optional<media::FaceDirectory>(r, "FaceDirectory"));
    }
    return *picker;
  }
  // Every service here is required, so this must first be called when they are all registered, in
  // practice when the profile page or body is opened.
  people::OwnProfileSources& ownProfile() {
    if (!profile) {
      ServiceRegistry& r = registry();
      profile = std::make_unique<people::ServiceOwnProfile>(people::OwnProfileServices{
          the<settings::AppearOfflineService>(r, "AppearOfflineService"),
          the<settings::AvatarVisibilityService>(r, "AvatarVisibilityService"), the<network::UserApi>(r, "UserApi"),
          the<network::AvatarApi>(r, "AvatarApi"), the<media::FaceDirectory>(r, "FaceDirectory"),
          the<media::AvatarCache>(r, "AvatarCache"), the<storage::AppDatabase>(r, "AppDatabase"),
          the<media::MediaPlatform>(r, "MediaPlatform")});
    }
    return *profile;
  }

  // Must stay the first field, since doorsForPeople is initialised from it. The order below
  // matters for destruction as well: presenceFacts points into the cubit held by root, so it is
  // declared later and goes earlier.
  PeoplePagesParts parts;
  ConversationsForPeople doorsForPeople;
  PeopleForConversations doorsForConversations;
  LazyPresence lazyPresence;
  std::shared_ptr<people::FriendsCubit> root;
  std::unique_ptr<FriendPresenceFacts> presenceFacts;
  std::unique_ptr<people::ServicePickerSources> picker;
  std::unique_ptr<people::ServiceOwnProfile> profile;
  std::unique_ptr<people::ServiceReports> reports;
  std::unique_ptr<people::ServiceProfileFaces> faces;
  std::unique_ptr<people::ServiceProfileLookup> profiles;
  std::unique_ptr<HolderCallEnding> callEnding;
  std::unique_ptr<WorkspaceServerSelection> serverSelection;
  // The context of flows asked for without a view of their own (a conversation row's menu).
  QObject anchor;
};

// A caller without a view passes null and the anchor stands in, as the flow holds its context
// weakly and would otherwise see a view that is already gone.
void PeopleForConversations::showUserProfile(QObject* context, const QString& userId, bool fromConversation) {
  navigation::UserProfileArgs args;
  args.userId = userId;
  args.fromConversation = fromConversation;
  shared_.showUserProfile(context ? context : &shared_.anchor, std::move(args));
}

// The id comes before the name here, but after it in Shared::blockAction. Both are QString, so
// swapping them would compile without a word.
std::optional<design::RowAction> PeopleForConversations::blockAction(const QString& userId, const QString& name) {
  std::optional<QString> handle;
  if (shared_.faces) handle = shared_.faces->knownHandle(userId);
  return shared_.blockAction(&shared_.anchor, name, userId, handle);
}

// An absent result is passed on as nullopt and kept apart from an empty list, so the caller can
// tell "no choice was made" from "nobody was chosen".
QCoro::Task<std::optional<QStringList>> PeopleForConversations::pickFriends(QStringList alreadyIn, QString title) {
  // The set drops repeats: "a", "b", "a" becomes the two members a and b.
  QSet<QString> members(alreadyIn.begin(), alreadyIn.end());
  const std::optional<std::vector<people::PickedUser>> picked =
      co_await people::showFriendsPicker(shared_.env(), shared_.pickerSources(), std::move(members), std::move(title));
  if (!picked) co_return std::nullopt;
  QStringList ids;
  for (const people::PickedUser& person : *picked) ids << person.userId;
  co_return ids;
}

// The flow lives in this coroutine's frame and so lasts through the picking and the upload. `this`
// serves as its context, which is one reason the class is a QObject.
QCoro::Task<bool> PeopleForConversations::setGroupPicture(QString conversationId) {
  ServiceRegistry& r = shared_.registry();
  auto& avatars = the<network::AvatarApi>(r, "AvatarApi");
  auto& list = the<conversations::ConversationListBloc>(r, "ConversationListBloc");
  people::PictureFlow flow(shared_.env(), the<media::MediaPlatform>(r, "MediaPlatform"),
                           people::PictureSurface::groupPicture);
  // Runs after the picking, so it owns a copy of the conversation id. The two services are
  // captured by reference and must stay registered until the upload is over.
  auto upload = [&avatars, &list, conversationId](QByteArray jpeg) {
    return conversations::uploadGroupPicture(avatars, list, conversationId, std::move(jpeg));
  };
  co_return co_await flow.pickAndUpload(this, std::move(upload));
}

// The picker here is embedded in another body, so it has no result to wait for: the model reports
// the selection through the callback instead, and the ids are passed on in the order the model
// gives them. An empty callback is allowed. The parent owns the model.
design::OverlayContent PeopleForConversations::friendsPickerBody(QObject* parent,
                                                                 std::function<void(QStringList)> onPicked) {
  auto* model = new people::FriendsPickerModel(shared_.env(), shared_.pickerSources(), {}, false, {}, parent);
  model->onSelection([onPicked = std::move(onPicked)](const std::vector<people::PickedUser>& picked) {
    QStringList ids;
    for (const people::PickedUser& person : picked) ids << person.userId;
    if (onPicked) onPicked(ids);
  });
  design::OverlayContent content;
  content.url = peopleView("FriendsPickerBody.qml");
  content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(model))}};
  return content;
}

}  // namespace

// Both pointers are handed on as borrowed and must outlive this object; the store may be null when
// no presence store is registered.
FriendPresenceFacts::FriendPresenceFacts(people::FriendsCubit* friends, sync::FriendPresenceStore* store)
    : presence_(std::make_unique<people::FriendPresence>(friends, store)) {}

// Defaulted here and not in the class, because deleting through the unique_ptr needs the full type
// of people::FriendPresence, which this file includes.
FriendPresenceFacts::~FriendPresenceFacts() = default;

std::optional<FriendPresenceState> FriendPresenceFacts::presenceOf(const QString& userId) const {
  return presence_->presenceOf(userId);
}

Subscription FriendPresenceFacts::presenceChanges(std::function<void(const QString&)> listener) {
  return presence_->changes(std::move(listener));
}

void addPeopleMakers(Makers& m) {
  m.insert(QStringLiteral("FriendsCubit"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto holder = std::make_shared<FriendsCubitHolder>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                       the<network::FriendApi>(r, "FriendApi"),
                                                       the<sync::FriendsSyncManager>(r, "FriendsSyncManager"));
    // Shares ownership of the whole holder while pointing at the cubit inside it. Whoever keeps
    // the cubit thus keeps its two ports too; a pointer owning the cubit alone would leave it with
    // dangling references.
    return built(std::shared_ptr<people::FriendsCubit>(holder, &holder->cubit));
  });
  // Registered under "FriendBadgeCubit" although the type is FriendBadge, so lookups must use the
  // registered name.
  m.insert(QStringLiteral("FriendBadgeCubit"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<FriendBadge>(the<storage::AppDatabase>(r, "AppDatabase")));
  });
}

// Each door asks `people` again when used, so the doors can be made before the pages exist. While
// the answer is null, the doors that act do nothing, reportOffered says false and blockAction
// gives nullopt.
servers::ServerPeopleDoors serverDoorsOver(std::function<PeoplePages*()> people) {
  servers::ServerPeopleDoors doors;
  doors.showUserProfile = [people](QObject* context, navigation::UserProfileArgs args) {
    if (PeoplePages* p = people()) p->showUserProfile(context, std::move(args));
  };
  doors.reportOffered = [people] {
    PeoplePages* p = people();
    return p && p->reportOffered();
  };
  doors.reportUser = [people](QObject* context, bool isBot, std::optional<QString> displayName, QString userId,
                              std::optional<QString> username) {
    if (PeoplePages* p = people())
      p->reportUser(context, isBot, std::move(displayName), std::move(userId), std::move(username));
  };
  doors.reportServer = [people](QObject* context, QString serverName, QString serverId) {
    if (PeoplePages* p = people()) p->reportServer(context, std::move(serverName), std::move(serverId));
  };
  doors.reportChannelMessage = [people](QObject* context, QString channelId, QString messageId, QString senderId,
                                        bool senderIsBot, std::optional<QString> displayName,
                                        std::optional<QString> username) {
    if (PeoplePages* p = people())
      p->reportChannelMessage(context, std::move(channelId), std::move(messageId), std::move(senderId), senderIsBot,
                              std::move(displayName), std::move(username));
  };
  doors.reportStoredMessage = [people](QObject* context, storage::Message message,
                                       std::function<std::optional<QString>(const QString&)> names) {
    // This door has no argument for the place, so each stored message reported through it is
    // marked as secret.
    if (PeoplePages* p = people())
      p->reportStoredMessage(context, std::move(message), std::move(names), network::ReportPlace::secret);
  };
  doors.blockAction = [people](QObject* context, QString name, QString userId,
                               std::optional<QString> username) -> std::optional<design::RowAction> {
    PeoplePages* p = people();
    return p ? p->blockAction(context, std::move(name), std::move(userId), std::move(username)) : std::nullopt;
  };
  return doors;
}

// The factories hold a plain pointer to Shared, and the directory does not keep it alive. The
// caller must hold the returned pointer for as long as the directory can build pages or a page
// built by it is open.
std::shared_ptr<PeoplePages> addPeoplePages(PageDirectory& directory, PeoplePagesParts parts) {
  auto shared = std::make_shared<Shared>(std::move(parts));
  Shared* s = shared.get();
  directory.add(QStringLiteral("FriendsPage"),
                {peopleView("FriendsPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   // The branch's own holder, beside the window's.
                   std::shared_ptr<people::FriendsCubit> friends = s->makeFriends();
                   // The page takes the cubit by reference, so it is built before the pointer is
                   // moved away on the next step.
                   auto* page = new people::FriendsPageViewModel(
                       s->env(), *friends, optional<sync::FriendPresenceStore>(s->registry(), "FriendPresenceStore"),
                       s->doorsForPeople, parent);
                   // Not a leak: the page is its parent and deletes it. Without it the branch's
                   // cubit could die when this factory returns, leaving the page with a dead
                   // reference.
                   new Keep<people::FriendsCubit>(std::move(friends), page);
                   return page;
                 }});
  directory.add(
      QStringLiteral("UserProfilePage"),
      {peopleView("UserProfilePage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         // The id comes from the route and the rest from `extra`. A route without an id gives an
         // empty string here, which userProfileArgsFrom has to deal with.
         return new people::UserProfilePageModel(
             s->kit(), people::userProfileArgsFrom(page.params.value(QStringLiteral("id")).toString(), page.extra),
             parent);
       }});
  directory.add(QStringLiteral("BlockedUsersPage"),
                {peopleView("BlockedUsersPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   // The services are gathered each time the page is opened, so one registered
                   // since the last visit is picked up.
                   return new people::BlockedUsersPageModel(s->env(), s->services(), parent);
                 }});
  directory.add(QStringLiteral("ProfilePage"),
                {peopleView("ProfilePage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   QPointer<navigation::Router> router(s->parts.router);
                   // On the next loop turn: the move closes this page.
                   auto pop = [router] {
                     // The router is the timer's context, so a waiting pop is dropped if the
                     // router is destroyed before the next turn.
                     QTimer::singleShot(0, router.data(), [router] {
                       if (router) router->pop();
                     });
                   };
                   return new people::ProfilePageModel(s->env(), s->ownProfile(), pop, parent);
                 }});
  return shared;
}

}  // namespace ravok::app
