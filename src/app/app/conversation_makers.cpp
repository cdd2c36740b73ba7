/*
 * Registers the maker that turns seven already built services into the conversation list's bloc.
 * Each dependency is checked against its expected type and cast back, then the bloc is made in one
 * holder beside the two adapters it is given. The pointer handed on names the bloc but keeps that
 * whole holder alive.
 */
#include "app/conversation_makers.h"

#include "app/service_media_sources.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/storage/token_storage.h"
#include "features/conversations/bloc/conversation_list_bloc.h"

namespace ravok::app {
namespace {

template <typename T>
std::shared_ptr<T> typed(const Built& dependency, const char* name) {
  // The tag has to be compared first: a static cast from the erased pointer checks nothing and
  // would hand on a wrong object.
  if (dependency.type != std::type_index(typeid(T))) throw ServiceTypeMismatch(QString::fromLatin1(name));
  return std::static_pointer_cast<T>(dependency.object);
}

// The list with the adapters it reads through, kept alive together with what they adapt.
struct ListWithPorts {
  ListWithPorts(QList<Built> keep, network::ConversationApi& conversations, network::UserApi& users,
                storage::AppDatabase& database, storage::TokenStorage& tokens, media::FaceDirectory& faces,
                media::AvatarCache& avatars, sync::BlockList& blocks)
      : dependencies(std::move(keep)),
        faceDirectory(faces),
        pictures(avatars),
        bloc(conversations, users, database, tokens, faceDirectory, pictures, blocks) {}
  // Keep this order: members are built top down, so the adapters exist before the bloc is given
  // them, and destroyed bottom up, so the bloc goes first and the services' pointers last.
  QList<Built> dependencies;
  MediaFaceDirectory faceDirectory;
  MediaAvatarPictures pictures;
  conversations::ConversationListBloc bloc;
};

}  // namespace

void addConversationMakers(Makers& makers) {
  makers.insert(QStringLiteral("ConversationListBloc"), [](ServiceRegistry&, const QList<Built>& d, const QVariant&) {
    // One after the other, in the row's order.
    auto conversations = typed<network::ConversationApi>(d.value(0), "ConversationApi");
    auto users = typed<network::UserApi>(d.value(1), "UserApi");
    auto database = typed<storage::AppDatabase>(d.value(2), "AppDatabase");
    auto tokens = typed<storage::TokenStorage>(d.value(3), "TokenStorage");
    auto faces = typed<media::FaceDirectory>(d.value(4), "FaceDirectory");
    auto avatars = typed<media::AvatarCache>(d.value(5), "AvatarCache");
    auto blocks = typed<sync::BlockList>(d.value(6), "BlockList");
    auto holder =
        std::make_shared<ListWithPorts>(d, *conversations, *users, *database, *tokens, *faces, *avatars, *blocks);
    // An aliasing pointer: it points at the bloc and shares the holder's count, so adapters and
    // dependencies go only with its last owner.
    return built(std::shared_ptr<conversations::ConversationListBloc>(holder, &holder->bloc));
  });
}

}  // namespace ravok::app
