/*
 * Registers the bot pages with the page directory and supplies the bots parts of a server's
 * members page. One shared object builds the environments, cubits and flows; it looks up the
 * session's services on first need and then keeps them. Adapters fit the server API and a server's
 * members bloc to the interfaces the bots views expect. Much of the work is handed out as
 * callbacks that capture the shared object or its services without owning them, so the object
 * returned by addBotPages must outlive the pages and the models built from it.
 */
#include "app/bot_pages.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/service_media_sources.h"
#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/media/face_directory.h"
#include "core/media/media_platform.h"
#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/navigation/sheet_page_push.h"
#include "core/network/bot_api.h"
#include "core/network/server_api.h"
#include "core/network/user_api.h"
#include "core/session/maker_approval_store.h"
#include "features/bots/bot_add_model.h"
#include "features/bots/server_bots.h"
#include "features/bots/your_bots_models.h"
#include "features/people/picture_flow.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/pages/members_page_model.h"
#include "features/servers/role_ladder.h"
#include "features/servers/role_texts.h"
#include "features/servers/server_openers.h"
#include "features/servers/views/user_cards.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {

namespace {

// The outside how-to page for writing a bot's program (a build setting).
const QString kBotHowTo = QStringLiteral(RAVOK_BOT_HOWTO_URL);

QUrl botsView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/") + QLatin1String(file));
}

// Narrows the server API to the three calls the add flow needs and forwards each one unchanged. It
// holds a reference, so the API must outlive it.
class ServerAddService final : public bots::BotAddService {
 public:
  explicit ServerAddService(network::ServerApi& api) : api_(api) {}
  QCoro::Task<QJsonObject> botAddScreen(QString name) override { return api_.botAddScreen(std::move(name)); }
  QCoro::Task<void> addBot(QString serverId, QString botId, network::Permissions permissions,
                           std::optional<bool> readAll) override {
    return api_.addBot(std::move(serverId), std::move(botId), std::move(permissions), readAll);
  }
  QCoro::Task<void> unbanMember(QString serverId, QString userId) override {
    return api_.unbanMember(std::move(serverId), std::move(userId));
  }

 private:
  network::ServerApi& api_;
};

// One server's members holder as the bots views see it; a child of the holder, so it lives as
// long as the members page that made it.
class MembersBots final : public bots::ServerBotsPort {
 public:
  MembersBots(servers::ServerMembersBloc& bloc, servers::ServersEnv env, QString serverName)
      : bots::ServerBotsPort(&bloc), bloc_(bloc), env_(std::move(env)), serverName_(std::move(serverName)) {
    // Passes each state change of the bloc on as the port's own signal, so views can listen
    // without knowing the bloc. The getters below keep no copy and read the bloc's current state.
    connect(&bloc_, &StateHolderBase::stateChanged, this, &ServerBotsPort::changed);
  }

  QString serverId() const override { return bloc_.serverId(); }
  bool ready() const override { return bloc_.state().status == servers::ServerMembersStatus::ready; }
  QList<network::ServerMember> members() const override { return bloc_.state().members; }
  QList<network::Role> roles() const override { return bloc_.state().roles; }
  std::optional<network::Permissions> permissions() const override { return bloc_.permissions(); }
  // Judged with the signed-in user's current permissions and id, so the answer can change whenever
  // the bloc's state does.
  bool mayRemove(const network::ServerMember& member) const override {
    return servers::mayKick(bloc_.permissions(), bloc_.state().selfUserId, member);
  }
  // Like remove and nudge, this only hands the bloc an event and returns nothing; the caller
  // learns of a new state through `changed`.
  void setReadAll(const QString& botUserId, bool on) override {
    bloc_.add(servers::ServerBotReadAllRequested{botUserId, on});
  }
  void remove(const QString& botUserId) override { bloc_.add(servers::ServerMemberKickRequested{botUserId}); }
  void nudge() override { bloc_.add(servers::ServerMembersPermissionsNudged{}); }
  QCoro::Task<network::BotAsk> readBotAsk(QString handle) override { return bloc_.readBotAsk(std::move(handle)); }
  void openCard(const QString& userId, QQuickItem* context, std::optional<QPointF> at) override {
    // The member may have left since the view was drawn; then no card opens.
    const std::optional<network::ServerMember> member = bloc_.state().memberById(userId);
    if (!member) return;
    servers::UserCardInput input;
    input.isSelf = userId == bloc_.state().selfUserId;
    input.member = *member;
    input.bloc = &bloc_;
    input.caller = bloc_.state().callerRole();
    input.permissions = bloc_.permissions();
    input.roles = bloc_.state().rolesOf(*member);
    input.serverName = serverName_;
    const servers::UserCard card = servers::userCard(env_.texts(), input, {});
    design::RowActionsSpec shape;
    shape.context = context;
    shape.actions = card.actions;
    // A negative x means that no point was given: (-1, 40) leaves the spec's position at its
    // default, while (0, 40) is used.
    if (at && at->x() >= 0) shape.at = *at;
    // A card without actions would open an empty menu, so nothing is shown.
    if (shape.actions.isEmpty()) return;
    // This method returns void and cannot await the menu, so the task runs detached under a name
    // that identifies it.
    runDetached(QStringLiteral("a bot's card"), env_.overlays.showRowActions(std::move(shape)));
  }

