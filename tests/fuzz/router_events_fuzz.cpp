// The payloads of the socket events the message router reads (receipts, conversation, membership,
// device and friendship events, friends' presence and voice rosters). A reader either reads or
// fails with ReplyFormatError (the router then ends the event unacknowledged); what the decisions
// make of a read payload holds to their rules whatever the service sent.

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

#include "core/base/json_read.h"
#include "core/sync/conversation_events.h"
#include "core/sync/people_events.h"
#include "core/sync/presence.h"
#include "core/sync/secret_notices.h"
#include "core/sync/voice_presence.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::sync;

namespace {

// Each seed's bytes stand in the order testOne takes them: reader byte, flag byte, then the JSON
// text. The reader is a raw value, not a digit: '0' is 48, and 48 % 10 would pick case 8.
void writeSeeds() {
  // Each seed: the reader's number, an own user (1) or none (0), then the payload.
  const QList<std::pair<char, QByteArray>> seeds{
      {0, R"({"status":"read","conversation_id":"c","timestamp":1700000000000})"},
      {0, R"({"status":"delivered","message_id":"m","timestamp":1.5e300})"},
      {1, R"({"conversation_id":"c","created_by":"a","created_by_username":" ann ","participant_id":"b",)"
          R"("participant_username":"bo","created_at":"2026-01-02T03:04:05Z","message_id":"e"})"},
      {2, R"({"conversation_id":"g","created_by":"a","group_name_enc":"VHJpbw==","member_ids":["a","",5,"b"]})"},
      {3, R"({"conversation_id":"g","icon":null,"group_name_enc":"%%%","message_id":"e"})"},
      {4, R"({"conversation_id":"g","action":"left","user_id":"me","username":"u","by_user_id":"a","message_id":"e"})"},
      {5, R"({"user_id":"s","active_devices":[1,2.9,-3],"message_id":"e"})"},
      {6, R"({"user_id":" f ","state":"pending_incoming","username":"fay","avatar":"s1"})"},
      {7, R"({"user_id":"f","state":"away"})"},
      {8, R"({"channel_id":"v","occupants":[{"user_id":"a","is_sharing":true},7,{"user_id":""}]})"},
      {9, R"({"channel_id":"ch","server_id":"s","revision":1e19,"readers":["me","b","",3],"by_user_id":"b"})"},
      {9, R"({"channel_id":"ch","server_id":"s","revision":2,"gone":true})"},
  };
  // The bare payloads, without the two leading bytes, feed the dictionary. The list's size also
  // numbers the seeds from event-0 up, so two seeds for one reader keep separate names; event-2 is
  // thus a seed for reader 1.
  QList<QByteArray> payloads;
  for (const auto& [reader, payload] : seeds) {
    fuzz::writeSeed(QStringLiteral("event-%1").arg(payloads.size()), QByteArray(1, reader) + '\x01' + payload);
    payloads << payload;
  }
  fuzz::writeDictionary(fuzz::jsonWords(payloads) << "true"
                                                  << "null"
                                                  << "1e300");
}

// Runs one reader with its decision and records how it ended. Only ReplyFormatError counts as a
// refusal; another exception type passes through to the caller.
template <typename F>
void reading(const char* what, F&& read) {
  try {
    read();
    fuzz::reached(QString::fromLatin1(what));
  } catch (const ReplyFormatError&) {
    fuzz::reached(QStringLiteral("%1 refused").arg(QLatin1String(what)));
  }
}

void testOne(fuzz::Input& in) {
  // The remainder keeps the choice within 0 to 9, so no byte is wasted: 13 picks case 3 and 255
  // picks case 5. A new case needs the divisor raised as well.
  const std::uint8_t which = in.byte() % 10;
  // The id matches the "me" in the seeds, so payloads can name the own user as well as others.
  const std::optional<QString> own = in.flag() ? std::optional<QString>(QStringLiteral("me")) : std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(in.rest());
  // A failed parse gives a null document, so this turns away broken JSON as well as arrays.
  if (!document.isObject()) return;
  const QJsonObject payload = document.object();
  switch (which) {
    case 0:
      reading("receipt", [&] {
        const ReceiptEffects e = handleReceipt(ReceiptEnvelope::read(payload), {own, true});
        FUZZ_CHECK(!(e.watermark && e.messageId), "a receipt is either scoped or per message");
        FUZZ_CHECK(!e.watermark || own, "a watermark without an own user");
      });
      break;
    case 1:
      reading("direct_created", [&] {
        const DirectCreatedEffects e = handleDirectCreated(DirectCreatedEnvelope::read(payload), {own, false, {}});
        FUZZ_CHECK(!e.insert || !e.insert->peerUserId.isEmpty(), "a direct conversation without a peer");
        FUZZ_CHECK(!e.acknowledge || !e.acknowledge->isEmpty(), "an empty id acknowledged");
      });
      break;
    case 2:
      reading("group_created", [&] {
        const GroupCreatedEffects e = handleGroupCreated(GroupCreatedEnvelope::read(payload), {own, false, {}, {}});
        FUZZ_CHECK(!e.insert || !e.insert->memberIds.isEmpty(), "a group without members");
        if (e.insert) {
          for (const QString& id : e.insert->memberIds) FUZZ_CHECK(!id.isEmpty(), "an empty member id");
        }
      });
      break;
    case 3:
      reading("group_updated", [&] {
        const GroupUpdatedEffects e = handleGroupUpdated(GroupUpdatedEnvelope::read(payload), true);
        // One direction only: an effect without an acknowledgement passes.
        FUZZ_CHECK(!e.acknowledge || e.rename || e.icon, "acknowledged without an effect");
        FUZZ_CHECK(!e.rename || !e.rename->name.trimmed().isEmpty(), "a blank name");
      });
      break;
    case 4:
      reading("member_changed", [&] {
        // The group is fixed, not taken from the payload, so a user_id of "a" tries an arrival
        // already listed or the departure of a real member, while an unknown id tries the opposite
        // pair.
        const ConversationSnapshot group{QStringLiteral("group"), {QStringLiteral("me"), QStringLiteral("a")}};
        const MemberChangedEnvelope envelope = MemberChangedEnvelope::read(payload);
        const MemberChangedEffects e = handleMemberChanged(envelope, {own, group});
        if (e.newMembers && envelope.isArrival()) {
          // Exactly one, since the list may already hold the user: a second "a" appended to "me"
          // and "a" would count 2, a forgotten arrival 0.
          FUZZ_CHECK(e.newMembers->count(envelope.userId) == 1, "an arrival listed other than once");
        }
        if (e.newMembers && envelope.isDeparture()) {
          FUZZ_CHECK(!e.newMembers->contains(envelope.userId), "a departure still listed");
        }
      });
      break;
    case 5:
      reading("device_changed", [&] {
        const DeviceChangedEnvelope envelope = DeviceChangedEnvelope::read(payload);
        const DeviceChangedEffects e = handleDeviceChanged(envelope, {QStringLiteral("me"), false});
        FUZZ_CHECK(e.dropDeviceCaches.size() <= 1, "more than the named user dropped");
      });
      break;
    case 6:
      reading("friendship_changed", [&] {
        const std::optional<FriendshipChangedEnvelope> envelope = FriendshipChangedEnvelope::read(payload);
        // Leaves the lambda, not testOne, so a payload that gives no envelope is still recorded as
        // friendship_changed.
        if (!envelope) return;
        FUZZ_CHECK(!envelope->userId.isEmpty(), "a friendship without a user");
        const FriendshipChangedEffects e = handleFriendshipChanged(*envelope, {});
        FUZZ_CHECK(!(e.friendRow && e.deleteFriend), "a friend written and deleted");
      });
      break;
    // No reading() wraps the stores, so an exception from apply would leave testOne. The second
    // apply meets the state the first one left.
    case 7: {
      FriendPresenceStore store;
      store.apply(payload);
      store.apply(payload);
      fuzz::reached("friend_presence");
      break;
    }
    case 8: {
      VoicePresenceStore store;
      int changes = 0;
      // Held in a local so that it spans both apply calls. Locals are destroyed in reverse order,
      // so it goes before the counter its callback refers to.
      Subscription listening = store.rosterChanges([&](const QString&) { ++changes; });
      const QList<VoiceOccupant> first = store.apply(payload);
      store.apply(payload);
      for (const VoiceOccupant& o : first) FUZZ_CHECK(!o.userId.isEmpty(), "an occupant without a user");
      // The count covers both calls: 0 when the payload announces nothing, 1 when the first apply
      // does; the second brings the same roster and must add none.
      FUZZ_CHECK(changes <= 1, "the same roster announced twice");
      fuzz::reached("voice_presence");
      break;
    }
    case 9: {
      // A secret channel's readers: the decision over a cached list at revision 2, and over none.
      const std::optional<SecretNotice> notice = SecretNotice::fromJson(payload);
      if (!notice) break;
      FUZZ_CHECK(!notice->channelId.isEmpty(), "a notice without a channel");
      if (notice->readers) {
        for (const QString& id : *notice->readers) FUZZ_CHECK(!id.isEmpty(), "an empty reader");
      }
      // Both states run for each notice. Against the cached revision 2, the seeds bring an equal
      // revision and 1e19, which is above the largest signed 64-bit value, about 9.22e18.
      for (const SecretNoticeLocalState& state :
           {SecretNoticeLocalState{own, QStringList{QStringLiteral("me"), QStringLiteral("a")}, 2},
            SecretNoticeLocalState{own, std::nullopt, std::nullopt}}) {
        const SecretNoticeEffects e = handleSecretNotice(*notice, state);
        FUZZ_CHECK(!(e.clearChannel && e.newReaders), "a channel cleared and given readers");
      }
      fuzz::reached("secret_readers");
      break;
    }
    default:
      break;
  }
}

// Nothing to prepare: the stores and states are built afresh in testOne for each input.
void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
