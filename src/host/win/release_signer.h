#pragma once
// The installer check's Windows end: WinVerifyTrust with the generic verify action, no UI and the
// file given by its path, and the signer's data read from the trust state with the provider
// helpers and CryptoAPI (subject decoded as UTF-16 attributes, the CA's SubjectPublicKeyInfo
// encoded and hashed with SHA-256, subjects as X.500 text). The decision is the core's
// (core/release_signer.h). Any thread; each state is closed when its object goes.

#include <windows.h>

#include "core/release_signer.h"
#include "core/self_update.h"

namespace ravok::host {

class WinTrustProvider final : public TrustProvider {
 public:
  std::unique_ptr<TrustState> Verify(const std::u16string& path, uint32_t revocationChecks,
                                     uint32_t provFlags) override;
};

// VerifyReleaseSigner over WinTrustProvider with the built-in policy.
class WinSignatureVerifier final : public SignatureVerifier {
 public:
  std::optional<Refusal> Verify(const std::u16string& setupPath) override;
};

}  // namespace ravok::host
