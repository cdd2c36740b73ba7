/*
 * Fills a table that maps each service name to a function that makes that service, and hands it to
 * the caller. Filling it makes no service: a maker looks up what it needs by name when it runs, so
 * the order of the entries does not matter, but the lookups must not form a circle. Makers share
 * one block with the clock, the service's address, the router links and the window slot, through
 * which they reach a window or router that comes later. A service that needs adapters of its own
 * is kept with them in one holder, and the pointer handed out keeps that holder alive.
 */
#include "app/desktop_makers.h"

#include <QDir>
#include <QFileInfo>

#include "app/app_shell.h"
#include "app/call_makers.h"
#include "app/call_screens.h"
#include "app/chat_bloc_maker.h"
#include "app/conversation_makers.h"
#include "app/late_window.h"
#include "app/notification_makers.h"
#include "app/people_pages.h"
#include "app/server_makers.h"
#include "app/service_key_sources.h"
#include "app/service_sync_sources.h"
#include "app/session_adapters.h"
#include "app/settings_pages.h"
#include "app/sync_makers.h"
#include "app/voice_makers.h"
#include "app/voice_screens.h"
#include "core/crypto/first_message.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/ratchet_sessions.h"
#include "core/keys/sender_key_crypto.h"
#include "core/keys/sender_key_manager.h"
#include "core/lifecycle/full_screen_display.h"
#include "core/lifecycle/lifecycle_adapters.h"
#include "core/media/attachment_downloader.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/avatar_cache.h"
#include "core/media/blob_transport.h"
#include "core/media/face_directory.h"
#include "core/media/linux/device_media_platform.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/navigation/content_panes.h"
#include "core/network/api_client_module.h"
#include "core/network/api_headers.h"
#include "core/network/app_update.h"
#include "core/network/attachment_api.h"
#include "core/network/bot_api.h"
#include "core/network/calls_api.h"
#include "core/network/channel_commands_api.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/conversation_api.h"
#include "core/network/friend_api.h"
#include "core/network/report_api.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/session/local_data_eraser.h"
#include "core/session/maker_approval_store.h"
#include "core/session/session_admitter.h"
#include "core/settings/language.h"
#include "core/settings/sections_and_emoji.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"
#include "core/storage/app_database.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/draft_store.h"
#include "core/storage/keychain_secrets.h"
#include "core/storage/secure_store.h"
#include "core/sync/block_list.h"
#include "core/sync/message_scope.h"
#include "core/sync/new_device_watch.h"
#include "core/sync/server_clock_align.h"
#include "core/tray/tray_prefs.h"
#include "core/update/self_update.h"
#include "core/update/tab_update.h"
#include "core/update/update_config.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/notifications/channel_listener.h"
#include "features/notifications/message_notifier.h"
#include "features/notifications/notification_handler.h"
#include "features/notifications/notification_service.h"
#include "features/notifications/pickup_box.h"
#include "features/voice/bloc/voice_channel_bloc.h"

namespace ravok::app {
namespace {

// What the makers share: the clock, the service's address, and the router's links, made before the
// pending links and attached to the router when it is made.
struct Shared {
  // Set before a maker can run, from the setting or the system clock. The block does not own it,
  // so the clock must outlive the table and the services that took it.
  Clock* clock = nullptr;
  // The token storage, the socket and the HTTP client module are all given this one value, so the
  // three work for the same address.
  QString baseUrl;
  RouterLinks ownLinks;
  // Points into this same object by default, so a Shared must not be copied or moved: the copy
  // would still point at the first object's ownLinks. One is made behind a shared pointer, and
  // only that pointer is passed around.
  RouterLinks* links = &ownLinks;
  // The window's slot when the run has none of its own: never attached.
  LateWindow noWindow;
  // Also points into this object unless the setting brings a slot. While the slot holds no window,
  // the full-screen display falls back to a no-op and the self-update's maker throws.
  LateWindow* window = &noWindow;
};

// A service kept alive by the holder that also keeps its adapters.
template <typename T, typename Holder>
Built heldBy(const std::shared_ptr<Holder>& holder, T& member) {
  // The returned pointer shares the holder's count but points at the member, so the holder lives
  // until the last user of the service lets go. The member has to be inside the holder or owned by
  // it. Holders declare the service after its adapters: members are destroyed in reverse order, so
  // the service goes first, while what it refers to still exists.
  return built(std::shared_ptr<T>(holder, &member));
}

// A service made over the secure store alone (the settings).
template <typename T>
Maker overStore() {
  // T's constructor must accept the secure store alone. A setting that needs more, such as
  // AppearOfflineService with its sender, gets a maker written out below.
  return [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<T>(r.ref<storage::SecureStore>(QStringLiteral("SecureStore"))));
  };
}

// A client of the service's routes over the one API client.
template <typename T>
Maker overApi() {
  // The "ApiClient" asked for here is the api() part of the module registered as "HttpClient:api",
  // so the route clients made this way sit on that module's tokens, session callbacks and
  // language.
  return [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<T>(r.ref<network::ApiClient>(QStringLiteral("ApiClient"))));
  };
}

// A service made with no arguments. Its maker asks the registry for nothing, so it can be made at
// any point of start-up and cannot take part in a circle of lookups.
template <typename T>
Maker plain() {
  return [](ServiceRegistry&, const QList<Built>&, const QVariant&) { return built(std::make_shared<T>()); };
}

