#include "core/sync/community_unread_sync.h"

#include <algorithm>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using network::ChannelMessage;
using network::ChannelMessageKind;
using network::WsConnectionState;

// Lets a socket's message run to its end; what fails there is dropped with a line in the log.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("community unread: a channel message"), QString::fromUtf8(e.what()));
  } catch (...) {
  }
}

// A channel with nothing after its read position is not read: its pull says what the position says.
CommunityChannelPull positionOnly(const network::ChannelReadPosition& position) {
  const qint64 latest = position.latestMessageId.value_or(0);
  return CommunityChannelPull{
      position.channelId, position.lastReadMessageId, position.latestMessageId, QSet<qint64>(), latest, latest};
}

}  // namespace

CommunityUnreadSync::CommunityUnreadSync(network::WsManager& socket, CommunityUnreadStore& store,
                                         network::ReadPositionApi& positions, network::ChannelApi& channels,
                                         network::ServerApi& servers, storage::SignedInDevice& device,
                                         ViewedThreads& viewed, WindowStateSource& window)
    : socket_(socket),
      store_(store),
      positions_(positions),
      channels_(channels),
      servers_(servers),
      device_(device),
      viewed_(viewed),
      window_(window) {}

CommunityUnreadSync::~CommunityUnreadSync() {
  QObject::disconnect(states_);
  QObject::disconnect(events_);
}

void CommunityUnreadSync::start() {
  if (!states_) {
    states_ = QObject::connect(&socket_, &network::WsManager::stateChanged, [this](WsConnectionState state) {
      if (state == WsConnectionState::Connected) runDetached(QStringLiteral("community unread pull"), pullAll());
    });
  }
  if (!events_) {
    events_ = QObject::connect(&socket_, &network::WsManager::eventReceived,
                               [this](const network::WsEvent& event) { onEvent(event); });
  }
  if (socket_.state() == WsConnectionState::Connected) runDetached(QStringLiteral("community unread pull"), pullAll());
}

QCoro::Task<void> CommunityUnreadSync::dispose() {
  ++generation_;
  QObject::disconnect(states_);
  QObject::disconnect(events_);
  states_ = {};
  events_ = {};
  // Runs in flight go on to their end for those who wait on them; the generation drops what
  // they learn.
  pulls_.clear();
  members_.clear();
  rosterReads_.clear();
  deletedIds_.clear();
  channelsOfUnknownServers_.clear();
  unknownServerPull_ = std::make_shared<SharedFlight<void>>();
  ownUserId_.reset();
  store_.clear();
  co_return;
}

QCoro::Task<void> CommunityUnreadSync::pullAll() {
  const std::weak_ptr<const bool> alive = alive_;
  const quint64 generation = generation_;
  QList<network::ServerSummary> servers;
  try {
    servers = co_await servers_.listServers();
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("community unread: the server list"), QString::fromUtf8(e.what()));
    co_return;
  }
  if (alive.expired() || generation != generation_) co_return;
  QSet<QString> ids;
  for (const network::ServerSummary& server : network::openable(servers)) ids.insert(server.id);
  store_.retainServers(ids);
  // Every pull starts before the first is awaited, so that the servers are read side by side.
  std::vector<QCoro::Task<void>> running;
  for (const QString& id : ids) running.push_back(pull(id));
  for (QCoro::Task<void>& task : running) co_await std::move(task);
}

QCoro::Task<void> CommunityUnreadSync::pull(QString serverId) {
  std::shared_ptr<SharedFlight<void>>& flight = pulls_[serverId];
  if (!flight) flight = std::make_shared<SharedFlight<void>>();
  auto start = [this, serverId, generation = generation_] { return pullServer(serverId, generation); };
  return flight->run(std::move(start));
}

QCoro::Task<void> CommunityUnreadSync::pullServer(QString serverId, quint64 generation) {
  const std::weak_ptr<const bool> alive = alive_;
  QList<network::ChannelReadPosition> positions;
  try {
    positions = co_await positions_.listReadPositions(serverId);
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("community unread: a server's read positions"),
                 QString::fromUtf8(e.what()));
    co_return;
  }
  if (alive.expired()) co_return;
  const QString me = co_await ownUserId();
  std::optional<OwnMember> member;
  QList<CommunityChannelPull> pulls;
  for (const network::ChannelReadPosition& position : positions) {
    // A pull of an ended run asks nothing more.
    if (alive.expired() || generation != generation_) co_return;
    const bool nothingUnread = !position.latestMessageId ||
                               (position.lastReadMessageId && *position.lastReadMessageId >= *position.latestMessageId);
    if (nothingUnread) {
      pulls << positionOnly(position);
      continue;
    }
    if (!member) {
      const OwnMember read = co_await readMe(serverId);
      if (alive.expired()) co_return;
      member = read;
    }
    const CommunityChannelPull channel = co_await counted(position, me, *member);
    pulls << channel;
  }
  if (alive.expired() || generation != generation_) co_return;
  for (CommunityChannelPull& channel : pulls) {
    if (channel.mentionIds) channel.mentionIds->subtract(deletedIds_);
  }
  store_.reconcileServer(serverId, pulls);
}

