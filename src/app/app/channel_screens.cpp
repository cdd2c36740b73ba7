/*
 * Builds a text channel's body and its route page out of the services in the registry.
 * ChannelScreens keeps the parts it was given and looks its services up once, on the first body;
 * each AppChannelBody then fills a set of ports with lambdas over those services and moves the set
 * into the view model it shows. The page factory reads the route's data, makes the channel's
 * holder, asks the shared ChannelScreens for a body over it and gives both to the page model.
 * Bodies keep a pointer into the service set, so ChannelScreens has to outlive them.
 */
#include "app/channel_screens.h"
#include "app/thread_screen_services.h"

#include <QTimer>

#include "app/channel_body_base.h"
#include "app/channel_chat_adapters.h"
#include "app/chat_adapters.h"
#include "core/base/task.h"
#include "core/media/attachment_downloader.h"
#include "core/media/media_platform.h"
#include "core/media/media_store.h"
#include "core/navigation/content_panes.h"
#include "core/network/server_api.h"
#include "core/storage/draft_store.h"
#include "core/sync/message_send_pipeline.h"
#include "features/chat/forwarding.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/channel_chat/channel_page_model.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/tokens/layout.h"
#include "shared/threads/file_intake.h"

namespace ravok::app {

namespace {

// The reactors of one message as the chips count them.
QCoro::Task<design::ReactionTallies> reactorsOf(network::ChannelApi& api, QString channelId, qint64 messageId) {
  // The id is a by-value parameter, so the coroutine owns it while it waits; `api` is only
  // referenced and must outlive the read.
  const QList<network::ChannelReactors> read = co_await api.reactors(std::move(channelId), messageId);
  design::ReactionTallies tallies;
  // One tally for each entry, in the order the server gave them; an empty answer yields empty
  // tallies.
  for (const network::ChannelReactors& one : read) {
    storage::ReactionTally tally;
    tally.emoji = one.emoji;
    tally.reactorIds = one.userIds;
    tallies.push_back(std::move(tally));
  }
  co_return tallies;
}

// The forward picker and its run, one at a time per channel on screen.
struct ForwardRun {
  // Only declared here: Services is still incomplete at this point, so the body that reads its
  // fields stands below the struct.
  ForwardRun(ChannelScreens::Services& s, design::OverlayPresenter& overlays, QPointer<QObject> view, bool desktop);
  // Declared before the forwarder and so destroyed after it; its destructor closes a progress
  // dialog that is still up.
  OverlayForwardSurface surface;
  chats::Forwarder forwarder;
};

}  // namespace

// The services a channel body needs, resolved together. The references own nothing, so the
// registry's objects must outlive this set and the bodies made from it.
struct ChannelScreens::Services {
  explicit Services(ServiceRegistry& r)
      : platform(the<media::MediaPlatform>(r, "MediaPlatform")),
        drafts(the<storage::DraftStore>(r, "DraftStore")),
        channels(the<network::ChannelApi>(r, "ChannelApi")),
        store(the<media::MediaStore>(r, "MediaStore")),
        panes(the<navigation::ContentPanes>(r, "ContentPanes")),
        downloader(the<media::ChannelAttachmentDownloader>(r, "ChannelAttachmentDownloader")),
        forward(r),
        filesOffered(r.isRegistered(QStringLiteral("AttachmentSender")) &&
                     r.isRegistered(QStringLiteral("AttachmentUploadManager"))) {}

