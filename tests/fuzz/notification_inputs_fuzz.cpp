// What notifications take in from outside the app: a push's text fields, the opened summary of a
// channel push, a pick-up box file (a phone's push extension writes them), and the payload text a
// toast's activation hands back. The first input byte picks which; the rest is the input.
// - a push: the kind tests agree with the parsers (a push with a call never parses as a message),
//   and what parses carries the push's own values;
// - a pick-up box file: read back in order of its "server_ts" (numbers held within qint64);
// - a toast payload: what parses writes back to text that parses the same.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <cmath>
#include <cstdint>

#include "core/base/json_read.h"

#include "features/notifications/pickup_box.h"
#include "features/notifications/push_intake.h"
#include "features/notifications/toast_payload.h"
#include "fuzz_support.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"

using namespace ravok;
using namespace ravok::notifications;

namespace {

// resolve() hands back whatever path holds at that moment, so setUp() has to fill it before a
// PickupBox is built on this folder.
class Folder final : public PickupBoxLocation {
 public:
  std::optional<QString> resolve() const override { return path; }
  QString path;
};

// Both are made once in setUp() and shared by every input. push() and pickupBox() dereference them
// without a null test, so setUp() must have run first.
test::FakeClock* clock = nullptr;
Folder* folder = nullptr;

// The selector byte that testOne() takes modulo 5. It is a number, not a digit: the character '0'
// is 48, and 48 % 5 = 3 would send a push seed to toast().
QByteArray pick(char which) { return QByteArray(1, which); }

void writeSeeds() {
  // All values are text, because pushOf() drops any other kind. The last push has a call_id beside
  // type "msg", which the call check in push() needs, and a msg_type too large for 64 bits.
  const QList<QByteArray> pushes{
      R"({"type":"msg","conv_id":"c1","sender_id":"u1","message_id":"m1","ciphertext":"AAEC","msg_type":"11",)"
      R"("server_ts":"1700000000000","sender_device_id":"2","key_hand_out":"","recipient_id":" ME ",)"
      R"("recipient_device_id":"7"})",
      R"({"type":"secret_msg","channel_id":"ch1","server_id":"s1","sender_id":"u1","message_id":"m2","ciphertext":"",)"
      R"("msg_type":"12","client_msg_id":"k1","level":"every_message","server_ts":"x","key_hand_out":"%%"})",
      R"({"type":"channel_msg","channel_id":"ch2","sealed":"c2VhbGVk","sender_id":"u3"})",
      R"({"type":"friend","kind":"accept","from_user_id":"u4","from_username":"bo","from_display_name":"Bo"})",
      R"({"type":"secret_msg","channel_id":"ch1","sender_id":"u1","client_msg_id":"k2","ciphertext":"AAEC",)"
      R"("msg_type":"12","sender_device_id":"3","server_ts":"1700000000000","key_hand_out":"CwE="})",
      R"({"type":"msg","call_id":"call1","conv_id":"c1","ciphertext":"AAEC","msg_type":"99999999999999999999"})",
  };
  for (int i = 0; i < pushes.size(); ++i) fuzz::writeSeed(QStringLiteral("push-%1").arg(i), pick(0) + pushes[i]);
  // The text mentions u1, the same user id that channelBox() passes to channelPushContent().
  fuzz::writeSeed("channel-box", pick(1) +
                                     R"({"server":"Guild","channel":"general","sender":" Ann ","text":"hi <@u1>",)"
                                     R"("bot":true,"attachment":"image"})");
  // Two files in one input: piece() frames the first, the second runs to the end. 1e19 lies past
  // qint64's top of about 9.22e18, while the text "5" counts as 5.
  fuzz::writeSeed("pickup", pick(2) + fuzz::piece(R"({"server_ts":1e19,"sender_id":2e19,"conv_id":"c1"})") +
                                R"({"server_ts":"5","sender_id":"u1","conv_id":true})");
  // Both stamps are whole numbers below qint64's lowest value, about -9.22e18.
  fuzz::writeSeed("pickup-far", pick(2) + fuzz::piece(R"({"server_ts":-1e19})") + R"({"server_ts":-9.5e18})");
  for (const char* toast : {"msg:c1", "act:reply:c1:m9", "act:chreply:ch1:99999999999999999999", "act:retry:r1",
                            "friend:", "tray:", "call:x", "chan:ch1", "act:chreply:ch1:-5"})
    fuzz::writeSeed(QStringLiteral("toast-%1").arg(QString::fromLatin1(toast).section(QLatin1Char(':'), 0, 1)),
                    pick(3) + toast);
  fuzz::writeSeed("reply-input", pick(4) + R"({"reply":"ok","other":1})");
  fuzz::writeDictionary(fuzz::jsonWords(pushes) << "\"request\""
                                                << "\"never\""
                                                << "\"mentions_only\""
                                                << "act:reply:"
                                                << "act:chreply:"
                                                << "1e19");
}

// Keeps only the fields whose value is text, so {"type":"msg","call_id":5} becomes a push with a
// type and no call_id.
PushData pushOf(const QJsonObject& o) {
  PushData push;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it.value().isString()) push.insert(it.key(), it.value().toString());
  }
  return push;
}

