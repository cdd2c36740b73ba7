#pragma once
// What the screens of a thread (a chat, a text channel, a secret channel) read of the registry
// alike: a service by its name, the text table of the window's language (English while it has
// none), the media behind a stored thread's tiles, and the services that forward a message.
//
// Main thread.

#include "app/chat_adapters.h"
#include "app/service_registry.h"
#include "core/media/attachment_downloader.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/network/server_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "core/sync/message_send_pipeline.h"
#include "features/chat/chat_port_adapters.h"
#include "l10n/app_localizations.h"

namespace ravok::app {

template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

inline l10n::AppLocalizations textsOf(const l10n::Translations* translations) {
  const QString locale = translations ? translations->localeName() : QString();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

// The tiles of a thread whose messages the device stores (a chat or a secret channel).
inline chats::ServiceTileMedia storedTileMediaOf(ServiceRegistry& r) {
  return chats::ServiceTileMedia(the<media::MediaStore>(r, "MediaStore"),
                                 the<media::AttachmentDownloader>(r, "AttachmentDownloader"),
                                 the<media::ThumbnailLoader>(r, "ThumbnailLoader"),
                                 &the<settings::AutoDownloadPolicyService>(r, "AutoDownloadPolicyService"));
}

struct ForwardServices {
  explicit ForwardServices(ServiceRegistry& r)
      : sends(the<sync::MessageSendPipeline>(r, "MessageSendPipeline")),
        downloads(the<media::AttachmentDownloader>(r, "AttachmentDownloader"),
                  the<media::ChannelAttachmentDownloader>(r, "ChannelAttachmentDownloader")),
        reads(the<storage::AppDatabase>(r, "AppDatabase"), the<network::ServerApi>(r, "ServerApi")) {}

  PipelineForwardSends sends;
  DownloaderForwardDownloads downloads;
  StoreForwardReads reads;
};

}  // namespace ravok::app
