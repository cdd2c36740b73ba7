/*
 * Answers ladder questions from the role and member lists passed in, keeping nothing between
 * calls. Held role ids are reduced to a Rank by rankOf, and the checks on roles, voice actions and
 * reordering compare those ranks by position. Kicking and banning compare no positions: they look
 * at the caller's permissions, the target's id and whether the target is the owner. For display,
 * heldRoles sorts a member's roles from the top down, and both the name colour and the grouping
 * rely on that order by taking the first match.
 */
#include "features/servers/role_ladder.h"

#include <algorithm>

namespace ravok::servers {

using network::Permission;
using network::Role;
using network::ServerMember;

// Both fields go in because an owner and a member without roles share position 0 and differ only
// in isOwner.
size_t qHash(const Rank& rank, size_t seed) { return ::qHashMulti(seed, rank.position, rank.isOwner); }

Rank rankOf(const std::optional<QStringList>& heldIds, bool isOwner, const QList<Role>& roles) {
  if (isOwner) return Rank::owner();
  QHash<QString, qint64> positions;
  for (const Role& role : roles) positions.insert(role.id, role.position);
  // Starting at 0 gives someone with no known role the bottom rank; held positions 2 and 5 give 5.
  qint64 best = 0;
  for (const QString& id : heldIds.value_or(QStringList())) {
    if (const auto it = positions.constFind(id); it != positions.constEnd()) best = std::max(best, *it);
  }
  return Rank{best, false};
}

// Strict comparison: rank 5 reaches a role at 4 but not another at 5.
bool mayTouch(const Rank& rank, const Role& role) { return rank.isOwner || role.position < rank.position; }

QList<Role> assignableRoles(const QList<Role>& roles, const Rank& rank) {
  QList<Role> out;
  for (const Role& role : roles) {
    if (!role.isEveryone && !role.botId && mayTouch(rank, role)) out.append(role);
  }
  return out;
}

bool mayVoiceModerate(VoiceModeration action, const std::optional<network::Permissions>& callerPermissions,
                      const QString& callerId, const Rank& callerRank, const QString& targetId,
                      const Rank& targetRank) {
  // Tested before the permission and the rank, so even the owner is refused on themselves.
  if (callerId == targetId) return false;
  const bool silencing = action == VoiceModeration::mute || action == VoiceModeration::unmute;
  if (!network::permits(callerPermissions, silencing ? Permission::muteMembers : Permission::moveMembers)) {
    return false;
  }
  // The target's ownership needs its own test, because an owner's Rank has position 0 and would
  // otherwise look lower than nearly anyone's.
  return callerRank.isOwner || (!targetRank.isOwner && targetRank.position < callerRank.position);
}

bool mayKick(const std::optional<network::Permissions>& callerPermissions, const QString& callerId,
             const ServerMember& target) {
  if (target.userId == callerId || target.role == network::ServerRole::owner) return false;
  return network::permits(callerPermissions, Permission::kickMembers) ||
         (target.isBot && network::permits(callerPermissions, Permission::manageServer));
}

bool mayBan(const std::optional<network::Permissions>& callerPermissions, const QString& callerId,
            const ServerMember& target) {
  if (target.userId == callerId || target.role == network::ServerRole::owner) return false;
  return network::permits(callerPermissions, Permission::banMembers);
}

QList<Role> heldRoles(const std::optional<QStringList>& heldIds, const QList<Role>& roles) {
  // Most members of a large server hold no role: no lookup table for them.
  if (!heldIds || heldIds->isEmpty()) return {};
  // The map points into `roles`, which outlives it; the result receives copies.
  QHash<QString, const Role*> byId;
  for (const Role& role : roles) byId.insert(role.id, &role);
  QList<Role> out;
  for (const QString& id : heldIds.value_or(QStringList())) {
    if (const Role* role = byId.value(id)) out.append(*role);
  }
  // Among equal positions the held order stays.
  std::stable_sort(out.begin(), out.end(), [](const Role& a, const Role& b) { return a.position > b.position; });
  return out;
}

// Relies on the caller passing heldRoles order. A role without a colour is passed over, so with an
// uncoloured role at 5 and a coloured one at 3 the name takes the colour of the role at 3.
std::optional<qint64> nameColorValueOf(const QList<Role>& heldInLadderOrder) {
  for (const Role& role : heldInLadderOrder) {
    if (role.color) return role.color;
  }
  return std::nullopt;
}

std::optional<QColor> roleColorOf(std::optional<qint64> color) {
  if (!color) return std::nullopt;
  // Bits above the low 24 are masked away: 0xE67E22 becomes red 230, green 126, blue 34.
  const auto bits = static_cast<quint64>(*color);
  return QColor(static_cast<int>((bits >> 16) & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>(bits & 0xFF));
}

std::optional<QColor> nameColorOfHeld(const QList<Role>& heldInLadderOrder) {
  return roleColorOf(nameColorValueOf(heldInLadderOrder));
}

QHash<QString, int> roleHolderCounts(const QList<ServerMember>& members, const QList<Role>& roles) {
  QHash<QString, int> counts;
  // Seeding each role makes one that nobody holds report 0, and lets the loop below drop ids that
  // name no role.
  for (const Role& role : roles) counts.insert(role.id, role.isEveryone ? static_cast<int>(members.size()) : 0);
  for (const ServerMember& member : members) {
    for (const QString& id : member.roleIds.value_or(QStringList())) {
      if (const auto it = counts.find(id); it != counts.end()) ++*it;
    }
  }
  return counts;
}

QList<MemberGroup> groupMembersByRole(const QList<ServerMember>& members, const QList<Role>& roles) {
  QList<Role> apart;
  for (const Role& role : roles) {
    if (role.displaySeparately && !role.isEveryone) apart.append(role);
  }
  std::stable_sort(apart.begin(), apart.end(), [](const Role& a, const Role& b) { return a.position > b.position; });
  // Maps a role id to its index in `apart`; `buckets` uses the same index, so the two must stay in
  // step.
  QHash<QString, qsizetype> slotOf;
  for (qsizetype i = 0; i < apart.size(); ++i) slotOf.insert(apart[i].id, i);
  QList<QList<ServerMember>> buckets(apart.size());
  QList<ServerMember> rest;
  for (const ServerMember& member : members) {
    bool placed = false;
    for (const Role& role : heldRoles(member.roleIds, roles)) {
      if (const auto it = slotOf.constFind(role.id); it != slotOf.constEnd()) {
        buckets[*it].append(member);
        placed = true;
        // Stopping at the first match puts a member in one group only. Someone holding a role at 7
        // that is not shown apart, and ones at 5 and 3 that are, lands under 5.
        break;
      }
    }
    if (!placed) rest.append(member);
  }
  QList<MemberGroup> groups;
  for (qsizetype i = 0; i < apart.size(); ++i) {
    if (!buckets[i].isEmpty()) groups.append(MemberGroup{apart[i], buckets[i]});
  }
  if (!rest.isEmpty()) groups.append(MemberGroup{std::nullopt, rest});
  return groups;
}

qint64 nextRoleColor(const QList<std::optional<qint64>>& colors) {
  std::array<int, kRolePalette.size()> uses{};
  for (const std::optional<qint64>& color : colors) {
    if (!color) continue;
    // Colours outside the palette are not counted.
    const auto found = std::find(kRolePalette.begin(), kRolePalette.end(), *color);
    if (found != kRolePalette.end()) ++uses[static_cast<std::size_t>(found - kRolePalette.begin())];
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < uses.size(); ++i) {
    // The strict comparison keeps the earlier entry on a tie: if only the first colour is in use,
    // once, the second is returned.
    if (uses[i] < uses[best]) best = i;
  }
  return kRolePalette[best];
}

bool reorderAllowed(const QStringList& topFirst, const QList<Role>& roles, const Rank& rank) {
  QHash<QString, qint64> ordinary;
  for (const Role& role : roles) {
    if (!role.isEveryone) ordinary.insert(role.id, role.position);
  }
  if (topFirst.size() != ordinary.size()) return false;
  const qint64 n = topFirst.size();
  for (qsizetype i = 0; i < topFirst.size(); ++i) {
    const auto it = ordinary.constFind(topFirst[i]);
    if (it == ordinary.constEnd()) return false;
    // The owner skips only the position rules; the ids have already been checked.
    if (rank.isOwner) continue;
    const qint64 next = n - i;
    // Both the old and the new position must be below the rank. With three roles and rank 3,
    // swapping the roles at 1 and 2 passes, while moving one from 2 to 3 is refused.
    if (*it != next && (*it >= rank.position || next >= rank.position)) return false;
  }
  return true;
}

}  // namespace ravok::servers
