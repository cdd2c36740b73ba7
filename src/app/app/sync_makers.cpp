/*
 * Fills a table with makers, functions that build the message-sync services when the registry is
 * asked for them by name. A maker looks up the services it needs through the registry, which can
 * in turn run other makers, so one lookup may build a whole chain. Where a service needs an
 * adapter as well, the maker puts both into a local Holder struct and hands out a shared pointer
 * to the service that keeps the Holder alive. MessageRouter asks for several services made here,
 * and no maker here asks for MessageRouter.
 */
#include "app/sync_makers.h"

#include "app/channel_chat_adapters.h"
#include "app/chat_crypto_seal.h"
#include "app/service_media_sources.h"
#include "app/sync_window_state.h"
#include "core/calls/call_crypto.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/sender_key_crypto.h"
#include "core/keys/sender_key_manager.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/network/conversation_api.h"
#include "core/network/friend_api.h"
#include "core/network/server_api.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "core/settings/simple_settings.h"
#include "core/storage/draft_store.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/community_unread_sync.h"
#include "core/sync/friends_sync.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/message_router.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/new_device_watch.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/presence.h"
#include "core/sync/secret_notices.h"
#include "core/sync/server_clock_align.h"
#include "core/sync/upload_resumer.h"
#include "core/sync/viewed_threads.h"
#include "core/sync/voice_presence.h"
#include "features/notifications/channel_listener.h"
#include "features/notifications/message_notifier.h"
#include "features/notifications/notification_router.h"
#include "features/notifications/pickup_box.h"

