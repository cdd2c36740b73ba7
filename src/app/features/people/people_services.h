#pragma once
// What the profiles, reports and blocks reach beyond the people screens, each optional: a view
// leaves a step out, or hides an entry, when the app has not registered what it needs. The block
// list and the database are the services themselves; the rest are ports the composition adapts to
// the user client and the face directory, the report client, the one-to-one call holder, the
// server workspace and the router.
//
// Main thread.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/calls/call_session.h"
#include "core/navigation/route_args.h"
#include "core/network/attachment_api.h"
#include "core/network/report_api.h"
#include "core/network/user_api.h"

namespace ravok::storage {
class AppDatabase;
}
namespace ravok::sync {
class BlockList;
}
namespace ravok::design {
class FaceServices;
}

namespace ravok::people {

class FriendsCubit;

// The moves of the people screens: routes, and one category of the settings workspace.
struct PeopleNavigation {
  std::function<void(const QString& location, const QVariant& extra)> push;
  std::function<void(const QString& location, const QVariant& extra)> go;
  std::function<void()> pop;
  std::function<void(const QString& id, const QString& route)> openSettingsCategory;
};

// The one-to-one call as a block ends it.
class CallEnding {
 public:
  virtual ~CallEnding() = default;
  virtual calls::CallState callState() const = 0;
  virtual std::optional<QString> peerUserId() const = 0;
  virtual void cancelOutgoing() = 0;
  virtual void declineIncoming() = 0;
  virtual void hangUp() = 0;
};

// The report client.
class ReportSender {
 public:
  virtual ~ReportSender() = default;
  virtual QCoro::Task<void> report(network::ReportTarget target, QList<network::ReportEvidenceItem> evidence,
                                   network::ReportReason reason, QString words) = 0;
};

// What the face directory knows of people in memory, and the writes a profile makes into it.
class ProfileFaces {
 public:
  virtual ~ProfileFaces() = default;
  virtual std::optional<QString> knownHandle(const QString& userId) const = 0;
  virtual bool knownDeleted(const QString& userId) const = 0;
  virtual QCoro::Task<void> markDeleted(QString userId) = 0;
  virtual QCoro::Task<void> upsertStamped(network::FaceKind kind, QString id, std::optional<QString> stamp,
                                          std::optional<QString> displayName, std::optional<QString> username) = 0;
  // Names by id as display name and username (users only).
  virtual QCoro::Task<void> upsertManyStamped(
      network::FaceKind kind, std::vector<std::pair<QString, std::optional<QString>>> stamps,
      QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names) = 0;
};

// The profile resource and the signed-in user's id.
class ProfileLookup {
 public:
  virtual ~ProfileLookup() = default;
  virtual QCoro::Task<network::ProfileDoor> getProfile(QString userId) = 0;
  // None when no session is stored.
  virtual QCoro::Task<std::optional<QString>> ownUserId() = 0;
};

// Where a mutual server leads: the workspace's selection (wide windows).
class ServerSelection {
 public:
  virtual ~ServerSelection() = default;
  virtual void selectServer(const navigation::ServerRouteArgs& server) = 0;
};

struct PeopleServices {
  sync::BlockList* blocks = nullptr;
  ReportSender* reports = nullptr;
  CallEnding* call = nullptr;
  storage::AppDatabase* database = nullptr;
  ProfileFaces* faces = nullptr;
  ProfileLookup* profiles = nullptr;
  ServerSelection* servers = nullptr;
  // The faces' pictures in memory, which tint a profile's strip.
  const design::FaceServices* pictures = nullptr;
  // The window's friends holder, which the friend control of a profile drives.
  FriendsCubit* friends = nullptr;
  PeopleNavigation navigation;
};

}  // namespace ravok::people