// Shorthand for a lookup by name. Ask with the type that the maker gave to built(), which the name
// does not always show: "DeviceSightings" is a sync::NewDeviceWatch, and "MediaPlatform" is the
// base class, not the DeviceMediaPlatform made for it.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// Both settings that are changed at the service first use this sender, as one call takes the two
// values as optionals. The user client is looked up once, when the sender is made, and then kept
// by reference, so it must outlive the setting that holds the sender.
settings::UserSettingsSender userSettingsSender(ServiceRegistry& r) {
  return [&users = the<network::UserApi>(r, "UserApi")](std::optional<bool> appearOffline,
                                                        std::optional<AvatarVisibility> visibility) {
    return users.updateSettings(appearOffline, visibility);
  };
}

// The signed-in session's adapters over the real services, and the owner itself.
// The session's voice room and call: each holder from the registry, when it was ever made. The
// call ends first, while the socket can still tell the peer.
class VoiceRoomAtSessionEnd final : public session::VoiceRoomExit {
 public:
  // Keeps the registry and not the two blocs, because neither may exist yet when the session owner
  // is made. The registry must therefore outlive this object.
  explicit VoiceRoomAtSessionEnd(ServiceRegistry& r) : registry_(r) {}
  QCoro::Task<void> leaveForSessionEnd() override {
    // Asking isBuilt first keeps the end of a session from making a call bloc just to end a call
    // that never was. The pointer from get lives until the awaited work is done, so the bloc
    // cannot go away halfway through.
    if (registry_.isBuilt(QStringLiteral("CallBloc")))
      co_await endCallAtSessionEnd(registry_.get<callscreens::CallBloc>(QStringLiteral("CallBloc")));
    // Reached after the call's end has been awaited in full, so the two endings do not overlap.
    // With no voice bloc made there is no room to leave, and the coroutine ends here.
    if (!registry_.isBuilt(QStringLiteral("VoiceChannelBloc"))) co_return;
    co_await leaveVoiceRoomAtSessionEnd(registry_.get<voice::VoiceChannelBloc>(QStringLiteral("VoiceChannelBloc")));
  }

 private:
  ServiceRegistry& registry_;
};

