/*
 * Forwards a voice move for the held server to the injected sender as a detached task, so the
 * caller neither waits nor learns the outcome; once closed, or without a sender, requests are
 * dropped.
 */
#include "features/servers/bloc/server_members_stand_in.h"

#include "core/base/task.h"

namespace ravok::servers {

ServerMembersStandIn::ServerMembersStandIn(QString serverId, std::optional<network::Permissions> permissions,
                                           SendMove send, QObject* parent)
    : QObject(parent), serverId_(std::move(serverId)), permissions_(std::move(permissions)), send_(std::move(send)) {}

void ServerMembersStandIn::requestVoiceMove(const QString& userId, const QString& channelId) {
  if (closed_ || !send_) return;
  // A refusal is logged by the detached task.
  runDetached(QStringLiteral("a voice move"), send_(serverId_, userId, channelId));
}

}  // namespace ravok::servers