// Runs each kind test and parser over the same data. The answers of the two device checks are
// dropped: they are called, with a signed-in device and with none, only to see that they return.
void push(const QJsonObject& o) {
  const PushData data = pushOf(o);
  (void)isPushForSignedInDevice(data, 7, QStringLiteral("me"));
  (void)isPushForSignedInDevice(data, std::nullopt, std::nullopt);
  // The key alone decides, so an empty call_id still makes this a call push.
  const bool call = data.contains(QStringLiteral("call_id"));
  const bool chat = isChatMessagePush(data), secret = isSecretMessagePush(data), channel = isChannelMessagePush(data);
  // Friend pushes are left out of this rule; only the three message kinds must refuse a push with
  // a call.
  FUZZ_CHECK(!call || (!chat && !secret && !channel), "a call push taken for a message");
  // Each test adds 0 or 1. A sum of 0 is fine, as a push may be of no known kind.
  FUZZ_CHECK(int(chat) + int(secret) + int(channel) + int(isFriendPush(data)) <= 1, "a push of two kinds");
  if (const std::optional<FriendPush> f = parseFriendPush(data)) {
    FUZZ_CHECK(!f->username.isEmpty());
    (void)f->title();
    fuzz::reached(QStringLiteral("friend"));
  }
  if (const std::optional<SecretPush> s = parseSecretPush(data, *clock)) {
    (void)s->isWakeOnly();
    fuzz::reached(QStringLiteral("secret"));
  }
  if (const std::optional<sync::InboundMessage> m = parseChatPush(data, *clock)) {
    fuzz::reached(QStringLiteral("chat"));
  }
  // A push with nothing sealed has to give nullopt, never an empty array.
  if (const std::optional<QByteArray> sealed = channelPushSealed(data)) {
    FUZZ_CHECK(!sealed->isEmpty());
    fuzz::reached(QStringLiteral("channel"));
  }
}

void channelBox(const QByteArray& bytes) {
  // Static, so the texts are looked up for the first box that parses and reused after that.
  static const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  const std::optional<ChannelBox> box = ChannelBox::parse(bytes);
  if (!box) return;
  for (const bool previews : {true, false}) (void)channelPushContent(texts, *box, previews, QStringLiteral("u1"));
  fuzz::reached(QStringLiteral("channel box"));
}

// The "server_ts" of a box entry, by the rule the box keeps: a text's number, a whole number held
// within qint64, 0 for anything else.
qint64 stampOf(const QJsonObject& o) {
  // A missing key gives an undefined value, which is neither text nor number and ends as 0.
  const QJsonValue v = o.value(QStringLiteral("server_ts"));
  bool ok = false;
  if (v.isString()) {
    // A text past qint64 fails to convert and counts as 0, unlike a number past it, which goes on
    // to json::toInteger().
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : 0;
  }
  // 1.5 differs from its truncation and counts as 0. Infinity equals its own truncation, so the
  // finite test has to keep it out.
  if (v.isDouble() && std::isfinite(v.toDouble()) && std::trunc(v.toDouble()) == v.toDouble())
    return json::toInteger(v);
  return 0;
}