  media::MediaPlatform& platform;
  storage::DraftStore& drafts;
  network::ChannelApi& channels;
  media::MediaStore& store;
  navigation::ContentPanes& panes;
  media::ChannelAttachmentDownloader& downloader;
  ForwardServices forward;
  // True only when both the sender and the upload manager were registered as the set was made.
  // With just one of them it is false, and registering the other later changes nothing, because
  // the set is made once.
  bool filesOffered = false;
};

namespace {

// The surface takes the picker's reads, the forwarder the sends and downloads; all three belong to
// the service set and are shared by successive runs.
ForwardRun::ForwardRun(ChannelScreens::Services& s, design::OverlayPresenter& overlays, QPointer<QObject> view,
                       bool desktop)
    : surface(overlays, s.forward.reads, std::move(view), desktop), forwarder(s.forward.sends, s.forward.downloads) {}

// The body of one channel on screen, in the order it is made (and the reverse it goes).
class AppChannelBody final : public AppChannelBodyBase<servers::ChannelBody, servers::ChannelViewModel> {
 public:
  // Fills the ports first and moves them into the view model at the end, so a port assigned after
  // that move would not reach the model. The `true` given to the preview marks its files as a
  // channel's.
  AppChannelBody(ChannelScreens& screens, ChannelScreens::Services& s, const ChannelScreensParts& parts,
                 std::shared_ptr<servers::ChannelChatBloc> chat, const navigation::ChannelRouteArgs& args, bool wide)
      : AppChannelBodyBase(s.panes), chat_(std::move(chat)), preview_(*parts.overlays, parts.translations, true) {
    // Two handles on one holder. The guarded one serves calls that may come late and can be
    // dropped; the plain one serves the state getter, which returns a reference and so has nothing
    // to answer without a holder. `chat_` keeps the holder alive for as long as the body exists.
    QPointer<servers::ChannelChatBloc> bloc(chat_.get());
    servers::ChannelChatBloc* held = chat_.get();
    servers::ChannelViewPorts ports(
        [held]() -> const servers::ChannelChatState& { return held->state(); },
        [bloc](servers::ChannelChatEvent event) {
          // An event that arrives after the holder has closed or gone is dropped.
          if (bloc && !bloc->isClosed()) bloc->add(std::move(event));
        },
        preview_, s.platform,
        [overlays = parts.overlays](const QString& line) { overlays->showToast(line, false, QString()); });
    ports.drafts = &s.drafts;
    ports.filesOffered = s.filesOffered;
    ports.blankChannels = [bloc]() -> QCoro::Task<QList<network::ChannelSummary>> {
      // Without a holder the command blanks get an empty list instead of an error.
      if (!bloc) co_return QList<network::ChannelSummary>();
      co_return co_await bloc->blankChannels();
    };
    ports.faces = design::FaceServices::create(nullptr, nullptr);
    // The copy port stays unset when the app gave no clipboard function, so the toast is never
    // shown for a copy that did not happen.
    if (parts.copyToClipboard) {
      ports.copy = [copy = parts.copyToClipboard, overlays = parts.overlays](const QString& text) {
        copy(text);
        overlays->showToast(qtTrId("messageTextCopied"), false, QString());
      };
    }
    network::ChannelApi* api = &s.channels;
    const QString channelId = args.channelId;
    // Both conditions are needed: the doors must offer reports and the function must be set,
    // otherwise the port stays empty.
    if (parts.people.offersReports() && parts.people.reportChannelMessage) {
      ports.report = [this, open = parts.people.reportChannelMessage, channelId](
                         QString messageId, QString senderId, bool senderIsBot, std::optional<QString> displayName,
                         std::optional<QString> username) {
        // The view is asked for when the report is made, not captured, because nothing is shown
        // yet while this constructor is filling the ports.
        open(view(), channelId, std::move(messageId), std::move(senderId), senderIsBot, std::move(displayName),
             std::move(username));
      };
    }
    ports.whoReacted = [api, channelId](qint64 messageId) { return reactorsOf(*api, channelId, messageId); };
    // Forwarding: the picker, then the run.
    const bool desktop = !screens.compactWindow();
    // Plain pointers for the lambdas below to copy; capturing the constructor's reference
    // parameters by reference would leave them dangling after it returns.
    ChannelScreens::Services* services = &s;
    design::OverlayPresenter* overlays = parts.overlays;
    const l10n::Translations* translations = parts.translations;
    // The desktop choice is captured with the body: one made in a wide window keeps using the
    // dialog picker after the window shrinks, until a new body is made.
    ports.forward = [this, services, overlays, translations, desktop](servers::ChannelForward forward) {
      auto run = std::make_shared<ForwardRun>(*services, *overlays, QPointer<QObject>(view()), desktop);
      // The member keeps the run alive once this handler has returned. The next forward replaces
      // it, and the body lets go of it when it is destroyed.
      forwarding_ = run;
      chats::ForwardSource source;
      source.channelText = forward.text;
      source.text = forward.plainText;
      source.homeServerId = forward.serverId;
      // Without an attachment the source carries only its texts and home server.
      if (forward.attachment) {
        source.channelAttachment =
            chats::ChannelAttachmentSource{*forward.attachment, forward.channelId, forward.mediaMessageId};
      }
      auto keep = [run, texts = textsOf(translations)](chats::ForwardSource source,
                                                       QString preview) -> QCoro::Task<void> {
        co_await chats::forwardWithPicker(run->surface, run->forwarder, texts, std::move(source), std::move(preview));
      };
      runDetached(QStringLiteral("forward a channel message"), keep(std::move(source), forward.preview));
    };
    // The tiles: the stored copy, the downloader, "Save as…" and the low-storage toast.
    servers::ChannelTilePorts tiles;
    media::MediaStore* store = &s.store;
    // Answers at once rather than through a task, so a tile can learn within the same call whether
    // a stored copy exists.
    tiles.localFile = [store](const QString& key, const media::MediaOwner& owner) {
      return store->fileSync(key, owner);
    };
    tiles.whenFileGone = [store](std::function<void(const QString&)> gone) {
      return store->whenFileGone(std::move(gone));
    };
    media::ChannelAttachmentDownloader* downloader = &s.downloader;
    // Passes the expiry and the progress callback along, which the forwarding download in
    // DownloaderForwardDownloads leaves out.
    tiles.download = [downloader](QString channel, QString fileName, QString messageId, qint64 size, QString key,
                                  std::optional<QDateTime> expiresAt, media::BlobProgress progress) {
      return downloader->download(std::move(channel), std::move(fileName), std::move(messageId), size, std::move(key),
                                  std::move(expiresAt), std::move(progress));
    };
    media::MediaPlatform* platform = &s.platform;
    tiles.saveAs = [platform](QString path, QString suggested) -> QCoro::Task<void> {
      co_await platform->saveAs(std::move(path), std::move(suggested));
    };
    // The text is looked up inside the lambda, so it is read when the toast is shown and not when
    // the body is made.
    tiles.downloadsPaused = [overlays] { overlays->showToast(qtTrId("chatStorageLowToast"), false, QString()); };
    tiles.explainUnavailable = [overlays] {
      design::NoticeSpec notice;
      notice.title = qtTrId("chatWhereThePhotoWent");
      notice.buttonLabel = qtTrId("chatGotIt");
      notice.message = qtTrId("chatWhyChannel") + QStringLiteral("\n\n") + qtTrId("chatWhyKept");
      // The presenter and the notice go in as parameters, not captures: a coroutine's frame keeps
      // its parameters, while this temporary closure is gone at the end of the statement.
      runDetached(QStringLiteral("why a channel file is gone"),
                  [](design::OverlayPresenter* o, design::NoticeSpec n) -> QCoro::Task<void> {
                    co_await o->showNotice(std::move(n));
                  }(overlays, std::move(notice)));
    };
    tiles.now = [] { return QDateTime::currentDateTimeUtc(); };
    ports.tiles = std::move(tiles);

    // Comes last because it moves the ports away and puts the model on screen.
    show(std::make_unique<servers::ChannelViewModel>(std::move(ports), textsOf(parts.translations), args, wide,
                                                     parts.overlays),
         held, s.platform, args.channelId);
  }

