#pragma once
// The one WebSocket of the signed-in device. It connects with the stored access token, reconnects
// with a jittered back-off, follows connectivity and the app's pause, turns inbound frames into
// events and writes the outbound frames. Nothing in it knows about messages: consumers connect to
// its signals and call its send operations. A wss handshake refused for the service's certificate
// is a failed connect like any other: logged once by the channel and retried on the back-off.
//
// The socket refreshes no token by itself: an upgrade refused with HTTP 401 asks the HTTP client's
// one refresh path (which shares a refresh with every REST call and signs the session out when the
// refresh itself is refused), and connects again once a newer token is stored. Without that an idle
// app whose token expired while the socket was down would retry the dead token for good.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/ws_channel.h"
#include "core/network/ws_messages.h"
#include "core/storage/token_storage.h"

namespace ravok::network {

class ApiClient;

enum class WsConnectionState { Disconnected, Connecting, Connected, Reconnecting };

// One inbound frame: its type, and its payload when the frame carried an object there.
struct WsEvent {
  QString type;
  std::optional<QJsonObject> payload;
  bool operator==(const WsEvent&) const = default;
};

// A send while the socket is not connected.
class WsStateError : public std::logic_error {
 public:
  WsStateError() : std::logic_error("WebSocket not connected") {}
};

// The socket address: "/v1/ws" on the service's host and port, wss for an https service, and the
// access token as the only query parameter.
QUrl buildWsUri(const QString& baseAddress, const QString& accessToken);

// Parses one text frame; nullopt when it is not a JSON object with a string "type".
std::optional<WsEvent> tryParseWsEvent(const QString& text);

class WsManager : public QObject {
  Q_OBJECT
 public:
  // Reads the stored access token for each connect attempt; the socket keeps no copy.
  using AccessTokenReader = std::function<QCoro::Task<std::optional<QString>>()>;
  // The app-version headers of the upgrade request.
  using HeaderProvider = std::function<HeaderList()>;
  // The session generation the stored token belongs to, read just before the token.
  using GenerationReader = std::function<int()>;
  // Given the token an upgrade was refused with (HTTP 401) and its session generation: completes
  // true once a newer token of that session is stored, else false.
  using TokenRenewal = std::function<QCoro::Task<bool>(QString refusedToken, int generation)>;
  // A uniform draw from [0, 1) for the jitter.
  using RandomSource = std::function<double()>;
  using ChannelFactory =
      std::function<std::unique_ptr<WsChannel>(Clock&, const QUrl&, const HeaderList&, Millis pingInterval)>;

  struct Dependencies {
    Clock* clock = nullptr;
    QString baseAddress;  // empty: the address the app was built for
    AccessTokenReader accessToken;
    GenerationReader generation;                  // none: every token counts as generation 0
    TokenRenewal renewToken;                      // none: a refused token waits for another stored one
    HeaderProvider headers;                       // none: the app-version headers
    ConnectivityMonitor* connectivity = nullptr;  // none: connectivity is not followed
    RandomSource random;                          // none: a generator of its own
    ChannelFactory openChannel;                   // none: connectWsChannel
    std::optional<QSslConfiguration> tls;         // for connectWsChannel; none: the app's
  };

  static constexpr Millis kHandshakeTimeout{10000};
  static constexpr Millis kPingInterval{10000};
  static constexpr Millis kConnectsLimitWindow{60000};
  static constexpr Millis kAckDelay{100};
  static constexpr Millis kDefaultPauseGrace{60000};
  static constexpr qint64 kInitialBackoffMs = 1000;
  static constexpr qint64 kMaxBackoffMs = 30000;

  explicit WsManager(Dependencies deps, QObject* parent = nullptr);
  // The app's socket: the session's stored token, the service address the app was built for, the
  // app-version headers and the platform's connectivity monitor.
  explicit WsManager(storage::TokenStorage& tokens, Clock& clock = Clock::system(), QObject* parent = nullptr);

  // Reads the access token from the session store at every attempt.
  static AccessTokenReader storedAccessToken(storage::TokenStorage& tokens);
  static GenerationReader storedGeneration(storage::TokenStorage& tokens);
  // Renews a refused token through the HTTP client that `api` gives when asked.
  static TokenRenewal renewThrough(std::function<ApiClient&()> api);
  ~WsManager() override;

  WsConnectionState state() const { return state_; }
  // Between start() and stop(): the session wants the socket (a drop is reconnected).
  bool isStarted() const { return running_; }

