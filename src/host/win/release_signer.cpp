/*
 * Runs Windows' Authenticode check on a file and keeps the resulting trust state open, so that
 * VerifyReleaseSigner can ask about the signer, its certificates and their names. The constructor
 * verifies, the const methods read from the state, and the destructor closes it. Lookups go
 * through Signer and Certificate, which give null for what the state lacks; the public methods
 * turn that into false, zero or an empty result. Pointers obtained from the state belong to it,
 * while buffers allocated by the crypto calls are freed in the method that requested them.
 */
#include "win/release_signer.h"

// clang-format off
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include "win/win_text.h"

namespace ravok::host {
namespace {

// Holds one verification from start to close. data_ points to file_, and file_ points into the
// text of path_, so the object must stay at one address and path_ must not change while it lives.
class WinTrustState final : public TrustState {
 public:
  WinTrustState(const std::u16string& path, uint32_t revocationChecks, uint32_t provFlags) : path_(AsWide(path)) {
    file_.cbStruct = sizeof file_;
    file_.pcwszFilePath = path_.c_str();
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = revocationChecks;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &file_;
    // VERIFY keeps the provider's data behind hWVTStateData after the call returns, also when the
    // file fails the check. The other methods depend on that data, and the destructor must release
    // it.
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    data_.dwProvFlags = provFlags;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no user is present; together
    // with WTD_UI_NONE no dialog appears.
    status_ = static_cast<uint32_t>(WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_));
  }
  ~WinTrustState() override {
    // Closing must use the same data_, because it carries the state handle. Certificate and signer
    // pointers taken from the state are invalid afterwards.
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
  }

  uint32_t status() const override { return status_; }
  bool HasSigner() const override { return Signer() != nullptr; }

  // Collects the raw error bits of the signer's chain and of each countersigner's chain, such as a
  // timestamp's. Each context adds its own status and then one per element: a context with one
  // simple chain of three certificates gives 1 + 3 = 4 entries. Zero entries are kept, so a list
  // of zeros means no errors, while an empty list means that no signer or chain was found.
  std::vector<uint32_t> ChainErrorStatuses() const override {
    std::vector<uint32_t> statuses;
    const CRYPT_PROVIDER_SGNR* signer = Signer();
    if (!signer) return statuses;
    auto addChain = [&statuses](PCCERT_CHAIN_CONTEXT chain) {
      if (!chain) return;
      statuses.push_back(chain->TrustStatus.dwErrorStatus);
      for (DWORD i = 0; i < chain->cChain; ++i) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[i];
        for (DWORD j = 0; simple && j < simple->cElement; ++j) {
          statuses.push_back(simple->rgpElement[j]->TrustStatus.dwErrorStatus);
        }
      }
    };
    addChain(signer->pChainContext);
    for (DWORD k = 0; k < signer->csCounterSigners; ++k) addChain(signer->pasCounterSigners[k].pChainContext);
    return statuses;
  }

  int ChainLength() const override {
    const CRYPT_PROVIDER_SGNR* signer = Signer();
    return signer ? static_cast<int>(signer->csCertChain) : 0;
  }
  bool HasCertificate(int index) const override { return Certificate(index) != nullptr; }

