/*
 * Builds a secret channel's holder and its on-screen body out of registry services, and registers
 * the route page that joins the two. The holder comes first: makeSecretChannelBloc bundles the
 * bloc with the adapters it works through, and the body then shares that bloc, reads its state
 * directly and posts events back to it. What the bodies borrow from the registry is cached in one
 * Services object owned by SecretChannelScreens, so the screens object has to outlive its bodies.
 * The page factory makes a fresh holder and body for each page and chooses the wide layout from
 * the window size at that moment.
 */
#include "app/secret_channel_screens.h"
#include "app/thread_screen_services.h"

#include <QPointer>

#include "app/channel_body_base.h"
#include "app/channel_chat_adapters.h"
#include "app/chat_adapters.h"
#include "app/composer_sync_sources.h"
#include "app/sync_window_state.h"
#include "core/base/task.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/media/attachment_downloader.h"
#include "core/media/media_platform.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/navigation/content_panes.h"
#include "core/network/server_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/draft_store.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/outbox_manager.h"
#include "features/chat/chat_port_adapters.h"
#include "features/chat/forwarding.h"
#include "features/notifications/channel_listener.h"
#include "features/servers/secret_channels/secret_channel_page.h"
#include "shared/chat/chat_sends.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/tokens/layout.h"
#include "shared/threads/file_intake.h"

