/*
 * Takes in pushes as flat text maps: checks that one is meant for this device, parses it by kind
 * and draws the notification it calls for. backgroundPushEntry queues each push in PushTurns,
 * which waits for the worker's own gate and then for a process-wide name;
 * BackgroundPushIntake::handle then picks one of four paths. Chat and secret messages go through
 * the database and the message processor, a channel summary is only unsealed, and a friend event
 * is drawn from its own fields. The registry of turn names is shared between workers and guarded
 * by its mutex.
 */
#include "features/notifications/push_intake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTimeZone>
#include <exception>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/storage/people_queries.h"
#include "features/notifications/notifications_log.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::notifications {
namespace {

const QString kType = QStringLiteral("type");

QString typeOf(const PushData& push) { return push.value(kType); }
bool carriesCall(const PushData& push) { return push.contains(QStringLiteral("call_id")); }

// Strict base64; none on a decoding error. Empty text gives empty bytes.
std::optional<QByteArray> base64(const QString& text) {
  // A character outside Latin-1 becomes "?" in toLatin1, which is not in the base64 alphabet, so
  // such text fails here as well. Callers that need content must test for empty bytes themselves.
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

// Gives none for empty text, for a fraction such as "4.2" and for a number past qint64; " 42 "
// reads as 42. Callers choose between a fallback and refusing the push.
std::optional<qint64> integer(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

QDateTime serverTime(const PushData& push, Clock& clock) {
  const std::optional<qint64> ms = integer(push.value(QStringLiteral("server_ts")));
  return QDateTime::fromMSecsSinceEpoch(ms.value_or(clock.nowMs()), QTimeZone::utc());
}

// The optional "key_hand_out": none when absent or empty; a decoding error fails the parse.
bool handOut(const PushData& push, std::optional<QByteArray>& out) {
  // The result says whether the parse may go on, not whether there was a value: for empty text it
  // is true and the output stays as it was.
  const QString text = push.value(QStringLiteral("key_hand_out"));
  if (text.isEmpty()) return true;
  out = base64(text);
  return out.has_value();
}

// Empty text and unknown text part ways here: no level gives inherit, which secret() shows like
// every message, while a word not listed here gives mentionsOnly and so shows a message only if it
// mentions the user.
network::NotificationLevel levelOf(const QString& text) {
  if (text.isEmpty()) return network::NotificationLevel::inherit;
  if (text == QLatin1String("every_message")) return network::NotificationLevel::everyMessage;
  if (text == QLatin1String("never")) return network::NotificationLevel::never;
  return network::NotificationLevel::mentionsOnly;
}

// The process's registry of named turns, shared by its workers.
struct TurnNames {
  // Guards both members below, since workers on other threads use the same registry. It is held
  // for single lookups and changes and never across a co_await, where a suspended coroutine would
  // keep the other workers out.
  QMutex lock;
  QHash<QString, quint64> holders;
  // The last number handed out. It is raised before use, so the first holder is 1, and 0 can stand
  // for "no holder" when a name is looked up.
  quint64 next = 0;
};
TurnNames& turnNames() {
  // The object is never deleted, so a release that runs while the process shuts down still finds
  // the registry. The language makes the first call's initialisation safe between threads.
  static TurnNames* names = new TurnNames;  // lives as long as the process
  return *names;
}

}  // namespace

bool isPushForSignedInDevice(const PushData& push, std::optional<qint64> deviceId,
                             const std::optional<QString>& userId) {
  const QString recipient = push.value(QStringLiteral("recipient_id"));
  const QString recipientDevice = push.value(QStringLiteral("recipient_device_id"));
  // Both fields are needed to name a recipient; with either one missing the push counts as
  // addressed to nobody in particular and is accepted.
  if (recipient.isEmpty() || recipientDevice.isEmpty()) return true;
  if (!userId || !deviceId) return false;
  const std::optional<qint64> device = integer(recipientDevice);
  // This compares two optionals. A device id that is not a number gives none, and since deviceId
  // is known to hold a value here, none never matches it. " AB1 " and "ab1" are the same user.
  return recipient.trimmed().toLower() == userId->trimmed().toLower() && device == deviceId;
}

QCoro::Task<bool> isPushForThisInstall(PushData push, storage::SignedInDevice& session) {
  const std::optional<QString> userId = co_await session.getUserId();
  const std::optional<qint64> deviceId = co_await session.getDeviceId();
  co_return isPushForSignedInDevice(push, deviceId, userId);
}

bool isFriendPush(const PushData& push) { return typeOf(push) == QLatin1String("friend"); }
bool isSecretMessagePush(const PushData& push) {
  return !carriesCall(push) && typeOf(push) == QLatin1String("secret_msg");
}
bool isChannelMessagePush(const PushData& push) {
  return !carriesCall(push) && typeOf(push) == QLatin1String("channel_msg");
}
bool isChatMessagePush(const PushData& push) {
  const QString type = typeOf(push);
  return !carriesCall(push) && (type.isEmpty() || type == QLatin1String("msg"));
}

QString FriendPush::title() const { return identity::resolveUserName(displayName, userId, username); }

std::optional<FriendPush> parseFriendPush(const PushData& push) {
  if (!isFriendPush(push)) return std::nullopt;
  FriendPush out;
  const QString kind = push.value(QStringLiteral("kind"));
  if (kind == QLatin1String("request")) {
    out.kind = FriendPushKind::request;
  } else if (kind == QLatin1String("accept")) {
    out.kind = FriendPushKind::accept;
  } else {
    // A friend push of another kind yields none. In handle() it then matches none of the message
    // types either, so nothing is drawn for it.
    return std::nullopt;
  }
  out.username = push.value(QStringLiteral("from_username"));
  if (out.username.isEmpty()) return std::nullopt;
  out.userId = push.value(QStringLiteral("from_user_id"));
  // The lookup keeps an absent name apart from one that is present but empty, a difference that
  // value() would lose.
  const auto display = push.constFind(QStringLiteral("from_display_name"));
  if (display != push.cend()) out.displayName = *display;
  return out;
}

std::optional<SecretPush> parseSecretPush(const PushData& push, Clock& clock) {
  if (!isSecretMessagePush(push)) return std::nullopt;
  SecretPush out;
  sync::SecretInboundMessage& m = out.message;
  m.channelId = push.value(QStringLiteral("channel_id"));
  m.clientMessageId = push.value(QStringLiteral("client_msg_id"));
  m.senderUserId = push.value(QStringLiteral("sender_id"));
  // The ciphertext is not among the required fields: empty text decodes to empty bytes, and that
  // is what isWakeOnly() tests. Text that is not base64 still refuses the push.
  if (m.channelId.isEmpty() || m.clientMessageId.isEmpty() || m.senderUserId.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> ciphertext = base64(push.value(QStringLiteral("ciphertext")));
  if (!ciphertext || !handOut(push, m.keyHandOut)) return std::nullopt;
  m.ciphertext = *ciphertext;
  m.senderDeviceId = integer(push.value(QStringLiteral("sender_device_id"))).value_or(1);
  m.messageType = int(integer(push.value(QStringLiteral("msg_type"))).value_or(0));
  m.serverTime = serverTime(push, clock);
  out.level = levelOf(push.value(QStringLiteral("level")));
  return out;
}

std::optional<sync::InboundMessage> parseChatPush(const PushData& push, Clock& clock) {
  if (!isChatMessagePush(push)) return std::nullopt;
  sync::InboundMessage m;
  m.conversationId = push.value(QStringLiteral("conv_id"));
  m.senderUserId = push.value(QStringLiteral("sender_id"));
  m.messageId = push.value(QStringLiteral("message_id"));
  const QString ciphertext = push.value(QStringLiteral("ciphertext"));
  // Unlike a secret push, a chat push without ciphertext is refused, and a missing "msg_type" is
  // refused below rather than read as 0. Only the sender's device (1) and the time have fallbacks.
  if (m.conversationId.isEmpty() || m.senderUserId.isEmpty() || m.messageId.isEmpty() || ciphertext.isEmpty())
    return std::nullopt;
  const std::optional<qint64> type = integer(push.value(QStringLiteral("msg_type")));
  const std::optional<QByteArray> bytes = base64(ciphertext);
  if (!type || !bytes || !handOut(push, m.keyHandOut)) return std::nullopt;
  m.ciphertext = *bytes;
  m.messageType = int(*type);
  m.senderDeviceId = integer(push.value(QStringLiteral("sender_device_id"))).value_or(1);
  m.serverTime = serverTime(push, clock);
  return m;
}

std::optional<QByteArray> channelPushSealed(const PushData& push) {
  const std::optional<QByteArray> sealed = base64(push.value(QStringLiteral("sealed")));
  if (!sealed || sealed->isEmpty()) return std::nullopt;
  return sealed;
}

std::optional<ChannelBox> ChannelBox::parse(const QByteArray& plaintext) {
  const QJsonDocument json = QJsonDocument::fromJson(plaintext);
  if (!json.isObject()) return std::nullopt;
  const QJsonObject o = json.object();
  // A field that is missing or not a string reads as empty text, so an odd field does not spoil
  // the rest of the summary. The flag "bot" is stricter: only a JSON true counts, not the text
  // "true".
  const auto text = [&o](const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
  };
  ChannelBox box{text("server"), text("channel"), text("sender"), text("text"), o.value(QStringLiteral("bot")) == true,
                 std::nullopt};
  const QString attachment = text("attachment");
  if (!attachment.isEmpty()) box.attachment = attachment;
  return box;
}

NotificationContent channelPushContent(const l10n::AppLocalizations& texts, const ChannelBox& box, bool previewsOn,
                                       const QString& senderId) {
  const QString sender = box.sender.trimmed();
  // A sender of blanks only counts as missing and gets the short label made from the id. The bot
  // mark is added after that choice, so "Bell" becomes "Bell (bot)" and a bot without a name is
  // marked too.
  QString label = sender.isEmpty() ? identity::shortUserLabel(senderId) : sender;
  if (box.bot) label += QStringLiteral(" (bot)");
  QString body = box.text;
  if (box.attachment) body = mediaNotificationStandIn(texts, box.text, *box.attachment);
  body = mentions::mentionPlainText(texts, body, mentions::MentionDirectory{});
  return NotificationPresenter::secretChannelContent(texts, box.channel, body, previewsOn, label, senderId, box.server);
}

// Waiters are not queued: whoever tries first after a release gets the name. A try comes before
// each look at the deadline, so a free name is taken even when time is up. Begun at 1000 ms, the
// deadline is 21000 ms; a waiter that finds the name still held then goes ahead with a release
// that does nothing, leaving the holder's entry alone.
QCoro::Task<std::function<void()>> processWideTurn(Clock& clock) {
  const QString name = QStringLiteral("ravok.push.turn");
  const qint64 deadline = clock.nowMs() + kProcessTurnLimit.count();
  TurnNames& names = turnNames();
  quint64 mine = 0;
  {
    const QMutexLocker locked(&names.lock);
    mine = ++names.next;
  }
  for (;;) {
    {
      const QMutexLocker locked(&names.lock);
      if (!names.holders.contains(name)) {
        names.holders.insert(name, mine);
        break;
      }
    }
    if (clock.nowMs() >= deadline) co_return std::function<void()>([] {});  // ahead without the turn
    co_await clock.delay(Millis(50));
  }
  co_return std::function<void()>([name, mine] {
    TurnNames& held = turnNames();
    const QMutexLocker locked(&held.lock);
    // Removes the name only while it is held under this turn's own number. If turn 3 has released
    // it and turn 4 holds it, a second call of turn 3's release changes nothing.
    if (held.holders.value(name) == mine) held.holders.remove(name);
  });
}

QCoro::Task<void> PushTurns::take(std::function<QCoro::Task<void>()> body) {
  // The worker's own gate comes first, so that at most one push of these turns at a time polls for
  // the process-wide name and the others keep their arrival order.
  auto wait = chain_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  const std::function<void()> release = co_await processWideTurn(clock_);
  // The error is kept so that the name is released before it goes on to the caller. Without that,
  // the name would stay held and every later turn would wait out the full limit.
  std::exception_ptr failed;
  try {
    co_await body();
  } catch (...) {
    failed = std::current_exception();
  }
  release();
  if (failed) std::rethrow_exception(failed);
}

QCoro::Task<void> drawConversationPlan(MessageNotifications& notifications, const sync::InboundPlan& plan,
                                       QString conversationId, bool previewsOn, QString ownUserId) {
  const bool stored = plan.kind == sync::InboundPlanKind::stored;
  const bool changed = plan.kind == sync::InboundPlanKind::changed;
  // A failed plan draws nothing here; chat() adds the placeholder for it. A stored plan without
  // notify stays silent, while a changed one still redraws, so that a notification does not go on
  // showing the old text.
  if ((stored || changed) && plan.notify) {
    co_await notifications.showConversation(conversationId, previewsOn, ownUserId);
  } else if (changed) {
    co_await notifications.redrawConversation(conversationId, previewsOn, ownUserId);
  }
}

// A push for another user or device ends here, before any notification or database work. A type
// that none of the tests knows draws nothing, and so does a message type that carries "call_id".
QCoro::Task<void> BackgroundPushIntake::handle(PushData push) {
  const bool ours = co_await isPushForThisInstall(push, *parts_.session);
  if (!ours) co_return;
  if (const std::optional<FriendPush> friendPush = parseFriendPush(push)) {
    co_await friendEvent(*friendPush);
  } else if (isSecretMessagePush(push)) {
    co_await secret(push);
  } else if (isChannelMessagePush(push)) {
    co_await channel(push);
  } else if (isChatMessagePush(push)) {
    co_await chat(push);
  }
}

QCoro::Task<void> BackgroundPushIntake::showPlaceholder(QString conversationId) {
  const NotificationContent placeholder = NotificationPresenter::placeholder(parts_.texts());
  co_await parts_.gateway->showChatContent(placeholder.body, conversationId, placeholder.title);
}

// Errors stop here on purpose: chat() calls this inside its try, after drawing, and an escaping
// error would make it draw the placeholder for a message that was already handled. Without a token
// nothing is sent.
QCoro::Task<void> BackgroundPushIntake::ackBestEffort(QString messageId) {
  try {
    const std::optional<QString> token = co_await parts_.accessToken();
    if (token && !token->isEmpty()) co_await parts_.sendAck(*token, messageId);
  } catch (const std::exception&) {
    // The service delivers it again later.
  }
}

QCoro::Task<void> BackgroundPushIntake::connectBestEffort() {
  try {
    const std::optional<QString> token = co_await parts_.accessToken();
    if (token && !token->isEmpty()) co_await parts_.wakeConnect(*token);
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> BackgroundPushIntake::chat(PushData push) {
  const QString conversationId = push.value(QStringLiteral("conv_id"));
  const std::optional<sync::InboundMessage> message = parseChatPush(push, *parts_.clock);
  if (!message) {
    co_await showPlaceholder(conversationId);
    co_return;
  }
  // C++ does not allow co_await inside a catch handler, so the error is carried out of it and the
  // placeholder is drawn afterwards.
  std::exception_ptr failed;
  try {
    const std::optional<PushMachinery> machinery = co_await parts_.openMachinery();
    // Without machinery there is nothing to decrypt with: no notification is drawn and no
    // acknowledgement sent, but the close at the end still runs.
    if (machinery) {
      const std::optional<QString> self = co_await parts_.session->getUserId();
      const QString own = self.value_or(QString());
      sync::InboundIntakeContext context{false, own, false};
      const sync::InboundPlan plan = co_await machinery->processor->intake(*message, std::move(context));
      MessageNotifications notifications(*parts_.gateway, parts_.texts, *machinery->database);
      co_await drawConversationPlan(notifications, plan, conversationId, machinery->previewsOn, own);
      if (plan.kind == sync::InboundPlanKind::failed) co_await showPlaceholder(conversationId);
      // Acknowledged only after the intake and the drawing. The further ids are acknowledged
      // whatever this flag says, each on its own, so one that fails does not hold up the next.
      if (plan.acknowledge) co_await ackBestEffort(plan.messageId);
      for (const QString& further : plan.furtherIds) co_await ackBestEffort(further);
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) {
    log::failure(logCategory(), QStringLiteral("bg decrypt push"), describeException(failed));
    co_await showPlaceholder(conversationId);
  }
  co_await parts_.closeDatabase();
}

QCoro::Task<void> BackgroundPushIntake::secret(PushData push) {
  const std::optional<SecretPush> parsed = parseSecretPush(push, *parts_.clock);
  if (!parsed) co_return;
  // An empty message only asks the app to connect, so it is answered before the database is opened
  // and there is nothing to close.
  if (parsed->isWakeOnly()) {
    co_await connectBestEffort();
    co_return;
  }
  std::exception_ptr failed;
  try {
    const std::optional<PushMachinery> machinery = co_await parts_.openMachinery();
    if (machinery) {
      const std::optional<QString> own = co_await parts_.session->getUserId();
      const std::optional<qint64> device = co_await parts_.session->getDeviceId();
      sync::SecretIntakeContext context{false, own, device.value_or(0)};
      const sync::SecretInboundPlan plan = co_await machinery->processor->secretIntake(parsed->message, context);
      MessageNotifications notifications(*parts_.gateway, parts_.texts, *machinery->database);
      if (plan.outcome == sync::SecretIntakeOutcome::changed) {
        co_await notifications.redrawSecretChannel(parsed->message.channelId, machinery->previewsOn);
      } else if (plan.stored && !plan.stored->fromSelf) {
        // The sender's id is copied into the closure, so the read does not depend on the plan. The
        // block is looked up after the intake: a blocked sender's message is stored but not shown.
        auto read = [sender = plan.stored->senderUserId](storage::Connection& c) {
          return storage::isUserBlocked(c, sender);
        };
        const bool blocked = co_await machinery->database->run(std::move(read));
        bool shows = false;
        switch (parsed->level) {
          case network::NotificationLevel::never:
            break;
          case network::NotificationLevel::mentionsOnly:
            shows = plan.stored->mentionsMe;
            break;
          // Takes everyMessage and inherit, so a push that names no level is shown.
          default:
            shows = true;
        }
        if (shows && !blocked) co_await notifications.showSecretChannel(*plan.stored, machinery->previewsOn);
      }
    }
  } catch (...) {
    failed = std::current_exception();
  }
  // Unlike chat(), a failure here leaves only a log line and draws no placeholder.
  if (failed) log::failure(logCategory(), QStringLiteral("bg secret push"), describeException(failed));
  co_await parts_.closeDatabase();
}

QCoro::Task<void> BackgroundPushIntake::channel(PushData push) {
  const QString channelId = push.value(QStringLiteral("channel_id"));
  if (channelId.isEmpty()) co_return;
  std::optional<ChannelBox> box;
  // The box stays empty if the sealed bytes are missing, cannot be opened or do not hold a JSON
  // object; each of these ends in the placeholder below, so the user still learns that something
  // came.
  if (const std::optional<QByteArray> sealed = channelPushSealed(push)) {
    const std::optional<QByteArray> plaintext = co_await parts_.openSealed(*sealed);
    if (plaintext) box = ChannelBox::parse(*plaintext);
  }
  const bool previews = co_await parts_.previewsOn();
  const l10n::AppLocalizations texts = parts_.texts();
  const NotificationContent content =
      box ? channelPushContent(texts, *box, previews, push.value(QStringLiteral("sender_id")))
          : NotificationPresenter::placeholder(texts);
  std::optional<QString> messageId = push.value(QStringLiteral("message_id"));
  // An empty id is turned into none, so the gateway is not given empty text as if it were a
  // message's id.
  if (messageId->isEmpty()) messageId.reset();
  co_await parts_.gateway->showSecretChannel(content.body, channelId, std::move(messageId), content.title);
}

QCoro::Task<void> BackgroundPushIntake::friendEvent(FriendPush push) {
  std::optional<QString> picture;
  // The picture is only an extra: if it cannot be had, the friend notification is drawn without
  // one.
  try {
    picture = co_await parts_.senderPicture(push.userId);
  } catch (const std::exception&) {
    picture.reset();
  }
  co_await parts_.gateway->showFriend(friendPushActionPhrase(parts_.texts(), push.kind), push.userId, picture,
                                      push.title());
}

QCoro::Task<void> backgroundPushEntry(PushTurns& turns, BackgroundPushIntake& intake, PushData push) {
  // The push is copied into the closure because its turn may come much later. The intake is held
  // by reference and must outlive the wait. The closure only returns handle()'s task and is no
  // coroutine itself, so that task does not rely on the closure's captures.
  auto body = [&intake, push]() { return intake.handle(push); };
  co_await turns.take(std::move(body));
}

}  // namespace ravok::notifications
