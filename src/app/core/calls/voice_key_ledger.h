#pragma once
// The key bookkeeping of one stay in one voice channel. Every member device encrypts with a seed
// of its own and must hold the current seed of every other member device. Two rules protect the
// media: a member who arrives cannot decrypt what was said before (on an arrival every holder
// ratchets every seed one step, and the newcomer only receives the ratcheted own seed), and a
// member who left cannot decrypt what is said after (a departure leads to a fresh own seed that
// goes only to the devices still present). Each change is answered with a VoiceKeyPlan that the
// voice state holder carries out; the holder also runs the rotation timing.
//
// Threads: the main thread; synchronous, no input or output beyond the ratchet. Seeds are
// SecretBytes; a plan hands out copies.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/crypto/secret_bytes.h"

namespace ravok::calls {

struct VoiceRemoteKey {
  QString identity;  // room identity text
  crypto::SecretBytes seed;
  qint64 keyVersion = 0;

  VoiceRemoteKey clone() const { return VoiceRemoteKey{identity, seed.clone(), keyVersion}; }
};

struct VoiceKeyPlan {
  qint64 keyVersion = 0;
  bool ownKeyChanged = false;
  QStringList recipients;    // user ids whose every device needs the own seed
  QStringList exactDevices;  // identity texts that need the own seed
  std::vector<VoiceRemoteKey> remoteKeys;

  bool isEmpty() const {
    return !ownKeyChanged && recipients.isEmpty() && exactDevices.isEmpty() && remoteKeys.empty();
  }
};

class VoiceKeyLedger {
 public:
  using Ratchet = std::function<crypto::SecretBytes(crypto::ByteView)>;

  explicit VoiceKeyLedger(Ratchet ratchet);

  // At every join: the seed at version 0.
  void useOwnSeed(crypto::SecretBytes seed);

  // Rosters are user ids without the own user: all occupants (humans and bots) and the bots.
  VoiceKeyPlan joined(const QStringList& occupants, const QStringList& bots);
  VoiceKeyPlan rosterChanged(const QStringList& occupants, const QStringList& bots);

  // The accepted key (a copy), or none for an older version, or the same version unless the held
  // key was ratcheted here.
  std::optional<VoiceRemoteKey> remoteKey(const QString& identity, qint64 keyVersion, crypto::ByteView seed);
  VoiceKeyPlan keyLanded(const QString& identity);
  VoiceKeyPlan rotate(crypto::SecretBytes newSeed, const QStringList& occupants, const QStringList& bots);
  void rotationSettled() { rotating_ = false; }
  VoiceKeyPlan phantomDeparture() const;

  bool departed() const { return departed_; }
  bool rotating() const { return rotating_; }
  const crypto::SecretBytes* ownSeed() const { return ownSeed_ ? &*ownSeed_ : nullptr; }
  qint64 ownKeyVersion() const { return ownVersion_; }
  // The held remote keys in the order they were first stored.
  const std::vector<VoiceRemoteKey>& remoteKeys() const { return remoteKeys_; }

 private:
  VoiceRemoteKey* find(const QString& identity);
  void dropKeysOutside(const QStringList& everybody);

  Ratchet ratchet_;
  std::optional<crypto::SecretBytes> ownSeed_;
  qint64 ownVersion_ = 0;
  std::vector<VoiceRemoteKey> remoteKeys_;
  QStringList selfRatcheted_;
  QStringList seededUsers_;
  QStringList bots_;
  std::optional<QStringList> exactRecipients_;
  bool rotating_ = false;
  bool departed_ = false;
};

}  // namespace ravok::calls
