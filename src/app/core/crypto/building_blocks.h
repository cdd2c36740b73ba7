#pragma once
// The cryptographic primitives of the end-to-end encryption: libsodium for random bytes, hashes,
// signatures, agreements and sealed boxes; OpenSSL for AES-256-GCM and HKDF; our own ML-KEM-768.
// Every public value that comes from a peer passes a strict check here before it is used.
// All functions are synchronous and free of shared mutable state: any thread may call them.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

namespace sizes {
inline constexpr std::size_t x25519Key = 32;
inline constexpr std::size_t ed25519Seed = 32;
inline constexpr std::size_t ed25519PublicKey = 32;
inline constexpr std::size_t ed25519Signature = 64;
inline constexpr std::size_t mlkem768Seed = 64;
inline constexpr std::size_t mlkem768EncapsulationKey = 1184;
inline constexpr std::size_t mlkem768DecapsulationKey = 2400;
inline constexpr std::size_t mlkem768Ciphertext = 1088;
inline constexpr std::size_t mlkem768SharedSecret = 32;
inline constexpr std::size_t mlkem768Randomness = 32;
inline constexpr std::size_t sha256 = 32;
inline constexpr std::size_t aesKey = 32;
inline constexpr std::size_t aesNonce = 12;
inline constexpr std::size_t aesTag = 16;
}  // namespace sizes

// Raises an ArgumentError named `name` ("must be N bytes") unless `bytes` has `size` bytes.
void requireLength(ByteView bytes, std::size_t size, const char* name);

// --- random, hashes ---
QByteArray randomBytes(std::size_t n);
SecretBytes randomSecret(std::size_t n);
QByteArray sha256(ByteView data);
SecretBytes hmacSha256(ByteView key, ByteView message);

// HKDF-SHA-256 (RFC 5869): extract with `salt`, expand with `info` to `length` (1..8160) bytes.
// `info` must be ASCII. Callers without a salt pass 32 zero bytes.
SecretBytes hkdfSha256(ByteView keyMaterial, ByteView info, std::size_t length, ByteView salt);
// The fixed-length form used by the bot key: 32 bytes.
SecretBytes hkdfSha256(ByteView info, ByteView keyMaterial, ByteView salt);

// --- X25519 ---
QByteArray x25519PublicKey(ByteView privateKey);
// Refuses "public-key-length" or "low-order-public-key".
void x25519CheckPublicKey(ByteView publicKey);
// The shared secret; refuses weak peer keys and "zero-output".
SecretBytes x25519(ByteView privateKey, ByteView peerPublicKey);

// --- Ed25519 (private keys are 32-byte seeds) ---
QByteArray ed25519PublicKey(ByteView seed);
QByteArray ed25519Sign(ByteView seed, ByteView message);
// Refuses "public-key-length", "public-key-encoding" or "public-key-small-order".
void ed25519CheckPublicKey(ByteView publicKey);
// Returns when the signature is valid; otherwise refuses with the first failing check's word.
void ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);

// --- ML-KEM-768 (private keys are 64-byte seeds d || z) ---
struct Encapsulation {
  QByteArray ciphertext;
  SecretBytes sharedSecret;
};
// Refuses "encapsulation-key-length" or "encapsulation-key-modulus".
void mlkem768CheckEncapsulationKey(ByteView encapsulationKey);
QByteArray mlkem768EncapsulationKey(ByteView seed);
Encapsulation mlkem768Encapsulate(ByteView encapsulationKey, ByteView randomness);
// Implicit rejection: a ciphertext that was altered yields a pseudo-random secret, not an error.
SecretBytes mlkem768Decapsulate(ByteView seed, ByteView ciphertext);

// --- AES-256-GCM (12-byte nonce, 16-byte tag appended) ---
QByteArray aes256GcmSeal(ByteView associatedData, ByteView key, ByteView nonce, ByteView plaintext);
// Refuses "aead" for a sealed text shorter than the tag or one that fails authentication.
QByteArray aes256GcmOpen(ByteView associatedData, ByteView key, ByteView nonce, ByteView sealed);

// One AES-256-GCM key for many messages (the blob segments): the cipher context is set up once.
// Not thread-safe: one per worker.
class Aes256Gcm {
 public:
  explicit Aes256Gcm(ByteView key);
  ~Aes256Gcm();
  Aes256Gcm(const Aes256Gcm&) = delete;
  Aes256Gcm& operator=(const Aes256Gcm&) = delete;

  // Writes the ciphertext and then the tag (plaintext size + 16 bytes) to `out`.
  void seal(ByteView associatedData, ByteView nonce, ByteView plaintext, std::uint8_t* out);
  // Writes the plaintext (sealed size − 16 bytes) to `out`; false when authentication fails.
  bool open(ByteView associatedData, ByteView nonce, ByteView sealed, std::uint8_t* out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// --- sealed boxes ---
// The plaintext, or nothing when the box does not open.
std::optional<QByteArray> sealedBoxOpen(ByteView ciphertext, ByteView publicKey, ByteView privateKey);
// Sealing, for the tests and the loopback service that play the sender's side.
QByteArray sealedBoxSeal(ByteView plaintext, ByteView publicKey);

// --- helpers ---
// Equal length and equal bytes. Not constant-time: for public values only.
bool sameBytes(ByteView a, ByteView b);
// Equal length and equal bytes, compared in constant time: for secrets.
bool sameSecret(ByteView a, ByteView b);
// The 16 bytes of a UUID text; any "-" is ignored. FormatError "not a UUID" otherwise.
QByteArray uuidBytes(const QString& uuid);
// Big-endian 32-bit.
QByteArray uint32Bytes(quint32 value);

}  // namespace ravok::crypto