 private:
  servers::ServerMembersBloc& bloc_;
  servers::ServersEnv env_;
  QString serverName_;
};

// What the pages share, made on first use (the services exist once a session runs).
struct BotServices {
  explicit BotServices(ServiceRegistry& r)
      : botApi(r.ref<network::BotApi>(QStringLiteral("BotApi"))),
        makers(botApi),
        serverApi(r.ref<network::ServerApi>(QStringLiteral("ServerApi"))),
        adds(serverApi),
        users(r.ref<network::UserApi>(QStringLiteral("UserApi"))),
        approval(r.ref<session::MakerApprovalStore>(QStringLiteral("MakerApprovalStore"))),
        faces(r.ref<media::FaceDirectory>(QStringLiteral("FaceDirectory"))),
        media(r.ref<media::MediaPlatform>(QStringLiteral("MediaPlatform"))) {}

  // The order of these members matters, because they are initialised in it: `makers` is built from
  // `botApi` and `adds` from `serverApi`, so each API has to come before its wrapper.
  network::BotApi& botApi;
  bots::ApiMakerBots makers;
  network::ServerApi& serverApi;
  ServerAddService adds;
  network::UserApi& users;
  session::MakerApprovalStore& approval;
  media::FaceDirectory& faces;
  media::MediaPlatform& media;
};

struct Shared final : BotPages {
  explicit Shared(BotPagesParts p) : parts(std::move(p)) {}

  // The first call looks the services up in the registry, so it must not come before a session has
  // put them there. Later calls return the same object, whose address stays fixed; the callbacks
  // below rely on that when they keep references into it.
  BotServices& services() {
    if (!made) made = std::make_unique<BotServices>(*parts.registry);
    return *made;
  }

  // Without a size function the surfaces count as desktop ones. The environments receive this as a
  // callback and not as a value, so a resized window is judged by its size at the time of asking.
  bool desktop() const { return !parts.windowSize || design::desktopSurfacesOf(parts.windowSize()); }

  // Does not touch services(), so an environment can be made before they exist. Its desktop
  // callback captures `this`, which ties the result to the life of the shared object.
  bots::BotsEnv env() {
    QPointer<navigation::Router> router(parts.router);
    // Filled by position, so the order must match the fields of BotsEnv; the empty slots are set
    // by name below.
    bots::BotsEnv out{*parts.translations, *parts.overlays, {}, [this] { return desktop(); }, {}, {}, {}};
    out.permissions.label = servers::permissionLabel;
    out.permissions.description = servers::permissionDescription;
    out.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    out.router = router;
    Clock* clock = parts.clock;
    // The clock's milliseconds count from the Unix epoch in UTC, so 0 gives midnight on 1 January
    // 1970. Without a clock the result is an invalid QDateTime, which users of `now` must expect.
    out.now = [clock] { return clock ? QDateTime::fromMSecsSinceEpoch(clock->nowMs(), Qt::UTC) : QDateTime(); };
    return out;
  }

  servers::ServersEnv serversEnv() {
    return servers::ServersEnv{*parts.translations, *parts.overlays, [this] { return desktop(); }};
  }

