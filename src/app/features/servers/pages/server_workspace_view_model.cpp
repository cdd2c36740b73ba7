/*
 * Keeps the wide server screen in step with the workspace state, which holds the chosen server,
 * channel and side pane. Clicks and menu verbs change that state, and `followWorkspace` answers
 * each change by building, updating or retiring the holders and models behind the panes. Each of
 * these remembers the id or arguments it was built for, so a state that leaves them alone does not
 * rebuild it. Reads of the server list and of the channels flow the other way: they are reconciled
 * into the workspace, which may drop or refresh the choice. Views and bodies are let go before the
 * holders they read.
 */
#include "features/servers/pages/server_workspace_view_model.h"

#include <QTimer>

#include "core/base/task.h"
#include "features/servers/notification_levels.h"

namespace ravok::servers {

// Lower bounds are inclusive: 960 is docked, 959.5 and 720 are split, 719 is single.
PaneArrangement arrangementOf(qreal width) {
  if (width >= 960) return PaneArrangement::docked;
  if (width >= 720) return PaneArrangement::split;
  return PaneArrangement::single;
}

ServerWorkspaceViewModel::ServerWorkspaceViewModel(ServerWorkspaceParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      channelList_(new ChannelListModel(parts_.ports.env, parts_.collapsed, parts_.presence, this)),
      serverList_(new ServerListViewModel(parts_.ports, parts_.list, parts_.badges, true, parts_.supportAddress, this)),
      serverMenu_(new design::RowActionList(this)),
      joinOrCreate_(new design::RowActionList(joinOrCreateActions(parts_.ports), this)),
      membersPane_(new MembersPaneModel(parts_.ports.env, this)) {
  if (parts_.ports.levels) {
    bell_ = new NotificationBellModel(LevelPorts{parts_.ports.env, *parts_.ports.levels}, QString(), QString(), this);
    connect(bell_, &NotificationBellModel::openChanged, this, &ServerWorkspaceViewModel::bellOpenChanged);
  }
  // The callbacks below are handed to other objects and may run after this one is gone, so each
  // checks the guarded pointer first. They also look up the holders when called, not when built,
  // because a change of server replaces them.
  QPointer<ServerWorkspaceViewModel> self(this);
  ChannelListActions actions;
  actions.onOpen = [self](const ServerChannelRow& row) {
    if (self) self->openRow(row);
  };
  actions.onVoice = [self](const ServerChannelRow& row) {
    if (self) self->voiceRow(row);
  };
  actions.onRetry = [self] {
    if (self && self->channelsBloc_) self->channelsBloc_->add(ServerChannelsRefreshRequested{});
  };
  actions.onRevealed = [self] {
    if (self && self->parts_.workspace) self->parts_.workspace->clearReveal();
  };
  actions.verbs = channelVerbs();
  actions.newChannelActions = [self](QList<ChannelKind> kinds) -> QList<design::RowAction> {
    if (!self || !self->channelsBloc_) return {};
    return newChannelActions(self->parts_.ports, self->channelsBloc_.get(), self->channelsBloc_->serverId(), kinds);
  };
  channelList_->setActions(std::move(actions));
  channelList_->setRosterSources(
      rosterSourcesOf(VoiceRosterSources{parts_.cards.presenceOf, parts_.cards.audio, {}}, parts_.voice));

  ServerListViewActions listActions;
  listActions.onOpen = [self](const ServerRow& row) {
    if (self && self->parts_.workspace) self->parts_.workspace->selectServer(serverArgsOf(row));
  };
  listActions.rowVerbs = [self](const ServerRow& row) -> QList<design::RowAction> {
    if (!self) return {};
    return serverActions(self->parts_.ports, self.data(), serverArgsOf(row));
  };
  serverList_->setActions(std::move(listActions));

  if (parts_.workspace) {
    connect(parts_.workspace, &StateHolderBase::stateChanged, this, &ServerWorkspaceViewModel::followWorkspace);
  }
  if (parts_.list) connect(parts_.list, &StateHolderBase::stateChanged, this, &ServerWorkspaceViewModel::followList);
  // Texts chosen here follow the language.
  connect(&parts_.ports.env.translations, &l10n::Translations::changed, this, [self] {
    if (!self) return;
    self->refreshMenu();
    self->joinOrCreate_->setActions(joinOrCreateActions(self->parts_.ports));
    emit self->changed();
  });
  if (parts_.voice) {
    voiceChanges_ = parts_.voice->changes([self] {
      if (self) self->refreshChannelList();
    });
  }
  // The connections report only later changes, so the state that already stands is taken in by
  // hand.
  followWorkspace();
  followList();
}

ServerWorkspaceViewModel::~ServerWorkspaceViewModel() {
  // Each body is destroyed before the holder it reads is closed, and the cards before the members
  // holder they point to. The channels holder closes last because the callbacks of the others look
  // names up in it.
  overridesBody_.reset();
  if (overrides_) overrides_->close();
  body_.reset();
  if (chat_) chat_->close();
  secretBody_.reset();
  if (secret_) secret_->close();
  cards_.reset();
  if (members_) members_->close();
  if (channelsBloc_) channelsBloc_->close();
}

void ServerWorkspaceViewModel::setWidth(qreal width) {
  if (qFuzzyCompare(width, width_)) return;
  const PaneArrangement before = arrangement();
  width_ = width;
  // Only a crossed threshold matters: 800 to 900 stays split and emits nothing. Leaving the single
  // arrangement may show an empty channel pane beside the list, so a channel is picked then.
  if (before != arrangement()) {
    emit changed();
    autoPick();
  }
}

QString ServerWorkspaceViewModel::arrangementName() const {
  switch (arrangement()) {
    case PaneArrangement::docked:
      return QStringLiteral("docked");
    case PaneArrangement::split:
      return QStringLiteral("split");
    case PaneArrangement::single:
      break;
  }
  return QStringLiteral("single");
}

// The getters below rely on this check, and on `hasChannel`, before they dereference the optional
// server or channel.
bool ServerWorkspaceViewModel::hasServer() const { return parts_.workspace && parts_.workspace->state().server; }

QString ServerWorkspaceViewModel::serverName() const {
  return hasServer() ? parts_.workspace->state().server->name : QString();
}

bool ServerWorkspaceViewModel::channelsReady() const { return channelsBloc_ && channelsBloc_->ready(); }

bool ServerWorkspaceViewModel::hasChannel() const { return parts_.workspace && parts_.workspace->state().channel; }

QString ServerWorkspaceViewModel::channelId() const {
  return hasChannel() ? parts_.workspace->state().channel->channelId : QString();
}

QString ServerWorkspaceViewModel::channelName() const {
  return hasChannel() ? parts_.workspace->state().channel->channelName : QString();
}

QString ServerWorkspaceViewModel::channelGlyph() const {
  if (!hasChannel()) return QString();
  switch (parts_.workspace->state().channel->kind) {
    case ChannelKind::secret:
      return QStringLiteral("lock");
    case ChannelKind::voice:
      return QStringLiteral("volume_up");
    case ChannelKind::text:
      break;
  }
  return QStringLiteral("tag");
}

QString ServerWorkspaceViewModel::channelGlyphLabelText() const {
  return hasChannel() ? channelGlyphLabel(parts_.ports.env.texts(), parts_.workspace->state().channel->kind)
                      : QString();
}

bool ServerWorkspaceViewModel::textChannel() const {
  return hasChannel() && parts_.workspace->state().channel->kind == ChannelKind::text;
}

bool ServerWorkspaceViewModel::secretChannel() const {
  return hasChannel() && parts_.workspace->state().channel->kind == ChannelKind::secret;
}

bool ServerWorkspaceViewModel::paneShown() const { return hasServer() && parts_.workspace->state().contextOpen; }

bool ServerWorkspaceViewModel::membersShown() const {
  return paneShown() && parts_.workspace->state().contextKind == ContextKind::members;
}

QString ServerWorkspaceViewModel::paneTitle() const {
  if (!paneShown()) return QString();
  const l10n::AppLocalizations texts = parts_.ports.env.texts();
  const ServerWorkspaceState& state = parts_.workspace->state();
  // Permissions come first, even over a secret channel's reader pane. The kind alone is not
  // enough: without a channel to show exceptions for, the title falls through to the reader pane
  // or to Members.
  if (state.contextKind == ContextKind::permissions && state.permissionsChannel) {
    return texts.text("serverWorkspacePermissions");
  }
  if (readerPaneShown()) return readerPane_->title();
  return texts.text("serverWorkspaceMembers");
}

QString ServerWorkspaceViewModel::paneSubtitle() const {
  if (!paneShown()) return QString();
  const ServerWorkspaceState& state = parts_.workspace->state();
  if (state.contextKind == ContextKind::permissions && state.permissionsChannel) {
    return QStringLiteral("#") + state.permissionsChannel->channelName;
  }
  if (readerPaneShown()) return readerPane_->subtitle();
  return QString();
}

// True when the open pane has a subject but no model for it: permissions whose holder could not be
// made, or a secret channel without a reader pane. An ordinary members pane answers false.
bool ServerWorkspaceViewModel::paneWithoutBody() const {
  if (!paneShown()) return false;
  const ServerWorkspaceState& state = parts_.workspace->state();
  if (state.contextKind == ContextKind::permissions && state.permissionsChannel) return !overridesBody_;
  return state.channel && state.channel->kind == ChannelKind::secret && !readerPane_;
}

void ServerWorkspaceViewModel::followWorkspace() {
  if (!parts_.workspace) return;
  // A copy, not a reference: the calls below can publish a new state while this one is still being
  // worked through.
  const ServerWorkspaceState state = parts_.workspace->state();
  const ServersEnv& env = parts_.ports.env;
  // A lost mark is told once. The toast comes first, then the mark is cleared, and the state
  // published by the clearing runs this method again from the top to do the remaining work.
  if (state.lostServer) {
    env.toast(env.texts().text("serverWorkspaceLostServer"));
    parts_.workspace->clearLostServer();
    return;  // clearing published the state again
  }
  if (state.lostChannel) {
    env.toast(env.texts().text("serverWorkspaceLostChannel"));
    parts_.workspace->clearLostChannel();
    return;
  }
  if (!state.server) {
    if (channelsBloc_) channelsBloc_->close();
    channelsBloc_.reset();
    menu_.reset();
    channelsServerId_.clear();
  } else if (!channelsBloc_ || channelsServerId_ != state.server->serverId) {
    if (channelsBloc_) channelsBloc_->close();
    channelsBloc_.reset();
    channelsServerId_ = state.server->serverId;
    if (parts_.blocs.channelsFor) channelsBloc_ = parts_.blocs.channelsFor(*state.server);
    if (channelsBloc_) {
      // Connected before the load is requested, so a result that arrives at once is followed too.
      connect(channelsBloc_.get(), &StateHolderBase::stateChanged, this, &ServerWorkspaceViewModel::followChannels);
      channelsBloc_->add(ServerChannelsLoadRequested{});
    }
    QPointer<ServerWorkspaceViewModel> self(this);
    ServerActionOptions options;
    options.onMembers = [self] {
      if (self && self->parts_.workspace) self->parts_.workspace->showMembers();
    };
    options.onGone = [self] {
      if (self && self->parts_.workspace) self->parts_.workspace->clearServer();
    };
    menu_ = std::make_unique<ServerMenuModel>(parts_.ports, *state.server, channelsBloc_.get(), parts_.faces, options);
    connect(menu_.get(), &ServerMenuModel::changed, this, &ServerWorkspaceViewModel::refreshMenu);
  }
  // Runs for an unchanged server as well, since its name, role or permissions may differ from
  // those the menu was made with.
  if (menu_ && state.server) menu_->setServer(*state.server);
  refreshMenu();
  followChannelHolders(state);
  // A reveal in the single arrangement brings the channel list back.
  if (state.revealChannelId && state.revealChannelId != lastReveal_ && arrangement() == PaneArrangement::single &&
      state.channel) {
    // Remembered before the choice is cleared, so one reveal closes a channel only once. Otherwise
    // a reveal still standing in the state would throw the user back to the list on opening the
    // next channel. The state published by the clearing does the rest of the work, hence the
    // return.
    lastReveal_ = state.revealChannelId;
    parts_.workspace->clearChannel();
    return;
  }
  // Once the reveal is cleared this becomes empty too, so the same channel can be revealed again
  // later.
  lastReveal_ = state.revealChannelId;
  serverList_->setSelectedId(state.server ? state.server->serverId : QString());
  refreshChannelList();
  emit changed();
  // The list is matched after every change of the choice too, so a server seen once is known.
  followList();
}

void ServerWorkspaceViewModel::followVoiceBar(const ServerWorkspaceState& state) {
  const QString serverId = state.server ? state.server->serverId : QString();
  // The bar depends on the server alone; switching channels within a server keeps it. An empty id
  // stands for no server and removes the bar.
  if (serverId == voiceBarServer_) return;
  if (voiceBar_) voiceBar_->deleteLater();
  voiceBar_ = nullptr;
  voiceBarServer_ = serverId;
  if (!serverId.isEmpty() && parts_.voicePane.makeBar) {
    QPointer<ServerWorkspaceViewModel> self(this);
    auto select = [self, serverId](const QString& channelId, const QString& title) {
      if (!self || !self->parts_.workspace) return;
      const std::optional<navigation::ServerRouteArgs>& server = self->parts_.workspace->state().server;
      // The old bar lives on until its deferred deletion, so a choice it still sends for a server
      // that is no longer chosen is dropped.
      if (!server || server->serverId != serverId) return;
      navigation::ChannelRouteArgs channel;
      channel.serverId = serverId;
      channel.channelId = channelId;
      channel.channelName = title;
      channel.role = server->role;
      channel.kind = ChannelKind::voice;
      // Role and server name are read from the state at the time of the click, so a rename since
      // the bar was made is picked up.
      channel.serverName = server->name;
      self->parts_.workspace->selectChannel(channel);
    };
    voiceBar_ = parts_.voicePane.makeBar(serverId, std::move(select), this);
  }
  emit voiceBarChanged();
}

void ServerWorkspaceViewModel::followChannelHolders(const ServerWorkspaceState& state) {
  // One members holder and card host per server.
  const QString serverId = state.server ? state.server->serverId : QString();
  // Members come first in this method because the reader pane and the members pane below are built
  // on this holder. The cards hold a raw pointer to it and are reset before it closes.
  if (serverId != membersServerId_) {
    cards_.reset();
    if (members_) members_->close();
    members_.reset();
    membersServerId_ = serverId;
    if (state.server && parts_.blocs.membersFor) {
      members_ = parts_.blocs.membersFor(serverId, state.server->permissions);
    }
    if (members_) {
      QPointer<ServerWorkspaceViewModel> self(this);
      UserCardHostSetup setup;
      setup.channelName = [self](const QString& channelId) -> std::optional<QString> {
        // The channels holder is looked up on each call, so names come from whichever holder is
        // current.
        return self ? channelNameOf(self->channelsBloc_.get(), channelId) : std::nullopt;
      };
      setup.loadMembersAtStart = true;
      setup.onLeft = [self] {
        if (!self) return;
        // Leaving tells nobody else: the rail and the secret channels' messages go with the next
        // read of the server list. The host that tells it goes with the choice, so after its turn.
        QTimer::singleShot(0, self.data(), [self] {
          if (self->parts_.list) self->parts_.list->add(ServerListRefreshRequested{});
          if (self->parts_.workspace) self->parts_.workspace->clearServer();
        });
      };
      cards_ = std::make_unique<ServerUserCards>(parts_.ports.env, parts_.cards, members_.get(), std::move(setup));
      cards_->start();
    }
  }
  // These can change while the server id stays the same, so they are passed on with every state
  // and not just when the cards are made.
  if (cards_ && state.server) {
    cards_->setServerName(state.server->name);
    cards_->setPermissions(state.server->permissions);
  }
  followOverrides(state);
  followReaderPane(state);
  membersPane_->follow(members_.get(), state.server ? state.server->permissions : std::nullopt, cards_.get(),
                       parts_.cards.presenceOf);
  followVoiceBar(state);
  // The voice room of a voice channel, made by the voice screens.
  const bool voice = state.channel && state.channel->kind == ChannelKind::voice;
  // An empty id means that no voice channel is chosen. Going from voice channel "a" to a text
  // channel therefore compares "" with "a", which removes the room and makes no new one.
  const QString voiceId = voice ? state.channel->channelId : QString();
  if (voiceId != voiceRoomChannel_) {
    if (voiceRoom_) voiceRoom_->deleteLater();
    voiceRoom_ = nullptr;
    voiceRoomChannel_ = voiceId;
    if (voice && parts_.voicePane.make) {
      voiceRoom_ = parts_.voicePane.make(voiceId, state.channel->channelName, serverId, this);
    }
    emit voiceRoomChanged();
  }
  followSecretChannel(state);
  // One chat holder per text channel.
  const bool text = state.channel && state.channel->kind == ChannelKind::text;
  // Empty for a voice or secret channel, so a chat left from a text channel no longer matches and
  // is taken down below.
  const QString channelId = text ? state.channel->channelId : QString();
  if (text && bell_) bell_->setChannel(channelId, QStringLiteral("#") + state.channel->channelName);
  if (chat_ && chat_->channelId() == channelId) {
    // The same channel with new arguments (its name, the caller's permissions): the gates follow.
    if (body_) body_->view()->setArgs(*state.channel);
    return;
  }
  if (body_) {
    // The view goes first; its model a moment later, once the list has let go of its rows.
    ChannelBody* retired = body_.release();
    // Released from its owning pointer so that it can outlive this call. The parent deletes it if
    // this object goes first, and the timer has the body as its context, so it cannot fire for one
    // already deleted.
    retired->retire();
    retired->setParent(this);
    QTimer::singleShot(1000, retired, [retired] { delete retired; });
    emit channelViewChanged();
  }
  if (chat_) chat_->close();
  chat_.reset();
  if (text && parts_.blocs.channelChatFor) {
    chat_ = parts_.blocs.channelChatFor(*state.channel);
    // The chat may exist without a body, when no body factory is set; its state is still followed
    // for the bots.
    if (chat_) connect(chat_.get(), &StateHolderBase::stateChanged, this, &ServerWorkspaceViewModel::followChat);
    if (chat_ && parts_.blocs.channelBodyFor) {
      body_ = parts_.blocs.channelBodyFor(chat_, *state.channel, true);
      if (body_) {
        // The user opened it to write: the composer takes the focus once it shows.
        body_->view()->composerModel()->askFocusOnShow();
        emit channelViewChanged();
      }
    }
  }
  // Also run when there is no chat, so the bots of the previous channel are cleared.
  followChat();
}

void ServerWorkspaceViewModel::followOverrides(const ServerWorkspaceState& state) {
  // Whether the pane is open plays no part: a pane closed with its kind unchanged keeps its body
  // and holder. Turning to another kind drops both.
  const bool shown = state.contextKind == ContextKind::permissions && state.permissionsChannel;
  const std::optional<navigation::ChannelRouteArgs> channel =
      shown ? state.permissionsChannel : std::optional<navigation::ChannelRouteArgs>();
  // Compares the whole channel arguments, where the other holders compare only an id, so changed
  // arguments for the same channel also build a new holder and body.
  if (channel == overridesChannel_) return;
  overridesChannel_ = channel;
  // The pane's view of the old body goes with the next redraw: the body outlives it.
  if (overridesBody_) overridesBody_.release()->deleteLater();
  if (overrides_) overrides_->close();
  overrides_.reset();
  if (channel && parts_.blocs.overridesFor) overrides_ = parts_.blocs.overridesFor(*channel);
  if (overrides_)
    overridesBody_ = std::make_unique<ChannelOverridesBodyModel>(parts_.ports.env, overrides_.get(), true);
}

// Must run after the members holder has been settled, because the pane is given raw pointers to
// the channels and members holders as they stand now.
void ServerWorkspaceViewModel::followReaderPane(const ServerWorkspaceState& state) {
  const bool secret = state.channel && state.channel->kind == ChannelKind::secret;
  const QString channelId = secret ? state.channel->channelId : QString();
  if (channelId == readerPaneChannel_) return;
  readerPaneChannel_ = channelId;
  if (readerPane_) {
    // The pane's view lets go first; its model a moment later.
    SecretReaderPaneModel* retired = readerPane_;
    // Cleared before `changed` goes out, so the getters that the view reads in answer no longer
    // hand out the retired model. It was made with this object as its parent, so it needs no new
    // one for the wait.
    readerPane_ = nullptr;
    retired->retire();
    emit changed();
    QTimer::singleShot(1000, retired, [retired] { delete retired; });
  }
  if (secret && parts_.readerCalls) {
    readerPane_ = new SecretReaderPaneModel(*state.channel, channelsBloc_.get(), members_.get(), *parts_.readerCalls,
                                            parts_.ports.env, {}, this);
    // The pane title and subtitle are read through this model, so its changes count as changes of
    // this object.
    connect(readerPane_, &SecretReaderPaneModel::changed, this, &ServerWorkspaceViewModel::changed);
    // The pane is built on the members, so they are asked for even if the members pane was never
    // opened.
    if (members_) members_->add(ServerMembersLoadRequested{});
  }
}

void ServerWorkspaceViewModel::followSecretChannel(const ServerWorkspaceState& state) {
  const bool secret = state.channel && state.channel->kind == ChannelKind::secret;
  const QString channelId = secret ? state.channel->channelId : QString();
  if (secret && bell_) bell_->setChannel(channelId, QStringLiteral("#") + state.channel->channelName);
  // The same channel keeps its holder and its body; only the new arguments, such as a changed
  // name, are passed to the view.
  if (secret_ && secret_->channelId() == channelId) {
    if (secretBody_) secretBody_->view()->setArgs(*state.channel);
    return;
  }
  if (secretBody_) {
    // The view goes first; its model a moment later, once the list has let go of its rows.
    SecretChannelBody* retired = secretBody_.release();
    retired->retire();
    retired->setParent(this);
    QTimer::singleShot(1000, retired, [retired] { delete retired; });
    emit channelViewChanged();
  }
  if (secret_) secret_->close();
  secret_.reset();
  // Both factories are required here, unlike for text channels, where a chat is made even without
  // a body factory.
  if (!secret || !parts_.blocs.secretChannelFor || !parts_.blocs.secretBodyFor) return;
  secret_ = parts_.blocs.secretChannelFor(*state.channel);
  if (secret_) secretBody_ = parts_.blocs.secretBodyFor(secret_, *state.channel, true);
  if (!secretBody_) return;
  secretBody_->view()->composerModel()->askFocusOnShow();
  emit channelViewChanged();
}

void ServerWorkspaceViewModel::openSecretInfo() {
  if (!secretChannel() || !parts_.readerCalls) return;
  // Copied because the info stays up after this call returns, while the workspace state can move
  // on.
  const navigation::ChannelRouteArgs channel = *parts_.workspace->state().channel;
  const QStringList readers = secret_ ? secret_->state().readers : QStringList();
  QPointer<ServerWorkspaceViewModel> self(this);
  const QString channelId = channel.channelId;
  // Leaving or deleting the channel hands the choice back.
  auto handBack = [self, channelId] {
    // Only hands back the channel the info was opened for. If the user has moved to another one
    // meanwhile, that choice stays.
    if (self && self->parts_.workspace && self->channelId() == channelId) self->clearChannel();
  };
  runDetached(
      QStringLiteral("a secret channel's info"),
      showSecretChannelInfo(parts_.ports.env, *parts_.readerCalls, channel, true, std::move(handBack), readers));
}

void ServerWorkspaceViewModel::followChat() {
  // Empty optional and empty list differ: no value means the chat is not ready or the server has
  // no bots, while an empty list means there are bots but none that reads everything here.
  std::optional<QStringList> bots;
  const ChannelChatReady* ready = chat_ ? chat_->state().ready() : nullptr;
  if (ready && ready->serverHasBots()) {
    bots = QStringList();
    for (const QString& id : ready->readAllHere) *bots << ready->displayNameFor(id);
  }
  // Chat states that leave the answer as it was emit nothing.
  if (bots == roomBots_) return;
  roomBots_ = std::move(bots);
  emit roomBotsChanged();
}

void ServerWorkspaceViewModel::refreshMenu() {
  serverMenu_->setActions(menu_ ? menu_->actions() : QList<design::RowAction>());
}

void ServerWorkspaceViewModel::followList() {
  if (!parts_.list || !parts_.list->ready() || !hasServer()) return;
  QPointer<ServerWorkspaceViewModel> self(this);
  // After the frame: the list's redraw comes first.
  QTimer::singleShot(0, this, [self] {
    // Everything is read afresh, since the workspace may have closed, or the list or the choice
    // may have changed, between the request and this turn.
    if (!self || !self->parts_.workspace || self->parts_.workspace->isClosed() || !self->parts_.list) return;
    const ServerListReady* ready = self->parts_.list->ready();
    if (!ready) return;
    QSet<QString> ids;
    std::optional<ServerRow> chosen;
    const std::optional<navigation::ServerRouteArgs> server = self->parts_.workspace->state().server;
    for (const ServerRow& row : ready->servers) {
      ids.insert(row.id);
      if (server && row.id == server->serverId) chosen = row;
    }
    // The workspace gets the full set of listed ids and settles whether the chosen server is still
    // there. The state is read again afterwards because this call may have dropped it.
    self->parts_.workspace->reconcile(ids);
    // Takes over a new name, role or permissions from the list. The comparison also ends the
    // cycle: choosing a server publishes a state, which leads back to `followList`, so choosing it
    // again without a difference would repeat on every turn.
    if (chosen && self->parts_.workspace->state().server &&
        serverArgsOf(*chosen) != *self->parts_.workspace->state().server) {
      self->parts_.workspace->selectServer(serverArgsOf(*chosen));
    }
  });
}

void ServerWorkspaceViewModel::followChannels() {
  if (!channelsBloc_) return;
  const ServerChannelsReady* ready = channelsBloc_->ready();
  // Lists are compared only on a finished read; while the channels are loading, a missing row does
  // not count as a lost channel.
  if (ready && parts_.workspace) {
    QHash<QString, QString> names;
    QHash<QString, ListedChannel> listed;
    for (const ServerChannelRow& row : ready->rows) {
      names.insert(row.id, row.name);
      listed.insert(row.id, ListedChannel{row.name, row.permissions});
    }
    const QString serverId = channelsBloc_->serverId();
    if (parts_.voice) parts_.voice->channelsNarrowed(serverId, names);
    const QSet<QString> dropped(ready->dropped.begin(), ready->dropped.end());
    // Permissions travel with the names, so the chosen channel can be matched against what the
    // caller may do now. The dropped ids are passed separately from the listed rows.
    parts_.workspace->reconcileChannels(serverId, listed, dropped);
    // Comes after the reconciling, so a channel that was just dropped leaves room for a new pick.
    autoPick();
  }
  refreshChannelList();
  emit changed();
}

void ServerWorkspaceViewModel::autoPick() {
  // In the single arrangement a picked channel would take the place of the list, so nothing is
  // picked there.
  if (arrangement() == PaneArrangement::single || !channelsBloc_ || !parts_.workspace) return;
  const ServerChannelsReady* ready = channelsBloc_->ready();
  const ServerWorkspaceState& state = parts_.workspace->state();
  // An existing choice is left alone. The ids must match as well, since during a change of server
  // the holder can still be that of the previous one.
  if (!ready || state.channel || !state.server || state.server->serverId != channelsBloc_->serverId()) return;
  const ServerChannelRow* pick = nullptr;
  for (const ServerChannelRow& row : ready->rows) {
    if (row.kind != ChannelKind::text) continue;
    // The match is exact and case-sensitive, and it wins wherever it stands; otherwise the first
    // text channel is taken. With text rows "news", "General", "general" the pick is "general";
    // with "news", "General" it is "news". Voice and secret channels are skipped, so a server with
    // only those gets no pick.
    if (row.name == QLatin1String("general")) {
      pick = &row;
      break;
    }
    if (!pick) pick = &row;
  }
  if (!pick) return;
  parts_.workspace->selectChannel(navigation::ChannelRouteArgs{state.server->serverId, pick->id, pick->name,
                                                               state.server->role, ChannelKind::text, pick->permissions,
                                                               std::nullopt});
}

void ServerWorkspaceViewModel::refreshChannelList() {
  // Built whole each time. Until the channels are ready, or with no server chosen, the list gets
  // the default input, which clears the rows of the previous server.
  ChannelListInput input;
  const ServerChannelsReady* ready = channelsBloc_ ? channelsBloc_->ready() : nullptr;
  if (ready && parts_.workspace && parts_.workspace->state().server) {
    const ServerWorkspaceState& state = parts_.workspace->state();
    input.serverId = state.server->serverId;
    input.rows = ready->rows;
    // Taken from the server's permissions, not from those of a single row.
    input.mayManage = network::permits(state.server->permissions, network::Permission::manageChannels);
    if (parts_.voice) input.voiceState = parts_.voice->voiceState();
    if (ready->failureLine) input.syncLine = ready->failureLine(parts_.ports.env.texts());
    if (state.channel) input.selectedChannelId = state.channel->channelId;
    input.wide = true;
    input.revealChannelId = state.revealChannelId;
  }
  channelList_->setInput(std::move(input));
}

void ServerWorkspaceViewModel::openRow(const ServerChannelRow& row) {
  if (!parts_.workspace || !parts_.workspace->state().server) return;
  // Copied because choosing a channel below replaces the state it is read from.
  const navigation::ServerRouteArgs server = *parts_.workspace->state().server;
  if (row.locked()) {
    // The thread is unreadable to a non-reader: the channel's info stands in for it.
    if (!parts_.readerCalls) return;
    runDetached(QStringLiteral("a locked channel"),
                showSecretChannelInfo(parts_.ports.env, *parts_.readerCalls,
                                      navigation::ChannelRouteArgs{server.serverId, row.id, row.name, server.role,
                                                                   row.kind, row.permissions, server.name},
                                      false, {}, row.readers ? row.readers->readers : QStringList()));
    return;
  }
  parts_.workspace->selectChannel(navigation::ChannelRouteArgs{server.serverId, row.id, row.name, server.role, row.kind,
                                                               row.permissions, server.name});
}

void ServerWorkspaceViewModel::voiceRow(const ServerChannelRow& row) {
  if (!parts_.workspace || !parts_.workspace->state().server) return;
  const navigation::ServerRouteArgs server = *parts_.workspace->state().server;
  parts_.workspace->selectChannel(navigation::ChannelRouteArgs{server.serverId, row.id, row.name, server.role,
                                                               ChannelKind::voice, row.permissions, std::nullopt});
  // The room is shown in either case, but a join is sent only when the voice state is not already
  // in this channel, so clicking the row of a joined channel just returns to its room.
  if (parts_.voice && !parts_.voice->voiceState().isIn(row.id)) {
    parts_.voice->join(VoiceChannelJoinRequested{row.id, server.serverId, row.name, server.name, false, false});
  }
}

// The channels holder is passed as a function, so verbs made once in the constructor act on the
// current server's holder. Permissions open in this screen's side pane through the workspace.
ChannelVerbs ServerWorkspaceViewModel::channelVerbs() {
  QPointer<ServerWorkspaceViewModel> self(this);
  return channelRowVerbs(
      parts_.ports, this, [self]() -> ServerChannelsBloc* { return self ? self->channelsBloc_.get() : nullptr; },
      parts_.presence,
      [self](const ServerChannelRow& row) {
        if (!self || !self->parts_.workspace || !self->parts_.workspace->state().server) return;
        const navigation::ServerRouteArgs server = *self->parts_.workspace->state().server;
        self->parts_.workspace->showPermissions(navigation::ChannelRouteArgs{
            server.serverId, row.id, row.name, server.role, row.kind, row.permissions, std::nullopt});
      });
}

void ServerWorkspaceViewModel::clearServer() {
  if (parts_.workspace) parts_.workspace->clearServer();
}

void ServerWorkspaceViewModel::clearChannel() {
  if (parts_.workspace) parts_.workspace->clearChannel();
}

void ServerWorkspaceViewModel::toggleContext() {
  if (parts_.workspace) parts_.workspace->toggleContext();
}

void ServerWorkspaceViewModel::closeContext() {
  if (parts_.workspace) parts_.workspace->closeContext();
}

// Closes one layer per call and answers whether it did. In the single arrangement with an undocked
// pane over a channel, the first call closes the pane, the second the channel, and the third
// answers false. A docked pane is part of the layout and stays.
bool ServerWorkspaceViewModel::escape() {
  if (paneShown() && !paneDocked()) {
    closeContext();
    return true;
  }
  if (arrangement() == PaneArrangement::single && hasChannel()) {
    clearChannel();
    return true;
  }
  return false;
}

void ServerWorkspaceViewModel::openServerMenu(QQuickItem* item) {
  if (!menu_) return;
  design::RowActionsSpec request;
  request.context = item;
  // Asked for at the moment of opening, so the entries match the menu's present state.
  request.actions = menu_->actions();
  runDetached(QStringLiteral("server menu"), parts_.ports.env.overlays.showActionsMenu(std::move(request)));
}

void ServerWorkspaceViewModel::openServerMenuAt(QQuickItem* item, qreal x, qreal y) {
  if (!menu_) return;
  design::RowActionsSpec request;
  request.context = item;
  request.actions = menu_->actions();
  // The click comes in the item's own coordinates, while the menu is placed in those of the scene.
  // Without an item there is nothing to map from, and the position stays unset.
  if (item) request.at = item->mapToScene(QPointF(x, y));
  runDetached(QStringLiteral("server menu"), parts_.ports.env.overlays.showRowActions(std::move(request)));
}

void ServerWorkspaceViewModel::openJoinOrCreate(QQuickItem* item) {
  design::RowActionsSpec request;
  request.context = item;
  request.actions = joinOrCreateActions(parts_.ports);
  runDetached(QStringLiteral("join or create"), parts_.ports.env.overlays.showActionsMenu(std::move(request)));
}

void ServerWorkspaceViewModel::openChannelMenu(QQuickItem* item, qreal x, qreal y) {
  // Needs a finished read, because the verbs are worked out from the channel's row and its
  // neighbours, not from the chosen channel's arguments.
  if (!hasChannel() || !channelsBloc_ || !channelsBloc_->ready()) return;
  const QList<ServerChannelRow>& rows = channelsBloc_->ready()->rows;
  const QString id = channelId();
  for (const ServerChannelRow& row : rows) {
    if (row.id != id) continue;
    const bool mayManage =
        network::permits(parts_.workspace->state().server->permissions, network::Permission::manageChannels);
    design::RowActionsSpec request;
    request.context = item;
    request.actions = channelVerbs().actionsFor(parts_.ports.env.texts(), row, mayManage, rows);
    if (item) request.at = item->mapToScene(QPointF(x, y));
    // A caller with no verbs for this channel gets no menu at all, not an empty one. The search
    // ends at the matching row either way, and a chosen channel missing from the rows opens
    // nothing.
    if (!request.actions.isEmpty()) {
      runDetached(QStringLiteral("channel menu"), parts_.ports.env.overlays.showRowActions(std::move(request)));
    }
    return;
  }
}

}  // namespace ravok::servers
