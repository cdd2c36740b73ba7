/*
 * Judges a signed file and returns either no value, meaning accepted, or a Refusal.
 * VerifyReleaseSigner opens a trust state through the provider, looks for revocation, then reads
 * the status. A state with status 0 goes to InspectSigner, which compares the signing
 * certificate's subject and then the issuing key with the policy. When revocation could not be
 * determined, a second state is opened without that check and inspected instead. The only thing
 * kept between calls is the built-in policy.
 */
#include "release_signer.h"

#include <cstdio>

#include "release_signer_values.h"
#include "text_convert.h"

namespace ravok::host {
namespace {

// The order is the slot order of SignerSubject: index i here fills element i of the compared
// subject, so both must change together.
constexpr const char* kSubjectOids[5] = {"2.5.4.6", "2.5.4.8", "2.5.4.7", "2.5.4.10", "2.5.4.3"};

std::u16string StatusText(uint32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
  return Ascii16(text);
}

std::u16string SubjectOrPlaceholder(const TrustState& state, int index) {
  std::u16string text = state.SubjectText(index);
  return text.empty() ? u"(no subject)" : text;
}

// Also used with status 0 when the provider returned no state at all; the text then shows
// 0x00000000.
Refusal NoSignature(uint32_t status) {
  return MakeRefusal(kRefusedNoSignature, u"no valid Authenticode signature (" + StatusText(status) + u")");
}

}  // namespace

// The kind doubles as the index into kWords, so the words must stay in the order of the kRefused
// constants. Kind 2 with detail "x" gives "CA: x"; a kind outside 0 to 3 keeps its number but
// reads "unknown".
Refusal MakeRefusal(int32_t kind, std::u16string_view detail) {
  static constexpr const char16_t* kWords[] = {u"no signature", u"name", u"CA", u"revoked"};
  const std::u16string word = kind >= 0 && kind <= 3 ? kWords[kind] : u"unknown";
  return Refusal{kind, word + u": " + std::u16string(detail)};
}

const SignerPolicy& BuiltInSignerPolicy() {
  // Built on the first call. Initialisation of a local static is thread-safe, so several workers
  // may ask at once, and the reference stays valid until the program ends.
  static const SignerPolicy policy = [] {
    SignerPolicy built;
    for (const auto& row : kReleaseSignerTable) {
      built.releaseSigners.push_back(SignerSubject{row[0], row[1], row[2], row[3], row[4]});
    }
    for (const char* digest : kAcceptedCaKeyDigests) built.acceptedCaKeyDigests.emplace_back(digest);
    return built;
  }();
  return policy;
}

bool IsRevokedAnywhere(const TrustState& state) {
  // Either status is enough by itself, even when there is no signer whose chain could be walked.
  if (state.status() == kCertERevoked || state.status() == kCryptERevoked) return true;
  if (!state.HasSigner()) return false;
  for (uint32_t status : state.ChainErrorStatuses()) {
    // A bit test, not an equality, because a chain status can combine several errors: 0x44 also
    // counts as revoked.
    if (status & kCertTrustIsRevoked) return true;
  }
  return false;
}

// Each of the five attributes must occur exactly once, in any order; attributes with other OIDs
// are skipped. The comparison is exact, case included, and all five fields must match the same
// policy row.
bool SignerSubjectMatches(const std::vector<NameAttribute>& subject, const SignerPolicy& policy) {
  int counts[5] = {};
  SignerSubject slots;
  bool failed = false;
  // The walk goes to the end even after a failure, as the comparison is decided only then.
  for (const NameAttribute& attribute : subject) {
    int slot = -1;
    for (int i = 0; i < 5; ++i) {
      if (attribute.oid == kSubjectOids[i]) slot = i;
    }
    if (slot < 0) continue;
    ++counts[slot];
    if (attribute.valueType == kRdnEncodedBlob || attribute.valueType == kRdnOctetString) {
      failed = true;
      continue;
    }
    std::string text = Utf16ToUtf8(attribute.value);
    // A non-empty value that converts to nothing counts as unreadable, while a value that was
    // already empty is kept as an empty field.
    if (text.empty() && !attribute.value.empty()) {
      failed = true;
      continue;
    }
    slots[slot] = std::move(text);
  }
  if (failed) return false;
  // A missing attribute leaves 0 and a repeated one gives 2 or more; both refuse, so a later
  // duplicate cannot silently replace the first.
  for (int count : counts) {
    if (count != 1) return false;
  }
  for (const SignerSubject& signer : policy.releaseSigners) {
    if (signer == slots) return true;
  }
  return false;
}

// Two characters per byte, high half first: 0xA5 becomes "a5". Lowercase matters, because the
// result is compared as text with the policy's digests.
std::string DigestHex(std::span<const uint8_t> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

// The order of the tests decides which refusal is reported: a wrong name is named before a wrong
// CA.
std::optional<Refusal> InspectSigner(const TrustState& state, const SignerPolicy& policy) {
  if (!state.HasSigner() || !state.HasCertificate(0)) {
    return MakeRefusal(kRefusedNoSignature, u"the signer's certificate could not be read");
  }
  const auto subject = state.SigningSubject();
  if (!subject || !SignerSubjectMatches(*subject, policy)) {
    return MakeRefusal(kRefusedName, u"signed by " + SubjectOrPlaceholder(state, 0) + u", not the Release signer");
  }
  if (state.ChainLength() < 2 || !state.HasCertificate(1)) {
    return MakeRefusal(kRefusedCa, u"the signer's certificate has no CA above it");
  }
  // Index 0 is the signer's certificate and index 1 the one directly above it, hence the chain
  // length of at least 2 required before.
  const auto sha = state.PublicKeySha256(1);
  const std::string digest = sha ? DigestHex(*sha) : std::string();
  // An unreadable key skips the comparison, so it can never equal an entry of the policy.
  if (!digest.empty()) {
    for (const std::string& accepted : policy.acceptedCaKeyDigests) {
      if (accepted == digest) return std::nullopt;
    }
  }
  return MakeRefusal(kRefusedCa, u"certified by " + SubjectOrPlaceholder(state, 1) + u" (public key SHA-256 " +
                                     (digest.empty() ? u"unreadable" : Ascii16(digest)) + u"), not an accepted CA");
}

std::optional<Refusal> VerifyReleaseSigner(const std::u16string& path, TrustProvider& provider,
                                           const SignerPolicy& policy) {
  const std::unique_ptr<TrustState> first = provider.Verify(path, kRevokeWholeChain, kProvFlagsWithRevocation);
  if (!first) return NoSignature(0);
  // Revocation is looked at before the status, so a revoked chain reads as revoked whatever else.
  if (IsRevokedAnywhere(*first)) {
    return MakeRefusal(kRefusedRevoked, u"a certificate in the signature's chain is revoked");
  }
  const uint32_t s1 = first->status();
  if (s1 == 0) return InspectSigner(*first, policy);
  // Only these three statuses, which leave revocation undetermined, lead to the second call; other
  // failures are refused at once with their own status.
  if (s1 == kCertERevocationFailure || s1 == kCryptENoRevocationCheck || s1 == kCryptERevocationOffline) {
    const std::unique_ptr<TrustState> second = provider.Verify(path, kRevokeNone, kProvFlagsWithoutRevocation);
    if (!second) return NoSignature(0);
    if (second->status() != 0) return NoSignature(second->status());
    return InspectSigner(*second, policy);
  }
  return NoSignature(s1);
}

}  // namespace ravok::host