  // The cubit gets a pointer to `makers` and callbacks that refer to the approval store and the
  // face directory, so it must not outlive the services object.
  std::unique_ptr<bots::YourBotsCubit> makeYourBots() {
    BotServices& s = services();
    bots::YourBotsCubit::Services holder;
    holder.api = &s.makers;
    holder.heard = [&approval = s.approval](const network::MakerApproval& maker) { approval.heard(maker); };
    // Builds two views of the same list: `stamps` has one entry per bot in list order, while
    // `names` is keyed by user id. Should an id occur twice, `stamps` holds both entries and
    // `names` the later one.
    holder.stamp = [&faces = s.faces](const QList<network::MakerBot>& bots) {
      std::vector<std::pair<QString, std::optional<QString>>> stamps;
      QHash<QString, media::PersonNames> names;
      for (const network::MakerBot& bot : bots) {
        stamps.emplace_back(bot.userId, bot.avatar);
        names.insert(bot.userId, media::PersonNames{bot.displayName, bot.username});
      }
      // Both containers are moved into the call, so the detached task does not depend on this
      // callback's locals.
      runDetached(QStringLiteral("stamping the maker's bots"),
                  faces.upsertManyStamped(network::FaceKind::user, std::move(stamps), std::move(names)));
    };
    return std::make_unique<bots::YourBotsCubit>(std::move(holder));
  }

  // Calls services() at once, not when a picture is picked, so it needs a running session. A
  // missing clock is replaced by the system one.
  bots::BotPictures pictures() {
    BotServices& s = services();
    Clock* clock = parts.clock;
    people::PeopleEnv people{clock ? *clock : Clock::system(), *parts.translations, *parts.overlays,
                             [this] { return desktop(); }};
    return [people, &media = s.media](QPointer<QObject> context,
                                      std::function<QCoro::Task<void>(QByteArray)> upload) -> QCoro::Task<bool> {
      // The flow lives in the coroutine's frame. Awaiting it here, rather than returning its task,
      // keeps it alive until the upload has ended.
      people::PictureFlow flow(people, media, people::PictureSurface::botPicture);
      co_return co_await flow.pickAndUpload(context, std::move(upload));
    };
  }

  // The cubit is made later, when the model asks for it, but pictures() runs now and fetches the
  // services, so the parts cannot be built before a session runs.
  bots::YourBotsParts yourBotsParts() {
    return bots::YourBotsParts{env(), [this] { return makeYourBots(); }, pictures(), kBotHowTo};
  }

  // Returns a maker, not a cubit, so that each opening of the add flow gets a fresh one. The maker
  // refers to the services and must not outlive them.
  bots::BotAddCubitMaker addCubits() {
    BotServices& s = services();
    return [&s](QString name, std::optional<QString> preferred) {
      // Stores the picture and names of a bot's face in the directory. It runs detached, so the
      // cubit that calls it does not wait for the write.
      auto remember = [&faces = s.faces](const bots::BotFace& face) {
        runDetached(
            QStringLiteral("the bot's face"),
            faces.upsertStamped(network::FaceKind::user, face.userId, face.avatar, face.displayName, face.username));
      };
      return std::make_unique<bots::BotAddCubit>(s.adds, std::move(name), std::move(preferred), std::move(remember));
    };
  }

  QObject* yourBotsBody(QObject* parent) override {
    return new bots::YourBotsBodyModel(yourBotsParts(), false, parent);
  }

  // Gathers what the server's bot views need, apart from `openBot`, which stays empty here and is
  // set by the bots tab for its own copy.
  bots::ServerBotsParts serverBotsParts(const navigation::ServerRouteArgs& server) {
    bots::ServerBotsParts out{env(), {}, {}, {}, {}, {}};
    out.serverName = server.name;
    // Copied so that the callback below holds its own environment and does not refer to `out`,
    // which is returned.
    const bots::BotsEnv flowEnv = out.env;
    const bots::BotAddCubitMaker make = addCubits();
    const QString serverId = server.serverId;
    out.showBotAdd = [flowEnv, make, serverId](QString name) {
      return bots::showBotAddScreen(flowEnv, make, std::move(name), serverId);
    };
    // Makes a separate cubit per bot, which reads the bot's commands through its user profile.
    out.commandsFor = [&users = services().users](QString userId) {
      return std::make_unique<bots::BotCommandsCubit>(std::move(userId),
                                                      [&users](QString id) { return users.getProfile(std::move(id)); });
    };
    QPointer<navigation::Router> router(parts.router);
    // Takes `server` by value because the caller's reference may be gone by the time it is
    // pressed. The server travels along as the route's `extra`.
    out.editRoles = [router, server] {
      if (router)
        router->push(servers::serverLocation(server.serverId) + QStringLiteral("/roles"), QVariant::fromValue(server));
    };
    return out;
  }

