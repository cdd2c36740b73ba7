#pragma once
// The device's own key material as values: the identity with its private halves, the weekly prekey
// pair, a stored prekey with its private half, and the prekey stock the service reports. Shared by
// the key store (which keeps them), the handshake (which uses them) and the service's key resource
// (which publishes them). Values only; any thread.

#include <QByteArray>

#include "core/crypto/key_bundle.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

// The classic (X25519) and post-quantum (ML-KEM-768) halves of a weekly prekey pair.
struct WeeklyPair {
  Prekey classic;
  Prekey postQuantum;
  bool operator==(const WeeklyPair&) const = default;
};

// The device's own identity: both private keys, and the public identity derived from them
// (deterministic: every derivation gives the same bytes).
struct OwnIdentity {
  SecretBytes signingSeed;   // Ed25519 seed, 32 bytes
  SecretBytes agreementKey;  // X25519 private key, 32 bytes
  IdentityKey publicIdentity;
};

// A prekey row: the encoded public key and the private half (a 32-byte X25519 key for a classic
// row, a 64-byte ML-KEM-768 seed for a post-quantum one).
struct StoredPrekey {
  quint32 id = 0;
  QByteArray publicKey;
  SecretBytes privateKey;
};

enum class PrekeyKind { classic, postQuantum };

// Unused one-time prekeys the service holds for this device.
struct PrekeyCounts {
  int classic = 0;
  int postQuantum = 0;
};

}  // namespace ravok::crypto
