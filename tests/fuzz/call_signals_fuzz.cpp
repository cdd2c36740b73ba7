// The call and voice signalling frames of the socket, as the call and voice services take them in.
// The first input byte picks the frame's type (and whether the service's clock was sampled), the
// rest is its payload. The pairwise layer is a stand-in that opens any sealed bytes to themselves,
// unless they name a refusal, so that the services' own reading is what the run reaches: what they
// publish carries the payload's values read within range (numbers past qint64 held at its ends, a
// message type past int none), an invite older than the ring on the service's time line is never
// published, and a voice key's version stays within 0..2^32-1.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <limits>
#include <variant>

#include "core/base/json_read.h"
#include "core/calls/call_crypto.h"
#include "core/crypto/crypto_errors.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "fuzz_support.h"
#include "support/fake_call_signaling.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::roommedia;

namespace {

// Feeds one frame at a time to a newly built signalling service and compares what its listeners
// receive with a second reading of the same JSON. testOne picks the type and hands the payload to
// callFrame, voiceFrame or relayError by the type's prefix. Each of these builds its own Opener,
// crypto and service, so only the Ground that setUp makes outlives an input, and setUp has to run
// first. The Opener also records the delivery it was asked to open, which lets the checks see what
// a service passed on as well as what it published.
constexpr qint64 kNow = 1'700'000'000'000;

// Opens the bytes as the seed unless they begin with a refusal's name.
class Opener final : public calls::PairwiseSeal {
 public:
  QCoro::Task<Sealed> seal(QString, qint64, crypto::PayloadKind, QByteArray) override {
    co_return Sealed{QByteArray("sealed"), 11};
  }
  QCoro::Task<QByteArray> open(calls::SeedDelivery delivery, QByteArray bytes) override {
    // Recorded before the refusals below, so a delivery that fails to open can still be checked by
    // the caller.
    last = delivery;
    if (bytes.startsWith("bad")) throw std::runtime_error("MAC check failed");
    // A different exception type from the plain failure above, with the reason in it, so that a
    // service's handling of each kind is exercised.
    if (bytes.startsWith("repeat")) throw crypto::StrictCheckRefused(QStringLiteral("repeat"));
    if (bytes.startsWith("pin")) throw crypto::StrictCheckRefused(QStringLiteral("pin"));
    co_return bytes;
  }
  // Empty until open is called, which tells a frame dropped before opening from one that reached
  // the pairwise layer.
  std::optional<calls::SeedDelivery> last;
};

// What the services share across inputs: nothing of theirs, only what they are built over.
struct Ground {
  // Must stay declared before the socket: members are built in order, and the socket's
  // dependencies take this clock's address.
  test::FakeClock clock{kNow};
  network::WsManager socket{[this] {
    network::WsManager::Dependencies deps;
    deps.clock = &clock;
    deps.baseAddress = QStringLiteral("http://127.0.0.1:1");
    deps.accessToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // A constant in place of randomness keeps a run repeatable for the same input.
    deps.random = [] { return 0.0; };
    // Never started: nothing is sent.
    deps.openChannel = [](Clock&, const QUrl&, const network::HeaderList&, Millis) {
      return std::unique_ptr<network::WsChannel>();
    };
    return deps;
  }()};
  test::SignedInAsMe me;
};
// Null until setUp; writeSeeds must not use it.
Ground* ground = nullptr;

// The position is the number encoded in an input's first byte and in the seeds below, so
// reordering or inserting names changes what existing inputs mean. Index 7, voice_key, is written
// as byte 14, since 14 >> 1 = 7.
const char* const types[] = {"call_invite", "call_key",           "call_accept",          "call_decline",
                             "call_busy",   "call_cancel",        "call_hangup",          "voice_key",
                             "voice_moved", "voice_disconnected", "voice_channel_closed", "error"};
constexpr int kTypes = int(sizeof types / sizeof *types);

void writeSeeds() {
  // Each pair is an index into types and a payload. Some numbers are chosen to wrap: 4294967307 is
  // 2^32 + 11 and -4294967285 is -2^32 + 11, so cutting either to 32 bits would give a plausible
  // 11. The key version 4294967296 is one past the largest allowed.
  const QList<std::pair<int, QByteArray>> seeds{
      {0, R"({"from_user":"u2","conversation_id":"c1","from_device":7,"ciphertext":"c2VlZA==","msg_type":11,)"
          R"("call_id":"k1","message_id":"m1","key_version":1,"video":true,"sent_at":1699999990000})"},
      {0, R"({"from_user":"u2","conversation_id":"c1","from_device":1e19,"ciphertext":"YmFk","msg_type":10,)"
          R"("call_id":"k2","sent_at":-1e19,"key_version":-1e19})"},
      {1, R"({"from_user":"u2","conversation_id":"c1","from_device":2,"ciphertext":"cGlu","msg_type":4294967307,)"
          R"("call_id":"k1","key_version":1e300})"},
      {1, R"({"from_user":"u2","conversation_id":"c1","from_device":2,"ciphertext":"c2VlZA==","msg_type":11,)"
          R"("call_id":"k3","key_version":2})"},
      {0,
       R"({"from_user":"u2","conversation_id":"c1","from_device":3,"ciphertext":"YmFk","msg_type":10,"call_id":"k4"})"},
      {2, R"({"from_user":"u2","conversation_id":"c1","call_id":"k1"})"},
      {6, R"({"from_user":"u2","conversation_id":"c1","call_id":"k1","to_user":"me"})"},
      {7,
       R"({"channel_id":"v1","from_user":"b1","ciphertext":"c2VlZA==","from_device":1,"key_version":4,"msg_type":13})"},
      {7, R"({"channel_id":"v1","from_user":"u3","ciphertext":"c2VlZA==","from_device":-1e19,"key_version":4294967296,)"
          R"("msg_type":-4294967285})"},
      {8,
       R"({"from_channel_id":"v1","to_channel_id":"v2","by_user_id":"u9","by_username":"mod","by_display_name":" "})"},
      {9, R"({"channel_id":"v1","by_user_id":"u9","by_username":"","by_display_name":"Mod"})"},
      {10, R"({"channel_id":"v1"})"},
      {11, R"({"code":"try_again","call_id":"k1","message":"later"})"},
  };
  QList<QByteArray> payloads;
  for (const auto& [type, payload] : seeds) {
    // The payload count before the append numbers the seed, from frame-0 up. Doubling the type
    // leaves the low bit clear, so these seeds run with an unsampled clock.
    fuzz::writeSeed(QStringLiteral("frame-%1").arg(payloads.size()), QByteArray(1, char(type * 2)) + payload);
    payloads << payload;
  }
  // Byte 1 is type 0, call_invite, with the low bit set for a sampled clock.
  fuzz::writeSeed("sampled-clock", QByteArray(1, char(1)) + payloads[0]);
  // jsonWords yields only keys and short string values, so literals and boundary numbers are added
  // by hand.
  fuzz::writeDictionary(fuzz::jsonWords(payloads) << "true"
                                                  << "null"
                                                  << "1e19"
                                                  << "-1e19"
                                                  << "9223372036854775807"
                                                  << "4294967295"
                                                  << "PEER_BLOCKED");
}

// The number the payload carries under `key`, read as the project reads the service's numbers.
std::optional<qint64> numberOf(const QJsonObject& payload, const char* key) {
  return json::looseNumber(payload, QLatin1String(key));
}

void callFrame(const QString& type, const QJsonObject& payload, bool sampled) {
  Opener opener;
  calls::CallCrypto crypto(opener);
  test::MissedCalls missed;
  sync::ServerClockAlign align(ground->clock);
  // A sampled clock puts the service 30 s behind this device.
  if (sampled) align.noteServerTime(kNow - 30'000);
  // Taken before the frame is received, as the reference for the ring's age. With a sampled clock
  // it is 1699999970000, otherwise there is no sample to shift it.
  const qint64 serviceNow = align.estimatedServerNow().toMSecsSinceEpoch();
  CallSignalingService service({&ground->socket, &crypto, &ground->me, &missed, {}, &align, &ground->clock});
  QList<CallSignalEvent> events;
  QList<CallControlEvent> controls;
  // The lists are declared before the subscriptions that capture them by reference, so the
  // subscriptions are destroyed first. Both must be listening before receive, or a published event
  // would be missed.
  Subscription e = service.listenEvents([&](const CallSignalEvent& event) { events.append(event); });
  Subscription c = service.listenControls([&](const CallControlEvent& event) { controls.append(event); });
  test::await(service.receive(payload, type));
  FUZZ_CHECK(events.size() + controls.size() <= 1, "one frame published twice");
  for (const CallControlEvent& control : controls) {
    FUZZ_CHECK(callControlTypeOf(type) == control.type);
    // Compared as JSON values, so a missing or non-string sender does not pass as an empty name.
    FUZZ_CHECK(payload.value(QLatin1String("from_user")) == QJsonValue(control.fromUser));
    fuzz::reached(QStringLiteral("control"));
  }
  for (const CallSignalEvent& event : events) {
    FUZZ_CHECK(type == QLatin1String(event.type == CallSignalEventType::invite ? "call_invite" : "call_key"));
    FUZZ_CHECK(payload.value(QLatin1String("from_user")) == QJsonValue(event.fromUser) && event.fromUser != "me");
    // An empty optional equals no number, so this also requires the device to be present, while a
    // missing key version below counts as 0.
    FUZZ_CHECK(numberOf(payload, "from_device") == event.fromDevice, "the device read otherwise");
    FUZZ_CHECK(numberOf(payload, "key_version").value_or(0) == event.keyVersion, "the key version read otherwise");
    FUZZ_CHECK(opener.last && opener.last->senderDeviceId == event.fromDevice);
    const std::optional<qint64> type = numberOf(payload, "msg_type");
    // Compared in 64 bits: if 4294967307 had been cut to 11 on its way to the opener, the two
    // would differ here. A call event therefore needs a message type that fits.
    FUZZ_CHECK(type && *type == opener.last->messageType, "a message type that wrapped into another");
    if (event.type == CallSignalEventType::invite) {
      if (const std::optional<qint64> sentAt = numberOf(payload, "sent_at")) {
        // Only a lower bound, with the exact limit still allowed; an invite without a readable
        // sent_at is not checked for age.
        FUZZ_CHECK(*sentAt >= serviceNow - CallSignalingService::kRingAgeMs, "a ring past its age rang");
      }
    }
    fuzz::reached(QStringLiteral("opened:") + nameOf(event.type));
  }
  if (!missed.shown.isEmpty()) fuzz::reached(QStringLiteral("missed"));
  if (events.isEmpty() && controls.isEmpty()) fuzz::reached(QStringLiteral("dropped:") + type);
}

void voiceFrame(const QString& type, const QJsonObject& payload) {
  Opener opener;
  calls::CallCrypto crypto(opener);
  sync::VoicePresenceStore presence;
  // A bot occupant, whose seals come at its own door.
  presence.apply(
      QJsonObject{{"channel_id", "v1"}, {"occupants", QJsonArray{QJsonObject{{"user_id", "b1"}, {"is_bot", true}}}}});
  VoiceChannelSignalingService service(ground->socket, crypto, ground->me, presence);
  QList<VoiceKeyEvent> keys;
  QList<VoiceModerationOrder> orders;
  QStringList closed;
  Subscription k = service.listenKeys([&](const VoiceKeyEvent& key) { keys.append(key); });
  Subscription o = service.listenModerationOrders([&](const VoiceModerationOrder& order) { orders.append(order); });
  Subscription c = service.listenChannelClosed([&](const QString& id) { closed.append(id); });
  if (type == QLatin1String("voice_key")) {
    test::await(service.receiveKey(payload));
    // Holds for refused seals too, since the opener records a delivery before it throws.
    if (opener.last) {
      const std::optional<qint64> typed = numberOf(payload, "msg_type");
      const bool fits = typed && *typed >= std::numeric_limits<int>::min() && *typed <= std::numeric_limits<int>::max();
      // A missing or out-of-range type must arrive as 3, unlike in calls, where no event may
      // follow. So -4294967285 has to give 3, not 11.
      FUZZ_CHECK(opener.last->messageType == (fits ? int(*typed) : 3), "a message type that wrapped into another");
    }
  } else if (type == QLatin1String("voice_moved")) {
    service.handleInboundMoved(payload);
  } else if (type == QLatin1String("voice_disconnected")) {
    service.handleInboundDisconnected(payload);
  } else {
    // Takes voice_channel_closed, the one voice_ name left in types.
    service.handleInboundChannelClosed(payload);
  }
  for (const VoiceKeyEvent& key : keys) {
    FUZZ_CHECK(numberOf(payload, "from_device").value_or(1) == key.fromDevice, "the device read otherwise");
    FUZZ_CHECK(key.keyVersion >= 0 && key.keyVersion <= qint64(std::numeric_limits<quint32>::max()));
    // Together with the range check above, this rules out clamping as well as wrapping: for
    // 4294967296 no version satisfies both, so such a key must not be published at all.
    FUZZ_CHECK(numberOf(payload, "key_version").value_or(0) == key.keyVersion, "the key version read otherwise");
    FUZZ_CHECK(key.fromUser != "me");
    fuzz::reached(QStringLiteral("voice key"));
  }
  for (const VoiceModerationOrder& order : orders) {
    // The generic lambda covers every alternative of the order, so a new one must also have a
    // moderator with a byUserId to compile.
    std::visit([](const auto& o) { FUZZ_CHECK(!o.moderator.byUserId.isEmpty()); }, order);
    fuzz::reached(QStringLiteral("moderation:") + type);
  }
  if (!closed.isEmpty()) fuzz::reached(QStringLiteral("closed"));
}

void relayError(const QJsonObject& payload) {
  Opener opener;
  calls::CallCrypto crypto(opener);
  test::MissedCalls missed;
  // Built without a clock alignment, unlike in callFrame.
  CallSignalingService service({&ground->socket, &crypto, &ground->me, &missed, {}, nullptr, &ground->clock});
  QStringList refused;
  Subscription r = service.listenRingRefusals([&](const QString& id) { refused.append(id); });
  // Refusals and blocks share one list because the same rule holds for both: the call id is not
  // empty.
  Subscription b = service.listenRingBlocks([&](const QString& id) { refused.append(id); });
  service.handleRelayError(payload);
  for (const QString& id : refused) FUZZ_CHECK(!id.isEmpty());
  if (!refused.isEmpty()) fuzz::reached(QStringLiteral("ring refused"));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  // The modulo makes every byte valid: 3 gives type 1 with a sampled clock, and 24 wraps round to
  // type 0. Only call frames use the low bit.
  const QString type = QLatin1String(types[(how >> 1) % kTypes]);
  const QJsonDocument document = QJsonDocument::fromJson(in.rest());
  // Also ends an empty input, whose type byte reads as 0 and whose payload is no JSON document.
  if (!document.isObject()) return;
  const QJsonObject payload = document.object();
  if (type.startsWith(QLatin1String("call_"))) {
    callFrame(type, payload, how & 1);
  } else if (type.startsWith(QLatin1String("voice_"))) {
    voiceFrame(type, payload);
  } else {
    relayError(payload);
  }
}

// Kept for the whole process, since every later input uses it.
void setUp() { ground = new Ground; }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