  // Completes once the first connect attempt has been launched.
  QCoro::Task<void> start();
  // Completes once the socket is closed.
  QCoro::Task<void> stop();
  void onAppPaused(Millis grace = kDefaultPauseGrace);
  void onAppResumed();

  // Send operations. All but sendPresence throw WsStateError unless connected.
  void sendMessage(const QString& conversationId, const QString& messageId,
                   const QList<WsRecipientPayload>& recipients);
  void sendSenderKeyFrame(const SenderKeyFrame& frame);
  void sendAck(const QStringList& messageIds);
  void sendPresence(bool active);
  void sendRead(const QString& conversationId, qint64 readUpToTs);
  void sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                          const std::optional<QJsonObject>& attachment = std::nullopt, bool forwarded = false,
                          std::optional<qint64> replyTo = std::nullopt);
  void sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on);
  void sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text);
  void sendChannelDelete(const QString& channelId, qint64 messageId);
  void sendChannelForward(const QString& caption, const QString& clientMsgId, const QString& destChannelId,
                          const QString& sourceChannelId, const QString& sourceStorageKey);
  void sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                      const QString& clientCmdId, const QString& command);
  void sendVoicePresence(const QString& channelId, const QString& type);
  void sendVoiceKey(const QString& channelId, int keyVersion, const QJsonArray& recipients);
  void sendCallSignal(const QString& callId, const QString& conversationId, const QJsonArray& recipients,
                      const QString& type, bool video = false);
  void sendCallControl(const QString& callId, const QString& conversationId, const QString& peerUserId,
                       const QString& type);

  // Completes true once the service has answered a ping written after every frame sent so far on
  // the current connection, so it has read them all; false when not connected, or when that
  // connection ends before the answer (its frames may then be lost). One ping answers every
  // caller that was waiting when it was written.
  QCoro::Task<bool> confirmSent();

 signals:
  // Every state that is set, repeats included.
  void stateChanged(ravok::network::WsConnectionState state);
  void eventReceived(const ravok::network::WsEvent& event);
  // The upgrade was refused with HTTP 426.
  void refusedAsTooOld();
  // The service closed the socket with the reason "suspended".
  void closedAsSuspended();

 private:
  QCoro::Task<void> connectNow();
  void attach(WsChannel* channel);
  void onHandshakeDone(WsChannel* channel);
  void onHandshakeFailed(WsChannel* channel, int status);
  QCoro::Task<void> handleSocketClosed(WsChannel* channel);
  QCoro::Task<void> renewRefusedToken(QString refused, int generation);
  QCoro::Task<void> tearDownSocket();
  void scheduleReconnect();
  void waitOutConnectsLimit();
  void onConnectivityChanged(const QList<ConnectivityKind>& kinds);
  QCoro::Task<void> suspendForNoConnectivity();
  void onSocketText(const QString& text);
  void flushAcks();
  void writeAcks(qsizetype count);
  void ensureConnected() const;
  void write(const QJsonObject& frame);
  void publish(WsConnectionState state);
  void launch(const QString& what, QCoro::Task<void> task);

  Clock& clock_;
  QString baseAddress_;
  AccessTokenReader accessToken_;
  GenerationReader generation_;
  TokenRenewal renewToken_;
  HeaderProvider headers_;
  ConnectivityMonitor* connectivity_;
  RandomSource random_;
  ChannelFactory openChannel_;

  bool running_ = false;
  bool paused_ = false;
  bool connectInFlight_ = false;
  bool connectivitySubscribed_ = false;
  bool renewing_ = false;
  // A renewed token was tried at once since the last completed handshake: a further refusal waits
  // for the back-off, so that a service that refuses every token is not asked in a tight loop.
  bool renewedSinceConnected_ = false;
  WsConnectionState state_ = WsConnectionState::Disconnected;
  qint64 backoffMs_ = kInitialBackoffMs;
  WsChannel* current_ = nullptr;
  // The token the current socket was opened with and its session generation.
  QString currentToken_;
  int currentGeneration_ = 0;
  // Sockets whose close is under way; a new socket opens only after they are gone.
  QList<QPointer<WsChannel>> closing_;
  TimerHandle handshakeTimer_;
  TimerHandle reconnectTimer_;
  TimerHandle pauseTimer_;
  TimerHandle connectsLimitTimer_;
  TimerHandle ackTimer_;
  QStringList pendingAcks_;
};

}  // namespace ravok::network

Q_DECLARE_METATYPE(ravok::network::WsConnectionState)
Q_DECLARE_METATYPE(ravok::network::WsEvent)
