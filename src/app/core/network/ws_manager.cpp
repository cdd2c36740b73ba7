/*
 * Keeps a WebSocket to the service open while started, turns its text into events and writes
 * outgoing frames. connectNow reads a token, closes the old socket and opens a new one, and attach
 * wires its signals to the handlers. A failed handshake or a lost connection goes to
 * handleSocketClosed, which tears down, arms the back-off and may renew a refused token. running_,
 * paused_, connectInFlight_ and the timers decide whether an attempt may begin. Other calls can
 * run during each co_await, so state read before one has to be checked again after it.
 */
#include "core/network/ws_manager.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/network/api_client.h"
#include "core/network/network_log.h"

namespace ravok::network {
namespace {

// How long a graceful close may take before the socket is dropped.
constexpr Millis kCloseWait{5000};

}  // namespace

// The absolute path replaces the path and query of the base address. https gives wss, any other
// scheme ws. The token is percent-encoded because + and & have a meaning in a query: a+b&c becomes
// a%2Bb%26c.
QUrl buildWsUri(const QString& baseAddress, const QString& accessToken) {
  const QUrl base(baseAddress);
  QUrl url = base.resolved(QUrl(QStringLiteral("/v1/ws")));
  url.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
  url.setFragment(QString());
  return url;
}

// Only a string "type" is required. A missing payload, or one that is not an object, leaves the
// event's payload at its default, and judging that is left to the record that reads it.
std::optional<WsEvent> tryParseWsEvent(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  const QJsonValue type = object.value(QLatin1String("type"));
  if (!type.isString()) return std::nullopt;
  WsEvent event;
  event.type = type.toString();
  const QJsonValue payload = object.value(QLatin1String("payload"));
  if (payload.isObject()) event.payload = payload.toObject();
  return event;
}

// Empty dependencies are replaced by defaults, with three exceptions: without connectivity_ no
// network changes are followed, without generation_ the generation is 0, and without renewToken_ a
// refused token is not renewed. accessToken_ gets no default and has to be given.
WsManager::WsManager(Dependencies deps, QObject* parent)
    : QObject(parent),
      clock_(deps.clock ? *deps.clock : Clock::system()),
      baseAddress_(deps.baseAddress.isEmpty() ? resolveApiBaseUrl() : std::move(deps.baseAddress)),
      accessToken_(std::move(deps.accessToken)),
      generation_(std::move(deps.generation)),
      renewToken_(std::move(deps.renewToken)),
      headers_(std::move(deps.headers)),
      connectivity_(deps.connectivity),
      random_(std::move(deps.random)),
      openChannel_(std::move(deps.openChannel)) {
  if (!random_) random_ = [] { return QRandomGenerator::global()->generateDouble(); };
  if (!headers_) headers_ = appVersionHeaders;
  if (!openChannel_) {
    // The app's TLS settings only when a wss channel is opened: made here, they would load the TLS
    // backend with the services.
    openChannel_ = [tls = std::move(deps.tls)](Clock& clock, const QUrl& url, const HeaderList& headers, Millis ping) {
      return connectWsChannel(clock, url, headers, ping, {}, tls);
    };
  }
}

// The values are positional and must follow the order of the fields in Dependencies. The readers
// hold `tokens` by reference, so the store must outlive this manager. No token renewal is passed,
// so a 401 is then answered by the back-off alone.
WsManager::WsManager(storage::TokenStorage& tokens, Clock& clock, QObject* parent)
    : WsManager(Dependencies{&clock,
                             {},
                             storedAccessToken(tokens),
                             storedGeneration(tokens),
                             {},
                             {},
                             &ConnectivityMonitor::system(),
                             {},
                             {},
                             {}},
                parent) {}

// The store is asked at each call, so every connection attempt sees the token stored at that time.
WsManager::AccessTokenReader WsManager::storedAccessToken(storage::TokenStorage& tokens) {
  return [&tokens] { return tokens.getAccessToken(); };
}

WsManager::GenerationReader WsManager::storedGeneration(storage::TokenStorage& tokens) {
  return [&tokens] { return tokens.sessionGeneration(); };
}

// `api` is called at the renewal itself, so the client need not exist yet when this function is
// made.
WsManager::TokenRenewal WsManager::renewThrough(std::function<ApiClient&()> api) {
  return [api = std::move(api)](QString refused, int generation) {
    return api().renewRefusedToken(std::move(refused), generation);
  };
}

// Sockets still closing from an earlier teardown are children as well, since attach made them so,
// and are found here too.
WsManager::~WsManager() {
  running_ = false;
  // The sockets are children and go with us; none of their last signals may reach a half-gone
  // manager.
  for (WsChannel* channel : findChildren<WsChannel*>(Qt::FindDirectChildrenOnly)) channel->disconnect(this);
}

void WsManager::launch(const QString& what, QCoro::Task<void> task) {
  runDetached(QStringLiteral("WebSocket ") + what, std::move(task));
}

// state_ is set before the signal, so a slot that asks for the state or calls back into the
// manager sees the new one. The signal also goes out when the state is unchanged.
void WsManager::publish(WsConnectionState state) {
  state_ = state;
  emit stateChanged(state);
}

// May be called again: the connectivity signal is connected once, and connectNow turns down a
// second attempt while one is under way.
QCoro::Task<void> WsManager::start() {
  running_ = true;
  renewedSinceConnected_ = false;
  if (connectivity_ && !connectivitySubscribed_) {
    connectivitySubscribed_ = true;
    connect(connectivity_, &ConnectivityMonitor::changed, this, &WsManager::onConnectivityChanged);
  }
  co_await connectNow();
}

// running_ goes false first, so coroutines that resume during the teardown give up. paused_ is
// cleared because connectNow would otherwise refuse the next start.
QCoro::Task<void> WsManager::stop() {
  running_ = false;
  paused_ = false;
  pauseTimer_.cancel();
  connectsLimitTimer_.cancel();
  reconnectTimer_.cancel();
  // The manager may be destroyed while this coroutine waits. The local QPointer outlives it, and
  // no member may be touched before it has been tested.
  QPointer<WsManager> self(this);
  co_await tearDownSocket();
  if (!self) co_return;
  // A start that ran while the socket was closing owns the state now.
  if (!running_) publish(WsConnectionState::Disconnected);
}

// connectInFlight_ covers the time from the token read to attach, and the Connecting state covers
// the handshake after it. Each way out must clear the flag, or no later attempt could begin.
// Connected is not among the conditions: onAppResumed, onConnectivityChanged and the
// connects-limit timer test for it before they call, as a call made while connected replaces the
// socket.
QCoro::Task<void> WsManager::connectNow() {
  if (!running_ || connectInFlight_ || paused_ || state_ == WsConnectionState::Connecting ||
      connectsLimitTimer_.isActive()) {
    co_return;
  }
  connectInFlight_ = true;
  QPointer<WsManager> self(this);
  try {
    // Noted before the read, as a request notes it before its token: a refused token is renewed
    // only for the session it was read under.
    const int generation = generation_ ? generation_() : 0;
    std::optional<QString> token;
    try {
      token = co_await accessToken_();
    } catch (const std::exception& e) {
      // An unreadable store is retried like a missing token rather than ending the reconnects.
      log::failure(logCategory(), QStringLiteral("WebSocket token read"), QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    // A stop or a pause may have come during the token read. No retry is armed here, since start
    // and onAppResumed make their own attempt.
    if (!running_ || paused_) {
      connectInFlight_ = false;
      co_return;
    }
    // Having no token is handled like a failed attempt: the back-off goes on, so a token stored
    // later is found.
    if (!token || token->isEmpty()) {
      publish(WsConnectionState::Disconnected);
      scheduleReconnect();
      connectInFlight_ = false;
      co_return;
    }
    co_await tearDownSocket();
    if (!self) co_return;
    if (!running_ || paused_) {
      connectInFlight_ = false;
      co_return;
    }
    publish(WsConnectionState::Connecting);
    std::unique_ptr<WsChannel> channel;
    try {
      channel = openChannel_(clock_, buildWsUri(baseAddress_, *token), headers_(), kPingInterval);
    } catch (const std::exception& e) {
      log::failure(logCategory(), QStringLiteral("WebSocket open"), QString::fromUtf8(e.what()));
    }
    // Reached both when opening threw and when it returned nothing.
    if (!channel) {
      publish(WsConnectionState::Disconnected);
      scheduleReconnect();
      connectInFlight_ = false;
      co_return;
    }
    // Kept beside the socket so that a 401 renews the token that was refused, and not one stored
    // since.
    currentToken_ = *token;
    currentGeneration_ = generation;
    // Ownership passes to the manager as the channel's QObject parent.
    attach(channel.release());
    connectInFlight_ = false;
  } catch (...) {
    if (self) connectInFlight_ = false;
    throw;
  }
}

// The lambdas carry the channel so that the handlers can compare it with current_ and ignore a
// signal from a socket already replaced.
void WsManager::attach(WsChannel* channel) {
  channel->setParent(this);
  current_ = channel;
  connect(channel, &WsChannel::textReceived, this, &WsManager::onSocketText);
  connect(channel, &WsChannel::ready, this, [this, channel] { onHandshakeDone(channel); });
  connect(channel, &WsChannel::handshakeFailed, this,
          [this, channel] { onHandshakeFailed(channel, channel->upgradeStatus()); });
  connect(channel, &WsChannel::finished, this,
          [this, channel] { launch(QStringLiteral("close handling"), handleSocketClosed(channel)); });
  // The timer holds a bare pointer, so it must be cancelled before the channel can be deleted.
  // tearDownSocket does this first.
  handshakeTimer_ = clock_.singleShot(kHandshakeTimeout, [this, channel] {
    log::debug(logCategory(), QStringLiteral("WebSocket handshake timed out"));
    onHandshakeFailed(channel, 0);
  });
}

// Only a finished handshake resets the back-off. A server that accepts connections but refuses the
// upgrade still meets growing waits.
void WsManager::onHandshakeDone(WsChannel* channel) {
  if (channel != current_) return;
  handshakeTimer_.cancel();
  backoffMs_ = kInitialBackoffMs;
  renewedSinceConnected_ = false;
  publish(WsConnectionState::Connected);
}

// A timeout arrives here with status 0. If `finished` follows for the same channel, it finds
// current_ changed and does nothing.
void WsManager::onHandshakeFailed(WsChannel* channel, int status) {
  if (channel != current_) return;
  handshakeTimer_.cancel();
  if (status == 426) emit refusedAsTooOld();
  // While this timer runs, connectNow turns down the attempts that the back-off makes.
  if (status == 429) waitOutConnectsLimit();
  launch(QStringLiteral("close handling"), handleSocketClosed(channel));
}

// Whatever is needed from the channel and its token is read before the teardown, which clears
// current_ and may delete the channel. After closedAsSuspended the reconnect goes ahead unless a
// slot has stopped the manager, which the check of running_ then sees.
QCoro::Task<void> WsManager::handleSocketClosed(WsChannel* channel) {
  if (channel != current_) co_return;
  if (channel->closeReason() == QLatin1String("suspended")) emit closedAsSuspended();
  const bool refusedToken = channel->upgradeStatus() == 401;
  const QString token = currentToken_;
  const int generation = currentGeneration_;
  QPointer<WsManager> self(this);
  co_await tearDownSocket();
  if (!self) co_return;
  if (running_) {
    publish(WsConnectionState::Disconnected);
    scheduleReconnect();
    // The back-off stays armed: a renewal that fails (no network for the refresh) leaves the next
    // attempt, and its 401, to try again.
    if (refusedToken) co_await renewRefusedToken(token, generation);
  }
}

QCoro::Task<void> WsManager::renewRefusedToken(QString refused, int generation) {
  // One renewal at a time; the HTTP client joins concurrent ones into one refresh anyway.
  if (!renewToken_ || renewing_) co_return;
  renewing_ = true;
  QPointer<WsManager> self(this);
  bool renewed = false;
  try {
    renewed = co_await renewToken_(std::move(refused), generation);
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("WebSocket token renewal"), QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  renewing_ = false;
  // One immediate reconnect is allowed between two finished handshakes. If the renewed token is
  // refused too, the next attempt waits for the back-off, so renewals and refusals cannot chase
  // each other without a pause.
  if (!renewed || !running_ || paused_ || renewedSinceConnected_) co_return;
  // The back-off timer may have begun an attempt while the renewal was under way.
  if (state_ == WsConnectionState::Connected || state_ == WsConnectionState::Connecting) co_return;
  renewedSinceConnected_ = true;
  reconnectTimer_.cancel();
  co_await connectNow();
}

// current_ is emptied before anything else happens to the socket, so late handlers and a second
// teardown find nothing to act on. Disconnecting from the manager keeps this deliberate close from
// being taken for a lost connection and answered with a reconnect.
QCoro::Task<void> WsManager::tearDownSocket() {
  handshakeTimer_.cancel();
  if (WsChannel* channel = std::exchange(current_, nullptr)) {
    channel->disconnect(this);
    connect(channel, &WsChannel::finished, channel, &QObject::deleteLater);
    // An open channel gets a graceful close and deletes itself when finished. One that never
    // opened has nothing to close and is dropped at once.
    if (channel->isOpen()) {
      closing_.append(channel);
      channel->close();
    } else {
      channel->abort();
      channel->deleteLater();
    }
  }
  // Wait for every socket still closing, this one and any that an earlier teardown left behind,
  // so that a new socket never opens beside an old one.
  QPointer<WsManager> self(this);
  while (true) {
    closing_.removeIf([](const QPointer<WsChannel>& c) { return !c || c->isFinished(); });
    if (closing_.isEmpty()) co_return;
    QPointer<WsChannel> channel = closing_.first();
    // Ends when the channel finishes or after kCloseWait, whichever comes first. The channel may
    // be deleted meanwhile, hence the QPointer. After an abort the loop looks again instead of
    // taking the channel for gone.
    co_await clock_.delay(kCloseWait, channel->finishedToken());
    if (!self) co_return;
    if (channel && !channel->isFinished()) {
      log::debug(logCategory(), QStringLiteral("WebSocket close not answered; dropping the connection"));
      channel->abort();
    }
  }
}

// The wait is 60 to 100 percent of the current base, and the base doubles for the next time up to
// kMaxBackoffMs. With a base of 1000 ms, a random value of 0 waits 1000 ms, 0.5 waits 800 and 1
// waits 600. While paused nothing is armed, as onAppResumed connects by itself.
void WsManager::scheduleReconnect() {
  if (!running_ || paused_) return;
  reconnectTimer_.cancel();
  publish(WsConnectionState::Reconnecting);
  const qint64 base = backoffMs_;
  backoffMs_ = std::min(2 * base, kMaxBackoffMs);
  const double r = std::clamp(random_(), 0.0, 1.0);
  const auto wait = Millis(std::llround(static_cast<double>(base) * (1.0 - 0.4 * r)));
  reconnectTimer_ = clock_.singleShot(wait, [this] {
    if (running_) launch(QStringLiteral("connect"), connectNow());
  });
}

void WsManager::waitOutConnectsLimit() {
  connectsLimitTimer_ = clock_.singleShot(kConnectsLimitWindow, [this] {
    // connectNow refuses while this timer is active, so it is cancelled before the call, even
    // though it has just fired.
    connectsLimitTimer_.cancel();
    if (running_ && state_ != WsConnectionState::Connected) {
      reconnectTimer_.cancel();
      launch(QStringLiteral("connect"), connectNow());
    }
  });
}

// An empty list counts as offline. Coming online resets the back-off and connects at once, but a
// live connection or a running handshake is left alone.
void WsManager::onConnectivityChanged(const QList<ConnectivityKind>& kinds) {
  if (!running_ || paused_) return;
  const bool online =
      std::any_of(kinds.begin(), kinds.end(), [](ConnectivityKind k) { return k != ConnectivityKind::None; });
  if (online) {
    if (state_ != WsConnectionState::Connected && state_ != WsConnectionState::Connecting) {
      reconnectTimer_.cancel();
      backoffMs_ = kInitialBackoffMs;
      launch(QStringLiteral("connect"), connectNow());
    }
  } else {
    launch(QStringLiteral("suspend"), suspendForNoConnectivity());
  }
}

// running_ stays true and no retry is armed: the next attempt comes from returning connectivity or
// from onAppResumed.
QCoro::Task<void> WsManager::suspendForNoConnectivity() {
  reconnectTimer_.cancel();
  if (running_) publish(WsConnectionState::Disconnected);
  co_await tearDownSocket();
}

// New attempts are barred at once, but an open socket stays for the grace time. A second pause
// starts that time afresh, and a grace of zero or less closes straight away.
void WsManager::onAppPaused(Millis grace) {
  if (!running_) return;
  paused_ = true;
  pauseTimer_.cancel();
  if (grace > Millis(0)) {
    pauseTimer_ = clock_.singleShot(grace, [this] {
      if (running_ && paused_) launch(QStringLiteral("suspend"), suspendForNoConnectivity());
    });
  } else {
    launch(QStringLiteral("suspend"), suspendForNoConnectivity());
  }
}

void WsManager::onAppResumed() {
  if (!running_) return;
  pauseTimer_.cancel();
  if (paused_) {
    paused_ = false;
    // After a return within the grace time the socket may still be connected, and then it simply
    // stays in use.
    if (state_ != WsConnectionState::Connected) launch(QStringLiteral("connect"), connectNow());
  }
}

void WsManager::onSocketText(const QString& text) {
  std::optional<WsEvent> event = tryParseWsEvent(text);
  if (!event) {
    // Logs the length and not the text, which may hold message content.
    log::debug(logCategory(), QStringLiteral("WebSocket frame dropped: not an event (%1 characters)").arg(text.size()));
    return;
  }
  emit eventReceived(*event);
}

// Both conditions are needed: while handleSocketClosed waits for the teardown, state_ can still be
// Connected although current_ is already null.
void WsManager::ensureConnected() const {
  if (state_ != WsConnectionState::Connected || !current_) throw WsStateError();
}

// Uses current_ unchecked, so each caller must first have made sure of the connection.
void WsManager::write(const QJsonObject& frame) { current_->sendText(ws::encodeFrame(frame)); }

QCoro::Task<bool> WsManager::confirmSent() {
  if (state_ != WsConnectionState::Connected || !current_) co_return false;
  // Touches nothing of this manager once it waits: the channel settles the wait even as it goes.
  co_return co_await current_->confirmWrites();
}

// Throws WsStateError without a connection and keeps nothing for later, so a retry is up to the
// caller. The senders below begin with the same check, except sendPresence.
void WsManager::sendMessage(const QString& conversationId, const QString& messageId,
                            const QList<WsRecipientPayload>& recipients) {
  ensureConnected();
  write(ws::sendMessageFrame(conversationId, messageId, recipients));
}

void WsManager::sendSenderKeyFrame(const SenderKeyFrame& frame) {
  ensureConnected();
  write(frame.toJson());
}

// Full batches go out at once and the rest waits for the timer. Were the limit 100, 250 ids would
// make two frames now and leave 50. A running timer is not restarted, so a steady flow of ids
// cannot keep putting off the first.
void WsManager::sendAck(const QStringList& messageIds) {
  ensureConnected();
  pendingAcks_.append(messageIds);
  while (pendingAcks_.size() >= ws::kMaxAckIds) writeAcks(ws::kMaxAckIds);
  if (!pendingAcks_.isEmpty() && !ackTimer_.isActive()) {
    ackTimer_ = clock_.singleShot(kAckDelay, [this] { flushAcks(); });
  }
}

void WsManager::flushAcks() {
  ackTimer_.cancel();
  // This runs from a timer and has no caller to throw to. Without a connection the waiting ids are
  // discarded.
  if (state_ != WsConnectionState::Connected || !current_) {
    pendingAcks_.clear();
    return;
  }
  while (!pendingAcks_.isEmpty()) writeAcks(std::min<qsizetype>(ws::kMaxAckIds, pendingAcks_.size()));
}

// `count` must not exceed the number of waiting ids, as first() requires.
void WsManager::writeAcks(qsizetype count) {
  const QStringList ids = pendingAcks_.first(count);
  pendingAcks_.remove(0, count);
  write(ws::messageAckFrame(ids));
}

// Does nothing without a connection, where the other senders throw.
void WsManager::sendPresence(bool active) {
  if (state_ != WsConnectionState::Connected || !current_) return;
  write(ws::presenceFrame(active));
}

void WsManager::sendRead(const QString& conversationId, qint64 readUpToTs) {
  ensureConnected();
  write(ws::readFrame(conversationId, readUpToTs));
}

void WsManager::sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                                   const std::optional<QJsonObject>& attachment, bool forwarded,
                                   std::optional<qint64> replyTo) {
  ensureConnected();
  write(ws::channelSendFrame(channelId, clientMsgId, text, attachment, forwarded, replyTo));
}

void WsManager::sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on) {
  ensureConnected();
  write(ws::channelReactFrame(channelId, emoji, messageId, on));
}

void WsManager::sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text) {
  ensureConnected();
  write(ws::channelEditFrame(channelId, messageId, text));
}

void WsManager::sendChannelDelete(const QString& channelId, qint64 messageId) {
  ensureConnected();
  write(ws::channelDeleteFrame(channelId, messageId));
}

void WsManager::sendChannelForward(const QString& caption, const QString& clientMsgId, const QString& destChannelId,
                                   const QString& sourceChannelId, const QString& sourceStorageKey) {
  ensureConnected();
  write(ws::channelForwardFrame(caption, clientMsgId, destChannelId, sourceChannelId, sourceStorageKey));
}

void WsManager::sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                               const QString& clientCmdId, const QString& command) {
  ensureConnected();
  write(ws::commandUseFrame(blanks, botId, channelId, clientCmdId, command));
}

void WsManager::sendVoicePresence(const QString& channelId, const QString& type) {
  ensureConnected();
  write(ws::voicePresenceFrame(channelId, type));
}

void WsManager::sendVoiceKey(const QString& channelId, int keyVersion, const QJsonArray& recipients) {
  // Checked before the list, so even an empty one throws when there is no connection.
  ensureConnected();
  // A key for nobody is not sent.
  if (recipients.isEmpty()) return;
  write(ws::voiceKeyFrame(channelId, keyVersion, recipients));
}

// Unlike sendVoiceKey, an empty recipient list does not end the call early here.
void WsManager::sendCallSignal(const QString& callId, const QString& conversationId, const QJsonArray& recipients,
                               const QString& type, bool video) {
  ensureConnected();
  write(ws::callSignalFrame(callId, conversationId, recipients, type, video));
}

void WsManager::sendCallControl(const QString& callId, const QString& conversationId, const QString& peerUserId,
                                const QString& type) {
  ensureConnected();
  write(ws::callControlFrame(callId, conversationId, peerUserId, type));
}

}  // namespace ravok::network
