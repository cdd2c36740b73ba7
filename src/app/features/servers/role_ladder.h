#pragma once
// A server's roles stand on a ladder: a higher `position` stands higher, @everyone (held by every
// member) at the bottom, and the owner above every role. These are the ladder's rules as the
// server screens apply them before offering an action (the service has the last word): a
// member's Rank, who may act on which role or member, the roles a member holds in ladder order
// and the colour of their name, holder counts, the grouping of members under the roles shown
// apart, and the colour proposed for a new role.
//
// Permissions are the caller's as the server reported them: administrator is not widened into the
// other fourteen here. Pure functions; any thread.

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/network/server_permissions.h"
#include "core/network/server_records.h"

namespace ravok::servers {

struct Rank {
  qint64 position = 0;   // the highest position held; 0 without any known role
  bool isOwner = false;  // above every position; its position is then 0

  static Rank owner() { return Rank{0, true}; }
  static Rank empty() { return Rank{}; }
  bool operator==(const Rank&) const = default;
};
size_t qHash(const Rank& rank, size_t seed = 0);

// The twelve role colours (0xRRGGBB), in the order the picker offers them.
inline constexpr std::array<qint64, 12> kRolePalette = {
    0x5865F2, 0x7B6CF6, 0x9B59B6, 0xE91E63, 0xED4245, 0xE67E22,
    0xF1C40F, 0x57F287, 0x1ABC9C, 0x3498DB, 0x95A5A6, 0x4F545C,
};

// The owner's rank whatever is held; otherwise the highest position among the held ids that name
// a role of the server (an absent list holds none).
Rank rankOf(const std::optional<QStringList>& heldIds, bool isOwner, const QList<network::Role>& roles);

// Rule 1: the rank may edit, delete or move a role when it is the owner's or the role stands
// strictly below it; @everyone is judged alike.
bool mayTouch(const Rank& rank, const network::Role& role);
// The roles the rank may hand out: not @everyone, no bot's own role, and touchable; in order.
QList<network::Role> assignableRoles(const QList<network::Role>& roles, const Rank& rank);

// Server mute and unmute take mute_members; move and disconnect take move_members.
enum class VoiceModeration { mute, unmute, move, disconnect };
// Never on oneself; the caller holds the permission and is the owner, or the target is not the
// owner and stands strictly lower.
bool mayVoiceModerate(VoiceModeration action, const std::optional<network::Permissions>& callerPermissions,
                      const QString& callerId, const Rank& callerRank, const QString& targetId, const Rank& targetRank);
// Never oneself or the owner; with kick_members, or with manage_server when the target is a bot.
bool mayKick(const std::optional<network::Permissions>& callerPermissions, const QString& callerId,
             const network::ServerMember& target);
// Never oneself or the owner; with ban_members.
bool mayBan(const std::optional<network::Permissions>& callerPermissions, const QString& callerId,
            const network::ServerMember& target);

// The held roles, highest position first (ids naming no role are skipped).
QList<network::Role> heldRoles(const std::optional<QStringList>& heldIds, const QList<network::Role>& roles);
// The first colour among roles in ladder order, or none.
std::optional<qint64> nameColorValueOf(const QList<network::Role>& heldInLadderOrder);
// An opaque colour of the low 24 bits; none for none.
std::optional<QColor> roleColorOf(std::optional<qint64> color);
std::optional<QColor> nameColorOfHeld(const QList<network::Role>& heldInLadderOrder);

// Role id to number of holders: @everyone counts every member.
QHash<QString, int> roleHolderCounts(const QList<network::ServerMember>& members, const QList<network::Role>& roles);

struct MemberGroup {
  std::optional<network::Role> role;  // none: the rest
  QList<network::ServerMember> members;
};
// The members under their highest role shown apart, those roles highest first (empty ones left
// out), then the rest when there is any.
QList<MemberGroup> groupMembersByRole(const QList<network::ServerMember>& members, const QList<network::Role>& roles);

// The palette colour the fewest of `colors` use; the earliest on a tie.
qint64 nextRoleColor(const QList<std::optional<qint64>>& colors);

// Whether the rank may put the ordinary roles (all but @everyone) in this order, top of the ladder
// first: the id at index i of n takes position n - i. The list must name as many ordinary roles as
// there are, and nothing else; below the owner, a role that moves must stand below the rank and
// land below it. Roles that keep their position are not judged.
bool reorderAllowed(const QStringList& topFirst, const QList<network::Role>& roles, const Rank& rank);

}  // namespace ravok::servers
