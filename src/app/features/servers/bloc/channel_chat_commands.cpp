// Slash commands in the channel: the menu read single-flight, a sent command followed by its asker
// line until the bot answers, the service refuses, a deadline passes or the user dismisses it, and
// the bots' private answers.

#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::servers {

namespace {

// The name an asker line shows: the bot's display name, else its username, else the name the
// draft carries, else the short user label.
QString botNameOf(const CommandBot& bot) {
  // Names made only of spaces count as empty, so they do not hide the next choice.
  if (!bot.displayName.trimmed().isEmpty() || !bot.username.trimmed().isEmpty()) {
    return identity::resolveUserName(bot.displayName, bot.userId, bot.username);
  }
  return bot.name.trimmed().isEmpty() ? identity::shortUserLabel(bot.userId) : bot.name;
}

}  // namespace

// Requests that arrive during a read only set the flag, and the running loop then reads once more.
// Five requests during one read therefore cost one further read, not five.
QCoro::Task<void> ChannelChatBloc::refreshCommands() {
  Self self(this);
  if (!ports_.commands || !ready()) co_return;
  if (menuReading_) {
    menuAgain_ = true;
    co_return;
  }
  menuReading_ = true;
  do {
    // Cleared before the read starts, so that a request made during the wait is kept for another
    // round.
    menuAgain_ = false;
    std::optional<QList<CommandBot>> menu;
    try {
      menu = co_await ports_.commands->menu(channelId_);
    } catch (...) {
      // A failed read keeps the menu the holder has.
    }
    // Only destruction ends the loop here, since no member may be touched after it. A holder that
    // is closed but alive goes on to the end, where the reading flag is reset.
    if (!self) co_return;
    if (menu) {
      // The cache is filled even when the state is not ready.
      menuCache_ = *menu;
      if (ready()) {
        ChannelChatReady next = *ready();
        next.commandBots = *menu;
        emitReady(std::move(next));
      }
    }
  } while (menuAgain_ && !isClosed());
  menuReading_ = false;
}

// The frame goes out first and the asker line appears only if that did not throw, so a failed send
// leaves an error line and no command waiting for an answer.
void ChannelChatBloc::sendCommand(const composer::CommandDraft& draft) {
  if (!ready() || !draft.ready()) return;
  const QString clientCmdId = makeId();
  try {
    ports_.socket.sendCommandUse(draft.wireBlanks(), draft.bot().userId, channelId_, clientCmdId, draft.command().name);
  } catch (...) {
    showFailure(std::current_exception());
    return;
  }
  if (!ready()) return;
  ChannelChatReady next = *ready();
  // The empty second value is the command id, which is unknown until the service acknowledges the
  // command.
  next.askerLines.append(
      AskerLine{clientCmdId, std::nullopt, draft.bot().userId, botNameOf(draft.bot()), draft.command().name});
  next.clearError();
  emitReady(std::move(next));
  // Without any word from the bot within 15 seconds the line turns into "no answer".
  startDeadline(clientCmdId, kCommandWait);
}

// A command has at most one deadline: starting a new one cancels the one before, which is how the
// longer thinking wait replaces the first.
void ChannelChatBloc::startDeadline(const QString& clientCmdId, Millis wait) {
  stopDeadline(clientCmdId);
  deadlines_[clientCmdId] = clock().singleShot(wait, [this, clientCmdId] {
    deadlines_.erase(clientCmdId);
    if (!isClosed()) add(ChannelChatCommandDeadlinePassed{clientCmdId});
  });
}

void ChannelChatBloc::stopDeadline(const QString& clientCmdId) {
  const auto found = deadlines_.find(clientCmdId);
  if (found == deadlines_.end()) return;
  found->second.cancel();
  deadlines_.erase(found);
}

void ChannelChatBloc::moveLine(const QString& clientCmdId,
                               const std::function<std::optional<AskerLine>(const AskerLine&)>& change) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  bool matched = false;
  QList<AskerLine> lines;
  for (const AskerLine& line : current->askerLines) {
    if (line.clientCmdId != clientCmdId) {
      lines.append(line);
      continue;
    }
    matched = true;
    std::optional<AskerLine> next = change(line);
    // A line that is removed or has reached its final state waits for nothing more, so its timer
    // must not fire later.
    if (!next || isFinal(next->state)) stopDeadline(clientCmdId);
    if (next) lines.append(*next);
  }
  // An unknown id, for instance of a line the user has dismissed, causes no new state.
  if (!matched) return;
  ChannelChatReady next = *current;
  next.askerLines = lines;
  emitReady(std::move(next));
}

