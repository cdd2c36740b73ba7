/*
 * Fits the app's services to the interfaces that the people screens are written against. Each
 * adapter keeps what its constructor was given and owns none of the services, so these must
 * outlive the adapter and any task still running on them. A reference stands for a service that
 * has to exist, a pointer for one that may be null. Plain forwards hand back the service's own
 * task, while methods with steps or checks of their own are coroutines defined out of line.
 */
#pragma once
// The people screens' sources over the app's services: the friend picker's (the friends table, the
// presence store, the user client and the face directory) and the own profile's (the two account
// settings, the user and avatar clients, the face directory, the avatar cache, the friends table
// and the media platform). Absent services leave their steps out, as the screens expect.
//
// Main thread; failures pass to the caller.

#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/network/attachment_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "features/people/friends_picker.h"
#include "features/people/people_services.h"
#include "features/people/profile_body.h"

namespace ravok::storage {
// Declared only, since this header holds no more than a pointer to it.
class TokenStorage;
}

namespace ravok::people {

// The database is the one required service. Without users a lookup throws, and without faces
// remembering a face does nothing.
class ServicePickerSources final : public PickerSources {
 public:
  ServicePickerSources(storage::AppDatabase& database, sync::FriendPresenceStore* presence, network::UserApi* users,
                       media::FaceDirectory* faces)
      : database_(database), presence_(presence), users_(users), faces_(faces) {}
  QCoro::Task<std::vector<storage::Friend>> friends() override;
  // May be null; the caller has to check it.
  sync::FriendPresenceStore* presence() override { return presence_; }
  // Ask this before findByUsername(), which throws std::logic_error when it is false.
  bool canLookUp() const override { return users_ != nullptr; }
  QCoro::Task<network::UserProfile> findByUsername(QString username) override;
  QCoro::Task<void> rememberFace(QString userId, std::optional<QString> avatar) override;

 private:
  storage::AppDatabase& database_;
  sync::FriendPresenceStore* presence_;
  network::UserApi* users_;
  media::FaceDirectory* faces_;
};

// Groups the references so that the constructor takes one argument. Copying the struct copies
// references, not services, and every member must be bound when it is created.
struct OwnProfileServices {
  settings::AppearOfflineService& appearOffline;
  settings::AvatarVisibilityService& visibility;
  network::UserApi& users;
  network::AvatarApi& avatars;
  media::FaceDirectory& faces;
  media::AvatarCache& cache;
  storage::AppDatabase& database;
  media::MediaPlatform& media;
};

class ServiceOwnProfile final : public OwnProfileSources {
 public:
  explicit ServiceOwnProfile(OwnProfileServices services) : s_(services) {}
  // Loads the two settings one after the other; if the first fails, the second is not started and
  // the failure reaches the caller.
  QCoro::Task<void> loadSettings() override;
  // Reads the service's present value without waiting, so loadSettings() belongs before the first
  // use of this and of visibility().
  bool appearOffline() const override { return s_.appearOffline.isEnabled(); }
  AvatarVisibility visibility() const override { return s_.visibility.visibility(); }
  QCoro::Task<void> setAppearOffline(bool on) override { return s_.appearOffline.setEnabled(on); }
  QCoro::Task<void> setVisibility(AvatarVisibility visibility) override {
    return s_.visibility.setVisibility(visibility);
  }
  QCoro::Task<network::UserProfile> getMe() override { return s_.users.getMe(); }
  QCoro::Task<network::UserProfile> updateProfile(network::Given<QString> displayName,
                                                  network::Given<QString> bio) override {
    return s_.users.updateProfile(std::move(displayName), std::move(bio));
  }
  // An empty stamp means the picture was removed: the directory is written first, then the cached
  // file is evicted. A failed eviction is swallowed, a failed directory write is not.
  QCoro::Task<void> recordOwnStamp(QString userId, std::optional<QString> stamp) override;
  QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> displayName,
                                std::optional<QString> username) override {
    return s_.faces.setOwnNames(std::move(userId), std::move(displayName), std::move(username));
  }
  QCoro::Task<int> friendCount() override;
  QCoro::Task<void> uploadAvatar(QByteArray jpeg) override { return s_.avatars.uploadAvatar(std::move(jpeg)); }
  QCoro::Task<void> deleteAvatar() override { return s_.avatars.deleteAvatar(); }
  media::MediaPlatform& media() override { return s_.media; }

 private:
  OwnProfileServices s_;
};

// The report client.
class ServiceReports final : public ReportSender {
 public:
  explicit ServiceReports(network::ReportApi& api) : api_(api) {}
  QCoro::Task<void> report(network::ReportTarget target, QList<network::ReportEvidenceItem> evidence,
                           network::ReportReason reason, QString words) override {
    // Target, evidence and words are moved on, so a large evidence list is not copied again here.
    return api_.report(std::move(target), std::move(evidence), reason, std::move(words));
  }

 private:
  network::ReportApi& api_;
};

// The face directory's knowledge and writes as profiles and reports use them.
class ServiceProfileFaces final : public ProfileFaces {
 public:
  explicit ServiceProfileFaces(media::FaceDirectory& faces) : faces_(faces) {}
  std::optional<QString> knownHandle(const QString& userId) const override { return faces_.knownHandle(userId); }
  bool knownDeleted(const QString& userId) const override { return faces_.knownDeleted(userId); }
  QCoro::Task<void> markDeleted(QString userId) override { return faces_.markDeleted(std::move(userId)); }
  QCoro::Task<void> upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> displayName, std::optional<QString> username) override;
  // Takes the names as plain pairs, display name first, and converts them to the directory's own
  // type. An id in stamps may lack an entry in names; server icons are sent with no names
  // whatsoever.
  QCoro::Task<void> upsertManyStamped(
      network::FaceKind kind, std::vector<std::pair<QString, std::optional<QString>>> stamps,
      QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names) override;

 private:
  media::FaceDirectory& faces_;
};

// The profile resource and the stored session's user id (none without token storage).
class ServiceProfileLookup final : public ProfileLookup {
 public:
  ServiceProfileLookup(network::UserApi& users, storage::TokenStorage* tokens) : users_(users), tokens_(tokens) {}
  QCoro::Task<network::ProfileDoor> getProfile(QString userId) override { return users_.getProfile(std::move(userId)); }
  // Empty without token storage; a caller comparing it with a profile's id then finds no match and
  // treats the profile as someone else's.
  QCoro::Task<std::optional<QString>> ownUserId() override;

 private:
  network::UserApi& users_;
  // May be null, and is checked on each call of ownUserId().
  storage::TokenStorage* tokens_;
};

}  // namespace ravok::people
