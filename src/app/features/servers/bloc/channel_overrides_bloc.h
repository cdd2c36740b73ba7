#pragma once
// One channel's permission exceptions as its exceptions page and the workspace's permissions pane
// show them: the exceptions, the server's roles and members, and the caller's Rank on the ladder;
// which exceptions the caller may change and which roles and members may receive a new one; and
// storing and removing exceptions, each followed by a full re-read (nothing changes on screen
// before the service confirms). A permission change of the server, or of every server after the
// socket came back, reads them again.
//
// Events run concurrently: a handler that waits does not hold back the next, and the state
// emitted last wins. A failed first load is `error`; any later failure is `actionError`, a new
// line on every failure, and a failed write reads nothing again. States compare by identity.
//
// Main thread.

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_api.h"
#include "core/network/server_records.h"
#include "core/storage/token_storage.h"
#include "core/sync/voice_presence.h"
#include "features/servers/bloc/ladder_list_bloc.h"
#include "features/servers/role_ladder.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

enum class ChannelOverridesStatus { loading, ready, error };

// One role or member as the exceptions list shows it.
struct OverrideTargetRow {
  network::OverrideTarget kind = network::OverrideTarget::role;
  QString targetId;
  QString label;
  std::optional<qint64> color;         // a role's colour; members have none
  network::ChannelOverride override_;  // the stored one, or an empty one for an addable target
};

struct ChannelOverridesState {
  ChannelOverridesStatus status = ChannelOverridesStatus::loading;
  QList<network::ChannelOverride> overrides;  // as the service listed them
  QList<network::Role> roles;
  QList<network::ServerMember> members;
  Rank rank = Rank::empty();
  TextLine error;  // the failed first load
  TextLine actionError;
  int actionErrorSerial = 0;  // one more on every new actionError, so each is told once
  bool saving = false;

  // The roles and members that hold an exception: @everyone first, then the other roles in list
  // order, then the members in list order. An exception of a role or member that is gone has none.
  QList<OverrideTargetRow> targets() const;
  // The roles and members without one that the caller may give one, in the same order.
  QList<OverrideTargetRow> addable() const;
  bool mayEdit(const OverrideTargetRow& row) const;

 private:
  const network::ServerMember* memberById(const QString& userId) const;
  const network::Role* roleById(const QString& roleId) const;
  Rank rankOfMember(const network::ServerMember& member) const;
  bool mayActOnRole(const network::Role& role) const;
  bool mayActOnMember(const network::ServerMember& member) const;
  QList<network::Role> rolesInEditorOrder() const;
  // One walk over every target: those with an exception (`withOverride`) or those without.
  QList<OverrideTargetRow> walk(bool withOverride) const;
};

struct ChannelOverridesLoadRequested {};
struct ChannelOverridesPermissionsNudged {};
struct ChannelOverrideSetRequested {
  network::ChannelOverride override_;
};
struct ChannelOverrideRemoveRequested {
  network::OverrideTarget kind = network::OverrideTarget::role;
  QString targetId;
};
using ChannelOverridesEvent = std::variant<ChannelOverridesLoadRequested, ChannelOverridesPermissionsNudged,
                                           ChannelOverrideSetRequested, ChannelOverrideRemoveRequested>;

class ChannelOverridesBloc final : public LadderListBloc<ChannelOverridesState, ChannelOverridesEvent> {
 public:
  // Nothing is read until an event arrives; the screens send ChannelOverridesLoadRequested.
  ChannelOverridesBloc(network::ServerApi& api, storage::SignedInDevice& tokens, QString channelId,
                       sync::ServerPermissionsNudge& nudge, network::ServerRole routeRole, QString serverId,
                       QObject* parent = nullptr);

 protected:
  EventMode modeOf(const ChannelOverridesEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(ChannelOverridesEvent event) override;

 private:
  QCoro::Task<void> read() override;
  QCoro::Task<void> send(ChannelOverridesEvent event);

  network::ServerApi& api_;
  storage::SignedInDevice& tokens_;
  const QString channelId_;
  const bool routeOwner_;
  const QString serverId_;
};

}  // namespace ravok::servers