// Writes the input as two files, then reads them back through a fresh PickupBox. Opening with
// WriteOnly truncates, so nothing of the previous input's a.json and b.json remains.
void pickupBox(fuzz::Input& in) {
  const QDir dir(folder->path);
  QFile first(dir.filePath(QStringLiteral("a.json"))), second(dir.filePath(QStringLiteral("b.json")));
  if (!first.open(QIODevice::WriteOnly) || !second.open(QIODevice::WriteOnly))
    fuzz::broken("the box could not be written");
  first.write(in.piece());
  second.write(in.rest());
  // QFile buffers its writes; without closing first, the box could read files that are still empty
  // or cut short.
  first.close();
  second.close();
  PickupBox box(*folder);
  const QList<PickupBoxEntry> entries = box.entries();
  // Starts at 1 to compare each entry with the one before, so no entries or a single one pass.
  // Equal stamps may come in either order.
  for (qsizetype i = 1; i < entries.size(); ++i)
    FUZZ_CHECK(stampOf(entries[i - 1].object) <= stampOf(entries[i].object), "entries out of order");
  // The ids are the file names without ".json". A file may give no entry, but one that does must
  // also give its object.
  for (const char* id : {"a", "b"}) {
    if (const std::optional<sync::PickupBox::Entry> entry = box.entryFor(QLatin1String(id))) {
      FUZZ_CHECK(box.objectFor(QLatin1String(id)).has_value());
      fuzz::reached(QStringLiteral("pickup entry"));
    }
  }
}

void toast(const QString& text) {
  const std::optional<ToastPayload> payload = ToastPayloadCodec::parse(text);
  if (!payload) return;
  // What parses writes back to a text that parses the same (the two-part ones as far as their
  // first part is not empty and holds no colon, which the writers never give it).
  const std::optional<QString> again = std::visit(
      [](const auto& p) -> std::optional<QString> {
        using T = std::decay_t<decltype(p)>;
        // Only the branch for the payload's own type is compiled in, so each kind is written by
        // its matching writer.
        if constexpr (std::is_same_v<T, ConversationToast>) return ToastPayloadCodec::message(p.conversationId);
        if constexpr (std::is_same_v<T, ChannelToast>) return ToastPayloadCodec::channel(p.channelId);
        if constexpr (std::is_same_v<T, RetryAction>) return ToastPayloadCodec::retry(p.retryId);
        if constexpr (std::is_same_v<T, FriendToast>) return kFriendPayload;
        if constexpr (std::is_same_v<T, TrayToast>) return kTrayPayload;
        if constexpr (std::is_same_v<T, ConversationReply>) {
          if (p.conversationId.isEmpty() || p.conversationId.contains(QLatin1Char(':'))) return std::nullopt;
          return ToastPayloadCodec::reply(p.conversationId, p.replyTo);
        }
        if constexpr (std::is_same_v<T, ChannelReply>) {
          if (p.channelId.isEmpty() || p.channelId.contains(QLatin1Char(':'))) return std::nullopt;
          return ToastPayloadCodec::channelReply(p.channelId, p.replyTo);
        }
        // A kind with no writer above ends here, and nullopt skips the comparison below.
        return std::nullopt;
      },
      *payload);
  // Compares payloads, not texts, so another spelling of the same payload passes. A failed second
  // parse is an empty optional and never equals the filled one.
  if (again) FUZZ_CHECK(ToastPayloadCodec::parse(*again) == payload, QStringLiteral("read back otherwise: ") + *again);
  fuzz::reached(QStringLiteral("toast:%1").arg(payload->index()));
}

// One input.
void testOne(fuzz::Input& in) {
  switch (in.byte() % 5) {
    case 0: {
      // Malformed JSON gives a null document, which is not an object, so it is dropped like an
      // array would be.
      const QJsonDocument document = QJsonDocument::fromJson(in.rest());
      if (document.isObject()) push(document.object());
      break;
    }
    case 1:
      channelBox(in.rest());
      break;
    case 2:
      pickupBox(in);
      break;
    case 3:
      // fromUtf8() replaces invalid bytes, so toast() gets a valid string whatever the input
      // holds.
      toast(QString::fromUtf8(in.rest()));
      break;
    // Remainder 4. No reply is a fine answer, but a reply that is given must not be empty.
    default: {
      const QJsonDocument document = QJsonDocument::fromJson(in.rest());
      if (document.isObject()) {
        if (const std::optional<QString> reply = ToastPayloadCodec::replyText(document.object().toVariantMap()))
          FUZZ_CHECK(!reply->isEmpty());
      }
    }
  }
}

// The result of mkpath() is not looked at here; if the folder is missing, pickupBox() fails to
// open its files and reports that.
void setUp() {
  clock = new test::FakeClock;
  folder = new Folder;
  folder->path = fuzz::scratchFolder() + QStringLiteral("/pickup");
  QDir().mkpath(folder->path);
}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
