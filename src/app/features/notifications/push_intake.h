#pragma once
// Pushes the service delivers while the app does not run (phone builds): the test that a push is
// meant for the signed-in device, the parsers of its four kinds (direct or group message, secret-
// channel message, channel message summary, friend event), the turns that keep pushes from
// running side by side, the background entry that takes one in and draws its notification, and
// the drawing of a conversation's plan. Nothing on this desktop installs the entry or receives a
// push; the type tests also serve pushes that arrive while the app runs.
//
// Main thread. Parsers yield none for data they cannot use; the entry never fails (what goes
// wrong is a log line, and a chat push that cannot be shown draws the placeholder).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/network/server_invite_api.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "core/sync/inbound_message_processor.h"
#include "features/notifications/message_notifications.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_texts.h"

namespace ravok::notifications {

// Text keys to text values: numbers and flags arrive as text.
using PushData = QHash<QString, QString>;

// True without a recipient; else only for this user (case and surrounding spaces aside) and device.
bool isPushForSignedInDevice(const PushData& push, std::optional<qint64> deviceId,
                             const std::optional<QString>& userId);
QCoro::Task<bool> isPushForThisInstall(PushData push, storage::SignedInDevice& session);

// A push that carries "call_id" is never a message push.
bool isFriendPush(const PushData& push);
bool isSecretMessagePush(const PushData& push);
bool isChannelMessagePush(const PushData& push);
// "type" "msg", empty or absent.
bool isChatMessagePush(const PushData& push);

struct FriendPush {
  FriendPushKind kind = FriendPushKind::request;
  QString userId;  // empty when absent
  QString username;
  std::optional<QString> displayName;
  // The sender by the user-label rule.
  QString title() const;
};
// "kind" "request" or "accept" and a username; none otherwise.
std::optional<FriendPush> parseFriendPush(const PushData& push);

struct SecretPush {
  sync::SecretInboundMessage message;
  network::NotificationLevel level = network::NotificationLevel::inherit;
  bool isWakeOnly() const { return message.ciphertext.isEmpty(); }
};
// The time of parsing stands in for a missing or bad "server_ts".
std::optional<SecretPush> parseSecretPush(const PushData& push, Clock& clock = Clock::system());
std::optional<sync::InboundMessage> parseChatPush(const PushData& push, Clock& clock = Clock::system());

// The "sealed" bytes; none when empty, absent or not base64.
std::optional<QByteArray> channelPushSealed(const PushData& push);

// A channel push's opened summary.
struct ChannelBox {
  QString server;
  QString channel;
  QString sender;
  QString text;
  bool bot = false;
  std::optional<QString> attachment;
  // None for bytes that are not a JSON object.
  static std::optional<ChannelBox> parse(const QByteArray& plaintext);
};
NotificationContent channelPushContent(const l10n::AppLocalizations& texts, const ChannelBox& box, bool previewsOn,
                                       const QString& senderId);

// A process-wide turn: the name "ravok.push.turn" in the process's registry, tried every 50 ms;
// after 20 s the turn goes ahead without it. Yields the release.
inline constexpr Millis kProcessTurnLimit{20'000};
QCoro::Task<std::function<void()>> processWideTurn(Clock& clock);

// One push at a time in arrival order within a worker, and across the process's workers under the
// process-wide turn. An error ends its own turn only.
class PushTurns {
 public:
  explicit PushTurns(Clock& clock = Clock::system()) : clock_(clock) {}
  QCoro::Task<void> take(std::function<QCoro::Task<void>()> body);

 private:
  Clock& clock_;
  SerialGate chain_;
};

// The plan's notification: a stored or changed plan that says notify draws, a changed one that
// does not redraws, anything else nothing.
QCoro::Task<void> drawConversationPlan(MessageNotifications& notifications, const sync::InboundPlan& plan,
                                       QString conversationId, bool previewsOn, QString ownUserId);

// What decrypts and stores a push outside the running app.
struct PushMachinery {
  bool previewsOn = true;
  sync::InboundMessageProcessor* processor = nullptr;
  storage::AppDatabase* database = nullptr;
};

// The background entry over what a worker of its own makes for each push.
class BackgroundPushIntake {
 public:
  struct Parts {
    storage::SignedInDevice* session = nullptr;
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // The localisations of the effective language, read from the platform's locales.
    NotificationGateway::Texts texts;
    NotificationGateway* gateway = nullptr;  // made and initialised for this push
    // The database opened and the services over it; none when the device has no identity key.
    std::function<QCoro::Task<std::optional<PushMachinery>>()> openMachinery;
    std::function<QCoro::Task<void>()> closeDatabase;
    // The sender's cached picture (the database opened and closed for it); none on any failure.
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> senderPicture;
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray sealed)> openSealed;
    std::function<QCoro::Task<bool>()> previewsOn;
    // Over the service's acknowledgement socket, and a plain socket that wakes the service.
    std::function<QCoro::Task<bool>(QString accessToken, QString messageId)> sendAck;
    std::function<QCoro::Task<void>(QString accessToken)> wakeConnect;
    Clock* clock = nullptr;
  };
  explicit BackgroundPushIntake(Parts parts) : parts_(std::move(parts)) {}

  QCoro::Task<void> handle(PushData push);

 private:
  QCoro::Task<void> chat(PushData push);
  QCoro::Task<void> secret(PushData push);
  QCoro::Task<void> channel(PushData push);
  QCoro::Task<void> friendEvent(FriendPush push);
  QCoro::Task<void> showPlaceholder(QString conversationId);
  QCoro::Task<void> ackBestEffort(QString messageId);
  QCoro::Task<void> connectBestEffort();

  Parts parts_;
};

// The entry a push provider calls for each push: its handling inside this worker's turns.
QCoro::Task<void> backgroundPushEntry(PushTurns& turns, BackgroundPushIntake& intake, PushData push);

}  // namespace ravok::notifications
