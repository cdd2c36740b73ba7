#pragma once
// Whether an installer may start: a valid Authenticode signature, nothing revoked in the signer's or
// a counter-signer's chains, a signing certificate whose subject is the release signer's field by
// field, and an issuing CA whose public key is an accepted one. When revocation cannot be
// determined the file is judged once more without it. The decision lives here over TrustProvider,
// which the Windows adapter implements with WinVerifyTrust and CryptoAPI and tests with fakes.
//
// Any thread (the installer check runs on a worker of its own); no state between calls. Nothing is
// thrown: every failure is a refusal of kind 0 to 3 with an English text, and every trust state
// that was opened is closed again (a TrustState closes when it is destroyed).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravok::host {

struct Refusal {
  int32_t kind = 0;
  std::u16string text;  // the kind's word, ": ", the detail
  bool operator==(const Refusal&) const = default;
};

inline constexpr int32_t kRefusedNoSignature = 0;
inline constexpr int32_t kRefusedName = 1;
inline constexpr int32_t kRefusedCa = 2;
inline constexpr int32_t kRefusedRevoked = 3;

Refusal MakeRefusal(int32_t kind, std::u16string_view detail);

// The release signer's subject: country (2.5.4.6), state or province (2.5.4.8), locality
// (2.5.4.7), organisation (2.5.4.10) and common name (2.5.4.3), in UTF-8.
using SignerSubject = std::array<std::string, 5>;

// What the host accepts; the built-in one comes from the build (a test PKI unless a release build
// names the real values).
struct SignerPolicy {
  std::vector<SignerSubject> releaseSigners;
  std::vector<std::string> acceptedCaKeyDigests;  // 64 lowercase hexadecimal characters each
};
const SignerPolicy& BuiltInSignerPolicy();

// Trust-call flags, written out.
inline constexpr uint32_t kRevokeNone = 0;
inline constexpr uint32_t kRevokeWholeChain = 1;
inline constexpr uint32_t kProvFlagsWithRevocation = 0x140;     // safer flag, revocation check of the chain
inline constexpr uint32_t kProvFlagsWithoutRevocation = 0x110;  // safer flag, no revocation check

inline constexpr uint32_t kCertERevoked = 0x800B010C;
inline constexpr uint32_t kCryptERevoked = 0x80092010;
inline constexpr uint32_t kCertERevocationFailure = 0x800B010E;
inline constexpr uint32_t kCryptENoRevocationCheck = 0x80092012;
inline constexpr uint32_t kCryptERevocationOffline = 0x80092013;
inline constexpr uint32_t kCertTrustIsRevoked = 0x4;

// Value types of a name attribute that are not texts.
inline constexpr uint32_t kRdnEncodedBlob = 1;
inline constexpr uint32_t kRdnOctetString = 2;

struct NameAttribute {
  std::string oid;
  uint32_t valueType = 0;
  std::u16string value;
};

// The state of one trust call; destroying it closes it.
class TrustState {
 public:
  virtual ~TrustState() = default;
  virtual uint32_t status() const = 0;
  // Provider data and signer 0 (not a counter-signer) are there.
  virtual bool HasSigner() const = 0;
  // The error statuses of the signer's chain context (overall, then every element of every simple
  // chain), then of each counter-signer's chain context that exists.
  virtual std::vector<uint32_t> ChainErrorStatuses() const = 0;
  // The signer's chain length and whether certificate `index` of it and its context are there.
  virtual int ChainLength() const = 0;
  virtual bool HasCertificate(int index) const = 0;
  // The signing certificate's subject, every attribute of every relative name in order; null when
  // it does not decode.
  virtual std::optional<std::vector<NameAttribute>> SigningSubject() const = 0;
  // The SHA-256 of certificate `index`'s DER SubjectPublicKeyInfo; null when it cannot be computed.
  virtual std::optional<std::array<uint8_t, 32>> PublicKeySha256(int index) const = 0;
  // Certificate `index`'s subject as X.500 text in reverse order, its terminating zero dropped.
  virtual std::u16string SubjectText(int index) const = 0;
};

class TrustProvider {
 public:
  virtual ~TrustProvider() = default;
  // One trust call on the file named by `path` (no UI, the generic verify action).
  virtual std::unique_ptr<TrustState> Verify(const std::u16string& path, uint32_t revocationChecks,
                                             uint32_t provFlags) = 0;
};

bool IsRevokedAnywhere(const TrustState& state);
std::optional<Refusal> InspectSigner(const TrustState& state, const SignerPolicy& policy);
bool SignerSubjectMatches(const std::vector<NameAttribute>& subject, const SignerPolicy& policy);
std::string DigestHex(std::span<const uint8_t> digest);

std::optional<Refusal> VerifyReleaseSigner(const std::u16string& path, TrustProvider& provider,
                                           const SignerPolicy& policy = BuiltInSignerPolicy());

}  // namespace ravok::host
