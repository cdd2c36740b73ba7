// The installer check's decision table on a fake trust provider that records each call's flags and
// the closing of each state, with the exact refusal texts.

#include <gtest/gtest.h>

#include "core/release_signer.h"
#include "core/text_convert.h"

namespace ravok::host {
namespace {

using Attrs = std::vector<NameAttribute>;
constexpr uint32_t kPrintable = 3;  // a text value type

// Fills all 32 bytes with one value, then overwrites the first, so two digests made with different
// fills differ in 31 bytes and agree in the first. Digest(0xAB) reads as 0f followed by 31 times
// ab.
std::array<uint8_t, 32> Digest(uint8_t fill) {
  std::array<uint8_t, 32> digest;
  digest.fill(fill);
  // A first byte below 0x10 needs a leading zero in hex text, so the digests used here also
  // exercise that padding.
  digest[0] = 0x0F;
  return digest;
}

// The order of these five entries matters to the tests below, which edit them by index: 0 is the
// country, 2 the locality, 3 the organisation and 4 the common name. Only the common name can be
// chosen by the caller.
Attrs Subject(const std::string& cn = "Ravok Test Release") {
  return {{"2.5.4.6", kPrintable, u"XX"},
          {"2.5.4.8", kPrintable, u"Test Province"},
          {"2.5.4.7", kPrintable, u"Test Town"},
          {"2.5.4.10", kPrintable, u"Ravok Test Publisher"},
          {"2.5.4.3", kPrintable, Utf8ToUtf16(cn)}};
}

// Holds one accepted signer, its fields in the order of Subject() and with the same texts, and one
// accepted CA key as hex text. Change a default in Subject() or the fill 0xAB in StateSpec and
// this row must change with it, or the passing cases fail.
const SignerPolicy& Policy() {
  static const SignerPolicy policy{{{"XX", "Test Province", "Test Town", "Ravok Test Publisher", "Ravok Test Release"}},
                                   {DigestHex(Digest(0xAB))}};
  return policy;
}

// The defaults describe a file that passes, so each case sets just the fields it is about and a
// refusal can be traced to that change.
struct StateSpec {
  uint32_t status = 0;
  bool hasSigner = true;
  std::vector<uint32_t> chainStatuses = {0, 0, 0};
  int chainLength = 3;
  // Empty stands for a subject that could not be decoded, which the check reports as a wrong name.
  std::optional<Attrs> subject = Subject();
  // Empty stands for a key that could not be read. The default is the one digest Policy() accepts.
  std::optional<std::array<uint8_t, 32>> caKey = Digest(0xAB);
  std::u16string signerText = u"CN=Ravok Test Release, O=Ravok Test Publisher";
  std::u16string caText = u"CN=Ravok Test Issuing CA, O=Ravok Test PKI";
};

// Answers each Verify call from the next entry of specs and writes both the call and the end of
// its state to one log, so a test can compare their order.
class FakeProvider : public TrustProvider {
 public:
  // Calls beyond the end of the list get a default StateSpec, which is a good signature.
  std::vector<StateSpec> specs;  // one per call, in order
  std::vector<std::string> log;

  class State : public TrustState {
   public:
    // Keeps a reference to the provider's log, so a state must be destroyed before its provider.
    // The number n is the call's position counted from 1.
    State(StateSpec setup, std::vector<std::string>& log, int n) : setup_(std::move(setup)), log_(log), n_(n) {}
    // The log line is written on destruction, so its place in the log shows how long the check
    // held the state.
    ~State() override { log_.push_back("close " + std::to_string(n_)); }
    uint32_t status() const override { return setup_.status; }
    bool HasSigner() const override { return setup_.hasSigner; }
    std::vector<uint32_t> ChainErrorStatuses() const override { return setup_.chainStatuses; }
    int ChainLength() const override { return setup_.chainLength; }
    // Indexes count from the signer at 0 upwards. With chainLength 3 the indexes 0 to 2 exist, and
    // without a signer none do.
    bool HasCertificate(int index) const override { return setup_.hasSigner && index < setup_.chainLength; }
    std::optional<Attrs> SigningSubject() const override { return setup_.subject; }
    // Only the certificate directly above the signer has a key here. A check that compared the
    // signer's own key or one further up would get nothing and refuse the good file.
    std::optional<std::array<uint8_t, 32>> PublicKeySha256(int index) const override {
      return index == 1 ? setup_.caKey : std::nullopt;
    }
    std::u16string SubjectText(int index) const override { return index == 0 ? setup_.signerText : setup_.caText; }

   private:
    StateSpec setup_;
    std::vector<std::string>& log_;
    int n_;
  };

