// A peer device's key bundle as the service hands it out. The first byte picks the form:
// - 0: the service's JSON record, read and then checked;
// - 1: the bundle's fields as length-prefixed pieces, checked directly (the fuzzer then changes key
//   bytes without having to keep Base64 intact).
// A refused bundle names a part and a reason from the known sets. An accepted one re-encodes to a
// record that reads back the same, and a handshake against it succeeds and writes a first message
// whose prefix reads back with the ids and keys it was made from.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdint>

#include "core/base/json_read.h"
#include "core/crypto/building_blocks.h"
#include "core/crypto/first_message.h"
#include "core/crypto/key_bundle.h"
#include "core/network/auth_api.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

const QString peerUser = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-00000000b0b0");

// The private halves of one identity, drawn when the object is made. identity() and prekey() sign
// with the same signingSeed, so prekeys belong to an identity only if both come from the same
// object; mixing two objects gives signatures that do not fit the identity key.
struct Keys {
  QByteArray signingSeed = randomBytes(32);
  QByteArray agreementKey = randomBytes(32);
  IdentityKey identity() const {
    // The signature stays empty at first because it covers the two encoded public keys, which have
    // to exist before they can be signed.
    IdentityKey out{encodeKey(KeyKind::ed25519, ed25519PublicKey(signingSeed)),
                    encodeKey(KeyKind::x25519, x25519PublicKey(agreementKey)),
                    {}};
    out.signature = ed25519Sign(signingSeed, identitySigned(out.signingKey, out.agreementKey));
    return out;
  }
  // Only the public half leaves this method: the random private part is dropped, which is enough
  // for a target that starts handshakes and never answers them. The slot decides the key type,
  // with 32 random bytes behind an X25519 key and 64 behind an ML-KEM-768 one.
  Prekey prekey(PrekeySlot slot, quint32 id) const {
    const QByteArray publicKey = slotKind(slot) == KeyKind::x25519
                                     ? encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32)))
                                     : encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(randomBytes(64)));
    Prekey out{id, publicKey, std::nullopt};
    // A slot for which prekeySigned gives no bytes keeps its signature at nullopt, and fieldsOf
    // then writes it in the unsigned form.
    if (const auto signedBytes = prekeySigned(slot, id, publicKey))
      out.signature = ed25519Sign(signingSeed, *signedBytes);
    return out;
  }
};

// Our side of the handshake, made on the first call and kept for the whole process. setUp makes
// that call before the first input, so the keys do not depend on which input happens to need them
// first.
OwnDevice& self() {
  static OwnDevice device = [] {
    const Keys keys;
    OwnDevice out;
    out.userId = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001");
    out.deviceId = 3;
    out.identity.signingSeed = SecretBytes::copyOf(keys.signingSeed);
    out.identity.agreementKey = SecretBytes::copyOf(keys.agreementKey);
    out.identity.publicIdentity = keys.identity();
    return out;
  }();
  return device;
}

// The inverse of network::keyBundleFromJson, so the member names have to stay those it reads. A
// prekey the bundle lacks is left out of the object, not written as null.
QJsonObject bundleJson(const KeyBundle& bundle) {
  QJsonObject o{{"identity_signing_key", QString::fromLatin1(bundle.identity.signingKey.toBase64())},
                {"identity_agreement_key", QString::fromLatin1(bundle.identity.agreementKey.toBase64())},
                {"identity_signature", QString::fromLatin1(bundle.identity.signature.toBase64())}};
  const std::pair<const char*, const std::optional<Prekey>*> members[] = {{"weekly_prekey", &bundle.weeklyPrekey},
                                                                          {"pq_weekly_prekey", &bundle.pqWeeklyPrekey},
                                                                          {"prekey", &bundle.oneTimePrekey},
                                                                          {"pq_prekey", &bundle.pqOneTimePrekey}};
  for (const auto& [name, prekey] : members) {
    if (*prekey) o.insert(QLatin1String(name), network::prekeyJson(**prekey));
  }
  return o;
}

// Writes the layout that readFields takes apart: three identity pieces, then the four prekeys in a
// fixed order. A change to the order or the flags has to be made in both functions.
QByteArray fieldsOf(const KeyBundle& bundle) {
  QByteArray out = fuzz::piece(bundle.identity.signingKey) + fuzz::piece(bundle.identity.agreementKey) +
                   fuzz::piece(bundle.identity.signature);
  for (const std::optional<Prekey>* prekey :
       {&bundle.weeklyPrekey, &bundle.pqWeeklyPrekey, &bundle.oneTimePrekey, &bundle.pqOneTimePrekey}) {
    if (!*prekey) {
      // One zero byte marks an absent prekey, with no id or key after it. It has to be a char: the
      // string literal "\0" would append nothing.
      out += '\0';
      continue;
    }
    // Bit 0 says the prekey is there, bit 1 that a signature follows its key: 1 is unsigned, 3 is
    // signed.
    out += (*prekey)->signature ? '\3' : '\1';
    out += uint32Bytes((*prekey)->id) + fuzz::piece((*prekey)->publicKey);
    if ((*prekey)->signature) out += fuzz::piece(*(*prekey)->signature);
  }
  return out;
}

// Cannot fail: past the end of the input, reads give zeros or empty bytes, so a cut input yields
// empty pieces and absent prekeys, which are left for checkBundle to judge.
KeyBundle readFields(fuzz::Input& in) {
  KeyBundle bundle;
  bundle.identity.signingKey = in.piece();
  bundle.identity.agreementKey = in.piece();
  bundle.identity.signature = in.piece();
  for (std::optional<Prekey>* prekey :
       {&bundle.weeklyPrekey, &bundle.pqWeeklyPrekey, &bundle.oneTimePrekey, &bundle.pqOneTimePrekey}) {
    const std::uint8_t present = in.byte();
    // Only the two low bits count. A flag byte of 2 has bit 0 clear, so the prekey is absent and
    // the next byte is already the next prekey's flag.
    if (!(present & 1)) continue;
    Prekey p;
    p.id = in.u32();
    p.publicKey = in.piece();
    if (present & 2) p.signature = in.piece();
    *prekey = p;
  }
  return bundle;
}

