/*
 * Runs one server's page: it feeds the channel list, opens channels and voice, and leaves when the
 * user is no longer in the server. Changes of the server list, the channels, the voice state and
 * the roster all lead to refreshChannelList, which builds the list's input anew. server() supplies
 * current arguments from the server list, or the routed ones when the list lacks the server.
 * watchMembership decides whether the server is lost, if need be through checkMembership, and
 * gone_ ends that watch once the page is leaving.
 */
#include "features/servers/pages/server_page_model.h"

#include <QTimer>

#include "core/base/task.h"
#include "core/deeplink/app_links.h"
#include "core/navigation/router.h"
#include "features/servers/server_openers.h"
#include "features/servers/server_rows.h"
#include "features/servers/views/channel_verbs.h"

namespace ravok::servers {

ServerPageModel::ServerPageModel(navigation::ServerRouteArgs args, ServerPageParts parts, QObject* parent)
    : QObject(parent),
      args_(std::move(args)),
      parts_(std::move(parts)),
      channelList_(new ChannelListModel(parts_.ports.env, parts_.collapsed, parts_.presence, this)) {
  // Both factories are optional. Without them channels_ and members_ stay null, which later code
  // has to allow for.
  if (parts_.blocs.channelsFor) channels_ = parts_.blocs.channelsFor(args_);
  if (parts_.blocs.membersFor) members_ = parts_.blocs.membersFor(args_.serverId, args_.permissions);
  QPointer<ServerPageModel> self(this);

  UserCardHostSetup setup;
  setup.serverName = args_.name;
  setup.permissions = args_.permissions;
  setup.channelName = [self](const QString& channelId) -> std::optional<QString> {
    return self ? channelNameOf(self->channels_.get(), channelId) : std::nullopt;
  };
  setup.loadMembersAtStart = true;
  setup.onLeft = [self] {
    if (!self) return;
    // Set before navigating, so a list that arrives without the server does not start a second
    // exit with its own toast.
    self->gone_ = true;
    if (self->parts_.ports.router) self->parts_.ports.router->go(QStringLiteral("/servers"));
  };
  cards_ = std::make_unique<ServerUserCards>(parts_.ports.env, parts_.cards, members_.get(), std::move(setup));

  ChannelListActions actions;
  actions.onOpen = [self](const ServerChannelRow& row) {
    if (self) self->openRow(row);
  };
  actions.onVoice = [self](const ServerChannelRow& row) {
    if (self) self->voiceRow(row);
  };
  actions.onRetry = [self] {
    if (self) self->refresh();
  };
  actions.onRefresh = [self]() -> QCoro::Task<void> {
    // Held as a local weak pointer, so the awaited call does not depend on the page's member being
    // read again later.
    QPointer<ServerChannelsBloc> channels = self ? self->channels_.get() : nullptr;
    if (channels) co_await channels->refresh();
  };
  actions.verbs = channelVerbs();
  actions.newChannelActions = [self](QList<ChannelKind> kinds) -> QList<design::RowAction> {
    if (!self || !self->channels_) return {};
    return newChannelActions(self->parts_.ports, self->channels_.get(), self->args_.serverId, kinds);
  };
  channelList_->setActions(std::move(actions));
  channelList_->setRosterSources(
      rosterSourcesOf(VoiceRosterSources{parts_.cards.presenceOf, parts_.cards.audio, {}}, parts_.voice));

  overflow_ = new ServerOverflowModel(
      parts_.ports, args_, channels_.get(), parts_.faces,
      [self] {
        if (self) self->closePage();
      },
      this);

  if (parts_.ports.list) {
    connect(parts_.ports.list, &ServerListBloc::stateChanged, this, [this] {
      // Membership is judged first. The lines after it take name and permissions from server(),
      // which still answers with the routed arguments when the row is missing.
      watchMembership();
      overflow_->setServer(server());
      cards_->setServerName(server().name);
      cards_->setPermissions(server().permissions);
      refreshChannelList();
      emit changed();
    });
  }
  if (channels_) connect(channels_.get(), &ServerChannelsBloc::stateChanged, this, &ServerPageModel::channelsChanged);
  if (parts_.voice)
    voiceChanges_ = parts_.voice->changes([self] {
      if (self) self->voiceChanged();
    });
  if (parts_.presence) {
    presenceChanges_ = parts_.presence->rosterChanges([self](const QString&) {
      if (self) self->refreshChannelList();
    });
  }
  cards_->start();
  // A list that was ready before this page was made sends no change for it, so membership is
  // judged once here.
  watchMembership();
  // After the page's first frame: the channels, and the list when nothing has read it yet.
  QTimer::singleShot(0, this, &ServerPageModel::afterFirstFrame);
}

ServerPageModel::~ServerPageModel() {
  // The cards were given the plain members_ pointer, so they go before that bloc is closed and
  // freed.
  cards_.reset();
  if (channels_) channels_->close();
  if (members_) members_->close();
}

// Falls back to the routed arguments while the list is absent, not ready or without this server,
// so callers always have something to show.
navigation::ServerRouteArgs ServerPageModel::server() const {
  if (const ServerListReady* ready = parts_.ports.list ? parts_.ports.list->ready() : nullptr) {
    for (const ServerRow& row : ready->servers) {
      if (row.id == args_.serverId) return serverArgsOf(row);
    }
  }
  return args_;
}

void ServerPageModel::afterFirstFrame() {
  if (channels_) channels_->add(ServerChannelsLoadRequested{});
  // Only a list nobody has asked for yet is loaded, as when this page is the first one opened;
  // otherwise the existing one is used.
  if (parts_.ports.list && parts_.ports.list->isInitial()) parts_.ports.list->add(ServerListLoadRequested{});
}

void ServerPageModel::watchMembership() {
  const ServerListReady* ready = parts_.ports.list ? parts_.ports.list->ready() : nullptr;
  // A list that is not ready says nothing about membership, and a page already leaving needs no
  // further check.
  if (!ready || gone_) return;
  const bool carried = std::any_of(ready->servers.begin(), ready->servers.end(),
                                   [this](const ServerRow& row) { return row.id == args_.serverId; });
  // When forgets() answers true the page ends without asking. Otherwise a missing row is not proof
  // enough, and memberOf is asked below.
  if (carried_.forgets(carried)) {
    serverGone();
    return;
  }
  if (carried) return;
  if (asking_) {
    // Only one check runs at a time. A list change during it leaves a mark, and the running check
    // then goes round once more.
    askAgain_ = true;
    return;
  }
  runDetached(QStringLiteral("a server page's membership check"), checkMembership());
}

QCoro::Task<void> ServerPageModel::checkMembership() {
  QPointer<ServerPageModel> self(this);
  asking_ = true;
  do {
    // Cleared before the await, so that a change arriving while the answer is pending still
    // counts.
    askAgain_ = false;
    QPointer<ServerListBloc> list = parts_.ports.list;
    if (!list) break;
    std::optional<network::ServerSummary> answer;
    bool failed = false;
    try {
      answer = co_await list->memberOf(args_.serverId);
    } catch (const std::exception&) {
      // The page stays until a later list or check says otherwise.
      failed = true;
    }
    // Nothing of the page may be touched before this test, since it can be destroyed during the
    // await. asking_ then needs no reset, having gone with it.
    if (!self) co_return;
    // In a do-while loop this jumps to the condition, so a failed check is repeated only if a list
    // change came in meanwhile.
    if (failed) continue;
    if (gone_) break;
    // The list is read again after the await: if it carries the server by now, that outweighs an
    // empty answer.
    const ServerListReady* ready = list ? list->ready() : nullptr;
    if (ready && std::any_of(ready->servers.begin(), ready->servers.end(),
                             [this](const ServerRow& row) { return row.id == args_.serverId; })) {
      break;
    }
    // An answer without a summary means the user is not a member, unlike a failure, which leaves
    // the page open.
    if (!answer) {
      serverGone();
      break;
    }
  } while (askAgain_ && !gone_);
  asking_ = false;
}

void ServerPageModel::serverGone() {
  // Set first, so list changes caused by leaving do not bring the page here again.
  gone_ = true;
  if (parts_.ports.router) parts_.ports.router->go(QStringLiteral("/servers"));
  parts_.ports.env.overlays.hideToast();
  parts_.ports.env.toast(parts_.ports.env.texts().text("serverPageGone"));
}

void ServerPageModel::closePage() {
  // Marks the page as leaving, so a later list without this server brings neither another
  // navigation nor the "gone" toast.
  gone_ = true;
  if (parts_.ports.router && parts_.ports.router->canPop()) parts_.ports.router->pop();
}

QString ServerPageModel::channelsLocation() const {
  return serverLocation(args_.serverId) + QStringLiteral("/channels/");
}

void ServerPageModel::channelsChanged() {
  refreshChannelList();
  emit changed();
  const ServerChannelsReady* ready = channels_->ready();
  // Without a ready state there are no rows to compare, so no channel counts as lost and voice
  // keeps its names.
  if (!ready) return;
  if (parts_.voice) {
    QHash<QString, QString> names;
    for (const ServerChannelRow& row : ready->rows) names.insert(row.id, row.name);
    // Voice receives the names of all channels still present in this server, keyed by id.
    parts_.voice->channelsNarrowed(args_.serverId, names);
  }
  navigation::Router* router = parts_.ports.router;
  if (!router) return;
  // Only a channel page right on top closes: a deeper page (its permissions) stays.
  const QString top = navigation::topLocationOf(*router);
  const QString prefix = channelsLocation();
  if (!top.startsWith(prefix)) return;
  // What follows the prefix is the channel's id alone on its own page: "c7" may be closed, while
  // "c7/permissions" has a slash and stays.
  const QString rest = top.mid(prefix.size());
  if (rest.isEmpty() || rest.contains(QLatin1Char('/'))) return;
  // openRow puts the escaped id into the location, so the dropped ids are escaped the same way
  // before comparing.
  const bool dropped = std::any_of(ready->dropped.begin(), ready->dropped.end(),
                                   [&rest](const QString& id) { return deeplink::escapeComponent(id) == rest; });
  if (!dropped) return;
  if (router->canPop()) router->pop();
  parts_.ports.env.overlays.hideToast();
  parts_.ports.env.toast(parts_.ports.env.texts().text("serverWorkspaceLostChannel"));
}

void ServerPageModel::voiceChanged() {
  refreshChannelList();
  // Only a join started from this page is waited for. Any state that neither reaches nor refuses
  // that channel leaves it pending.
  if (!pendingVoice_ || !parts_.voice) return;
  const VoiceChannelView state = parts_.voice->voiceState();
  const bool reached = state.status == lifecycle::VoiceStatus::inChannel && state.channelId == pendingVoice_;
  const bool refused = state.refusedChannelId == pendingVoice_;
  if (!reached && !refused) return;
  // Cleared before the push, so later voice changes do not open the room a second time. A refusal
  // ends the wait without navigating.
  pendingVoice_.reset();
  if (reached && parts_.ports.router) parts_.ports.router->push(QStringLiteral("/voice/room"));
}

void ServerPageModel::refreshChannelList() {
  ChannelListInput input;
  input.serverId = args_.serverId;
  input.wide = wide();
  if (parts_.voice) input.voiceState = parts_.voice->voiceState();
  // Until the channels are ready the input goes out without rows. A failure line can come together
  // with rows, so a failed refresh need not empty the list.
  if (const ServerChannelsReady* ready = channels_ ? channels_->ready() : nullptr) {
    input.rows = ready->rows;
    if (ready->failureLine) input.syncLine = ready->failureLine(parts_.ports.env.texts());
  }
  // Read through server(), so a permission change in the server list reaches the channel list
  // without reopening the page.
  input.mayManage = network::permits(server().permissions, network::Permission::manageChannels);
  channelList_->setInput(std::move(input));
}

void ServerPageModel::openRow(const ServerChannelRow& row) {
  const navigation::ServerRouteArgs now = server();
  if (row.locked()) {
    // A non-reader gets the channel's information, whose changes read the channels again.
    if (!parts_.readerCalls) return;
    QPointer<ServerPageModel> self(this);
    runDetached(
        QStringLiteral("a locked channel"),
        showSecretChannelInfo(
            parts_.ports.env, *parts_.readerCalls,
            navigation::ChannelRouteArgs{now.serverId, row.id, row.name, now.role, row.kind, row.permissions, now.name},
            false,
            [self] {
              if (self) self->refresh();
            },
            row.readers ? row.readers->readers : QStringList(), parts_.ports.router));
    return;
  }
  if (!parts_.ports.router) return;
  // The channel page is handed this page's member bloc as a plain pointer; ownership stays here.
  navigation::ChannelPush push{
      navigation::ChannelRouteArgs{now.serverId, row.id, row.name, now.role, row.kind, row.permissions, now.name},
      members_.get()};
  // Escaping keeps the id a single path segment, which channelsChanged relies on to tell a
  // channel's page from a deeper one.
  parts_.ports.router->push(channelsLocation() + deeplink::escapeComponent(row.id), QVariant::fromValue(push));
}

void ServerPageModel::voiceRow(const ServerChannelRow& row) {
  if (!parts_.voice) return;
  // Already in this channel: the room opens directly, with no new join to wait for.
  if (parts_.voice->voiceState().isIn(row.id)) {
    if (parts_.ports.router) parts_.ports.router->push(QStringLiteral("/voice/room"));
    return;
  }
  const navigation::ServerRouteArgs now = server();
  // Set before join(), so a voice change reported during that call already finds it. Choosing
  // another channel replaces the one being waited for.
  pendingVoice_ = row.id;
  parts_.voice->join(VoiceChannelJoinRequested{row.id, now.serverId, row.name, now.name, false, false});
}

ChannelVerbs ServerPageModel::channelVerbs() {
  QPointer<ServerPageModel> self(this);
  // The bloc is fetched through a function at the time of use, so a menu that outlasts the page
  // gets null instead of a stale pointer.
  return channelRowVerbs(
      parts_.ports, this, [self]() -> ServerChannelsBloc* { return self ? self->channels_.get() : nullptr; },
      parts_.presence,
      [self](const ServerChannelRow& row) {
        if (!self || !self->parts_.ports.router) return;
        const navigation::ServerRouteArgs now = self->server();
        self->parts_.ports.router->push(
            self->channelsLocation() + deeplink::escapeComponent(row.id) + QStringLiteral("/permissions"),
            QVariant::fromValue(
                navigation::ChannelRouteArgs{now.serverId, row.id, row.name, now.role, row.kind, row.permissions, {}}));
      });
}

void ServerPageModel::openMembers() {
  if (parts_.ports.router) {
    parts_.ports.router->push(serverLocation(args_.serverId) + QStringLiteral("/members"),
                              QVariant::fromValue(server()));
  }
}

void ServerPageModel::back() {
  QPointer<navigation::Router> router = parts_.ports.router;
  // Queued, because the pop may destroy this page and the handler that called back() should have
  // returned by then. If the page goes first, Qt drops the call and no second page is popped.
  QMetaObject::invokeMethod(
      this,
      [router] {
        if (router && router->canPop()) router->pop();
      },
      Qt::QueuedConnection);
}

void ServerPageModel::refresh() {
  if (channels_) channels_->add(ServerChannelsRefreshRequested{});
}

}  // namespace ravok::servers
