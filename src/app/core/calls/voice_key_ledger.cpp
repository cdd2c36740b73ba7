/*
 * Tracks who holds the own seed and which remote seeds are held, and answers each event with a
 * plan of what to send or install. joined and rosterChanged address newcomers by user, while
 * rotate and keyLanded address single devices. The own seed and its version move together: an
 * arrival ratchets the seed, a rotation replaces it, and both raise the version by one.
 * seededUsers_ links the methods, since a human missing from it counts as a newcomer.
 */
#include "core/calls/voice_key_ledger.h"

#include <algorithm>

#include "core/calls/room_identity.h"

namespace ravok::calls {

namespace {

// Humans of a roster: the occupants without the bots, each once, in roster order.
QStringList humansOf(const QStringList& occupants, const QStringList& bots) {
  QStringList humans;
  for (const QString& user : occupants) {
    if (!bots.contains(user) && !humans.contains(user)) humans.append(user);
  }
  return humans;
}

void addOnce(QStringList& set, const QString& value) {
  if (!set.contains(value)) set.append(value);
}

}  // namespace

VoiceKeyLedger::VoiceKeyLedger(Ratchet ratchet) : ratchet_(std::move(ratchet)) {}

void VoiceKeyLedger::useOwnSeed(crypto::SecretBytes seed) {
  ownSeed_ = std::move(seed);
  ownVersion_ = 0;
}

// The pointer goes into the vector, so it holds only until a key is added or dropped.
VoiceRemoteKey* VoiceKeyLedger::find(const QString& identity) {
  const auto found = std::find_if(remoteKeys_.begin(), remoteKeys_.end(),
                                  [&](const VoiceRemoteKey& k) { return k.identity == identity; });
  return found == remoteKeys_.end() ? nullptr : &*found;
}

void VoiceKeyLedger::dropKeysOutside(const QStringList& everybody) {
  std::erase_if(remoteKeys_, [&](const VoiceRemoteKey& k) { return !everybody.contains(userOfIdentity(k.identity)); });
}

VoiceKeyPlan VoiceKeyLedger::joined(const QStringList& occupants, const QStringList& bots) {
  for (const QString& bot : bots) addOnce(bots_, bot);
  VoiceKeyPlan plan;
  plan.keyVersion = ownVersion_;
  for (const QString& user : humansOf(occupants, bots)) {
    // Users seeded earlier are skipped, so a repeated call with the same roster names no
    // recipients.
    if (seededUsers_.contains(user)) continue;
    plan.recipients.append(user);
    seededUsers_.append(user);
  }
  return plan;
}

VoiceKeyPlan VoiceKeyLedger::rosterChanged(const QStringList& occupants, const QStringList& bots) {
  const QStringList humans = humansOf(occupants, bots);
  const QStringList everybody = humans + bots;

  // Must run before the pruning below, which removes the evidence. The flag describes this call
  // alone: the same roster passed again sets it back to false.
  departed_ =
      std::any_of(seededUsers_.begin(), seededUsers_.end(), [&](const QString& u) { return !humans.contains(u); });
  seededUsers_.removeIf([&](const QString& u) { return !humans.contains(u); });
  // Dropped before the ratchet step, so keys of people who left are neither advanced nor put in
  // the plan.
  dropKeysOutside(everybody);

  QStringList newcomers;
  for (const QString& user : humans) {
    if (!seededUsers_.contains(user)) newcomers.append(user);
  }
  // Compared with the previous bots, hence before bots_ is replaced. A new bot triggers the
  // ratchet like a human does, but isn't listed as a recipient.
  const bool newBot = std::any_of(bots.begin(), bots.end(), [&](const QString& b) { return !bots_.contains(b); });
  bots_.clear();
  for (const QString& bot : bots) addOnce(bots_, bot);

  VoiceKeyPlan plan;
  // A departure alone also ends here with an empty plan; the caller learns of it through
  // departed().
  if (newcomers.isEmpty() && !newBot) {
    plan.keyVersion = ownVersion_;
    return plan;
  }

  // Everybody who sees this arrival ratchets the same seeds once, so the keys agree without a
  // message; only the newcomers are sent the (ratcheted) own seed.
  if (ownSeed_) {
    // One step per call, however many arrive: two newcomers at version 3 lead to version 4, not 5.
    ownSeed_ = ratchet_(*ownSeed_);
    ++ownVersion_;
  }
  for (VoiceRemoteKey& key : remoteKeys_) {
    key.seed = ratchet_(key.seed);
    ++key.keyVersion;
    // The mark lets remoteKey accept the owner's own copy at this same version once.
    addOnce(selfRatcheted_, key.identity);
    plan.remoteKeys.push_back(key.clone());
  }
  // During a rotation the version that rotate handed out is now superseded, so its devices are
  // named again if their user is still here. Newcomers are left out because recipients already
  // covers all their devices.
  if (rotating_ && exactRecipients_) {
    for (const QString& identity : *exactRecipients_) {
      const QString user = userOfIdentity(identity);
      if (seededUsers_.contains(user) && !newcomers.contains(user)) plan.exactDevices.append(identity);
    }
  }
  // Appended only now, since the steps above rely on seededUsers_ holding just those who were here
  // before.
  seededUsers_.append(newcomers);
  plan.keyVersion = ownVersion_;
  plan.ownKeyChanged = ownSeed_.has_value();
  plan.recipients = newcomers;
  return plan;
}

std::optional<VoiceRemoteKey> VoiceKeyLedger::remoteKey(const QString& identity, qint64 keyVersion,
                                                        crypto::ByteView seed) {
  VoiceRemoteKey* held = find(identity);
  if (held) {
    // Example: a key held at 3 and ratcheted here to 4 refuses an incoming 3, accepts a 4 once,
    // and then refuses a second 4 because the mark is gone.
    if (keyVersion < held->keyVersion) return std::nullopt;
    if (keyVersion == held->keyVersion && !selfRatcheted_.contains(identity)) return std::nullopt;
  }
  selfRatcheted_.removeAll(identity);
  VoiceRemoteKey key{identity, crypto::SecretBytes::copyOf(seed), keyVersion};
  if (held) {
    *held = std::move(key);  // keeps its place in the order
  } else {
    remoteKeys_.push_back(std::move(key));
    held = &remoteKeys_.back();
  }
  return held->clone();
}

VoiceKeyPlan VoiceKeyLedger::keyLanded(const QString& identity) {
  VoiceKeyPlan plan;
  plan.keyVersion = ownVersion_;
  // Acts only after a rotation, which addresses devices by the keys held at that moment. If a
  // present user's second device had no key here then, it gets the own seed when its key lands;
  // adding it to the list makes that happen once per rotation.
  if (exactRecipients_ && seededUsers_.contains(userOfIdentity(identity)) && !exactRecipients_->contains(identity)) {
    exactRecipients_->append(identity);
    plan.exactDevices.append(identity);
  }
  return plan;
}

VoiceKeyPlan VoiceKeyLedger::rotate(crypto::SecretBytes newSeed, const QStringList& occupants,
                                    const QStringList& bots) {
  const QStringList humans = humansOf(occupants, bots);
  // Everyone present counts as seeded, even a user with no device key held yet, so the next roster
  // doesn't treat them as newcomers; keyLanded serves their devices later.
  seededUsers_ = humans;
  bots_.clear();
  for (const QString& bot : bots) addOnce(bots_, bot);
  dropKeysOutside(humans + bots);
  departed_ = false;
  ownSeed_ = std::move(newSeed);
  ++ownVersion_;

  QStringList exact;
  // Runs after dropKeysOutside, so devices of departed users can't receive the new seed. Keys of
  // bots are kept but not addressed.
  for (const VoiceRemoteKey& key : remoteKeys_) {
    if (humans.contains(userOfIdentity(key.identity))) exact.append(key.identity);
  }
  exactRecipients_ = exact;
  rotating_ = true;

  VoiceKeyPlan plan;
  plan.keyVersion = ownVersion_;
  plan.ownKeyChanged = true;
  plan.exactDevices = exact;
  return plan;
}

// Names every seeded user for the current seed again, changing neither the seed, the version nor
// any list.
VoiceKeyPlan VoiceKeyLedger::phantomDeparture() const {
  VoiceKeyPlan plan;
  plan.keyVersion = ownVersion_;
  plan.recipients = seededUsers_;
  return plan;
}

}  // namespace ravok::calls
