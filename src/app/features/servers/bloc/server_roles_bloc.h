#pragma once
// One server's roles as its roles page shows them: the roles, the caller's Rank on the ladder,
// how many hold each role and the caller's own server permissions; and creating, editing,
// deleting and reordering roles, each followed by a full re-read (nothing changes on screen
// before the service confirms). A permission change of the server, or of every server after the
// socket came back, reads the roles again.
//
// Events run concurrently: a handler that waits does not hold back the next, and every handler
// reads the current state again after each wait. `saving` brackets the most recent write. A
// failed first load is `error`; any later failure is `actionError`, a line of the caller's table
// kept as a function so that it follows the language, a new one on every failure. States compare
// by identity: every state is published, an equal one too.
//
// Main thread.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_api.h"
#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "core/storage/token_storage.h"
#include "core/sync/voice_presence.h"
#include "features/servers/bloc/ladder_list_bloc.h"
#include "features/servers/role_ladder.h"
#include "features/servers/text_line.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::servers {

enum class ServerRolesStatus { loading, ready, error };

// What the role form edits, and what create and edit carry.
struct RoleDraft {
  QString name;
  std::optional<qint64> color;
  network::Permissions permissions;
  bool displaySeparately = false;
  bool mentionable = false;
  bool operator==(const RoleDraft&) const = default;
};

struct ServerRolesState {
  ServerRolesStatus status = ServerRolesStatus::loading;
  QList<network::Role> roles;  // as the server lists them, @everyone included
  Rank rank = Rank::empty();
  QHash<QString, int> holders;
  std::optional<network::Permissions> actorPermissions;
  TextLine error;  // the failed first load
  TextLine actionError;
  int actionErrorSerial = 0;  // one more on every new actionError
  bool saving = false;

  // The roles but @everyone, in list order.
  QList<network::Role> ordinary() const;
  std::optional<network::Role> everyone() const;
  bool mayTouch(const network::Role& role) const { return servers::mayTouch(rank, role); }
  // The caller's own permissions hold it; nothing is held while they are unknown.
  bool mayGrant(network::Permission permission) const { return network::permits(actorPermissions, permission); }
  // None when the reorder is allowed (every ordinary role, top first); else the refusal line.
  TextLine reorderRefusal(const QStringList& topFirst) const;
  // An empty name, the palette colour the roles use least, nothing granted.
  RoleDraft newRoleDraft() const;
};

struct ServerRolesLoadRequested {};
struct ServerRolesPermissionsNudged {};
struct ServerRoleCreateRequested {
  RoleDraft draft;
};
struct ServerRoleEditRequested {
  QString roleId;
  RoleDraft draft;
};
struct ServerRoleDeleteRequested {
  QString roleId;
};
struct ServerRolesReorderRequested {
  QStringList roleIds;  // every ordinary role, top of the ladder first
};
using ServerRolesEvent = std::variant<ServerRolesLoadRequested, ServerRolesPermissionsNudged, ServerRoleCreateRequested,
                                      ServerRoleEditRequested, ServerRoleDeleteRequested, ServerRolesReorderRequested>;

class ServerRolesBloc final : public LadderListBloc<ServerRolesState, ServerRolesEvent> {
 public:
  // Nothing is read until an event arrives; the page sends ServerRolesLoadRequested.
  ServerRolesBloc(network::ServerApi& api, storage::SignedInDevice& tokens, sync::ServerPermissionsNudge& nudge,
                  std::optional<network::Permissions> routePermissions, network::ServerRole routeRole, QString serverId,
                  QObject* parent = nullptr);

 protected:
  EventMode modeOf(const ServerRolesEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(ServerRolesEvent event) override;

 private:
  QCoro::Task<void> read() override;
  // The caller's permissions from the server list; none keeps the current ones.
  QCoro::Task<std::optional<network::Permissions>> listedPermissions();
  // Runs the request between `saving` on and off; re-reads after it succeeded.
  QCoro::Task<void> create(RoleDraft draft);
  QCoro::Task<void> edit(QString roleId, RoleDraft draft, bool everyone, bool botRole);
  QCoro::Task<void> remove(QString roleId);
  QCoro::Task<void> reorder(QStringList roleIds);
  // What an edit sends: only what is given, and the permissions always.
  struct RoleEdit {
    QString roleId;
    std::optional<QString> name;
    std::optional<network::ColorEdit> color;
    network::Permissions permissions;
    std::optional<bool> displaySeparately;
    std::optional<bool> mentionable;
  };
  QCoro::Task<void> sendCreate(RoleDraft draft);
  QCoro::Task<void> sendEdit(RoleEdit change);
  QCoro::Task<void> sendReorder(QStringList roleIds);

  network::ServerApi& api_;
  storage::SignedInDevice& tokens_;
  const bool routeOwner_;
  const QString serverId_;
};

}  // namespace ravok::servers
