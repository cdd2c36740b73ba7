/*
 * Turns the dependencies listed in a registration row into the server list bloc and the server
 * badges cubit. Each maker takes its dependencies by position, checks their types, and constructs
 * one holder object that contains the adapters and the bloc or cubit built over them. What it
 * returns points at the bloc or cubit but owns the whole holder, so adapters and dependencies live
 * as long as anyone uses the result. The positions here have to agree with the order of the
 * registration rows.
 */
#include "app/server_makers.h"

#include "app/service_media_sources.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/storage/app_database.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/secret_notices.h"
#include "core/sync/voice_presence.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"

namespace ravok::app {
namespace {

// The cast from the untyped object is valid only because the recorded type matches T exactly; a
// base or derived type is refused as well. For example, a Built recorded as AppDatabase in slot 0
// of the list's row throws ServiceTypeMismatch naming "ServerApi".
template <typename T>
std::shared_ptr<T> typed(const Built& dependency, const char* name) {
  if (dependency.type != std::type_index(typeid(T))) throw ServiceTypeMismatch(QString::fromLatin1(name));
  return std::static_pointer_cast<T>(dependency.object);
}

// The media store as the server list prunes it.
class StoredMedia final : public sync::MediaStore {
 public:
  explicit StoredMedia(media::MediaStore& store) : store_(store) {}
  QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) override {
    // The two layers have separate MediaOwner types, so the owner is rebuilt field by field.
    return store_.remove(std::move(storageKey),
                         media::MediaOwner{owner.surface, owner.conversationId, owner.messageId});
  }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    return store_.pruneMediaOfChannels(std::move(channelIds));
  }

 private:
  media::MediaStore& store_;
};

// The list with the adapters it reads through, kept alive together with what they adapt.
struct ListWithPorts {
  ListWithPorts(QList<Built> keep, network::ServerApi& api, storage::AppDatabase& database, media::FaceDirectory& faces,
                media::AvatarCache& avatars, media::MediaStore& mediaStore, sync::ServerPermissionsNudge& nudge,
                sync::SecretNotices& notices, sync::CommunityUnreadStore& unread)
      : dependencies(std::move(keep)),
        directory(api),
        faceDirectory(faces),
        pictures(avatars),
        stored(mediaStore),
        sweep(notices),
        bloc(servers::ServerListServices{directory, database, faceDirectory, pictures, stored, nudge, sweep, unread}) {}
  // The declaration order matters. The adapters are initialised before the bloc that is built over
  // them, and on destruction the bloc goes first and the dependencies last, after everything that
  // refers to them.
  QList<Built> dependencies;
  servers::ServiceServerDirectory directory;
  MediaFaceDirectory faceDirectory;
  MediaAvatarPictures pictures;
  StoredMedia stored;
  servers::NoticesSweep sweep;
  servers::ServerListBloc bloc;
};

// The same arrangement for the badges: the cubit is declared last, so it is built after
// channelLevels and destroyed before it.
struct BadgesWithPorts {
  BadgesWithPorts(QList<Built> keep, sync::CommunityUnreadStore& unread, storage::AppDatabase& database,
                  network::NotificationLevelApi& levels)
      : dependencies(std::move(keep)),
        channelLevels(levels),
        cubit(servers::ServerBadgeSources{unread, database, channelLevels}) {}
  QList<Built> dependencies;
  servers::ServiceChannelLevels channelLevels;
  servers::ServerBadgesCubit cubit;
};

}  // namespace

void addServerMakers(Makers& makers) {
  makers.insert(QStringLiteral("ServerListBloc"), [](ServiceRegistry&, const QList<Built>& d, const QVariant&) {
    // One after the other, in the row's order.
    auto api = typed<network::ServerApi>(d.value(0), "ServerApi");
    // Each index is the dependency's place in the registration row; reordering the row means
    // reordering these.
    auto database = typed<storage::AppDatabase>(d.value(1), "AppDatabase");
    auto faces = typed<media::FaceDirectory>(d.value(2), "FaceDirectory");
    auto avatars = typed<media::AvatarCache>(d.value(3), "AvatarCache");
    auto store = typed<media::MediaStore>(d.value(4), "MediaStore");
    auto nudge = typed<sync::ServerPermissionsNudge>(d.value(5), "ServerPermissionsNudge");
    auto notices = typed<sync::SecretNotices>(d.value(6), "SecretNotices");
    auto unread = typed<sync::CommunityUnreadStore>(d.value(7), "CommunityUnreadStore");
    // The adapters take plain references, so the list d is passed along too and the holder keeps
    // the objects behind them alive.
    auto holder =
        std::make_shared<ListWithPorts>(d, *api, *database, *faces, *avatars, *store, *nudge, *notices, *unread);
    // Shares ownership of the holder while pointing at the bloc inside it.
    return built(std::shared_ptr<servers::ServerListBloc>(holder, &holder->bloc));
  });
  makers.insert(QStringLiteral("ServerBadgesCubit"), [](ServiceRegistry&, const QList<Built>& d, const QVariant&) {
    auto unread = typed<sync::CommunityUnreadStore>(d.value(0), "CommunityUnreadStore");
    auto database = typed<storage::AppDatabase>(d.value(1), "AppDatabase");
    auto levels = typed<network::NotificationLevelApi>(d.value(2), "NotificationLevelApi");
    auto holder = std::make_shared<BadgesWithPorts>(d, *unread, *database, *levels);
    // As above, the pointer is to the cubit and the ownership is of the holder.
    return built(std::shared_ptr<servers::ServerBadgesCubit>(holder, &holder->cubit));
  });
}

}  // namespace ravok::app
