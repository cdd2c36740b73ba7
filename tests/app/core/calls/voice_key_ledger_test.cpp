// The voice key ledger through one stay in a channel, step by step, and track admission by
// occupant kinds.

#include <gtest/gtest.h>

#include "qt_printers.h"

#include <functional>

#include "core/calls/call_crypto.h"
#include "core/calls/occupant_kinds.h"
#include "core/calls/voice_key_ledger.h"

namespace ravok::calls {
namespace {

using crypto::ByteView;
using crypto::SecretBytes;

// A readable ratchet for the table: "s" becomes "s'".
SecretBytes markRatchet(ByteView seed) { return SecretBytes::copyOf(seed.toByteArray() + "'"); }

// Keys come out in the vector's order, so an expected text pins the order of the ledger's keys as
// well as their contents.
QString keysText(const std::vector<VoiceRemoteKey>& keys) {
  QStringList parts;
  for (const VoiceRemoteKey& key : keys) {
    parts << QStringLiteral("%1@%2=%3")
                 .arg(key.identity)
                 .arg(key.keyVersion)
                 .arg(QString::fromLatin1(key.seed.exposeCopy()));
  }
  return parts.join(',');
}

// "v<version>[ changed][ to:users][ exact:devices][ keys:id@version=seed,...]"
QString planText(const VoiceKeyPlan& plan) {
  // The parts below are added just when they hold something, so an expected bare "v2" also asserts
  // that the own key stayed and nobody is to be sent a seed.
  QString text = QStringLiteral("v%1").arg(plan.keyVersion);
  if (plan.ownKeyChanged) text += " changed";
  if (!plan.recipients.isEmpty()) text += " to:" + plan.recipients.join(',');
  if (!plan.exactDevices.isEmpty()) text += " exact:" + plan.exactDevices.join(',');
  if (!plan.remoteKeys.empty()) text += " keys:" + keysText(plan.remoteKeys);
  return text;
}

// The steps share one ledger and run in table order. Each expected text relies on the versions,
// seeds and occupants left by the steps above it, so a step cannot be moved or dropped alone.
TEST(VoiceKeyLedgerTest, OneStayInAChannel) {
  // With the marking ratchet, the apostrophes on a seed count how often it was ratcheted since it
  // was set or received.
  VoiceKeyLedger ledger(markRatchet);
  const auto offer = [&](const char* identity, qint64 version, const char* seed) {
    // A refusal leaves the held key in place: after "sb-again" is refused, the next ratchet still
    // yields sb'.
    const std::optional<VoiceRemoteKey> accepted = ledger.remoteKey(identity, version, QByteArray(seed));
    if (!accepted) return QStringLiteral("refused");
    std::vector<VoiceRemoteKey> one;
    // The accepted key is const and cannot be moved from, so the vector gets its own clone.
    one.push_back(accepted->clone());
    return "accepted " + keysText(one);
  };
  // Both lists describe the whole channel after the change, bots included among the occupants. The
  // ledger works out arrivals and departures by comparing with what it knew.
  const auto roster = [&](QStringList occupants, QStringList bots) {
    return planText(ledger.rosterChanged(occupants, bots));
  };
  using Step = std::function<QString()>;
  const struct {
    const char* what;
    Step step;
    const char* expected;
  } steps[] = {
      {"join: the humans get the seed, the bot nothing",
       [&] {
         ledger.useOwnSeed(SecretBytes::copyOf(QByteArray("sa")));
         return planText(ledger.joined({"b", "c", "bot"}, {"bot"}));
       },
       "v0 to:b,c"},
      {"b's key", [&] { return offer("b:1", 0, "sb"); }, "accepted b:1@0=sb"},
      {"c's key", [&] { return offer("c:1", 0, "sc"); }, "accepted c:1@0=sc"},
      {"a second copy at the held version", [&] { return offer("b:1", 0, "sb-again"); }, "refused"},
      {"an arrival ratchets everything; only the newcomer gets the seed",
       [&] {
         // The own version and both held keys go from 0 to 1 together. b and c were named at the
         // join, so d alone needs the seed.
         return roster({"b", "c", "bot", "d"}, {"bot"});
       },
       "v1 changed to:d keys:b:1@1=sb',c:1@1=sc'"},
      {"a received key replaces the self-ratcheted one", [&] { return offer("b:1", 1, "sb1"); }, "accepted b:1@1=sb1"},
      {"then another copy is refused", [&] { return offer("b:1", 1, "sb1x"); }, "refused"},
      {"an older version is refused", [&] { return offer("c:1", 0, "old"); }, "refused"},
      {"a bot arriving alone ratchets but names nobody",
       [&] {
         // b:1 counts on from the received sb1 and becomes sb1' at version 2, while c:1 was not
         // replaced and reaches sc''.
         return roster({"b", "c", "bot", "d", "bot2"}, {"bot", "bot2"});
       },
       "v2 changed keys:b:1@2=sb1',c:1@2=sc''"},
      {"d's key", [&] { return offer("d:1", 2, "sd"); }, "accepted d:1@2=sd"},
      {"a bot leaving is no departure",
       [&] {
         // bot2 is gone and the order of the list differs, yet the version stays at 2 and no flag
         // is raised.
         return roster({"b", "c", "d", "bot"}, {"bot"});
       },
       "v2"},
      {"c leaving is a departure; its key goes",
       [&] {
         const QString plan = roster({"b", "d", "bot"}, {"bot"});
         // The plan itself is just "v2", so the remaining keys are read from the ledger to show
         // that c:1 was dropped.
         return plan + " " + keysText(ledger.remoteKeys());
       },
       "v2 b:1@2=sb1',d:1@2=sd departed"},
      {"rotation: a fresh seed only for the held devices of present humans",
       [&] {
         // The own version goes from 2 to 3 but the remote keys are not ratcheted: b:1 and d:1
         // stay at 2, as the next arrival shows by moving them to 3.
         return planText(ledger.rotate(SecretBytes::copyOf(QByteArray("sa2")), {"b", "d", "bot"}, {"bot"}));
       },
       "v3 changed exact:b:1,d:1"},
      {"a landed key already sent to", [&] { return planText(ledger.keyLanded("b:1")); }, "v3"},
      {"b's second device", [&] { return offer("b:2", 0, "sb2"); }, "accepted b:2@0=sb2"},
      {"its landing hands it the rotated seed", [&] { return planText(ledger.keyLanded("b:2")); }, "v3 exact:b:2"},
      {"once", [&] { return planText(ledger.keyLanded("b:2")); }, "v3"},
      {"an arrival while rotating resends the rotated seed to the exact devices",
       [&] {
         // b:2 is now among the exact devices because its landed key earned it the rotated seed.
         // Its version runs on its own count, from 0 to 1.
         return roster({"b", "d", "bot", "e"}, {"bot"});
       },
       "v4 changed to:e exact:b:1,d:1,b:2 keys:b:1@3=sb1'',d:1@3=sd',b:2@1=sb2'"},
      {"after settling an arrival names no exact devices",
       [&] {
         // Settling ends the resending, so the arrival of f below names f and no devices.
         ledger.rotationSettled();
         return roster({"b", "d", "bot", "e", "f"}, {"bot"});
       },
       "v5 changed to:f keys:b:1@4=sb1''',d:1@4=sd'',b:2@2=sb2''"},
      {"a phantom departure hands the seed to every seeded user", [&] { return planText(ledger.phantomDeparture()); },
       "v5 to:b,d,e,f"},
  };
  // Every step also shows the departed flag: only c's departure raises it, the rotation clears it.
  for (const auto& s : steps) {
    // The step must run before departed() is read, because the step is what changes the flag.
    const QString result = s.step();
    EXPECT_EQ(ledger.departed() ? result + " departed" : result, QString::fromUtf8(s.expected)) << s.what;
  }
  // Four arrivals (d, bot2, e, f) and one rotation make version 5. Two of the arrivals came after
  // the rotation, hence the two marks on sa2 below.
  EXPECT_EQ(ledger.ownKeyVersion(), 5);
  EXPECT_EQ(ledger.ownSeed()->exposeCopy(), "sa2''");
}

TEST(VoiceKeyLedgerTest, TheRealRatchetMovesOwnAndRemoteSeedsAlike) {
  VoiceKeyLedger ledger(CallCrypto::ratchetSeed);
  // The same seed serves as own and as b's key, so after one ratchet both must hold the same
  // bytes.
  const QByteArray seed(32, '\x01');
  ledger.useOwnSeed(SecretBytes::copyOf(seed));
  ledger.joined({"b"}, {});
  ASSERT_TRUE(ledger.remoteKey("b:1", 0, seed));
  // c's arrival triggers the single ratchet that the checks below compare with a direct call.
  const VoiceKeyPlan plan = ledger.rosterChanged({"b", "c"}, {});
  const QByteArray next = CallCrypto::ratchetSeed(seed).exposeCopy();
  EXPECT_EQ(ledger.ownSeed()->exposeCopy(), next);
  ASSERT_EQ(plan.remoteKeys.size(), 1u);
  EXPECT_EQ(plan.remoteKeys[0].seed.exposeCopy(), next);
}

TEST(OccupantKindsTest, EncryptedTracksPassAndOthersGoByTheSendersKind) {
  // The first list holds the humans and the second the bots; "stranger" is in neither, so its kind
  // is unknown.
  const OccupantKinds kinds{{"me", "human"}, {"bot"}};
  using media::EncryptionType;
  const struct {
    EncryptionType type;
    const char* identity;
    TrackAdmission admission;
  } cases[] = {
      {EncryptionType::gcm, "bot:1", TrackAdmission::subscribe},
      {EncryptionType::gcm, "stranger:1", TrackAdmission::subscribe},
      {EncryptionType::none, "bot:1", TrackAdmission::refuse},
      {EncryptionType::custom, "bot:2", TrackAdmission::refuse},
      {EncryptionType::none, "human:4", TrackAdmission::subscribe},
      {EncryptionType::none, "stranger:1", TrackAdmission::wait},
      {EncryptionType::none, "human", TrackAdmission::subscribe},
  };
  // The kind is looked up by the part before the colon, so "human:4" and plain "human" both match.
  // An unknown sender without encryption waits instead of being refused.
  for (const auto& c : cases) EXPECT_EQ(kinds.admit(c.type, c.identity), c.admission) << c.identity;
  // The order in which the humans are listed does not matter for equality.
  EXPECT_EQ(kinds, (OccupantKinds{{"human", "me"}, {"bot"}}));
}

}  // namespace
}  // namespace ravok::calls