namespace ravok::app {

std::shared_ptr<servers::SecretChannelBloc> makeSecretChannelBloc(ServiceRegistry& r,
                                                                  const navigation::ChannelRouteArgs& args) {
  // Owns the bloc together with the adapters its ports are filled from. Members are destroyed in
  // reverse order, so bloc stays last: it goes while the adapters still exist.
  struct Holder {
    explicit Holder(ServiceRegistry& r)
        : sends(the<sync::MessageSendPipeline>(r, "MessageSendPipeline")),
          members(the<network::ServerApi>(r, "ServerApi")),
          window(the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")),
          screens(the<navigation::ContentPanes>(r, "ContentPanes"), the<navigation::Router>(r, "Router")) {}
    chats::PipelineChatSends sends;
    ApiChannelServerReads members;
    LifecycleWindowStateSource window;
    PanesChannelsOnScreen screens;
    std::unique_ptr<servers::SecretChannelBloc> bloc;
  };
  auto holder = std::make_shared<Holder>(r);
  servers::SecretChannelPorts ports{the<storage::AppDatabase>(r, "AppDatabase"),
                                    holder->sends,
                                    the<storage::TokenStorage>(r, "TokenStorage"),
                                    holder->members,
                                    holder->window,
                                    holder->screens};
  // Only now can the bloc be made, since its ports are filled from adapters that live inside the
  // holder.
  holder->bloc = std::make_unique<servers::SecretChannelBloc>(ports, args.channelId, args.serverId);
  const QString listener = QStringLiteral("ChannelNotificationListener");
  // The listener is optional: without a registration the channel opens unmarked. Marking happens
  // when the holder is made, whether or not a body follows.
  if (r.isRegistered(listener))
    r.ref<notifications::ChannelNotificationListener>(listener).markChannelViewed(args.channelId);
  // An aliasing pointer: callers see the bloc, but the count they share is the holder's, so the
  // last one to let go releases the bloc and its adapters together.
  return std::shared_ptr<servers::SecretChannelBloc>(holder, holder->bloc.get());
}

struct SecretChannelScreens::Services {
  explicit Services(ServiceRegistry& r)
      : database(r.get<storage::AppDatabase>(QStringLiteral("AppDatabase"))),
        platform(the<media::MediaPlatform>(r, "MediaPlatform")),
        drafts(the<storage::DraftStore>(r, "DraftStore")),
        panes(the<navigation::ContentPanes>(r, "ContentPanes")),
        returns(the<sync::OutboxManager>(r, "OutboxManager")),
        tileMedia(storedTileMediaOf(r)),
        forward(r) {}

  // Shared rather than borrowed, because each body's outbox is handed this pointer.
  std::shared_ptr<storage::AppDatabase> database;
  media::MediaPlatform& platform;
  storage::DraftStore& drafts;
  navigation::ContentPanes& panes;
  ChangeNotesRules rules;
  OutboxManagerReturns returns;
  chats::ServiceTileMedia tileMedia;
  ForwardServices forward;
};

namespace {

// The body of one secret channel on screen, in the order it is made (and the reverse it goes).
class AppSecretChannelBody final
    : public AppChannelBodyBase<servers::SecretChannelBody, servers::SecretChannelViewModel> {
 public:
  AppSecretChannelBody(SecretChannelScreens& screens, SecretChannelScreens::Services& s,
                       const SecretChannelScreensParts& parts, std::shared_ptr<servers::SecretChannelBloc> secret,
                       const navigation::ChannelRouteArgs& args, bool wide)
      : AppChannelBodyBase(s.panes), secret_(std::move(secret)), preview_(*parts.overlays, parts.translations) {
    // Two handles on one bloc. State is read through the plain pointer, which secret_ keeps valid
    // while the body lives; events go through the guarded one, because a late event may find the
    // bloc gone or closed and is then dropped.
    QPointer<servers::SecretChannelBloc> bloc(secret_.get());
    servers::SecretChannelBloc* held = secret_.get();
    design::OverlayPresenter* overlays = parts.overlays;
    servers::SecretChannelViewPorts ports(
        [held]() -> const servers::SecretChannelState& { return held->state(); },
        [bloc](servers::SecretChannelEvent event) {
          if (bloc && !bloc->isClosed()) bloc->add(std::move(event));
        },
        preview_, s.platform, s.rules,
        [overlays](const QString& line) { overlays->showToast(line, false, QString()); });
    ports.drafts = &s.drafts;
    ports.outbox = std::make_shared<composer::StoredMessageOutbox>(args.channelId, s.database, &s.returns);
    ports.faces = design::FaceServices::create(nullptr, nullptr);
    if (parts.copyToClipboard) {
      ports.copy = [copy = parts.copyToClipboard, overlays](const QString& text) {
        copy(text);
        overlays->showToast(qtTrId("messageTextCopied"), false, QString());
      };
    }
    // Read once, so a forward started after a resize still uses the form chosen when the body was
    // made.
    const bool desktop = !screens.compactWindow();
    SecretChannelScreens::Services* services = &s;
    const l10n::Translations* translations = parts.translations;
    // Each forward is a run of its own, and forwarding_ holds it until the next forward replaces
    // it or the body goes. view() is asked inside the callback because the view model is made only
    // at the end of this constructor.
    ports.forward = [this, services, overlays, translations, desktop](storage::Message message) {
      auto run = std::make_shared<PickerForwardRun>(*overlays, services->forward.reads, services->forward.sends,
                                                    services->forward.downloads, QPointer<QObject>(view()), desktop,
                                                    textsOf(translations));
      forwarding_ = run;
      forwardStoredMessage(run, message);
    };
    // Both conditions are needed: reports must be offered and there must be a door to open.
    // Otherwise the port stays unset.
    if (parts.people.offersReports() && parts.people.reportStoredMessage) {
      ports.report = [this, open = parts.people.reportStoredMessage](storage::Message message) {
        // The name lookup is handed to the report door and may be called after the view model is
        // gone, hence the guarded pointer. A gone view model and an unknown or empty name both
        // answer with no name.
        QPointer<servers::SecretChannelViewModel> names(view());
        open(view(), std::move(message), [names](const QString& userId) -> std::optional<QString> {
          if (!names) return std::nullopt;
          const QString name = names->state().names.value(userId);
          return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        });
      };
    }
    // Falls back to the system clock when the parts bring none.
    Clock& clock = parts.clock ? *parts.clock : Clock::system();
    ports.tiles.emplace(
        chats::TileServices{s.tileMedia, s.platform, *overlays, clock, true, parts.awake ? parts.awake() : nullptr});

    // Comes last because the filled ports are moved into the view model here; a port set after
    // this line would not reach it.
    show(std::make_unique<servers::SecretChannelViewModel>(std::move(ports), textsOf(parts.translations), args, wide,
                                                           overlays),
         held, s.platform, args.channelId);
  }

  // Called here because the base destructor runs only after secret_, preview_ and forwarding_ have
  // been destroyed, and the ports given to the view model refer to them.
  ~AppSecretChannelBody() override { teardown(); }

 private:
  std::shared_ptr<servers::SecretChannelBloc> secret_;
  OverlayMediaPreview preview_;
  std::shared_ptr<PickerForwardRun> forwarding_;
};

}  // namespace

SecretChannelScreens::SecretChannelScreens(SecretChannelScreensParts parts) : parts_(std::move(parts)) {}

// Defined here because destroying services_ needs the complete Services type, which the header
// only declares.
SecretChannelScreens::~SecretChannelScreens() = default;

// Looks the services up on the first call and keeps them, so parts_.registry must be set and
// filled by then.
SecretChannelScreens::Services& SecretChannelScreens::services() {
  if (!services_) services_ = std::make_unique<Services>(*parts_.registry);
  return *services_;
}

// Without a windowSize callback the window counts as not compact, so bodies forward in the desktop
// form and the route page is made wide.
bool SecretChannelScreens::compactWindow() const {
  return parts_.windowSize && !design::desktopSurfacesOf(parts_.windowSize());
}

std::unique_ptr<servers::SecretChannelBody> SecretChannelScreens::body(
    std::shared_ptr<servers::SecretChannelBloc> secret, const navigation::ChannelRouteArgs& args, bool wide) {
  // No holder means no body, and the services are not looked up for it either.
  if (!secret) return nullptr;
  return std::make_unique<AppSecretChannelBody>(*this, services(), parts_, std::move(secret), args, wide);
}

void addSecretChannelPage(PageDirectory& directory, std::shared_ptr<SecretChannelScreens> screens,
                          std::function<servers::ServersEnv()> env,
                          std::function<servers::NotificationLevels*()> levels,
                          std::function<servers::SecretReaderCalls*()> readerCalls,
                          std::function<ChannelPageCards()> cards) {
  // The factory captures the screens by shared pointer, so the directory entry keeps them, and
  // their cached services, alive.
  directory.add(
      QStringLiteral("SecretChannelPage"),
      {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/SecretChannelPage.qml")),
       [screens, env, levels, readerCalls, cards](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         ServiceRegistry* registry = screens->parts().registry;
         const navigation::ChannelPush push = channelPushOf(page.extra);
         // Refers into push, which stays in scope until the page model has been made.
         const navigation::ChannelRouteArgs& args = push.args;
         servers::SecretChannelPageParts made{
             env(), screens->parts().router, levels(), nullptr, readerCalls(), nullptr, nullptr};
         // The store and the server list are optional: when one is not registered, its pointer
         // stays null in the page's parts.
         if (registry->isRegistered(QStringLiteral("AppDatabase"))) {
           made.database = &registry->ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
         }
         if (registry->isRegistered(QStringLiteral("ServerListBloc"))) {
           made.list = &registry->ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
         }
         made.members = push.members;
         if (cards) {
           ChannelPageCards given = cards();
           made.cards = std::move(given.ports);
           made.membersFor = std::move(given.membersFor);
         }
         // The holder must exist before the body, which shares it. The page's parts keep their own
         // reference next to the body's.
         made.secret = makeSecretChannelBloc(*registry, args);
         made.body = screens->body(made.secret, args, !screens->compactWindow());
         return new servers::SecretChannelPageModel(args, std::move(made), parent);
       }});
}

}  // namespace ravok::app