namespace ravok::app {
namespace {

template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// What the sync services need of the media room, over its services.
MediaAttachments attachmentsOf(ServiceRegistry& r) {
  return MediaAttachments(the<media::AttachmentSender>(r, "AttachmentSender"),
                          the<media::AttachmentUploadManager>(r, "AttachmentUploadManager"),
                          the<media::MediaStore>(r, "MediaStore"));
}

template <typename T>
Maker plainOne() {
  // For types with a default constructor and nothing to look up: the registry, the list and the
  // argument are ignored, and the shared pointer owns the object directly, so no Holder is needed.
  return [](ServiceRegistry&, const QList<Built>&, const QVariant&) { return built(std::make_shared<T>()); };
}

// The router, the presence and the community unread counts: what turns the socket's events into
// local state.
void addRoutingMakers(Makers& m, Clock& clock) {
  // Inserting only records a maker and builds nothing, so a maker may name services whose own
  // makers are added later: MessageRouter below looks up InboundMessageProcessor, which
  // addSyncMakers inserts after this function returns.
  m.insert(QStringLiteral("FriendPresenceStore"), plainOne<sync::FriendPresenceStore>());
  m.insert(QStringLiteral("VoicePresenceStore"), plainOne<sync::VoicePresenceStore>());
  m.insert(QStringLiteral("ServerPermissionsNudge"), plainOne<sync::ServerPermissionsNudge>());
  m.insert(QStringLiteral("CommunityUnreadStore"), plainOne<sync::CommunityUnreadStore>());
  m.insert(QStringLiteral("FriendPresenceSync"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<sync::FriendPresenceSync>(the<network::WsManager>(r, "WsManager"),
                                                            the<sync::FriendPresenceStore>(r, "FriendPresenceStore")));
  });
  m.insert(QStringLiteral("PresenceReporter"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Members are built in declaration order and destroyed in reverse. The window adapter comes
    // first because the reporter is constructed over it, and it is still there while the reporter
    // is being destroyed. Swapping the two would hand the reporter an adapter that does not exist
    // yet.
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : window(the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")),
            reporter(the<network::WsManager>(r, "WsManager"), window) {}
      LifecycleWindowStateSource window;
      sync::PresenceReporter reporter;
    };
    auto holder = std::make_shared<Holder>(r);
    // This pointer shares ownership of the Holder but points at the reporter inside it, so the
    // adapter lives as long as any copy of the pointer does. A shared pointer made from the
    // reporter's address alone would try to delete a member.
    return built(std::shared_ptr<sync::PresenceReporter>(holder, &holder->reporter));
  });
  // The clock is captured by reference and its address goes into the router's dependencies, so it
  // has to outlive both this maker and the router.
  m.insert(QStringLiteral("MessageRouter"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock)
          : window(the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")),
            faces(the<media::FaceDirectory>(r, "FaceDirectory")) {
        // The dependencies are filled in the constructor body, when window and faces already exist
        // and their addresses can be taken. The router can be made only from the finished set, so
        // it sits behind a unique_ptr instead of being a direct member.
        sync::MessageRouter::Dependencies d;
        d.socket = &the<network::WsManager>(r, "WsManager");
        d.database = &the<storage::AppDatabase>(r, "AppDatabase");
        d.processor = &the<sync::InboundMessageProcessor>(r, "InboundMessageProcessor");
        d.senderKeys = &the<crypto::SenderKeyManager>(r, "SenderKeyManager");
        d.chatCrypto = &the<crypto::ChatCrypto>(r, "ChatCrypto");
        d.signedIn = &the<storage::TokenStorage>(r, "TokenStorage");
        d.clockAlign = &the<sync::ServerClockAlign>(r, "ServerClockAlign");
        // The settings service is looked up once, here, but the switch is read at each call, so a
        // change made while the router runs takes effect without building it anew.
        d.readReceiptsOn = [&receipts = the<settings::ReadReceiptToggleService>(r, "ReadReceiptToggleService")] {
          return receipts.isEnabled();
        };
        d.voicePresence = &the<sync::VoicePresenceStore>(r, "VoicePresenceStore");
        d.permissionsNudge = &the<sync::ServerPermissionsNudge>(r, "ServerPermissionsNudge");
        d.window = &window;
        d.friendPresence = &the<sync::FriendPresenceStore>(r, "FriendPresenceStore");
        d.faces = &faces;
        d.conversations = &the<network::ConversationApi>(r, "ConversationApi");
        d.resolver = &the<sync::MessageScopeResolver>(r, "MessageScopeResolver");
        d.secretNotices = &the<sync::SecretNotices>(r, "SecretNotices");
        d.topUp = &the<crypto::PreKeyTopUp>(r, "PreKeyTopUp");
        d.friendsSync = &the<sync::FriendsSyncManager>(r, "FriendsSyncManager");
        // The registered name differs from the type: the lookup goes by the string
        // DeviceSightings, not NewDeviceWatch.
        d.deviceWatch = &the<sync::NewDeviceWatch>(r, "DeviceSightings");
        d.blocks = &the<sync::BlockList>(r, "BlockList");
        d.outbox = &the<sync::OutboxManager>(r, "OutboxManager");
        d.calls = &r.ref<roommedia::CallSignalingService>(QStringLiteral("CallSignalingService"));
        d.voice = &r.ref<roommedia::VoiceChannelSignalingService>(QStringLiteral("VoiceChannelSignalingService"));
        d.messageNotifier = &the<notifications::WsMessageNotifier>(r, "WsMessageNotifier");
        d.channelNotifier = &the<notifications::ChannelNotificationListener>(r, "ChannelNotificationListener");
        d.viewing = &the<notifications::NotificationRouter>(r, "NotificationRouter");
        d.friendNotifier = &the<sync::FriendNotifier>(r, "FriendNotifier");
        d.clock = &clock;
        router = std::make_unique<sync::MessageRouter>(std::move(d));
      }
      LifecycleWindowStateSource window;
      MediaFaceDirectory faces;
      // Declared last so that it is destroyed first, before the window and faces adapters whose
      // addresses it was given.
      std::unique_ptr<sync::MessageRouter> router;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return built(std::shared_ptr<sync::MessageRouter>(holder, holder->router.get()));
  });
  m.insert(QStringLiteral("CommunityUnreadSync"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : window(the<lifecycle::AppLifecycleService>(r, "AppLifecycleService")),
            viewed(the<notifications::NotificationRouter>(r, "NotificationRouter")),
            sync(the<network::WsManager>(r, "WsManager"), the<sync::CommunityUnreadStore>(r, "CommunityUnreadStore"),
                 the<network::ReadPositionApi>(r, "ReadPositionApi"), the<network::ChannelApi>(r, "ChannelApi"),
                 the<network::ServerApi>(r, "ServerApi"), the<storage::TokenStorage>(r, "TokenStorage"), viewed,
                 window) {}
      LifecycleWindowStateSource window;
      // Has to stay above sync: the constructor binds this reference to the notification router
      // first and then passes it on, so declaring it lower would pass an unbound reference.
      sync::ViewedThreads& viewed;
      sync::CommunityUnreadSync sync;
    };
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<sync::CommunityUnreadSync>(holder, &holder->sync));
  });
  m.insert(QStringLiteral("AttachmentUploadResumer"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : media(attachmentsOf(r)),
            resumer(the<network::WsManager>(r, "WsManager"), media,
                    sync::retryThrough(the<sync::MessageSendPipeline>(r, "MessageSendPipeline"))) {}
      // Stays above the resumer, which is constructed over it. The resumer's retries go through
      // MessageSendPipeline, so building the resumer looks up the pipeline too, and with it the
      // outbox and whatever else the pipeline's maker asks for.
      MediaAttachments media;
      sync::AttachmentUploadResumer resumer;
    };
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<sync::AttachmentUploadResumer>(holder, &holder->resumer));
  });
}

}  // namespace