  void fillMembersPage(servers::MembersPageParts& members, const navigation::ServerRouteArgs& server,
                       servers::ServerMembersBloc& holder) override {
    const servers::ServersEnv serversEnv = this->serversEnv();
    const QString name = server.name;
    // Reuses a port already hanging beneath the bloc and makes one otherwise, so the tab, the bot
    // page and the add flow share it instead of adding a connection each time. The bloc owns the
    // port, and the guarded pointer turns null when the bloc is destroyed.
    const auto portOf = [serversEnv, name](servers::ServerMembersBloc& bloc) -> QPointer<bots::ServerBotsPort> {
      if (auto* port = bloc.findChild<MembersBots*>()) return port;
      return new MembersBots(bloc, serversEnv, name);
    };
    bots::ServerBotsParts botParts = serverBotsParts(server);
    members.botsTabView = botsView("BotsTab.qml");
    members.botsTab = [this, botParts, portOf](servers::ServerMembersBloc& bloc, QObject* parent) -> QObject* {
      // A copy, since the captured parts are const inside the callback and are needed unchanged
      // for the next tab.
      bots::ServerBotsParts tab = botParts;
      QPointer<bots::ServerBotsPort> port = portOf(bloc);
      // The lambda copies `tab` before the assignment takes place, so the parts it passes to the
      // bot page have an empty `openBot`; the callback does not contain itself.
      tab.openBot = [tab, port](const QString& userId) {
        runDetached(QStringLiteral("a server's bot"), bots::showServerBotPage(tab, port, userId));
      };
      return new bots::BotsTabModel(std::move(tab), port, desktop(), parent);
    };
    members.openBot = [botParts, portOf](servers::ServerMembersBloc& bloc, const QString& userId) {
      runDetached(QStringLiteral("a server's bot"), bots::showServerBotPage(botParts, portOf(bloc), userId));
    };
    // The member list's "+" of its Bots section.
    members.addBot = [botParts, port = portOf(holder)] {
      runDetached(QStringLiteral("adding a bot"), bots::promptBotAdd(botParts, port));
    };
  }

  BotPagesParts parts;
  // Null until services() is first called; the callbacks handed out refer into this object, so it
  // must not be replaced while they are in use.
  std::unique_ptr<BotServices> made;
};

}  // namespace

std::shared_ptr<BotPages> addBotPages(PageDirectory& directory, BotPagesParts parts) {
  auto shared = std::make_shared<Shared>(std::move(parts));
  // The factories hold this plain pointer, so the caller has to keep the returned object for as
  // long as pages can be made.
  Shared* s = shared.get();
  directory.add(QStringLiteral("YourBotsPage"),
                {botsView("YourBotsPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   auto* model = new bots::YourBotsBodyModel(s->yourBotsParts(), true, parent);
                   QPointer<navigation::Router> router(s->parts.router);
                   model->setBack([router] {
                     if (router) router->pop();
                   });
                   return model;
                 }});
  directory.add(QStringLiteral("BotAddPage"),
                {botsView("BotAddPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   QPointer<navigation::Router> router(s->parts.router);
                   // Pushed by the add flow with its body: the flow hears which server the bot went to.
                   if (page.extra.canConvert<navigation::SheetPagePush>()) {
                     return new bots::BotAddPageModel(router, page.extra.value<navigation::SheetPagePush>(), parent);
                   }
                   // From a bot link: no server preferred; once added, the server opens.
                   const QString name = page.params.value(QStringLiteral("name")).toString();
                   // Made without a QObject parent because the unique_ptr owns the body until it
                   // is moved into the page model.
                   auto body = std::make_unique<bots::BotAddBodyModel>(s->env(), s->addCubits()(name, std::nullopt),
                                                                       false, nullptr);
                   return new bots::BotAddPageModel(router, std::move(body), s->parts.openServerAfterAdd, parent);
                 }});
  // Unlike BotAddPage, this page and the next have one way in and do not test `extra`: if it holds
  // no SheetPagePush, the model receives a default-constructed one.
  directory.add(QStringLiteral("ReadAllPage"),
                {botsView("ReadAllPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   return new bots::ReadAllPageModel(s->parts.router, page.extra.value<navigation::SheetPagePush>(),
                                                     parent);
                 }});
  directory.add(
      QStringLiteral("ServerBotRoutePage"),
      {botsView("ServerBotRoutePage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         return new bots::ServerBotRouteModel(s->parts.router, page.extra.value<navigation::SheetPagePush>(), parent);
       }});
  return shared;
}

}  // namespace ravok::app