// What the session owner works through, together with the owner. Making it looks up each service
// named in the initialiser list, so asking for "AuthBloc" brings up most of the signed-in side at
// once. None of those services may look up "AuthBloc" while being made, or the lookups would run
// in a circle; the link door avoids that by asking for it on each link.
struct SessionOwnerParts {
  // Members are initialised in the order they are declared below, whatever the order of this list.
  // Keep the two the same, so that the list shows the real order in which the services are looked
  // up.
  SessionOwnerParts(ServiceRegistry& r, network::InviteApi& invites, network::ApiClientModule& client)
      : account(the<network::AuthApi>(r, "AuthApi"), the<network::UserApi>(r, "UserApi"),
                the<network::DeviceApi>(r, "DeviceApi"), invites),
        socket(the<network::WsManager>(r, "WsManager")),
        outbox(the<sync::OutboxManager>(r, "OutboxManager")),
        refill(the<crypto::PreKeyTopUp>(r, "PreKeyTopUp")),
        router(the<sync::MessageRouter>(r, "MessageRouter")),
        friendsSync(the<sync::FriendsSyncManager>(r, "FriendsSyncManager")),
        friendPresence(the<sync::FriendPresenceSync>(r, "FriendPresenceSync")),
        communityUnread(the<sync::CommunityUnreadSync>(r, "CommunityUnreadSync")),
        presenceReporter(the<sync::PresenceReporter>(r, "PresenceReporter")),
        uploadResumer(the<sync::AttachmentUploadResumer>(r, "AttachmentUploadResumer")),
        lifecycle(the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")),
        channelNotifications(the<notifications::ChannelNotificationListener>(r, "ChannelNotificationListener")),
        pickupBox(the<lifecycle::PickupBoxCollector>(r, "PickupBoxCollector")),
        notificationStep(the<notifications::NotificationService>(r, "NotificationService"),
                         [&notifier = the<notifications::WsMessageNotifier>(r, "WsMessageNotifier")] {
                           // The registry gives the base type, and forgetAccount is reached
                           // through the desktop notifier. With another kind of notifier the cast
                           // gives null and this part of the step does nothing.
                           if (auto* desktop = dynamic_cast<notifications::DesktopWsMessageNotifier*>(&notifier)) {
                             desktop->forgetAccount();
                           }
                         }),
        callPush(the<callbridge::VoipPushBridge>(r, "VoipPushBridge")),
        voiceRoom(r) {
    Q_UNUSED(client);
  }

  ServiceAccountApi account;
  SocketService socket;
  OutboxService outbox;
  TopUpRefill refill;
  RouterService router;
  BackgroundOver<sync::FriendsSyncManager> friendsSync;
  BackgroundOver<sync::FriendPresenceSync> friendPresence;
  BackgroundOver<sync::CommunityUnreadSync> communityUnread;
  BackgroundOver<sync::PresenceReporter> presenceReporter;
  BackgroundOver<sync::AttachmentUploadResumer> uploadResumer;
  LifecycleFollower lifecycle;
  // This and the pick-up box collector are references to the registry's own services, with no
  // adapter between. Taking the address of such a member gives the address of the service, not of
  // a place in this struct.
  notifications::ChannelNotificationListener& channelNotifications;
  lifecycle::PickupBoxCollector& pickupBox;
  DesktopNotificationStep notificationStep;
  BridgeCallPush callPush;
  VoiceRoomAtSessionEnd voiceRoom;
  // Filled after the other members, because the bloc is given their addresses. It is declared last
  // so that it is destroyed first; moved further up, it would outlive adapters it still points to.
  std::unique_ptr<auth::AuthBloc> bloc;
};

// The media room's services: the desktop's file and folder platform, the blob transfers, the store
// of files, the pictures of people and what sends, uploads and downloads attachments. The file
// dialogs stand over the main window, looked up when one opens (the platform may be made first).
void addMediaMakers(Makers& m, Clock& clock, const std::shared_ptr<Shared>& shared) {
  // The window is reached through the shared block, which this maker holds by value. The clock is
  // captured by reference and refers to the clock object itself, so it stays valid after this
  // function has returned.
  m.insert(QStringLiteral("MediaPlatform"), [&clock, shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    media::DeviceMediaPlatform::Setup setup = media::DeviceMediaPlatform::Setup::current();
    setup.clock = &clock;
    // Goes from the slot to the window manager and from there to its window, each time it is
    // called. It gives null while the slot is empty, so a dialog opened that early has no window
    // to stand over.
    setup.window = [shared]() -> QWindow* {
      lifecycle::QtWindowManager* window = shared->window->window();
      return window ? window->window() : nullptr;
    };
    // Converted to the base class before it is wrapped, because the makers below ask for
    // "MediaPlatform" as media::MediaPlatform. The blob transport is wrapped in the same way.
    return built(std::shared_ptr<media::MediaPlatform>(std::make_shared<media::DeviceMediaPlatform>(std::move(setup))));
  });
  m.insert(QStringLiteral("BlobTransport"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<media::BlobTransport>(std::make_shared<media::HttpBlobTransport>()));
  });
  m.insert(QStringLiteral("MediaStore"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::MediaStore>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                     the<media::MediaPlatform>(r, "MediaPlatform"), clock));
  });
  m.insert(QStringLiteral("AttachmentSender"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::AttachmentSender>(the<media::MediaPlatform>(r, "MediaPlatform")));
  });
  // Both downloaders below are given this service, so direct and channel downloads go through the
  // same guard.
  m.insert(QStringLiteral("DownloadPauseGuard"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::DownloadPauseGuard>(the<media::MediaPlatform>(r, "MediaPlatform")));
  });
  m.insert(QStringLiteral("ThumbnailLoader"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::ThumbnailLoader>(the<network::AttachmentApi>(r, "AttachmentApi"),
                                                          the<media::BlobTransport>(r, "BlobTransport"),
                                                          the<media::MediaStore>(r, "MediaStore")));
  });
  m.insert(QStringLiteral("AttachmentUploadManager"),
           [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             // C++ does not fix the order in which these arguments are evaluated. If several of
             // the services are still to be made, they may be made in any order, so no maker may
             // count on its neighbour in the list having run first.
             return built(std::make_shared<media::AttachmentUploadManager>(
                 the<storage::AppDatabase>(r, "AppDatabase"), the<network::AttachmentApi>(r, "AttachmentApi"),
                 the<media::BlobTransport>(r, "BlobTransport"), the<media::MediaStore>(r, "MediaStore"),
                 the<media::MediaPlatform>(r, "MediaPlatform"), clock));
           });
  m.insert(QStringLiteral("AttachmentDownloader"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::AttachmentDownloader>(
        the<network::AttachmentApi>(r, "AttachmentApi"), the<media::BlobTransport>(r, "BlobTransport"),
        the<media::MediaStore>(r, "MediaStore"), the<media::DownloadPauseGuard>(r, "DownloadPauseGuard"), clock));
  });
  // Differs from the downloader above in its API client and in taking no clock; the transport, the
  // store and the guard are looked up under the same names.
  m.insert(QStringLiteral("ChannelAttachmentDownloader"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::ChannelAttachmentDownloader>(
        the<network::ChannelAttachmentApi>(r, "ChannelAttachmentApi"), the<media::BlobTransport>(r, "BlobTransport"),
        the<media::MediaStore>(r, "MediaStore"), the<media::DownloadPauseGuard>(r, "DownloadPauseGuard")));
  });
  m.insert(QStringLiteral("AvatarCache"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::AvatarCache>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                      the<network::AvatarApi>(r, "AvatarApi")));
  });
  m.insert(QStringLiteral("FaceDirectory"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<media::FaceDirectory>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                        the<network::UserApi>(r, "UserApi"),
                                                        the<media::AvatarCache>(r, "AvatarCache"), clock));
  });
}

}  // namespace

// Builds a whole table from an empty setting and keeps its keys. No maker runs, so no service is
// made and no database is opened, but the default address is still resolved on each call.
QStringList desktopMadeNames() { return desktopMakers(DesktopSetting{}).keys(); }

