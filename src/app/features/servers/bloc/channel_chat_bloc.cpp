/*
 * Turns socket frames, window changes and timers into events, and sends each event to the handler
 * that changes the state. The subscriptions only add events; the handlers, spread over several
 * source files, do the work. Those handlers publish through emitReady, which works out what
 * changed in the rows, or through emitState for the other states, and both draw from one running
 * serial. The subscriptions open in the constructor and their callbacks hold a plain pointer to
 * the holder, so close() must cancel them before it goes away.
 */
#include "features/servers/bloc/channel_chat_bloc.h"

#include <QUuid>

#include "core/network/ws_events.h"
#include "core/sync/send_refusals.h"

namespace ravok::servers {

namespace {

// The payload's text under `key` equals `value`.
bool names(const QJsonObject& payload, const char* key, const QString& value) {
  // A missing key or a value that is not text, such as a number, counts as no match.
  const QJsonValue v = payload.value(QLatin1String(key));
  return v.isString() && v.toString() == value;
}

QDateTime timeOf(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// A value outside the four named states is taken as thinking.
AskerLineState lineStateOf(network::WsCommandState::State state) {
  switch (state) {
    case network::WsCommandState::State::Thinking:
      return AskerLineState::thinking;
    case network::WsCommandState::State::NoAnswer:
      return AskerLineState::noAnswer;
    case network::WsCommandState::State::Offline:
      return AskerLineState::offline;
    case network::WsCommandState::State::SwitchedOff:
      return AskerLineState::switchedOff;
  }
  return AskerLineState::thinking;
}

// Hands the outcome of a send or an edit to the composer's handle: false when it throws.
QCoro::Task<void> completing(std::optional<Completer<bool>> done, QCoro::Task<bool> work) {
  bool sent = false;
  try {
    sent = co_await std::move(work);
  } catch (...) {
    // The composer's handle is completed before the error travels on, so the composer does not
    // wait forever and the error still reaches the base's handler boundary.
    if (done) done->complete(false);
    throw;
  }
  if (done) done->complete(sent);
}

}  // namespace

ChannelChatBloc::ChannelChatBloc(ChannelChatPorts ports, QString channelId, QString serverId, QObject* parent)
    : Bloc(QStringLiteral("ChannelChatBloc"), ChannelChatState{}, parent),
      ports_(std::move(ports)),
      channelId_(std::move(channelId)),
      serverId_(std::move(serverId)) {
  subscribe();
}

// Cancels the callbacks that point at this object before its members are destroyed. The holder may
// have been closed already, so close() has to bear a second call.
ChannelChatBloc::~ChannelChatBloc() { close(); }

void ChannelChatBloc::subscribe() {
  events_ = ports_.socket.onEvent([this](const network::WsEvent& event) { intake(event); });
  if (ports_.nudge) {
    permissions_ = ports_.nudge->changes([this](const QString& serverId) {
      // The nudge reports every server's changes; only this one's matter. A change of permissions
      // can alter both the names with their roles and the commands on offer.
      if (serverId != serverId_) return;
      add(ChannelChatNamesRefreshed{});
      add(ChannelChatCommandsRefreshed{});
    });
    reconnects_ = ports_.nudge->reconnects([this] { add(ChannelChatReconnected{}); });
  }
  if (ports_.followsConnection) {
    connection_ = ports_.socket.onConnectionState([this](network::WsConnectionState state) {
      // Commands may have changed while the socket was down, so each new connection reads the menu
      // again.
      if (state == network::WsConnectionState::Connected) add(ChannelChatCommandsRefreshed{});
    });
  }
  if (ports_.lifecycle) {
    focus_ = ports_.lifecycle->observeWindowState([this](AppWindowState state) {
      // Messages that came in while the window was out of focus may now count as seen, so the read
      // position is checked again.
      if (state == AppWindowState::focused && !isClosed()) add(ChannelChatReadReconciled{});
    });
  }
  if (ports_.onScreen) {
    // Only a change to "this channel is on screen" counts.
    screens_ = ports_.onScreen->onScreenChanges([this] {
      const bool viewing = ports_.onScreen->isViewingChannel(channelId_);
      // The flag starts as false, so a first report that the channel is on screen counts as a
      // change, while repeated reports of the same answer raise nothing.
      if (viewing == viewing_) return;
      viewing_ = viewing;
      if (viewing && !isClosed()) add(ChannelChatReadReconciled{});
    });
  }
}

void ChannelChatBloc::close() {
  readTimer_.cancel();
  focus_.cancel();
  screens_.cancel();
  // A deadline's callback erases its own entry from this map, so the timers are cancelled before
  // the map is emptied.
  for (auto& [id, timer] : deadlines_) timer.cancel();
  deadlines_.clear();
  events_.cancel();
  permissions_.cancel();
  connection_.cancel();
  reconnects_.cancel();
  Bloc::close();
}

// Translates one frame into at most one event and touches no state itself. Frames about messages,
// edits, deletions, reactions and private answers must name this channel. Acknowledgements,
// command states and errors are not checked for a channel here; the handlers match them by the
// client id this holder made.
void ChannelChatBloc::intake(const network::WsEvent& event) {
  if (!event.payload) return;
  const QJsonObject& p = *event.payload;
  const QString& type = event.type;
  if (type == QLatin1String("channel_message")) {
    // The payload is tested before it is parsed, so a malformed message is dropped here instead of
    // failing inside the socket's callback.
    if (names(p, "channel_id", channelId_) && network::ChannelMessage::isParsable(p)) {
      add(ChannelChatMessageReceived{network::ChannelMessage::fromJson(p)});
    }
  } else if (type == QLatin1String("channel_message_deleted")) {
    if (const auto e = network::WsChannelMessageDeleted::read(event); e && e->channelId == channelId_) {
      add(ChannelChatMessageDeleted{e->messageId, e->byModerator});
    }
  } else if (type == QLatin1String("channel_message_edited")) {
    if (const auto e = network::WsChannelMessageEdited::read(event); e && e->channelId == channelId_) {
      add(ChannelChatMessageEdited{e->messageId, e->text, timeOf(e->editedAt)});
    }
  } else if (type == QLatin1String("channel_reaction")) {
    if (const auto e = network::WsChannelReaction::read(event); e && e->channelId == channelId_) {
      add(ChannelChatReactionReceived{e->messageId, e->emoji, e->userId, e->on});
    }
  } else if (type == QLatin1String("channel_ack")) {
    if (const auto e = network::WsChannelAck::read(event)) {
      // An acknowledgement without the service's time takes the local clock's, so the row still
      // gets a time.
      add(ChannelChatAckReceived{e->clientMsgId, e->messageId, timeOf(e->serverTs.value_or(clock().nowMs()))});
    }
  } else if (type == QLatin1String("command_ack")) {
    if (const auto e = network::WsCommandAck::read(event)) add(ChannelChatCommandAcked{e->clientCmdId, e->commandId});
  } else if (type == QLatin1String("command_state")) {
    if (const auto e = network::WsCommandState::read(event)) {
      add(ChannelChatCommandStateReceived{e->clientCmdId, lineStateOf(e->state)});
    }
  } else if (type == QLatin1String("command_private_answer")) {
    if (const auto e = network::WsCommandPrivateAnswer::read(event); e && e->channelId == channelId_) {
      add(ChannelChatPrivateAnswerReceived{e->commandId, e->botId, e->usedCommand, e->text,
                                           timeOf(e->serverTs.value_or(clock().nowMs()))});
    }
  } else if (type == QLatin1String("bot_commands_changed")) {
    // The two server-wide frames carry nothing that is merged here; they only cause the menu or
    // the names to be read again.
    if (names(p, "server_id", serverId_)) add(ChannelChatCommandsRefreshed{});
  } else if (type == QLatin1String("server_members_changed")) {
    if (names(p, "server_id", serverId_)) add(ChannelChatNamesRefreshed{});
  } else if (type == QLatin1String("error")) {
    const sync::RelayErrorEnvelope error = sync::relayErrorEnvelopeOf(p);
    const QString code = error.code.value_or(QString());
    // A command id is looked at before a message id. An error with neither, or with empty ones,
    // belongs to no action of this channel and is dropped.
    if (error.clientCmdId && !error.clientCmdId->isEmpty()) {
      add(ChannelChatCommandRefused{*error.clientCmdId, code});
    } else if (error.clientMsgId && !error.clientMsgId->isEmpty()) {
      add(ChannelChatSendRefused{*error.clientMsgId, code});
    }
  }
}

// Picks the handler by the type the event holds. Handlers that wait are awaited, the others run to
// their end at once. Since events run concurrently, another handler may change the state during
// any wait, so a new handler must read it again afterwards.
QCoro::Task<void> ChannelChatBloc::handle(ChannelChatEvent event) {
  if (std::holds_alternative<ChannelChatOpened>(event)) co_return co_await open();
  if (std::holds_alternative<ChannelChatOlderRequested>(event)) co_return co_await older();
  if (std::holds_alternative<ChannelChatNewerRequested>(event)) co_return co_await newer();
  if (auto* e = std::get_if<ChannelChatRevealRequested>(&event)) co_return co_await reveal(e->messageId);
  if (auto* e = std::get_if<ChannelChatMessageReceived>(&event)) co_return received(std::move(e->message));
  if (auto* e = std::get_if<ChannelChatMessageEdited>(&event)) co_return edited(*e);
  if (auto* e = std::get_if<ChannelChatMessageDeleted>(&event)) co_return co_await deleted(*e);
  if (std::holds_alternative<ChannelChatReconnected>(event)) co_return co_await reconnected();
  if (auto* e = std::get_if<ChannelChatSendRequested>(&event)) {
    // The handle is copied out first because the event is then moved into send, which would take
    // the handle along with it.
    std::optional<Completer<bool>> done = e->done;
    co_return co_await completing(std::move(done), send(std::move(*e)));
  }
  if (auto* e = std::get_if<ChannelChatEditRequested>(&event)) {
    std::optional<Completer<bool>> done = e->done;
    co_return co_await completing(std::move(done), edit(std::move(*e)));
  }
  if (auto* e = std::get_if<ChannelChatDeleteRequested>(&event)) co_return remove(e->messageId);
  if (auto* e = std::get_if<ChannelChatReactRequested>(&event)) co_return react(*e);
  if (auto* e = std::get_if<ChannelChatReactionReceived>(&event)) co_return reactionReceived(*e);
  if (auto* e = std::get_if<ChannelChatAckReceived>(&event)) co_return co_await acknowledged(std::move(*e));
  if (auto* e = std::get_if<ChannelChatSendRefused>(&event)) co_return refused(*e);
  if (std::holds_alternative<ChannelChatCommandsRefreshed>(event)) co_return co_await refreshCommands();
  if (auto* e = std::get_if<ChannelChatCommandRequested>(&event)) co_return sendCommand(e->draft);
  if (auto* e = std::get_if<ChannelChatCommandAcked>(&event)) {
    // The command id is kept on the line so that a later private answer, which names only the
    // command id, can find and end it.
    const QString commandId = e->commandId;
    co_return moveLine(e->clientCmdId, [commandId](const AskerLine& line) -> std::optional<AskerLine> {
      AskerLine next = line;
      next.commandId = commandId;
      return next;
    });
  }
  if (auto* e = std::get_if<ChannelChatCommandStateReceived>(&event)) co_return commandStateReceived(*e);
  if (auto* e = std::get_if<ChannelChatCommandRefused>(&event)) co_return commandRefused(*e);
  if (auto* e = std::get_if<ChannelChatPrivateAnswerReceived>(&event)) co_return privateAnswer(*e);
  if (auto* e = std::get_if<ChannelChatPrivateAnswerDismissed>(&event)) co_return dismissPrivateAnswer(e->row);
  if (auto* e = std::get_if<ChannelChatAskerLineDismissed>(&event)) {
    // Returning nothing removes the line, and moveLine then stops its deadline too.
    co_return moveLine(e->clientCmdId, [](const AskerLine&) -> std::optional<AskerLine> { return std::nullopt; });
  }
  if (auto* e = std::get_if<ChannelChatCommandDeadlinePassed>(&event)) {
    co_return moveLine(e->clientCmdId, [](const AskerLine& line) -> std::optional<AskerLine> {
      // An outcome that arrived just before the deadline's event was handled wins; only a line
      // still waiting turns into "no answer".
      if (isFinal(line.state)) return line;
      AskerLine next = line;
      next.state = AskerLineState::noAnswer;
      return next;
    });
  }
  if (std::holds_alternative<ChannelChatReadReconciled>(event)) co_return co_await reconcileRead();
  if (auto* e = std::get_if<ChannelChatAttachmentRequested>(&event)) co_return co_await sendFile(std::move(*e));
  if (auto* e = std::get_if<ChannelChatAttachmentRetried>(&event)) co_return co_await retryFile(e->clientMsgId);
  if (auto* e = std::get_if<ChannelChatAttachmentCancelled>(&event)) co_return co_await cancelFile(e->clientMsgId);
  if (std::holds_alternative<ChannelChatNamesRefreshed>(event)) co_return co_await refreshNames();
}

// Fills in the row change itself, so whatever a caller left in those two fields is overwritten.
// After another ready state the change is worked out from both row lists. After loading or a
// failure there is nothing to compare with, so all rows count as new: 50 rows give RowsChange{0,
// 0, 50} and the fresh flag.
void ChannelChatBloc::emitReady(ChannelChatReady next) {
  if (const ChannelChatReady* before = ready()) {
    next.rowsChange = changeBetween(before->rows, next.rows);
    next.rowsFresh = false;
  } else {
    next.rowsChange = RowsChange{0, 0, next.rows.size()};
    next.rowsFresh = true;
  }
  // The serial grows with every emission, so two states in a row differ even when their content is
  // the same.
  setState(ChannelChatState{++serial_, std::move(next)});
}

void ChannelChatBloc::emitState(std::variant<ChannelChatLoading, ChannelChatFailure, ChannelChatReady> value) {
  setState(ChannelChatState{++serial_, std::move(value)});
}

// The id made here ties a sent message or command to its later acknowledgement or refusal, so a
// replacement generator must not repeat itself.
QString ChannelChatBloc::makeId() const {
  return ports_.newId ? ports_.newId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Asks for up to kPageSize messages and lets a failure through to the caller; pageOrLine is the
// variant that shows it as a line.
QCoro::Task<QList<network::ChannelMessage>> ChannelChatBloc::page(std::optional<qint64> before,
                                                                  std::optional<qint64> after,
                                                                  std::optional<qint64> around) {
  return ports_.history.history(channelId_, kPageSize, before, after, around);
}

QCoro::Task<QList<network::ChannelSummary>> ChannelChatBloc::blankChannels() {
  QList<network::ChannelSummary> out;
  if (!ports_.servers) co_return out;
  const QList<network::ChannelSummary> listed = co_await ports_.servers->listChannels(serverId_);
  for (const network::ChannelSummary& channel : listed) {
    if (channel.kind != ChannelKind::secret) out.append(channel);
  }
  co_return out;
}

}  // namespace ravok::servers
