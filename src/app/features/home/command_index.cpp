/*
 * Builds the hits for people, chats, servers and channels from a set of sources.
 * `commandIndexSources` gathers what the shell has ready; `loadCommandIndex` then turns
 * conversations into people and chats, adds each server with its cached channels, and last adds
 * the selected server's members who are not listed yet. The reads are awaited one after another,
 * and one that fails is logged and leaves only its own part empty.
 */
#include "features/home/command_index.h"

#include <QSet>

#include "core/base/log.h"
#include "features/home/home_log.h"

namespace ravok::home {
namespace {

// The task's list, or an empty one when it fails.
template <typename List>
QCoro::Task<List> quietly(QCoro::Task<List> task, const char* what) {
  try {
    // A task's exception is rethrown where it is awaited, so the wait has to sit inside the `try`.
    // Both handlers then fall through to the empty list.
    co_return co_await std::move(task);
  } catch (const std::exception& error) {
    log::failure(logCategory(), QStringLiteral("command index: %1").arg(what), QString::fromUtf8(error.what()));
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("command index: %1").arg(what), QStringLiteral("unknown failure"));
  }
  co_return List{};
}

CommandHit directPerson(const ConversationRow& row) {
  CommandHit hit;
  hit.kind = CommandKind::person;
  hit.id = row.id;
  hit.title = row.title;
  hit.subtitle = qtTrId("commandDirectChat");
  hit.conversationId = row.id;
  // Without a participant id the user id stays unset, and the hit carries only its conversation.
  if (!row.participantId.isEmpty()) hit.userId = row.participantId;
  hit.lastActivity = row.lastActivity;
  return hit;
}

CommandHit group(const ConversationRow& row) {
  CommandHit hit;
  hit.kind = CommandKind::chat;
  hit.id = row.id;
  hit.title = row.title;
  hit.subtitle = qtTrId("commandMemberCount").arg(row.memberCount.value_or(0));
  hit.conversationId = row.id;
  hit.lastActivity = row.lastActivity;
  return hit;
}

}  // namespace

int unreadTotal(const QList<ConversationRow>& rows) {
  int total = 0;
  for (const ConversationRow& row : rows) total += row.unread;
  return total;
}

QCoro::Task<CommandIndex> loadCommandIndex(CommandIndexSources sources) {
  CommandIndex index;
  // User ids already listed as people, filled from direct conversations first so that the member
  // pass can skip them.
  QSet<QString> seen;
  for (const ConversationRow& row : sources.conversations) {
    // Any type other than "group" is treated as a direct conversation.
    if (row.type == QLatin1String("group")) {
      index.chats << group(row);
    } else {
      if (!row.participantId.isEmpty()) seen.insert(row.participantId);
      index.people << directPerson(row);
    }
  }
  for (const navigation::ServerRouteArgs& server : sources.servers) {
    CommandHit serverHit;
    serverHit.kind = CommandKind::server;
    serverHit.id = server.serverId;
    serverHit.title = server.name;
    serverHit.server = server;
    index.servers << serverHit;
    // Without a reader the server itself is still listed, only without channels.
    if (!sources.reads) continue;
    const std::vector<storage::CachedChannel> channels =
        co_await quietly(sources.reads->cachedChannels(server.serverId), "cached channels");
    for (const storage::CachedChannel& cached : channels) {
      const std::optional<ChannelKind> kind = parseChannelKind(cached.kind);
      // A cached kind that cannot be parsed drops that channel, since the route arguments need a
      // definite kind.
      if (!kind) continue;
      navigation::ChannelRouteArgs channel;
      channel.serverId = server.serverId;
      channel.channelId = cached.id;
      channel.channelName = cached.name;
      // The role comes from the server, while the permissions below come from the cached channel.
      channel.role = server.role;
      channel.kind = *kind;
      channel.permissions = network::Permissions::fromCache(cached.permissions);
      CommandHit hit;
      hit.kind = CommandKind::channel;
      hit.id = cached.id;
      hit.title = cached.name;
      hit.subtitle = server.name;
      hit.server = server;
      hit.channel = channel;
      index.channels << hit;
    }
  }
  if (sources.selectedServer && sources.reads) {
    const navigation::ServerRouteArgs selected = *sources.selectedServer;
    const QList<network::ServerMember> members =
        co_await quietly(sources.reads->listMembers(selected.serverId), "member listing");
    for (const network::ServerMember& member : members) {
      // Keeps the direct-chat hit, which has a conversation to open, over a plain member hit, and
      // drops repeats within the listing. If a direct chat exists with user A and the members are
      // A, B, B, only one hit for B is added.
      if (seen.contains(member.userId)) continue;
      seen.insert(member.userId);
      CommandHit hit;
      hit.kind = CommandKind::person;
      hit.id = member.userId;
      // A missing or empty username falls back to the user id, so the title is not left blank for
      // lack of a name.
      hit.title = member.username && !member.username->isEmpty() ? *member.username : member.userId;
      hit.subtitle = selected.name;
      hit.userId = member.userId;
      hit.server = selected;
      index.people << hit;
    }
  }
  co_return index;
}

// Conversations or servers that are absent or not ready leave their lists empty. The selected
// server is taken regardless of the server list's state, so its members can be indexed while no
// servers are listed.
CommandIndexSources commandIndexSources(const ShellSources& shell) {
  CommandIndexSources sources;
  if (shell.conversations && shell.conversations->ready()) sources.conversations = shell.conversations->rows();
  if (shell.serverList && shell.serverList->state() == ServerListSource::State::ready)
    sources.servers = shell.serverList->rows();
  if (shell.workspace) sources.selectedServer = shell.workspace->selected();
  sources.reads = shell.indexReads;
  return sources;
}

}  // namespace ravok::home