// Both the makers added here and those from addRoutingMakers may keep a reference to the clock, so
// the caller must keep it alive as long as the table and the services built from it.
void addSyncMakers(Makers& m, Clock& clock) {
  addRoutingMakers(m, clock);
  m.insert(QStringLiteral("InboundMessageProcessor"),
           [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             struct Holder {
               Holder(ServiceRegistry& r, Clock& clock)
                   : media(attachmentsOf(r)),
                     processor(the<storage::AppDatabase>(r, "AppDatabase"), the<crypto::ChatCrypto>(r, "ChatCrypto"),
                               the<crypto::SenderKeyCrypto>(r, "SenderKeyCrypto"),
                               the<sync::MessageScopeResolver>(r, "MessageScopeResolver"), media,
                               the<notifications::PickupBox>(r, "PickupBox"), clock) {}
               MediaAttachments media;
               sync::InboundMessageProcessor processor;
             };
             auto holder = std::make_shared<Holder>(r, clock);
             return built(std::shared_ptr<sync::InboundMessageProcessor>(holder, &holder->processor));
           });
  m.insert(QStringLiteral("SecretNotices"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock)
          : media(attachmentsOf(r)),
            faces(the<media::FaceDirectory>(r, "FaceDirectory")),
            notices(the<storage::AppDatabase>(r, "AppDatabase"), the<crypto::SenderKeyManager>(r, "SenderKeyManager"),
                    media, the<network::ServerApi>(r, "ServerApi"), the<storage::TokenStorage>(r, "TokenStorage"),
                    faces, the<storage::DraftStore>(r, "DraftStore"), clock) {}
      MediaAttachments media;
      MediaFaceDirectory faces;
      sync::SecretNotices notices;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return built(std::shared_ptr<sync::SecretNotices>(holder, &holder->notices));
  });
  m.insert(QStringLiteral("MessageSendPipeline"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      // One media adapter fills three of the pipeline's parameters: twice in a row before the
      // socket and once more after faces. They sit at fixed positions, so a change to the
      // pipeline's constructor has to be followed here argument by argument.
      Holder(ServiceRegistry& r, Clock& clock)
          : media(attachmentsOf(r)),
            faces(the<media::FaceDirectory>(r, "FaceDirectory")),
            pipeline(the<storage::AppDatabase>(r, "AppDatabase"), the<sync::OutboxManager>(r, "OutboxManager"),
                     the<storage::TokenStorage>(r, "TokenStorage"),
                     the<crypto::SenderKeyManager>(r, "SenderKeyManager"), media, media,
                     the<network::WsManager>(r, "WsManager"),
                     the<sync::MessageScopeResolver>(r, "MessageScopeResolver"), faces, media, clock) {}
      MediaAttachments media;
      MediaFaceDirectory faces;
      sync::MessageSendPipeline pipeline;
    };
    auto holder = std::make_shared<Holder>(r, clock);
    return built(std::shared_ptr<sync::MessageSendPipeline>(holder, &holder->pipeline));
  });
  m.insert(QStringLiteral("FriendsSyncManager"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      explicit Holder(ServiceRegistry& r)
          : faces(the<media::FaceDirectory>(r, "FaceDirectory")),
            pictures(the<media::AvatarCache>(r, "AvatarCache")),
            manager(the<storage::AppDatabase>(r, "AppDatabase"), the<network::FriendApi>(r, "FriendApi"),
                    the<network::UserApi>(r, "UserApi"), the<network::WsManager>(r, "WsManager"), faces, pictures,
                    the<sync::BlockList>(r, "BlockList")) {}
      MediaFaceDirectory faces;
      MediaAvatarPictures pictures;
      sync::FriendsSyncManager manager;
    };
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<sync::FriendsSyncManager>(holder, &holder->manager));
  });
  // A factory: each call gets its own.
  m.insert(QStringLiteral("CallCrypto"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The chain is three deep: ChatCrypto comes from the registry, seal wraps it, and crypto is
    // constructed over seal. Declaring crypto first would construct it over a seal that does not
    // exist yet.
    struct Holder {
      explicit Holder(ServiceRegistry& r) : seal(the<crypto::ChatCrypto>(r, "ChatCrypto")), crypto(seal) {}
      ChatCryptoSeal seal;
      calls::CallCrypto crypto;
    };
    // Each run of this maker creates a new Holder, so its caller gets a separate seal and
    // CallCrypto, while the ChatCrypto behind them comes from the registry.
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<calls::CallCrypto>(holder, &holder->crypto));
  });
}

}  // namespace ravok::app