  // The call is logged before the state is made, so a verify line precedes the close line with the
  // same number. The flags appear in upper-case hex and the revocation mode in decimal.
  std::unique_ptr<TrustState> Verify(const std::u16string& path, uint32_t revocation, uint32_t flags) override {
    const std::size_t index = calls_++;
    char text[64];
    std::snprintf(text, sizeof text, "verify %s %u 0x%X", Utf16ToUtf8(path).c_str(), revocation, flags);
    log.push_back(text);
    return std::make_unique<State>(index < specs.size() ? specs[index] : StateSpec{}, log, static_cast<int>(index + 1));
  }

 private:
  std::size_t calls_ = 0;
};

// Puts the kind number before the text, so one string comparison covers both, as in "3 revoked:
// ..." for kind 3.
std::string Text(const std::optional<Refusal>& refusal) {
  if (!refusal) return "passes";
  return std::to_string(refusal->kind) + " " + Utf16ToUtf8(refusal->text);
}

// Runs each row through the whole check and compares the refusal, the flags of each provider call
// and the order in which the states are closed.
TEST(ReleaseSigner, DecisionTable) {
  // Takes the default state and lets the row's lambda alter it, which keeps each row down to its
  // difference from a good file.
  auto with = [](auto change) {
    StateSpec setup;
    change(setup);
    return setup;
  };
  const std::string otherKey = DigestHex(Digest(0xCD));
  const struct {
    const char* name;
    std::vector<StateSpec> states;
    std::string result;
    int calls;
  } cases[] = {
      {"signed by the release signer through the accepted CA", {StateSpec{}}, "passes", 1},
      {"unsigned",
       {with([](StateSpec& s) { s.status = 0x800B0100; })},
       "0 no signature: no valid Authenticode signature (0x800B0100)",
       1},
      {"tampered",
       {with([](StateSpec& s) { s.status = 0x80096010; })},
       "0 no signature: no valid Authenticode signature (0x80096010)",
       1},
      {"revoked by status",
       {with([](StateSpec& s) {
         // The chain words stay at zero and there is no signer, so the status alone has to give
         // "revoked", and it has to be looked at before the missing signer is.
         s.status = kCryptERevoked;
         s.hasSigner = false;
       })},
       "3 revoked: a certificate in the signature's chain is revoked",
       1},
      {"a revoked issuing CA under another error",
       {with([](StateSpec& s) {
         s.status = 0x800B0109;
         // The mark 0x4 sits on the third entry together with another bit, giving 0x24. It is
         // found only if every entry is looked at and the bit is masked out, not if the word is
         // compared with 0x4. It also outranks the failing status, which alone would give kind 0.
         s.chainStatuses = {0x20, 0, 0x4 | 0x20, 0};
       })},
       "3 revoked: a certificate in the signature's chain is revoked",
       1},
      {"revocation offline, then good without it",
       {with([](StateSpec& s) { s.status = kCryptERevocationOffline; }), StateSpec{}},
       "passes",
       2},
      {"revocation unknown, the second call's revocation marks are not read again",
       {with([](StateSpec& s) { s.status = kCertERevocationFailure; }),
        with([](StateSpec& s) { s.chainStatuses = {0x4}; })},
       "passes",
       2},
      {"no revocation check, then a bad signature",
       {with([](StateSpec& s) { s.status = kCryptENoRevocationCheck; }),
        with([](StateSpec& s) { s.status = 0x800B0109; })},
       "0 no signature: no valid Authenticode signature (0x800B0109)",
       2},
      {"no signer data",
       {with([](StateSpec& s) { s.hasSigner = false; })},
       "0 no signature: the signer's certificate could not be read",
       1},
      {"another publisher",
       {with([](StateSpec& s) {
         // The subject decides the refusal, while signerText only supplies the words shown in it.
         s.subject = Subject("Another Release");
         s.signerText = u"CN=Another Release, O=Another Publisher";
       })},
       "1 name: signed by CN=Another Release, O=Another Publisher, not the Release signer",
       1},
      {"another CA",
       {with([&](StateSpec& s) {
         // The subject is still the accepted one, so the name check passes and the CA check is
         // reached.
         s.caKey = Digest(0xCD);
         s.caText = u"CN=Ravok Test Other CA, O=Ravok Test PKI";
       })},
       "2 CA: certified by CN=Ravok Test Other CA, O=Ravok Test PKI (public key SHA-256 " + otherKey +
           "), not an accepted CA",
       1},
      {"an unreadable CA key",
       {with([](StateSpec& s) {
         s.caKey.reset();
         s.caText.clear();
       })},
       "2 CA: certified by (no subject) (public key SHA-256 unreadable), not an accepted CA",
       1},
  };
  for (const auto& c : cases) {
    FakeProvider provider;
    provider.specs = c.states;
    EXPECT_EQ(Text(VerifyReleaseSigner(u"C:\\setup.exe", provider, Policy())), c.result) << c.name;
    std::vector<std::string> expected = {"verify C:\\setup.exe 1 0x140"};
    // A second call is expected just for the rows whose first status says that revocation could
    // not be checked. It asks with revocation mode 0 and other flags.
    if (c.calls == 2) expected.push_back("verify C:\\setup.exe 0 0x110");
    // The first state is still open while the second is examined, hence the reversed order of
    // closing.
    if (c.calls == 2) expected.push_back("close 2");
    expected.push_back("close 1");
    EXPECT_EQ(provider.log, expected) << c.name << ": each call is closed, the second first";
  }
}

TEST(ReleaseSigner, ASignerWithoutACaAbove) {
  // A chain of one certificate (a self-signed signer) has no CA to compare.
  FakeProvider provider;
  StateSpec setup;
  // HasCertificate(1) now tests 1 < 1 and is false. The default caKey is left in place, so the
  // refusal has to come from the chain's length and not from an unreadable key.
  setup.chainLength = 1;
  provider.specs = {setup};
  EXPECT_EQ(Text(VerifyReleaseSigner(u"x", provider, Policy())), "2 CA: the signer's certificate has no CA above it");
}

TEST(ReleaseSigner, SubjectIsComparedFieldByField) {
  // Each row edits its own copy of the good subject, so no change carries over to the next row.
  auto changed = [](auto change) {
    Attrs attrs = Subject();
    change(attrs);
    return attrs;
  };
  const struct {
    const char* name;
    Attrs subject;
    bool matches;
  } cases[] = {
      {"exact", Subject(), true},
      {"an e-mail and a unit besides", changed([](Attrs& a) {
         a.push_back({"1.2.840.113549.1.9.1", kPrintable, u"release@example.org"});
         // Inserting at the front moves all five required fields up by one, so they have to be
         // found by their oid and not by position.
         a.insert(a.begin(), {"2.5.4.11", kPrintable, u"Builds"});
       }),
       true},
      {"other order", changed([](Attrs& a) { std::swap(a[0], a[4]); }), true},
      {"two common names", changed([](Attrs& a) { a.push_back(a[4]); }), false},
      {"no locality", changed([](Attrs& a) { a.erase(a.begin() + 2); }), false},
      {"letter case", changed([](Attrs& a) { a[4].value = u"ravok test release"; }), false},
      {"a trailing blank", changed([](Attrs& a) { a[3].value += u" "; }), false},
      {"an encoded blob", changed([](Attrs& a) { a[1].valueType = kRdnEncodedBlob; }), false},
      {"an octet string", changed([](Attrs& a) { a[1].valueType = kRdnOctetString; }), false},
      {"half a surrogate pair", changed([](Attrs& a) { a[2].value = u"Test\xD800"; }), false},
      {"an empty value where one is due", changed([](Attrs& a) { a[2].value.clear(); }), false},
      {"an oid that only begins like one", changed([](Attrs& a) { a[4].oid = "2.5.4.30"; }), false},
  };
  // Calls the comparison directly, without a provider, so these rows do not depend on the
  // signature or CA steps.
  for (const auto& c : cases) EXPECT_EQ(SignerSubjectMatches(c.subject, Policy()), c.matches) << c.name;

  FakeProvider provider;
  StateSpec undecodable;
  // The signature itself is good here. A missing subject must end as a name refusal, not as a
  // match and not as a missing signature.
  undecodable.subject.reset();
  undecodable.signerText.clear();
  provider.specs = {undecodable};
  EXPECT_EQ(Text(VerifyReleaseSigner(u"x", provider, Policy())),
            "1 name: signed by (no subject), not the Release signer");
}

TEST(ReleaseSigner, RefusalWordsAndTheBuiltInPolicy) {
  EXPECT_EQ(MakeRefusal(3, u"x").text, u"revoked: x");
  // A kind outside the known ones still gets a prefix, so the text is never without its word.
  EXPECT_EQ(MakeRefusal(7, u"x").text, u"unknown: x");
  // Every byte gives two lower-case digits: 0x00 becomes 00 and not 0, which keeps the length at
  // twice the number of bytes.
  EXPECT_EQ(DigestHex(std::array<uint8_t, 3>{0x00, 0x9F, 0xFA}), "009ffa");
  // The built-in values are the build's (a test PKI here): well formed, one row each.
  const SignerPolicy& builtIn = BuiltInSignerPolicy();
  // The assertion ends the test on an empty list, since the next line indexes the first row.
  ASSERT_FALSE(builtIn.releaseSigners.empty());
  EXPECT_EQ(builtIn.releaseSigners[0][0].size(), 2u) << "a two-letter country";
  ASSERT_FALSE(builtIn.acceptedCaKeyDigests.empty());
  for (const auto& digest : builtIn.acceptedCaKeyDigests) {
    // A SHA-256 digest has 32 bytes, so its hex text has 64 digits. Upper-case digits are refused
    // as well, because DigestHex writes lower case.
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

}  // namespace
}  // namespace ravok::host