  // Decodes the subject of certificate 0, the signing certificate, into its attributes in encoded
  // order. Reading attributes one by one avoids parsing a display string, where separators inside
  // a value could be mistaken for structure. A missing certificate or failed decode gives nullopt.
  std::optional<std::vector<NameAttribute>> SigningSubject() const override {
    PCCERT_CONTEXT cert = Certificate(0);
    if (!cert) return std::nullopt;
    CERT_NAME_INFO* name = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_UNICODE_NAME, cert->pCertInfo->Subject.pbData,
                             cert->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &name, &size)) {
      return std::nullopt;
    }
    std::vector<NameAttribute> attributes;
    for (DWORD i = 0; i < name->cRDN; ++i) {
      const CERT_RDN& rdn = name->rgRDN[i];
      for (DWORD j = 0; j < rdn.cRDNAttr; ++j) {
        const CERT_RDN_ATTR& attr = rdn.rgRDNAttr[j];
        const auto* units = reinterpret_cast<const char16_t*>(attr.Value.pbData);
        // cbData counts bytes and the text is UTF-16, so a value of 10 bytes becomes 5 units. A
        // null pointer gives an empty string.
        attributes.push_back({attr.pszObjId ? attr.pszObjId : "", attr.dwValueType,
                              units ? std::u16string(units, attr.Value.cbData / 2) : std::u16string()});
      }
    }
    LocalFree(name);
    return attributes;
  }

  // Hashes the DER form of the whole SubjectPublicKeyInfo, algorithm identifier included, not just
  // the key bits. A certificate renewed with the same key therefore keeps the same digest, while a
  // new key changes it.
  std::optional<std::array<uint8_t, 32>> PublicKeySha256(int index) const override {
    PCCERT_CONTEXT cert = Certificate(index);
    if (!cert) return std::nullopt;
    BYTE* der = nullptr;
    DWORD derSize = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                             CRYPT_ENCODE_ALLOC_FLAG, nullptr, &der, &derSize)) {
      return std::nullopt;
    }
    std::array<uint8_t, 32> digest{};
    DWORD digestSize = digest.size();
    const BOOL hashed = CryptHashCertificate2(L"SHA256", 0, nullptr, der, derSize, digest.data(), &digestSize);
    LocalFree(der);
    // A digest of another length counts as failure, so a partly filled array is not returned.
    if (!hashed || digestSize != digest.size()) return std::nullopt;
    return digest;
  }

  std::u16string SubjectText(int index) const override {
    PCCERT_CONTEXT cert = Certificate(index);
    if (!cert) return {};
    const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    CERT_NAME_BLOB* subject = &cert->pCertInfo->Subject;
    // The first call only measures, and the length includes the terminator: "CN=A" gives 5, and
    // the resize below cuts it to 4. A length of 1 is an empty name.
    const DWORD length = CertNameToStrW(X509_ASN_ENCODING, subject, type, nullptr, 0);
    if (length <= 1) return {};
    std::wstring text(length, L'\0');
    CertNameToStrW(X509_ASN_ENCODING, subject, type, text.data(), length);
    text.resize(length - 1);
    return AsU16(text);
  }

 private:
  CRYPT_PROVIDER_SGNR* Signer() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    // Signer 0 is the file's first primary signer; FALSE asks for the signer itself, not one of
    // its countersigners.
    return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  }
  // Index 0 is the signing certificate and higher ones lead towards the root. The negative test
  // comes before the cast to DWORD, which would turn -1 into a huge index.
  PCCERT_CONTEXT Certificate(int index) const {
    CRYPT_PROVIDER_SGNR* signer = Signer();
    if (!signer || index < 0 || static_cast<DWORD>(index) >= signer->csCertChain) return nullptr;
    CRYPT_PROVIDER_CERT* cert = WTHelperGetProvCertFromChain(signer, index);
    return cert ? cert->pCert : nullptr;
  }

  std::wstring path_;
  WINTRUST_FILE_INFO file_{};
  mutable WINTRUST_DATA data_{};
  uint32_t status_ = 0;
};

}  // namespace

// The result is not null even when verification fails; the outcome is in its status().
std::unique_ptr<TrustState> WinTrustProvider::Verify(const std::u16string& path, uint32_t revocationChecks,
                                                     uint32_t provFlags) {
  return std::make_unique<WinTrustState>(path, revocationChecks, provFlags);
}

// The provider is needed only during this call. An empty result means there was no refusal.
std::optional<Refusal> WinSignatureVerifier::Verify(const std::u16string& setupPath) {
  WinTrustProvider provider;
  return VerifyReleaseSigner(setupPath, provider);
}

}  // namespace ravok::host
