#include "features/servers/bloc/secret_channel_bloc.h"

#include <QPointer>

#include "core/identity/user_label.h"
#include "core/storage/community_cache.h"
#include "core/storage/device_queries.h"
#include "core/storage/message_queries.h"

namespace ravok::servers {

using storage::Connection;
using storage::Message;
using sync::MessageSendFailure;
using sync::MessageSendFailureReason;
using sync::MessageSendResult;

QString SecretChannelState::nameOf(const QString& userId) const {
  const auto found = names.constFind(userId);
  return found != names.cend() ? *found : identity::shortUserLabel(userId);
}

int SecretChannelState::readerCount() const { return readers.isEmpty() ? 0 : int(readers.size()) - 1; }

QHash<QString, QString> SecretChannelState::readerNames() const {
  QHash<QString, QString> out;
  for (const QString& id : readers) {
    if (id != selfUserId) out.insert(id, nameOf(id));
  }
  return out;
}

QHash<QString, QString> SecretChannelState::readerHandles() const {
  QHash<QString, QString> out;
  for (const QString& id : readers) {
    const auto found = handles.constFind(id);
    if (id != selfUserId && found != handles.cend()) out.insert(id, *found);
  }
  return out;
}

SecretChannelBloc::SecretChannelBloc(SecretChannelPorts ports, QString channelId, QString serverId, QObject* parent)
    : Bloc(QStringLiteral("SecretChannelBloc"), SecretChannelState{}, parent),
      ports_(ports),
      channelId_(std::move(channelId)),
      serverId_(std::move(serverId)) {
  windowState_ = ports_.lifecycle.windowState();
  windowStateWatch_ = ports_.lifecycle.observeWindowState([this](AppWindowState state) {
    const bool focusedNow = state == AppWindowState::focused && windowState_ != AppWindowState::focused;
    windowState_ = state;
    if (focusedNow && !isClosed()) add(SecretChannelReadReconciled{});
  });
  // Only a change to "this channel is on screen" counts; repeats of a value are dropped.
  screenWatch_ = ports_.onScreen.onScreenChanges([this] {
    const bool viewing = ports_.onScreen.isViewingChannel(channelId_);
    if (viewing == onScreen_) return;
    onScreen_ = viewing;
    if (viewing && !isClosed()) add(SecretChannelReadReconciled{});
  });
}

SecretChannelBloc::~SecretChannelBloc() { close(); }

void SecretChannelBloc::close() {
  unwatch();
  QObject::disconnect(tableWatch_);
  windowStateWatch_.cancel();
  screenWatch_.cancel();
  Bloc::close();
}

chats::ThreadWindow& SecretChannelBloc::window() {
  if (!window_) window_.emplace(ports_.database, channelId_);
  return *window_;
}

template <typename F>
void SecretChannelBloc::emitWith(F change) {
  SecretChannelState next = state();
  next.reveal.reset();
  change(next);
  next.serial = state().serial + 1;
  setState(std::move(next));
}

QCoro::Task<void> SecretChannelBloc::handle(SecretChannelEvent event) {
  if (std::holds_alternative<SecretChannelOpened>(event)) co_return co_await onOpened();
  if (auto* e = std::get_if<SecretChannelSendRequested>(&event)) {
    co_await send(std::move(e->text), std::move(e->replyTo), std::move(e->done));
    co_return;
  }
  if (auto* e = std::get_if<SecretChannelEditRequested>(&event)) co_return co_await onEdit(std::move(*e));
  if (auto* e = std::get_if<SecretChannelDeleteRequested>(&event)) {
    QPointer<SecretChannelBloc> self(this);
    const MessageSendResult result = co_await ports_.sends.sendDelete(std::move(e->message));
    if (self && open()) report(result);
    co_return;
  }
  if (auto* e = std::get_if<SecretChannelReactRequested>(&event)) {
    QPointer<SecretChannelBloc> self(this);
    const MessageSendResult result =
        co_await ports_.sends.sendReaction(std::move(e->message), std::move(e->emoji), e->on);
    if (self && open()) report(result);
    co_return;
  }
  if (auto* e = std::get_if<SecretChannelRevealRequested>(&event)) co_return co_await onReveal(std::move(*e));
  if (auto* e = std::get_if<SecretChannelAttachmentRequested>(&event)) co_return co_await onAttachment(std::move(*e));
  if (auto* e = std::get_if<SecretChannelRetryRequested>(&event)) co_return co_await onRetry(std::move(*e));
  if (auto* e = std::get_if<SecretChannelAttachmentCancelled>(&event)) {
    co_await ports_.sends.cancelAttachment(std::move(e->messageId));
    co_return;
  }
  if (auto* e = std::get_if<SecretChannelMessagesSeen>(&event)) co_return onMessages(std::move(*e));
  if (auto* e = std::get_if<SecretChannelReactionsSeen>(&event)) co_return onReactions(std::move(*e));
  if (std::holds_alternative<SecretChannelMarksChanged>(event)) co_return co_await onMarksChanged();
  if (std::holds_alternative<SecretChannelReadReconciled>(event)) co_return co_await onReadReconciled();
}

// --- opening and watching ---

QCoro::Task<void> SecretChannelBloc::clearUnread() {
  const QString id = channelId_;
  auto clear = [id](Connection& c) { storage::clearSecretChannelUnread(c, id); };
  co_await ports_.database.run(std::move(clear));
}

QCoro::Task<void> SecretChannelBloc::onOpened() {
  QPointer<SecretChannelBloc> self(this);
  unwatch();
  co_await clearUnread();
  if (!self || !open()) co_return;
  const std::optional<QString> userId = co_await ports_.tokens.getUserId();
  if (!self || !open()) co_return;
  const QString id = channelId_;
  const QString me = userId.value_or(QString());
  struct Facts {
    QStringList readers;
    bool predates = false;
    bool moderates = false;
  };
  auto read = [id, me](Connection& c) {
    Facts facts;
    facts.readers = storage::cachedSecretChannelReaders(c, id).value_or(QStringList());
    facts.predates = storage::conversationPredatesDevice(c, id);
    facts.moderates = !me.isEmpty() && storage::moderates(c, id, me);
    return facts;
  };
  Facts facts = co_await ports_.database.run(std::move(read));
  if (!self || !open()) co_return;
  emitWith([&](SecretChannelState& s) {
    s.ready = true;
    s.selfUserId = me;
    s.readers = facts.readers;
    s.moderates = facts.moderates;
    s.predatesDevice = facts.predates;
  });
  QObject::disconnect(tableWatch_);
  tableWatch_ = connect(&ports_.database, &storage::AppDatabase::tablesUpdated, this,
                        [this](const storage::TableUpdates& updates) {
                          for (const storage::TableUpdate& u : updates) {
                            if (u.table == QLatin1String("server_channels")) {
                              add(SecretChannelMarksChanged{});
                              return;
                            }
                          }
                        });
  watch();
  co_await loadRoster();
}

QCoro::Task<void> SecretChannelBloc::loadRoster() {
  QPointer<SecretChannelBloc> self(this);
  QList<network::ServerMember> members;
  try {
    members = co_await ports_.members.listMembers(serverId_);
  } catch (...) {
    // Names, handles and the owner stay as they were.
    co_return;
  }
  if (!self || !open()) co_return;
  QHash<QString, QString> names;
  QHash<QString, QString> handles;
  std::optional<QString> owner;
  for (const network::ServerMember& m : members) {
    names.insert(m.userId, identity::resolveUserName(m.displayName, m.userId, m.username));
    if (m.username && !m.username->isEmpty()) handles.insert(m.userId, *m.username);
    if (!owner && m.role == network::ServerRole::owner) owner = m.userId;
  }
  emitWith([&](SecretChannelState& s) {
    s.names = std::move(names);
    s.handles = std::move(handles);
    s.ownerId = owner;
  });
}

void SecretChannelBloc::watch() {
  messagesWatch_ = window().watch([this](const std::vector<Message>& rows) { add(SecretChannelMessagesSeen{rows}); });
  reactionsWatch_ =
      window().watchReactions([this](const storage::ReactionsByMessage& map) { add(SecretChannelReactionsSeen{map}); });
}

void SecretChannelBloc::unwatch() {
  messagesWatch_.cancel();
  reactionsWatch_.cancel();
}

void SecretChannelBloc::onMessages(SecretChannelMessagesSeen event) {
  std::optional<chats::MessageReveal> reveal = window().revealIn(event.messages);
  emitWith([&](SecretChannelState& s) {
    s.messages = std::move(event.messages);
    s.threadLoaded = true;
    s.reveal = std::move(reveal);
  });
}

void SecretChannelBloc::onReactions(SecretChannelReactionsSeen event) {
  if (chats::sameReactions(event.reactions, state().reactions)) return;
  emitWith([&](SecretChannelState& s) { s.reactions = std::move(event.reactions); });
}

QCoro::Task<void> SecretChannelBloc::onMarksChanged() {
  QPointer<SecretChannelBloc> self(this);
  const QString me = state().selfUserId;
  bool moderates = false;
  if (!me.isEmpty()) {
    const QString id = channelId_;
    auto read = [id, me](Connection& c) { return storage::moderates(c, id, me); };
    moderates = co_await ports_.database.run(std::move(read));
    if (!self || !open()) co_return;
  }
  emitWith([&](SecretChannelState& s) { s.moderates = moderates; });
}

QCoro::Task<void> SecretChannelBloc::onReadReconciled() {
  if (ports_.lifecycle.windowState() != AppWindowState::focused || !ports_.onScreen.isViewingChannel(channelId_)) {
    co_return;
  }
  co_await clearUnread();
}

QCoro::Task<void> SecretChannelBloc::onReveal(SecretChannelRevealRequested event) {
  QPointer<SecretChannelBloc> self(this);
  const std::optional<chats::MessageReveal> reveal = co_await window().reveal(event.messageId, state().messages);
  if (!self || !open()) co_return;
  if (!reveal) {
    // The window grew: its first snapshot that holds the message reports it.
    unwatch();
    watch();
    co_return;
  }
  emitWith([&](SecretChannelState& s) { s.reveal = reveal; });
}

// --- sending ---

void SecretChannelBloc::report(const MessageSendResult& result) {
  const MessageSendFailure* failure = sync::failureOf(result);
  std::optional<MessageSendFailure> error = failure ? std::optional(*failure) : std::nullopt;
  emitWith([&](SecretChannelState& s) { s.error = std::move(error); });
}

QCoro::Task<MessageSendResult> SecretChannelBloc::send(QString text, std::optional<Message> replyTo,
                                                       std::optional<composer::SendCompletion> done) {
  QPointer<SecretChannelBloc> self(this);
  QCoro::Task<MessageSendResult> sending = ports_.sends.send(channelId_, std::move(text), std::move(replyTo));
  const MessageSendResult result = co_await chats::answered(std::move(sending), std::move(done));
  if (self && open()) report(result);
  co_return MessageSendResult(result);
}

QCoro::Task<void> SecretChannelBloc::onEdit(SecretChannelEditRequested event) {
  QPointer<SecretChannelBloc> self(this);
  QCoro::Task<MessageSendResult> editing = ports_.sends.sendEdit(std::move(event.message), std::move(event.text));
  const MessageSendResult result = co_await chats::answered(std::move(editing), std::move(event.done));
  if (self && open()) report(result);
}

QCoro::Task<void> SecretChannelBloc::onAttachment(SecretChannelAttachmentRequested event) {
  QPointer<SecretChannelBloc> self(this);
  MessageSendResult result = co_await ports_.sends.sendAttachment(channelId_, std::move(event.caption),
                                                                  std::move(event.fileName), std::move(event.bytes));
  if (!self || !open()) co_return;
  const MessageSendFailure* failure = sync::failureOf(result);
  if (failure && failure->reason == MessageSendFailureReason::cancelled) result = sync::MessageSendSuccess{};
  report(result);
}

QCoro::Task<void> SecretChannelBloc::onRetry(SecretChannelRetryRequested event) {
  QPointer<SecretChannelBloc> self(this);
  const QString id = event.messageId;
  const std::optional<Message> row = co_await chats::failedRowOf(ports_.database, id);
  if (!self || !open() || !row) co_return;
  if (row->attachment) {
    const MessageSendResult result = co_await ports_.sends.retryAttachment(id);
    if (self && open()) report(result);
    co_return;
  }
  auto mayStillSend = [self, this] { return self && open(); };
  auto resend = [this](QString text, std::optional<Message> replyTo) { return send(text, replyTo, std::nullopt); };
  co_await resends_.resend(ports_.database, *row, mayStillSend, resend);
}

}  // namespace ravok::servers