// A field left out of the setting falls back to a default: the system clock, the resolved address,
// and the block's own links and window slot. Pointers in the setting are kept and not owned, so
// what they point to must outlive the table and the services made from it.
Makers desktopMakers(const DesktopSetting& setting) {
  // The makers that need the block capture this pointer by value, so the block lives on after the
  // function returns, for as long as the table or a copy of one of those makers does.
  auto shared = std::make_shared<Shared>();
  shared->clock = setting.clock ? setting.clock : &Clock::system();
  // An address in the setting wins. The argument of value_or is evaluated either way, so the
  // default is resolved even when it is then dropped.
  shared->baseUrl = setting.baseUrl.value_or(AppConstants::resolveApiBaseUrl());
  // Takes over the address of the caller's slot, not the window in it. The slot may still be empty
  // here: makers look into it when they run, or later still.
  if (setting.window) shared->window = setting.window;
  if (setting.links) shared->links = setting.links;
  // Bound to the clock object and not to the local pointer, so the makers that capture it by
  // reference do not refer to anything that ends with this function.
  Clock& clock = *shared->clock;

  Makers m;
  m.insert(QStringLiteral("ContentPanes"), plain<navigation::ContentPanes>());
  // The deleter does nothing on purpose. The store belongs to the process, and a normal shared
  // pointer would delete it when the registry lets go.
  m.insert(QStringLiteral("SecureStore"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    // The process's one front end, which start-up has put the queue behind.
    return built(std::shared_ptr<storage::SecureStore>(&storage::appSecureStore(), [](storage::SecureStore*) {}));
  });
  m.insert(QStringLiteral("AppLinkDoor"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The door hands links to the session owner, which exists only later: it goes through the
    // registry on each link.
    struct LateOwner final : deeplink::LinkSessionOwner {
      explicit LateOwner(ServiceRegistry& registry) : registry(registry) {}
      // The first link can be what makes the session owner, with everything that owner looks up.
      // The registry reference kept here must stay valid for as long as links can arrive.
      void hand(deeplink::LinkEvent event) override {
        the<auth::AuthBloc>(registry, "AuthBloc").hand(std::move(event));
      }
      // Asked anew on each call, so the door sees a sign-in or sign-out that came after it was
      // made.
      std::optional<QString> signedInAccount() const override {
        return the<auth::AuthBloc>(registry, "AuthBloc").signedInAccount();
      }
      ServiceRegistry& registry;
    };
    // The owner stands before the door because the door is given it in its constructor. The door
    // is also destroyed first, so it does not outlive its owner.
    struct Holder {
      explicit Holder(ServiceRegistry& r) : owner(r), door(owner) {}
      LateOwner owner;
      deeplink::AppLinkDoor door;
    };
    auto holder = std::make_shared<Holder>(r);
    return heldBy(holder, holder->door);
  });
  // This service and the pending invite get the links object and not the router, which breaks a
  // circle: the router needs the session owner, and the session owner needs both pending links.
  // The router's maker attaches itself to the same object afterwards.
  m.insert(QStringLiteral("PendingAddLink"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<deeplink::PendingAddLink>(*shared->links));
  });
  m.insert(QStringLiteral("PendingInvite"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<deeplink::PendingInvite>(*shared->links));
  });
  m.insert(QStringLiteral("AppUpdateStore"), plain<network::AppUpdateStore>());
  m.insert(QStringLiteral("AccountSuspensionStore"), plain<session::AccountSuspensionStore>());
  // The HTTP client module gets callbacks made over this object, and the session owner is given
  // the object itself. The two meet here, so the client needs no lookup of the session owner,
  // which itself depends on the client.
  m.insert(QStringLiteral("SessionSignals"), plain<session::SessionSignals>());
  m.insert(QStringLiteral("LanguageWriteThrough"), plain<settings::LanguageWriteThrough>());
  m.insert(QStringLiteral("AppDatabase"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<storage::AppDatabase>(storage::openAppDatabase()));
  });
  m.insert(QStringLiteral("DraftStore"), plain<storage::DraftStore>());
  // The desktop knows no deployed build and serves no build files: both stay quiet.
  m.insert(QStringLiteral("BuildFilesGone"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<update::BuildFilesGone>(update::noBuildFileStatus()));
  });
  m.insert(QStringLiteral("TabUpdate"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<update::TabUpdate>(QString::fromLatin1(network::kAppVersion),
                                                     update::noBuildVersion(), *shared->clock));
  });
  m.insert(QStringLiteral("ServerClockAlign"), [&clock](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<sync::ServerClockAlign>(clock));
  });

  // The settings in this group need nothing but the secure store. The name is the key that
  // start-up and other makers ask by, so a renamed entry needs the same change wherever it is
  // looked up.
  m.insert(QStringLiteral("AutoGainControlService"), overStore<settings::AutoGainControlService>());
  m.insert(QStringLiteral("ChosenCameraService"), overStore<settings::ChosenCameraService>());
  m.insert(QStringLiteral("ChosenMicrophoneService"), overStore<settings::ChosenMicrophoneService>());
  m.insert(QStringLiteral("ChosenSpeakerService"), overStore<settings::ChosenSpeakerService>());
  m.insert(QStringLiteral("CollapsedSectionsService"), overStore<settings::CollapsedSectionsService>());
  m.insert(QStringLiteral("EmojiPrefsService"), overStore<settings::EmojiPrefsService>());
  m.insert(QStringLiteral("LanguageChoiceService"), overStore<settings::LanguageChoiceService>());
  m.insert(QStringLiteral("NoiseSuppressionService"), overStore<settings::NoiseSuppressionService>());
  m.insert(QStringLiteral("NotificationPreviewToggleService"), overStore<settings::NotificationPreviewToggleService>());
  m.insert(QStringLiteral("OutputVolumeService"), overStore<settings::OutputVolumeService>());
  m.insert(QStringLiteral("PushToTalkService"), overStore<settings::PushToTalkService>());
  m.insert(QStringLiteral("ReadReceiptToggleService"), overStore<settings::ReadReceiptToggleService>());
  m.insert(QStringLiteral("ThemeModeService"), overStore<settings::ThemeModeService>());
  m.insert(QStringLiteral("ToggleShortcutService"), overStore<settings::ToggleShortcutService>());
  m.insert(QStringLiteral("TrayPrefs"), overStore<tray::TrayPrefs>());
  m.insert(QStringLiteral("WhatsNewSeenService"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<settings::WhatsNewSeenService>(the<storage::SecureStore>(r, "SecureStore"),
                                                                 QString::fromLatin1(network::kAppVersion)));
  });
  m.insert(QStringLiteral("NetworkStatus"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<network::NetworkStatus>(network::ConnectivityMonitor::system()));
  });
  m.insert(QStringLiteral("AutoDownloadPolicyService"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The policy gets a function and not a value, so whether the network is unmetered is read each
    // time it asks and not fixed when the service is made. The network status is kept by reference
    // and must outlive the policy.
    return built(std::make_shared<settings::AutoDownloadPolicyService>(
        the<storage::SecureStore>(r, "SecureStore"),
        [&status = the<network::NetworkStatus>(r, "NetworkStatus")] { return status.isUnmetered(); }));
  });
  // Both are changed at the service first, through the user client.
  m.insert(QStringLiteral("AppearOfflineService"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<settings::AppearOfflineService>(the<storage::SecureStore>(r, "SecureStore"),
                                                                  userSettingsSender(r)));
  });
  m.insert(QStringLiteral("AvatarVisibilityService"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<settings::AvatarVisibilityService>(the<storage::SecureStore>(r, "SecureStore"),
                                                                     userSettingsSender(r)));
  });
  m.insert(QStringLiteral("NotificationLevelApi"), overApi<network::NotificationLevelApi>());
  m.insert(QStringLiteral("MakerApprovalStore"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The store gets the profile request as a function, so it needs to know nothing of the user
    // client. Each call of the function starts a new getMe.
    return built(std::make_shared<session::MakerApprovalStore>(
        [&users = the<network::UserApi>(r, "UserApi")] { return users.getMe(); }));
  });
  // Made by its start-up step, after the window.
  m.insert(QStringLiteral("SelfUpdate"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    lifecycle::QtWindowManager* window = shared->window->window();
    // Asking too early is a mistake in the order of start-up, so it fails here with a clear
    // message; without the check, the next statement would dereference a null pointer.
    if (!window) throw std::logic_error("the self-update needs the window, which is not made yet");
    return built(std::make_shared<update::SelfUpdate>(update::SelfUpdate::forThisPlatform(*window),
                                                      update::UpdateDownloadAddress::forBuild()));
  });
  m.insert(QStringLiteral("TokenStorage"), [shared](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<storage::TokenStorage>(the<storage::SecureStore>(r, "SecureStore"), shared->baseUrl));
  });
  // The function that renews a token keeps the registry by reference and can run long after this
  // maker has returned, so the registry must outlive the socket. The token and generation readers
  // come from the token storage, which is therefore made before the socket.
  m.insert(QStringLiteral("WsManager"), [shared](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    network::WsManager::Dependencies deps;
    deps.clock = shared->clock;
    deps.baseAddress = shared->baseUrl;
    deps.accessToken = network::WsManager::storedAccessToken(the<storage::TokenStorage>(r, "TokenStorage"));
    deps.generation = network::WsManager::storedGeneration(the<storage::TokenStorage>(r, "TokenStorage"));
    // Looked up when a token is refused, so that making the socket makes no HTTP client.
    deps.renewToken = network::WsManager::renewThrough(
        [&r]() -> network::ApiClient& { return the<network::ApiClient>(r, "ApiClient"); });
    return built(std::make_shared<network::WsManager>(std::move(deps)));
  });
  m.insert(QStringLiteral("LocalAudioPrefs"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<storage::LocalAudioPrefs>(the<storage::AppDatabase>(r, "AppDatabase")));
  });
  m.insert(QStringLiteral("MessageScopeResolver"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<sync::MessageScopeResolver>(the<storage::AppDatabase>(r, "AppDatabase")));
  });
  m.insert(QStringLiteral("SecretsStore"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<storage::SecretsStore>(
        std::make_shared<storage::KeychainSecrets>(the<storage::SecureStore>(r, "SecureStore"))));
  });
  // One watch serves two places: the device client hands it to its device lists, and the chat
  // crypto to its session openings. Registered twice, each place would report to a watch of its
  // own.
  m.insert(QStringLiteral("DeviceSightings"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<sync::NewDeviceWatch>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                        the<sync::MessageScopeResolver>(r, "MessageScopeResolver"),
                                                        the<storage::TokenStorage>(r, "TokenStorage"), clock));
  });
  m.insert(QStringLiteral("EffectiveLanguage"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(
        std::make_shared<settings::EffectiveLanguage>(the<settings::LanguageChoiceService>(r, "LanguageChoiceService"),
                                                      the<settings::LanguageWriteThrough>(r, "LanguageWriteThrough")));
  });
  m.insert(QStringLiteral("DeviceKeyManager"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The keys live in the secure store itself; the secrets registration reads the same store.
    return built(std::make_shared<crypto::DeviceKeyManager>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                            the<storage::SecureStore>(r, "SecureStore"), clock));
  });
  m.insert(QStringLiteral("RatchetSessions"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<crypto::RatchetSessions>(
        the<storage::AppDatabase>(r, "AppDatabase"), the<crypto::DeviceKeyManager>(r, "DeviceKeyManager"),
        the<storage::TokenStorage>(r, "TokenStorage"), crypto::RandomSource::system(), clock));
  });
  // Route clients ask for "ApiClient" instead. The device and key clients take this module itself,
  // because they need its session() beside its api().
  m.insert(QStringLiteral("HttpClient:api"), [shared](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<network::ApiClientModule>(
        the<storage::TokenStorage>(r, "TokenStorage"),
        sessionCallbacks(the<session::SessionSignals>(r, "SessionSignals"),
                         the<session::AccountSuspensionStore>(r, "AccountSuspensionStore")),
        the<network::AppUpdateStore>(r, "AppUpdateStore"), &the<settings::EffectiveLanguage>(r, "EffectiveLanguage"),
        shared->baseUrl, shared->clock));
  });
  m.insert(QStringLiteral("ApiClient"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Uses get and not the reference shorthand, because a shared pointer is needed here: the
    // client is part of the module, and the pointer handed out must keep the whole module alive.
    auto client = r.get<network::ApiClientModule>(QStringLiteral("HttpClient:api"));
    return heldBy(client, client->api());
  });
  m.insert(QStringLiteral("DeviceApi"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      // The device client is given the lists, so they are declared, and thereby made, before it.
      // In the other order it would be handed an object whose lifetime has not begun.
      Holder(network::ApiClientModule& client, sync::NewDeviceWatch& watch)
          : lists(watch), api(client.api(), client.session(), lists) {}
      WatchedDeviceLists lists;
      network::DeviceApi api;
    };
    auto holder = std::make_shared<Holder>(the<network::ApiClientModule>(r, "HttpClient:api"),
                                           the<sync::NewDeviceWatch>(r, "DeviceSightings"));
    return heldBy(holder, holder->api);
  });
  m.insert(QStringLiteral("KeyApi"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto& client = the<network::ApiClientModule>(r, "HttpClient:api");
    return built(std::make_shared<network::KeyApi>(client.api(), client.session()));
  });
  m.insert(QStringLiteral("AccountSuspensionApi"), overApi<network::AccountSuspensionApi>());
  m.insert(QStringLiteral("AppUpdateApi"), overApi<network::AppUpdateApi>());
  m.insert(QStringLiteral("AttachmentApi"), overApi<network::AttachmentApi>());
  m.insert(QStringLiteral("AuthApi"), overApi<network::AuthApi>());
  m.insert(QStringLiteral("AvatarApi"), overApi<network::AvatarApi>());
  m.insert(QStringLiteral("BlockApi"), overApi<network::BlockApi>());
  m.insert(QStringLiteral("CallsApi"), overApi<network::CallsApi>());
  m.insert(QStringLiteral("ChannelAttachmentApi"), overApi<network::ChannelAttachmentApi>());
  m.insert(QStringLiteral("ConversationApi"), overApi<network::ConversationApi>());
  m.insert(QStringLiteral("FeedbackApi"), overApi<network::FeedbackApi>());
  m.insert(QStringLiteral("FriendApi"), overApi<network::FriendApi>());
  m.insert(QStringLiteral("InviteApi"), overApi<network::InviteApi>());
  m.insert(QStringLiteral("ReadPositionApi"), overApi<network::ReadPositionApi>());
  m.insert(QStringLiteral("ReportApi"), overApi<network::ReportApi>());
  m.insert(QStringLiteral("ChannelApi"), overApi<network::ChannelApi>());
  m.insert(QStringLiteral("ChannelCommandsApi"), overApi<network::ChannelCommandsApi>());
  m.insert(QStringLiteral("BotApi"), overApi<network::BotApi>());
  m.insert(QStringLiteral("ServerApi"), overApi<network::ServerApi>());
  m.insert(QStringLiteral("ServerInviteApi"), overApi<network::ServerInviteApi>());
  m.insert(QStringLiteral("UserApi"), overApi<network::UserApi>());
  m.insert(QStringLiteral("VoiceChannelApi"), overApi<network::VoiceChannelApi>());

  m.insert(QStringLiteral("ChatCrypto"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      // The bundles are fetched through the key client, and openings are told to the new-device
      // watch. Both adapters are declared above the crypto object, which is handed them on
      // construction and is destroyed before them.
      Holder(ServiceRegistry& r)
          : bundles(the<network::KeyApi>(r, "KeyApi")),
            openings(the<sync::NewDeviceWatch>(r, "DeviceSightings")),
            crypto(the<storage::AppDatabase>(r, "AppDatabase"), bundles,
                   the<crypto::RatchetSessions>(r, "RatchetSessions"), openings) {}
      KeyApiBundles bundles;
      WatchedOpenings openings;
      crypto::ChatCrypto crypto;
    };
    auto holder = std::make_shared<Holder>(r);
    return heldBy(holder, holder->crypto);
  });
  m.insert(QStringLiteral("PreKeyTopUp"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r)
          : prekeys(the<network::KeyApi>(r, "KeyApi")),
            topUp(prekeys, the<crypto::DeviceKeyManager>(r, "DeviceKeyManager")) {}
      KeyApiPrekeys prekeys;
      crypto::PreKeyTopUp topUp;
    };
    auto holder = std::make_shared<Holder>(r);
    return heldBy(holder, holder->topUp);
  });
  m.insert(QStringLiteral("SenderKeyCrypto"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock)
          : kinds(the<sync::MessageScopeResolver>(r, "MessageScopeResolver")),
            crypto(the<storage::AppDatabase>(r, "AppDatabase"), the<storage::TokenStorage>(r, "TokenStorage"), kinds,
                   the<crypto::ChatCrypto>(r, "ChatCrypto"), crypto::RandomSource::system(), clock) {}
      // Answers the crypto object's questions about scopes from the message scope resolver. It has
      // to stay in front of the crypto object, which is given it on construction.
      ResolverScopeKinds kinds;
      crypto::SenderKeyCrypto crypto;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return heldBy(holder, holder->crypto);
  });
  m.insert(QStringLiteral("SenderKeyManager"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock)
          : lists(the<network::DeviceApi>(r, "DeviceApi")),
            manager(the<storage::TokenStorage>(r, "TokenStorage"), the<crypto::SenderKeyCrypto>(r, "SenderKeyCrypto"),
                    the<crypto::ChatCrypto>(r, "ChatCrypto"), lists, clock) {}
      // Device lists come through the registered device client, whose maker put the new-device
      // watch behind its lists, and not through a client made just for sender keys.
      DeviceApiLists lists;
      crypto::SenderKeyManager manager;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return heldBy(holder, holder->manager);
  });
  m.insert(QStringLiteral("OutboxManager"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The end of a chain: the outbox needs the sender key manager, that one the sender key crypto,
    // then come the chat crypto, the ratchet sessions and the device keys. Asking for the outbox
    // makes whatever part of the chain is still missing. None of those makers may ask for the
    // outbox in turn.
    return built(std::make_shared<sync::OutboxManager>(
        the<storage::AppDatabase>(r, "AppDatabase"), the<network::WsManager>(r, "WsManager"),
        the<crypto::ChatCrypto>(r, "ChatCrypto"), the<sync::ServerClockAlign>(r, "ServerClockAlign"),
        the<crypto::SenderKeyManager>(r, "SenderKeyManager"), clock));
  });
  m.insert(QStringLiteral("LocalDataEraser"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r)
          : eraser(the<storage::AppDatabase>(r, "AppDatabase"), the<storage::TokenStorage>(r, "TokenStorage"),
                   &the<storage::DraftStore>(r, "DraftStore"), the<crypto::DeviceKeyManager>(r, "DeviceKeyManager"),
                   &the<notifications::PickupBox>(r, "PickupBox"),
                   the<session::ShownNotifications>(r, "ShownNotifications"),
                   the<storage::SecureStore>(r, "SecureStore")) {}
      session::LocalDataEraser eraser;
    };
    auto holder = std::make_shared<Holder>(r);
    // The account's files outside the database, and the choices mirrored from it, go with every
    // erasure (sign-out and deletion alike).
    QList<session::LeftoverStep> leftovers;
    // The toasts' ids and pictures go too, after the toasts themselves.
    auto& database = the<storage::AppDatabase>(r, "AppDatabase");
    // The folders are read once, when the eraser is made, so a folder that the database would name
    // later is not covered. The notifications folder goes to the end. If the database names one
    // folder, "media", the eraser gets three steps in this order: "files in media", "files in
    // notifications" and "mirrored choices".
    QStringList folders = database.accountFileFolders();
    folders << QDir(database.storageRoot()).filePath(QStringLiteral("notifications"));
    for (const QString& folder : std::as_const(folders)) {
      // The path is captured by value because the step runs long after this loop and its list are
      // gone. The label shows the last part of the path, so folders with equal last parts would
      // get equal labels.
      leftovers.append({QStringLiteral("files in ") + QFileInfo(folder).fileName(),
                        [folder] { return session::emptyFolder(folder); }});
    }
    // The two services are looked up when the step runs, so making the eraser makes neither of
    // them. A coroutine lambda's captures live in the lambda object and not in the coroutine's
    // frame: with a co_await added here, using `r` after it would need that object to exist still.
    leftovers.append({QStringLiteral("mirrored choices"), [&r]() -> QCoro::Task<void> {
                        the<settings::AppearOfflineService>(r, "AppearOfflineService").forget();
                        the<settings::AvatarVisibilityService>(r, "AvatarVisibilityService").forget();
                        co_return;
                      }});
    // Added before the eraser is handed out, so that no erasure can start without these steps.
    holder->eraser.addLeftovers(std::move(leftovers));
    return heldBy(holder, holder->eraser);
  });
  m.insert(QStringLiteral("SessionAdmitter"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<session::SessionAdmitter>(
        the<crypto::DeviceKeyManager>(r, "DeviceKeyManager"), the<network::KeyApi>(r, "KeyApi"),
        the<storage::TokenStorage>(r, "TokenStorage"), the<session::LocalDataEraser>(r, "LocalDataEraser"),
        the<network::AuthApi>(r, "AuthApi"), the<storage::AppDatabase>(r, "AppDatabase")));
  });
  m.insert(QStringLiteral("AuthBloc"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Made first and in full, because the collaborators below are filled with the addresses of its
    // members. Those addresses stay the same, as the struct sits behind a shared pointer and is
    // not moved.
    auto parts = std::make_shared<SessionOwnerParts>(r, the<network::InviteApi>(r, "InviteApi"),
                                                     the<network::ApiClientModule>(r, "HttpClient:api"));
    auth::AuthBloc::Collaborators c;
    c.tokens = &the<storage::TokenStorage>(r, "TokenStorage");
    c.api = &parts->account;
    c.pendingInvite = &the<deeplink::PendingInvite>(r, "PendingInvite");
    c.pendingAddLink = &the<deeplink::PendingAddLink>(r, "PendingAddLink");
    c.sessionSignals = &the<session::SessionSignals>(r, "SessionSignals");
    c.eraser = &the<session::LocalDataEraser>(r, "LocalDataEraser");
    // These entries go by position and must follow the field order of RealtimeServices. Two
    // adapters that share a base type could be swapped here without an error from the compiler, so
    // check the order by hand when adding one. The voice room is set by name after the list.
    c.services = session::RealtimeServices{&parts->lifecycle,
                                           &parts->pickupBox,
                                           &parts->socket,
                                           &parts->router,
                                           &parts->channelNotifications,
                                           &parts->outbox,
                                           &parts->friendsSync,
                                           &parts->friendPresence,
                                           &parts->communityUnread,
                                           &parts->presenceReporter,
                                           &parts->uploadResumer,
                                           &parts->notificationStep,
                                           &parts->callPush,
                                           &parts->refill};
    c.services.voiceRoom = &parts->voiceRoom;
    parts->bloc = std::make_unique<auth::AuthBloc>(std::move(c));
    // Whoever holds the session owner holds all of its adapters too. When the last pointer goes,
    // the bloc is destroyed first and the adapters after it.
    return heldBy(parts, *parts->bloc);
  });
  // The window's services read it through its slot: they may be built before it is attached.
  m.insert(QStringLiteral("WindowFocusProbe"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<lifecycle::WindowFocusProbe>(std::make_shared<LateWindowFocusProbe>(*shared->window)));
  });
  m.insert(QStringLiteral("FullScreenDisplay"), [shared](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    // The choice is made once, when this maker runs. Whoever asks before the window is attached
    // gets the no-op display, and a window attached later does not change that object; so ask for
    // it after the window step. The focus probe above differs: it is given the slot itself.
    lifecycle::QtWindowManager* window = shared->window->window();
    if (!window)
      return built(std::shared_ptr<lifecycle::FullScreenDisplay>(std::make_shared<lifecycle::NoopFullScreenDisplay>()));
    return built(
        std::shared_ptr<lifecycle::FullScreenDisplay>(std::make_shared<lifecycle::WindowFullScreenDisplay>(*window)));
  });
  m.insert(QStringLiteral("AppLifecycleService"), [shared](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      // The source is given the slot and not the window, so this service can be made before the
      // window exists. The three adapters are declared before the service, which takes their
      // addresses. The values in braces go by position, so the two nulls must keep their places.
      Holder(ServiceRegistry& r, LateWindow& window, Clock& clock)
          : source(window),
            socket(the<network::WsManager>(r, "WsManager")),
            database(the<storage::AppDatabase>(r, "AppDatabase")),
            service({&source, &socket, &database, &the<lifecycle::WindowFocusProbe>(r, "WindowFocusProbe"),
                     // The desktop has no pick-up box to collect and never holds a session awake.
                     nullptr, nullptr, &clock, true}) {}
      LateAppLifecycle source;
      lifecycle::WsManagerLifecycleSocket socket;
      lifecycle::AppDatabaseLifecycle database;
      lifecycle::AppLifecycleService service;
    };
    auto holder = std::make_shared<Holder>(r, *shared->window, *shared->clock);
    return heldBy(holder, holder->service);
  });
  addMediaMakers(m, clock, shared);
  m.insert(QStringLiteral("BlockList"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<sync::BlockList>(the<storage::AppDatabase>(r, "AppDatabase"),
                                                   the<network::BlockApi>(r, "BlockApi"), clock));
  });
  // The groups added from here on bring names that makers above already ask for, such as
  // "MessageRouter" or "PickupBox". That works because lookups happen when a maker runs, and by
  // then the table is complete. The same holds for the circle rule: it spans all groups together.
  addSyncMakers(m, clock);
  addPeopleMakers(m);
  addConversationMakers(m);
  addServerMakers(m);
  addSettingsMakers(m);
  addCallMakers(m);
  addCallSignalingMakers(m);
  addVoiceMakers(m);
  addVoiceScreenMakers(m);
  addCallScreenMakers(m);
  // The window is passed as a function over the slot, because the slot may still be empty while
  // the table is being filled. Reading it here would fix a null for good.
  addNotificationMakers(m, clock, [shared] { return shared->window->window(); });
  m.insert(QStringLiteral("ChatBloc"), chatBlocMaker());
  m.insert(QStringLiteral("Router"), [shared](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Making the router looks up the session owner, and with it the pending links, so they exist
    // before there is a router to attach.
    std::shared_ptr<navigation::Router> router = makeRouter(the<auth::AuthBloc>(r, "AuthBloc"));
    // Has to come before the move below, which leaves `router` null. From here on the pending
    // links, which were given this same links object, have a router behind it.
    shared->links->attach(*router);
    return built(std::move(router));
  });
  return m;
}

}  // namespace ravok::app