QCoro::Task<CommunityChannelPull> CommunityUnreadSync::counted(network::ChannelReadPosition position, QString ownUserId,
                                                               OwnMember me) {
  const qint64 known = position.latestMessageId.value_or(0);
  QList<ChannelMessage> messages;
  bool read = true;
  try {
    messages =
        co_await channels_.history(position.channelId, kUnreadScanLimit, std::nullopt, position.lastReadMessageId);
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("community unread: a channel's history"), QString::fromUtf8(e.what()));
    read = false;
  }
  if (!read) {
    co_return CommunityChannelPull{
        position.channelId, position.lastReadMessageId, position.latestMessageId, std::nullopt, known, known};
  }
  qint64 latest = known;
  QSet<qint64> mentions;
  std::optional<qint64> highest;
  for (const ChannelMessage& m : messages) {
    highest = std::max(highest.value_or(m.id), m.id);
    if (m.kind != ChannelMessageKind::message || m.deleted || m.fromUser == ownUserId) continue;
    latest = std::max(latest, m.id);
    // Without a read position the user may have joined after these were written; what came
    // before the join was not meant for them.
    const bool afterJoin = position.lastReadMessageId || !me.joinedAt || m.serverTs > *me.joinedAt;
    if (afterJoin && mentionsMe(m, me.identity)) mentions.insert(m.id);
  }
  co_return CommunityChannelPull{position.channelId, position.lastReadMessageId,           latest,
                                 mentions,           std::max(known, highest.value_or(0)), highest.value_or(known)};
}

QCoro::Task<CommunityUnreadSync::OwnMember> CommunityUnreadSync::readMe(QString serverId) {
  std::shared_ptr<SharedFlight<OwnMember>>& flight = rosterReads_[serverId];
  if (!flight) flight = std::make_shared<SharedFlight<OwnMember>>();
  auto start = [this, serverId, generation = generation_] { return readRoster(serverId, generation); };
  return flight->run(std::move(start));
}

QCoro::Task<CommunityUnreadSync::OwnMember> CommunityUnreadSync::readRoster(QString serverId, quint64 generation) {
  const std::weak_ptr<const bool> alive = alive_;
  const QString me = co_await ownUserId();
  if (alive.expired()) co_return OwnMember{mentions::MentionIdentity{me, {}}, std::nullopt};
  std::optional<OwnMember> found;
  try {
    const QList<network::ServerMember> members = co_await servers_.listMembers(serverId);
    for (const network::ServerMember& member : members) {
      if (member.userId != me) continue;
      const QStringList roles = member.roleIds.value_or(QStringList());
      found = OwnMember{mentions::MentionIdentity{me, QSet<QString>(roles.begin(), roles.end())}, member.joinedAt};
    }
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("community unread: a server's roster"), QString::fromUtf8(e.what()));
  }
  if (alive.expired()) co_return found.value_or(OwnMember{mentions::MentionIdentity{me, {}}, std::nullopt});
  if (found) {
    if (generation == generation_) members_.insert(serverId, *found);
    co_return OwnMember(*found);
  }
  if (const auto kept = members_.constFind(serverId); kept != members_.constEnd()) co_return OwnMember(*kept);
  co_return OwnMember{mentions::MentionIdentity{me, {}}, std::nullopt};
}

QCoro::Task<QString> CommunityUnreadSync::ownUserId() {
  if (ownUserId_) co_return QString(*ownUserId_);
  const std::weak_ptr<const bool> alive = alive_;
  const quint64 generation = generation_;
  const std::optional<QString> stored = co_await device_.getUserId();
  const QString id = stored.value_or(QString());
  if (!alive.expired() && generation == generation_) ownUserId_ = id;
  co_return id;
}

void CommunityUnreadSync::onEvent(const network::WsEvent& event) {
  if (!event.payload) return;
  const QJsonObject& payload = *event.payload;
  if (event.type == QLatin1String("channel_message")) {
    quietly(onMessage(payload));
  } else if (event.type == QLatin1String("channel_message_deleted")) {
    const QJsonValue channel = payload.value(QStringLiteral("channel_id"));
    const QJsonValue message = payload.value(QStringLiteral("message_id"));
    if (!channel.isString() || !message.isDouble()) return;
    const qint64 id = message.toInteger();
    deletedIds_.insert(id);
    store_.deleted(channel.toString(), id);
  }
}

QCoro::Task<void> CommunityUnreadSync::onMessage(QJsonObject payload) {
  if (!ChannelMessage::isParsable(payload)) co_return;
  const ChannelMessage message = ChannelMessage::fromJson(payload);
  if (message.kind != ChannelMessageKind::message || message.channelId.isEmpty()) co_return;
  const std::weak_ptr<const bool> alive = alive_;
  const quint64 generation = generation_;
  const QString me = co_await ownUserId();
  if (alive.expired() || message.fromUser == me) co_return;
  // The open channel of a focused window marks what arrives read by itself.
  if (viewed_.isViewingChannel(message.channelId)) {
    const AppWindowState state = co_await window_.confirmedWindowState();
    if (state == AppWindowState::focused) co_return;
  }
  if (alive.expired() || generation != generation_) co_return;
  const std::optional<QString> serverId = store_.channel(message.channelId).serverId;
  mentions::MentionIdentity identity{me, {}};
  if (serverId) {
    if (const auto kept = members_.constFind(*serverId); kept != members_.constEnd()) {
      identity = kept->identity;
    } else {
      const OwnMember read = co_await readMe(*serverId);
      identity = read.identity;
    }
  }
  if (alive.expired() || generation != generation_ || deletedIds_.contains(message.id)) co_return;
  store_.arrived(message.channelId, message.id, mentionsMe(message, identity));
  if (serverId) co_return;
  const bool fresh = !channelsOfUnknownServers_.contains(message.channelId);
  channelsOfUnknownServers_.insert(message.channelId);
  // One full pull learns the server; more messages of such channels while it runs join it.
  if (fresh && !unknownServerPull_->inFlight()) {
    auto start = [this] { return pullAll(); };
    runDetached(QStringLiteral("community unread pull"), unknownServerPull_->run(std::move(start)));
  }
}

bool CommunityUnreadSync::mentionsMe(const ChannelMessage& message, const mentions::MentionIdentity& me) {
  return mentions::tokensMentionMe(message.text, me) || message.answers(me.userId);
}

}  // namespace ravok::sync