const QSet<QString> parts = {"bundle",         "identity",      "weeklyPrekey",
                             "pqWeeklyPrekey", "oneTimePrekey", "pqOneTimePrekey"};
// A reason or part that checkBundle newly reports has to be added to these sets, or check stops
// the run at the first bundle refused with it.
const QSet<QString> reasons = {"missing-pq-prekey",
                               "missing-weekly-prekey",
                               "signing-key-encoding",
                               "signing-key-weak",
                               "agreement-key-encoding",
                               "agreement-key-weak",
                               "signature",
                               "encoding",
                               "weak-key"};

void check(const KeyBundle& bundle) {
  try {
    // Only this call is guarded, and only for BundleRefused. Once a bundle is accepted, an
    // exception from reading it back or from the handshake leaves the target and ends the run as a
    // failure.
    checkBundle(bundle);
  } catch (const BundleRefused& refused) {
    fuzz::reached(refused.part() + ":" + refused.reason());
    FUZZ_CHECK(parts.contains(refused.part()) && reasons.contains(refused.reason()), refused.toString());
    return;
  }
  fuzz::reached("accepted");
  const KeyBundle again = network::keyBundleFromJson(bundleJson(bundle));
  FUZZ_CHECK(again.identity == bundle.identity && again.weeklyPrekey == bundle.weeklyPrekey &&
                 again.pqWeeklyPrekey == bundle.pqWeeklyPrekey && again.oneTimePrekey == bundle.oneTimePrekey &&
                 again.pqOneTimePrekey == bundle.pqOneTimePrekey,
             "an accepted bundle reads back otherwise");
  const InitiatorAgreement agreement = sendHandshake(self(), peerUser, 7, bundle, RandomSource::system());
  const QByteArray prefix = agreement.firstMessage.prefix();
  FUZZ_CHECK(prefix.size() == qsizetype(FirstMessage::prefixLength));
  // The prefix alone is shorter than the least that read accepts, so zeros stand in for the rest;
  // only the prefix fields are compared below.
  const FirstMessage read = FirstMessage::read(prefix + QByteArray(FirstMessage::minimumLength - prefix.size(), '\0'));
  // Reads the weekly prekey without testing for it, which relies on checkBundle having refused a
  // bundle that has none.
  FUZZ_CHECK(read.weeklyPrekeyId == bundle.weeklyPrekey->id);
  FUZZ_CHECK(read.oneTimePrekeyId == (bundle.oneTimePrekey ? std::optional(bundle.oneTimePrekey->id) : std::nullopt));
  // For the post-quantum one-time prekey the message is asked only whether one was used, not for
  // its id.
  FUZZ_CHECK(read.pqOneTime == bundle.pqOneTimePrekey.has_value());
  FUZZ_CHECK(read.identity == self().identity.publicIdentity);
}

void writeSeeds() {
  const Keys peer;
  KeyBundle full;
  full.identity = peer.identity();
  full.weeklyPrekey = peer.prekey(PrekeySlot::weeklyPrekey, 4);
  full.pqWeeklyPrekey = peer.prekey(PrekeySlot::pqWeeklyPrekey, 4);
  full.oneTimePrekey = peer.prekey(PrekeySlot::oneTimePrekey, 17);
  full.pqOneTimePrekey = peer.prekey(PrekeySlot::pqOneTimePrekey, 18);
  KeyBundle weeklyOnly = full;
  weeklyOnly.oneTimePrekey.reset();
  weeklyOnly.pqOneTimePrekey.reset();
  KeyBundle badSignature = full;
  // Still 64 bytes, the length of an Ed25519 signature, so the seed differs from the full bundle
  // in the signature's value and not in its shape.
  badSignature.pqOneTimePrekey->signature = QByteArray(64, '\7');
  QList<QByteArray> json;
  int n = 0;
  for (const KeyBundle* bundle : {&full, &weeklyOnly, &badSignature}) {
    json << QJsonDocument(bundleJson(*bundle)).toJson(QJsonDocument::Compact);
    // The leading byte is the form that testOne reads first, so each bundle gives one seed for
    // either path.
    fuzz::writeSeed(QStringLiteral("json-%1").arg(n), '\0' + json.last());
    fuzz::writeSeed(QStringLiteral("fields-%1").arg(n), '\1' + fieldsOf(*bundle));
    ++n;
  }
  QList<QByteArray> words = fuzz::jsonWords(json);
  words << QByteArray(1, '\x01') << QByteArray(1, '\x02') << QByteArray(1, '\x10');
  fuzz::writeDictionary(words);
}

// One input.
void testOne(fuzz::Input& in) {
  // Only the parity counts, so a changed first byte still lands in one of the two forms: 0x30 is
  // read as JSON, 0x31 as fields.
  if (in.byte() % 2 == 0) {
    const QJsonDocument document = QJsonDocument::fromJson(in.rest());
    if (!document.isObject()) return;
    KeyBundle bundle;
    try {
      bundle = network::keyBundleFromJson(document.object());
    } catch (const ReplyFormatError&) {
      fuzz::reached("reply-format");
      return;
    }
    check(bundle);
  } else {
    check(readFields(in));
  }
}

// Runs after startTarget has set up the repeatable randomness, which self() needs for its keys to
// be the same from run to run.
void setUp() { self(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
