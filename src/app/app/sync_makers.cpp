#include "app/sync_makers.h"

#include "app/chat_crypto_seal.h"
#include "app/service_media_sources.h"
#include "core/calls/call_crypto.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/sender_key_crypto.h"
#include "core/keys/sender_key_manager.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/network/friend_api.h"
#include "core/network/server_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/draft_store.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/friends_sync.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/secret_notices.h"

namespace ravok::app {
namespace {

template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

}  // namespace

void addSyncMakers(Makers& m, Clock& clock) {
  m.insert(QStringLiteral("PickupBox"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<sync::PickupBox>(std::make_shared<sync::NoPickupBox>()));
  });
  m.insert(QStringLiteral("InboundMessageProcessor"),
           [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             struct Holder {
               Holder(ServiceRegistry& r, Clock& clock)
                   : media(the<media::AttachmentSender>(r, "AttachmentSender"),
                           the<media::AttachmentUploadManager>(r, "AttachmentUploadManager"),
                           the<media::MediaStore>(r, "MediaStore")),
                     processor(the<storage::AppDatabase>(r, "AppDatabase"), the<crypto::ChatCrypto>(r, "ChatCrypto"),
                               the<crypto::SenderKeyCrypto>(r, "SenderKeyCrypto"),
                               the<sync::MessageScopeResolver>(r, "MessageScopeResolver"), media,
                               the<sync::PickupBox>(r, "PickupBox"), clock) {}
               MediaAttachments media;
               sync::InboundMessageProcessor processor;
             };
             auto holder = std::make_shared<Holder>(r, clock);
             return built(std::shared_ptr<sync::InboundMessageProcessor>(holder, &holder->processor));
           });
  m.insert(QStringLiteral("SecretNotices"), [&clock](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      Holder(ServiceRegistry& r, Clock& clock)
          : media(the<media::AttachmentSender>(r, "AttachmentSender"),
                  the<media::AttachmentUploadManager>(r, "AttachmentUploadManager"),
                  the<media::MediaStore>(r, "MediaStore")),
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
      Holder(ServiceRegistry& r, Clock& clock)
          : media(the<media::AttachmentSender>(r, "AttachmentSender"),
                  the<media::AttachmentUploadManager>(r, "AttachmentUploadManager"),
                  the<media::MediaStore>(r, "MediaStore")),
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
    struct Holder {
      explicit Holder(ServiceRegistry& r) : seal(the<crypto::ChatCrypto>(r, "ChatCrypto")), crypto(seal) {}
      ChatCryptoSeal seal;
      calls::CallCrypto crypto;
    };
    auto holder = std::make_shared<Holder>(r);
    return built(std::shared_ptr<calls::CallCrypto>(holder, &holder->crypto));
  });
}

}  // namespace ravok::app