  // Has to run here and not in the base's destructor: by then the members below would be
  // destroyed, while the model's ports still refer to the preview and the holder.
  ~AppChannelBody() override { teardown(); }

 private:
  // First declared, last destroyed: the run goes first, then the preview, then the holder.
  std::shared_ptr<servers::ChannelChatBloc> chat_;
  OverlayMediaPreview preview_;
  std::shared_ptr<ForwardRun> forwarding_;
};

}  // namespace

ChannelScreens::ChannelScreens(ChannelScreensParts parts) : parts_(std::move(parts)) {}

// Defined here because the unique_ptr needs the complete Services type to delete it, and the
// header only declares that type.
ChannelScreens::~ChannelScreens() = default;

// Makes the set on first use. It is not replaced afterwards, so the reference holds for this
// object's lifetime. The registry pointer must be set by then.
ChannelScreens::Services& ChannelScreens::services() {
  if (!services_) services_ = std::make_unique<Services>(*parts_.registry);
  return *services_;
}

// Without a size function the window counts as a desktop one, so the answer is false.
bool ChannelScreens::compactWindow() const {
  return parts_.windowSize && !design::desktopSurfacesOf(parts_.windowSize());
}

std::unique_ptr<servers::ChannelBody> ChannelScreens::body(std::shared_ptr<servers::ChannelChatBloc> chat,
                                                           const navigation::ChannelRouteArgs& args, bool wide) {
  // No holder means no body, and the services are not looked up either.
  if (!chat) return nullptr;
  return std::make_unique<AppChannelBody>(*this, services(), parts_, std::move(chat), args, wide);
}

// Tells the two shapes of route data apart. Bare arguments become a push with null members; data
// of neither type gives default-constructed arguments, as QVariant's value() does on a failed
// conversion.
navigation::ChannelPush channelPushOf(const QVariant& extra) {
  if (extra.canConvert<navigation::ChannelPush>()) return extra.value<navigation::ChannelPush>();
  return navigation::ChannelPush{extra.value<navigation::ChannelRouteArgs>(), nullptr};
}

// The entry's factory holds the shared `screens`, so ChannelScreens lives at least as long as the
// entry. The `env`, `levels` and `cards` functions are called anew for each page.
void addChannelPage(PageDirectory& directory, std::shared_ptr<ChannelScreens> screens,
                    std::function<servers::ServersEnv()> env, std::function<servers::NotificationLevels*()> levels,
                    std::function<ChannelPageCards()> cards) {
  directory.add(QStringLiteral("ChannelPage"),
                {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/ChannelPage.qml")),
                 [screens, env, levels, cards](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   ServiceRegistry* registry = screens->parts().registry;
                   const navigation::ChannelPush push = channelPushOf(page.extra);
                   // Refers into the local `push`, which therefore has to stay in scope until the
                   // model is made.
                   const navigation::ChannelRouteArgs& args = push.args;
                   const QPointer<QObject> members = push.members;
                   // Filled by position, so the order must follow the struct's fields. The list,
                   // database and cards get their values below, where they are available.
                   servers::ChannelPageParts made{env(),  screens->parts().router, nullptr, levels(), nullptr, {}, {},
                                                  members};
                   if (registry->isRegistered(QStringLiteral("ServerListBloc"))) {
                     made.list = &registry->ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
                   }
                   if (registry->isRegistered(QStringLiteral("AppDatabase"))) {
                     made.database = &registry->ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
                   }
                   // Asked once per page, so the ports and the members factory come from the same
                   // answer.
                   if (cards) {
                     ChannelPageCards given = cards();
                     made.cards = std::move(given.ports);
                     made.membersFor = std::move(given.membersFor);
                   }
                   // Made before the body, which shares this holder with the page.
                   made.chat = makeChannelChatBloc(*registry, args);
                   // The last argument is `wide`, hence the negation: a compact window gives
                   // false.
                   made.body = screens->body(made.chat, args, !screens->compactWindow());
                   return new servers::ChannelPageModel(args, std::move(made), parent);
                 }});
}

}  // namespace ravok::app