void ChannelChatBloc::commandStateReceived(const ChannelChatCommandStateReceived& event) {
  if (event.state != AskerLineState::thinking) {
    const AskerLineState state = event.state;
    moveLine(event.clientCmdId, [state](const AskerLine& line) -> std::optional<AskerLine> {
      AskerLine next = line;
      next.state = state;
      return next;
    });
    return;
  }
  bool thinking = false;
  moveLine(event.clientCmdId, [&thinking](const AskerLine& line) -> std::optional<AskerLine> {
    // Offline and switched off hold against a late thinking frame. "No answer" does not: a bot
    // that reports after the 15 seconds brings its line back to thinking.
    if (line.state == AskerLineState::offline || line.state == AskerLineState::switchedOff) return line;
    AskerLine next = line;
    next.state = AskerLineState::thinking;
    thinking = true;
    return next;
  });
  // Starts only if a line really moved, so that no timer runs for a dismissed command. The wait is
  // now 900000 ms, which is 15 minutes.
  if (thinking) startDeadline(event.clientCmdId, kThinkingWait);
}

void ChannelChatBloc::commandRefused(const ChannelChatCommandRefused& event) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  QList<AskerLine> lines;
  for (const AskerLine& line : current->askerLines) {
    if (line.clientCmdId != event.clientCmdId) lines.append(line);
  }
  // Equal sizes mean no line had this id: three lines in and three left. The refusal is then
  // ignored and shows no error.
  if (lines.size() == current->askerLines.size()) return;
  stopDeadline(event.clientCmdId);
  ChannelChatReady next = *current;
  next.askerLines = lines;
  if (event.code == QLatin1String("rate_limited")) {
    next.complain([](const l10n::AppLocalizations& texts) { return rateLimitedLine(texts); });
  } else {
    // The code is wrapped in an exception because refusalLine takes one. The text is chosen only
    // when the line is given its language table.
    const network::ApiException refusal(QString(), std::nullopt, event.code);
    next.complain([refusal](const l10n::AppLocalizations& texts) { return network::refusalLine(texts, refusal); });
  }
  emitReady(std::move(next));
}

QList<AskerLine> ChannelChatBloc::answered(const QList<AskerLine>& lines, const std::optional<QString>& commandId) {
  // This check also protects lines not yet acknowledged: their command id is empty too, and two
  // empty optionals compare equal, so without it an answer with no id would end them all.
  if (!commandId) return lines;
  QList<AskerLine> left;
  for (const AskerLine& line : lines) {
    if (line.commandId == commandId) {
      stopDeadline(line.clientCmdId);
    } else {
      left.append(line);
    }
  }
  return left;
}

// The answer becomes a row of its own without a message id, marked private and as used by this
// user, and it ends the asker line of the same command.
void ChannelChatBloc::privateAnswer(const ChannelChatPrivateAnswerReceived& event) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  ChannelChatRow row;
  row.senderId = event.botId;
  row.text = event.text;
  row.createdAt = event.time;
  row.usedBy = myUserId_;
  row.usedCommand = event.usedCommand;
  row.isPrivate = true;
  ChannelChatReady next = *current;
  next.rows = next.rows.appended(shareRow(std::move(row)));
  next.askerLines = answered(current->askerLines, event.commandId);
  // Asked against the state from before the answer. The row is shown at once, and the names follow
  // by an event of their own.
  const bool unknownBot = needsNamesOf(event.botId, *current);
  emitReady(std::move(next));
  if (unknownBot && !isClosed()) add(ChannelChatNamesRefreshed{});
}

void ChannelChatBloc::dismissPrivateAnswer(const RowRef& row) {
  const ChannelChatReady* current = ready();
  if (!current || !row || !row->isPrivate) return;
  // Private answers are added without a message id, so only such rows are searched. The loop ends
  // with the first removal, because the indexes belong to the list as it was before.
  for (const qsizetype i : current->rows.indexesWithoutId()) {
    if (current->rows.at(i) != row) continue;
    ChannelChatReady next = *current;
    next.rows = next.rows.without(i);
    emitReady(std::move(next));
    return;
  }
}

}  // namespace ravok::servers
