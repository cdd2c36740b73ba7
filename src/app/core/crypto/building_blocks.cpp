/*
 * Wraps libsodium, OpenSSL and the ML-KEM code behind functions that check lengths first and
 * report failure by exception, false or an empty optional. Secrets travel in SecretBytes, public
 * values in QByteArray. Ed25519 verification and X25519 agreement run their inputs through
 * big-number checks against one shared, lazily built set of curve constants before the library
 * does the real work. Functions that call libsodium start it themselves, so callers need no set-up
 * call. Wrong caller arguments mostly raise ArgumentError, refused peer data StrictCheckRefused,
 * and library trouble StateError.
 */
#include "core/crypto/building_blocks.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/crypto/mlkem768.h"

namespace ravok::crypto {

namespace {

// sodium_init() returns 1 when it already ran, so only a negative result is a failure. The static
// keeps the first outcome: after a failed start, later calls throw again without a retry.
void ensureSodium() {
  static const bool started = sodium_init() >= 0;
  if (!started) throw StateError("libsodium did not start");
}

// --- arbitrary-precision helpers for the strict curve checks (public values only) ---

struct BnDeleter {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
struct BnCtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxDeleter>;

Bn bnNew() {
  Bn n(BN_new());
  if (!n) throw StateError("out of memory");
  return n;
}
Bn bnFromDec(const char* text) {
  BIGNUM* n = nullptr;
  if (!BN_dec2bn(&n, text)) throw StateError("bad curve constant");
  return Bn(n);
}
Bn bnFromLittleEndian(const std::uint8_t* bytes, std::size_t size) {
  Bn n(BN_lebin2bn(bytes, int(size), nullptr));
  if (!n) throw StateError("out of memory");
  return n;
}
Bn bnCopy(const BIGNUM* a) {
  Bn n(BN_dup(a));
  if (!n) throw StateError("out of memory");
  return n;
}
Bn bnWord(BN_ULONG w) {
  Bn n = bnNew();
  BN_set_word(n.get(), w);
  return n;
}

// Constants of Curve25519: the field prime p = 2^255 − 19, the Edwards constant d, a square root
// of −1, and the prime group order l. lowOrder holds X25519 u-coordinates, not Edwards points.
struct Curve {
  Bn p, d, sqrtMinusOne, l;
  std::vector<Bn> lowOrder;

  Curve() {
    BnCtx ctx(BN_CTX_new());
    Bn two = bnWord(2);
    p = bnWord(1);
    BN_lshift(p.get(), p.get(), 255);
    BN_sub_word(p.get(), 19);
    // d = −121665 / 121666
    Bn num = bnWord(121665);
    BN_set_negative(num.get(), 1);
    // Brings the negative numerator into 0..p − 1, as a plain remainder in OpenSSL keeps the sign.
    BN_nnmod(num.get(), num.get(), p.get(), ctx.get());
    Bn den = bnWord(121666);
    Bn inv(BN_mod_inverse(nullptr, den.get(), p.get(), ctx.get()));
    d = bnNew();
    BN_mod_mul(d.get(), num.get(), inv.get(), p.get(), ctx.get());
    // sqrt(−1) = 2^((p − 1) / 4)
    Bn e = bnCopy(p.get());
    BN_sub_word(e.get(), 1);
    BN_rshift(e.get(), e.get(), 2);
    sqrtMinusOne = bnNew();
    BN_mod_exp(sqrtMinusOne.get(), two.get(), e.get(), p.get(), ctx.get());
    l = bnWord(1);
    BN_lshift(l.get(), l.get(), 252);
    Bn lTail = bnFromDec("27742317777372353535851937790883648493");
    BN_add(l.get(), l.get(), lTail.get());
    // The u-coordinates of low-order points that fit in 255 bits. The last two, p and p + 1, are
    // second spellings of 0 and 1; they are listed because the key check compares integers without
    // reducing them modulo p.
    lowOrder.push_back(bnWord(0));
    lowOrder.push_back(bnWord(1));
    lowOrder.push_back(bnFromDec("325606250916557431795983626356110631294008115727848805560023387167927233504"));
    lowOrder.push_back(bnFromDec("39382357235489614581723060781553021112529911719440698176882885853963445705823"));
    Bn pMinus = bnCopy(p.get());
    BN_sub_word(pMinus.get(), 1);
    lowOrder.push_back(std::move(pMinus));
    lowOrder.push_back(bnCopy(p.get()));
    Bn pPlus = bnCopy(p.get());
    BN_add_word(pPlus.get(), 1);
    lowOrder.push_back(std::move(pPlus));
  }
};

// Built on first use; C++ makes that initialisation thread-safe, and the constants are only read
// afterwards.
const Curve& curve() {
  static const Curve c;
  return c;
}

struct Point {
  Bn x, y;
};

// RFC 8032 5.1.3 decoding; nothing when the bytes are not a point.
std::optional<Point> decodeEdwardsPoint(ByteView encoded) {
  const Curve& c = curve();
  BnCtx ctx(BN_CTX_new());
  std::array<std::uint8_t, 32> bytes{};
  // Copies 32 bytes without looking at the size, so callers must check the length first.
  std::memcpy(bytes.data(), encoded.data(), 32);
  // The top bit of the last byte is the parity of x, not part of y, so it is taken out before y is
  // read.
  const int sign = bytes[31] >> 7;
  bytes[31] &= 0x7f;
  Bn y = bnFromLittleEndian(bytes.data(), 32);
  // A y of p or more would be a second encoding of a smaller y; refusing it leaves one accepted
  // spelling per value.
  if (BN_cmp(y.get(), c.p.get()) >= 0) return std::nullopt;
  BIGNUM* P = c.p.get();
  Bn y2 = bnNew(), u = bnNew(), v = bnNew(), one = bnWord(1);
  BN_mod_sqr(y2.get(), y.get(), P, ctx.get());
  // The curve equation gives x² = u / v with u = y² − 1 and v = d·y² + 1. The root below is
  // computed without a modular inversion.
  BN_mod_sub(u.get(), y2.get(), one.get(), P, ctx.get());
  BN_mod_mul(v.get(), c.d.get(), y2.get(), P, ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), P, ctx.get());
  // x = u·v³·(u·v⁷)^((p − 5) / 8)
  Bn v3 = bnNew(), v7 = bnNew(), uv3 = bnNew(), uv7 = bnNew(), e = bnCopy(P), pw = bnNew(), x = bnNew();
  BN_mod_sqr(v3.get(), v.get(), P, ctx.get());
  BN_mod_mul(v3.get(), v3.get(), v.get(), P, ctx.get());
  BN_mod_sqr(v7.get(), v3.get(), P, ctx.get());
  BN_mod_mul(v7.get(), v7.get(), v.get(), P, ctx.get());
  BN_mod_mul(uv3.get(), u.get(), v3.get(), P, ctx.get());
  BN_mod_mul(uv7.get(), u.get(), v7.get(), P, ctx.get());
  BN_sub_word(e.get(), 5);
  BN_rshift(e.get(), e.get(), 3);
  BN_mod_exp(pw.get(), uv7.get(), e.get(), P, ctx.get());
  BN_mod_mul(x.get(), uv3.get(), pw.get(), P, ctx.get());
  Bn vx2 = bnNew(), negU = bnNew();
  // The candidate is only right up to a factor: v·x² = u means x is the root, v·x² = −u means it
  // must be multiplied by sqrt(−1), and anything else means that no x exists for this y.
  BN_mod_sqr(vx2.get(), x.get(), P, ctx.get());
  BN_mod_mul(vx2.get(), vx2.get(), v.get(), P, ctx.get());
  BN_mod_sub(negU.get(), P, u.get(), P, ctx.get());
  BN_nnmod(negU.get(), negU.get(), P, ctx.get());
  if (BN_cmp(vx2.get(), u.get()) == 0) {
    // keep x
  } else if (BN_cmp(vx2.get(), negU.get()) == 0) {
    BN_mod_mul(x.get(), x.get(), c.sqrtMinusOne.get(), P, ctx.get());
  } else {
    return std::nullopt;
  }
  // Zero is its own negative, so a sign bit of 1 with x = 0 describes no point.
  if (BN_is_zero(x.get()) && sign == 1) return std::nullopt;
  // p is odd, so of x and p − x exactly one is odd when x is not zero; the sign bit picks between
  // them.
  if (BN_is_odd(x.get()) != sign) BN_sub(x.get(), P, x.get());
  return Point{std::move(x), std::move(y)};
}

// Eight times the point is the neutral element.
bool hasSmallOrder(const Point& point) {
  const Curve& c = curve();
  const BIGNUM* P = c.p.get();
  BnCtx ctx(BN_CTX_new());
  // Projective coordinates, with x = X / Z and y = Y / Z, spare an inversion in each doubling. Z
  // starts at 1.
  Bn X = bnCopy(point.x.get()), Y = bnCopy(point.y.get()), Z = bnWord(1);
  Bn A = bnNew(), B = bnNew(), C = bnNew(), E = bnNew(), F = bnNew(), G = bnNew(), H = bnNew(), I = bnNew();
  // Each round doubles the point, so three rounds multiply it by 8, the cofactor. The temporaries
  // are computed from the old X, Y and Z, which must stay untouched until the last three lines.
  for (int i = 0; i < 3; ++i) {
    BN_mod_sqr(A.get(), X.get(), P, ctx.get());
    BN_mod_sqr(B.get(), Y.get(), P, ctx.get());
    BN_mod_sqr(C.get(), Z.get(), P, ctx.get());
    BN_mod_add(C.get(), C.get(), C.get(), P, ctx.get());
    BN_mod_add(E.get(), A.get(), B.get(), P, ctx.get());
    BN_mod_add(F.get(), X.get(), Y.get(), P, ctx.get());
    BN_mod_sqr(F.get(), F.get(), P, ctx.get());
    BN_mod_sub(G.get(), E.get(), F.get(), P, ctx.get());
    BN_mod_sub(H.get(), A.get(), B.get(), P, ctx.get());
    BN_mod_add(I.get(), C.get(), H.get(), P, ctx.get());
    BN_mod_mul(X.get(), G.get(), I.get(), P, ctx.get());
    BN_mod_mul(Y.get(), H.get(), E.get(), P, ctx.get());
    BN_mod_mul(Z.get(), I.get(), H.get(), P, ctx.get());
  }
  // The neutral element is (0, 1), which in projective form means X = 0 and Y = Z.
  return BN_is_zero(X.get()) && BN_cmp(Y.get(), Z.get()) == 0;
}

// Fetched once and kept for the life of the process, which saves a provider lookup for each cipher
// object. A failed fetch is remembered too, and later calls throw again.
const EVP_CIPHER* aesGcmCipher() {
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (!cipher) throw StateError("AES-256-GCM is not available");
  return cipher;
}

EVP_KDF* hkdfKdf() {
  static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) throw StateError("HKDF-SHA256 is not available");
  return kdf;
}

}  // namespace

// --- bytes ---

SecretBytes::SecretBytes(std::size_t size) : data_(new std::uint8_t[size == 0 ? 1 : size]()), size_(size) {}

SecretBytes SecretBytes::copyOf(ByteView bytes) {
  SecretBytes s(bytes.size());
  if (!bytes.empty()) std::memcpy(s.data(), bytes.data(), bytes.size());
  return s;
}

// Moves a secret out of an ordinary array: the source is zeroed and left empty.
SecretBytes SecretBytes::takeFrom(QByteArray& bytes) {
  SecretBytes s = copyOf(bytes);
  wipeBytes(bytes);
  return s;
}

// The size is reset by hand because only the pointer empties itself on a move; otherwise the
// source would claim bytes it no longer owns.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
  other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old secret is zeroed before its buffer is released, since freeing memory does not erase
    // it. The self-check above keeps a self-move from wiping the value.
    wipe();
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
  }
  return *this;
}

void SecretBytes::wipe() {
  // A secret of size zero still owns one byte, because the constructor allocates at least one.
  // After a wipe the pointer is null, so a second wipe does nothing.
  if (data_) sodium_memzero(data_.get(), size_ == 0 ? 1 : size_);
  data_.reset();
  size_ = 0;
}

// The array must be the sole owner of its buffer: on a shared one data() detaches first, and the
// zeros land in a new copy while the other owners keep the bytes.
void wipeBytes(QByteArray& bytes) {
  if (!bytes.isEmpty()) sodium_memzero(bytes.data(), std::size_t(bytes.size()));
  bytes.clear();
}

QString secretToBase64(const SecretBytes& secret) {
  // The length includes the terminating zero that libsodium writes, which is dropped when the text
  // is built. For 32 bytes it is 45, giving 44 characters.
  const std::size_t length = sodium_base64_ENCODED_LEN(secret.size(), sodium_base64_VARIANT_ORIGINAL);
  SecretBytes encoded(length);
  sodium_bin2base64(reinterpret_cast<char*>(encoded.data()), length, secret.data(), secret.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return QString::fromLatin1(reinterpret_cast<const char*>(encoded.data()), qsizetype(length - 1));
}

SecretBytes secretFromBase64(const QString& text) {
  QByteArray latin = text.toLatin1();
  // Room for each full group of four characters plus one partial group. Unpadded text of 43
  // characters gets 10 * 3 + 3 = 33 bytes, enough for the 32 it decodes to.
  SecretBytes decoded(std::size_t(latin.size()) / 4 * 3 + 3);
  std::size_t length = 0;
  // With its padding, as written here, or without it, as the stores have always accepted.
  bool valid = false;
  for (const int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
    // Once a variant has succeeded, the short circuit skips the next one, so the decoded bytes and
    // their length are not overwritten.
    valid = valid || sodium_base642bin(decoded.data(), decoded.size(), latin.constData(), std::size_t(latin.size()),
                                       nullptr, &length, nullptr, variant) == 0;
  }
  // Wiped before the validity test, so the temporary copy is cleared on the failing path as well.
  wipeBytes(latin);
  if (!valid) throw FormatError("not valid Base64", QString());
  return SecretBytes::copyOf(decoded.view().mid(0, length));
}

SecretBytes concatSecret(std::initializer_list<ByteView> parts) {
  // The total is summed first so that the result is allocated once; growing it would leave pieces
  // of secrets in discarded buffers.
  std::size_t total = 0;
  for (const ByteView& part : parts) total += part.size();
  SecretBytes out(total);
  std::size_t at = 0;
  for (const ByteView& part : parts) {
    if (!part.empty()) std::memcpy(out.data() + at, part.data(), part.size());
    at += part.size();
  }
  return out;
}

// Guards fixed-size inputs before their pointers reach C functions that take no length. The error
// reports the name and the actual size, not the contents.
void requireLength(ByteView bytes, std::size_t size, const char* name) {
  if (bytes.size() != size) {
    throw ArgumentError(QString::fromLatin1(name), QStringLiteral("must be %1 bytes").arg(size),
                        QString::number(bytes.size()));
  }
}

// --- random, hashes ---

QByteArray randomBytes(std::size_t n) {
  ensureSodium();
  QByteArray out(qsizetype(n), '\0');
  if (n > 0) randombytes_buf(out.data(), n);
  return out;
}

SecretBytes randomSecret(std::size_t n) {
  ensureSodium();
  SecretBytes out(n);
  if (n > 0) randombytes_buf(out.data(), n);
  return out;
}

QByteArray sha256(ByteView data) {
  ensureSodium();
  QByteArray out(qsizetype(crypto_hash_sha256_BYTES), '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), data.data(), data.size());
  return out;
}

SecretBytes hmacSha256(ByteView key, ByteView message) {
  ensureSodium();
  crypto_auth_hmacsha256_state state;
  SecretBytes out(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  crypto_auth_hmacsha256_final(&state, out.data());
  // The state holds values derived from the key, and it is a plain stack object that nothing else
  // would clear.
  sodium_memzero(&state, sizeof state);
  return out;
}

// Returns `length` bytes of HKDF-SHA-256 output. An empty salt works as the standard's default of
// 32 zero bytes, because HMAC pads a short key with zeros. The expansion uses a one-byte counter
// over 32-byte blocks, hence the limit of 255 * 32 = 8160 bytes.
SecretBytes hkdfSha256(ByteView keyMaterial, ByteView info, std::size_t length, ByteView salt) {
  if (length < 1 || length > 8160) {
    throw ArgumentError("length", "must be 1 to 8160 bytes", QString::number(length));
  }
  for (std::size_t i = 0; i < info.size(); ++i) {
    if (info[i] > 127) throw ArgumentError("info", "must be ASCII");
  }
  // RFC 5869 extract: PRK = HMAC(salt, IKM). Done here so that empty key material, which
  // OpenSSL's one-shot HKDF refuses, still works; the expansion runs in OpenSSL.
  SecretBytes prk = hmacSha256(salt, keyMaterial);
  EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(hkdfKdf());
  if (!kctx) throw StateError("HKDF-SHA256 failed (0)");
  int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
  char digest[] = "SHA256";
  // Gives OpenSSL a real address when info is empty; the length passed with it is still zero.
  static const std::uint8_t empty = 0;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, prk.data(), prk.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                        const_cast<std::uint8_t*>(info.empty() ? &empty : info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  SecretBytes out(length);
  const int rc = EVP_KDF_derive(kctx, out.data(), length, params);
  // The result code is kept so that the context is freed before a failure throws.
  EVP_KDF_CTX_free(kctx);
  if (rc != 1) throw StateError(QStringLiteral("HKDF-SHA256 failed (%1)").arg(rc));
  return out;
}

// Here info comes first and the key material second, the reverse of the four-argument form. All
// are byte views, so the compiler does not catch a swap, which would silently derive another key.
SecretBytes hkdfSha256(ByteView info, ByteView keyMaterial, ByteView salt) {
  return hkdfSha256(keyMaterial, info, 32, salt);
}

// --- X25519 ---

QByteArray x25519PublicKey(ByteView privateKey) {
  requireLength(privateKey, sizes::x25519Key, "privateKey");
  ensureSodium();
  QByteArray out(32, '\0');
  crypto_scalarmult_base(reinterpret_cast<unsigned char*>(out.data()), privateKey.data());
  return out;
}

void x25519CheckPublicKey(ByteView publicKey) {
  if (publicKey.size() != 32) throw StrictCheckRefused("public-key-length");
  std::array<std::uint8_t, 32> bytes{};
  std::memcpy(bytes.data(), publicKey.data(), 32);
  // X25519 ignores the top bit, so it is cleared before comparing. A key of 0x01, thirty zero
  // bytes and 0x80 thus becomes 1 and is refused like the plain encoding of 1.
  bytes[31] &= 0x7f;
  Bn u = bnFromLittleEndian(bytes.data(), 32);
  for (const Bn& low : curve().lowOrder) {
    if (BN_cmp(u.get(), low.get()) == 0) throw StrictCheckRefused("low-order-public-key");
  }
}

SecretBytes x25519(ByteView privateKey, ByteView peerPublicKey) {
  requireLength(privateKey, sizes::x25519Key, "privateKey");
  x25519CheckPublicKey(peerPublicKey);
  ensureSodium();
  SecretBytes out(32);
  // A second barrier behind the list check: an all-zero result means the peer's key contributed
  // nothing, so the secret would be known to anyone.
  if (crypto_scalarmult(out.data(), privateKey.data(), peerPublicKey.data()) != 0 ||
      sodium_is_zero(out.data(), out.size())) {
    throw StrictCheckRefused("zero-output");
  }
  return out;
}

// --- Ed25519 ---

QByteArray ed25519PublicKey(ByteView seed) {
  requireLength(seed, sizes::ed25519Seed, "seed");
  ensureSodium();
  QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
  // libsodium's secret key is 64 bytes, the seed followed by the public key. It is a by-product
  // here, but the call needs room for it.
  SecretBytes secretKey(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), secretKey.data(), seed.data());
  return publicKey;
}

// Expands the seed into the library's key pair on each call, so callers store only the 32-byte
// seed. Ed25519 signing is deterministic: the same seed and message give the same signature.
QByteArray ed25519Sign(ByteView seed, ByteView message) {
  requireLength(seed, sizes::ed25519Seed, "seed");
  ensureSodium();
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  SecretBytes secretKey(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, message.data(), message.size(),
                       secretKey.data());
  return signature;
}

// Refuses keys that are no curve point and those of small order, under which a signature need not
// be tied to one message.
void ed25519CheckPublicKey(ByteView publicKey) {
  if (publicKey.size() != 32) throw StrictCheckRefused("public-key-length");
  std::optional<Point> point = decodeEdwardsPoint(publicKey);
  if (!point) throw StrictCheckRefused("public-key-encoding");
  if (hasSmallOrder(*point)) throw StrictCheckRefused("public-key-small-order");
}

// Returns normally only for an accepted signature; each refusal is an exception whose code names
// the first check that failed. A signature is the 32-byte point R followed by the 32-byte number
// s.
void ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != 32) throw StrictCheckRefused("public-key-length");
  if (signature.size() != 64) throw StrictCheckRefused("signature-length");
  Bn s = bnFromLittleEndian(signature.data() + 32, 32);
  // Adding l to s leaves the verification equation true, so without this bound one signature could
  // be rewritten into a second valid one.
  if (BN_cmp(s.get(), curve().l.get()) >= 0) throw StrictCheckRefused("s-out-of-range");
  ed25519CheckPublicKey(publicKey);
  std::optional<Point> r = decodeEdwardsPoint(signature.mid(0, 32));
  if (!r) throw StrictCheckRefused("r-encoding");
  if (hasSmallOrder(*r)) throw StrictCheckRefused("r-small-order");
  ensureSodium();
  if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) != 0) {
    throw StrictCheckRefused("verify-equation");
  }
}

// --- ML-KEM-768 ---

void mlkem768CheckEncapsulationKey(ByteView encapsulationKey) {
  if (encapsulationKey.size() != sizes::mlkem768EncapsulationKey) {
    throw StrictCheckRefused("encapsulation-key-length");
  }
  // The length must be settled first, since the modulus check receives only a pointer.
  if (!mlkem768::modulusCheck(encapsulationKey.data())) throw StrictCheckRefused("encapsulation-key-modulus");
}

QByteArray mlkem768EncapsulationKey(ByteView seed) {
  if (seed.size() != sizes::mlkem768Seed) throw StrictCheckRefused("seed-length");
  QByteArray ek(qsizetype(sizes::mlkem768EncapsulationKey), '\0');
  mlkem768::encapsulationKey(seed.data(), reinterpret_cast<std::uint8_t*>(ek.data()));
  return ek;
}

// The caller supplies the randomness, which must be fresh and secret for each encapsulation. A
// wrong size there is an ArgumentError, while a bad peer key is a StrictCheckRefused.
Encapsulation mlkem768Encapsulate(ByteView encapsulationKey, ByteView randomness) {
  requireLength(randomness, sizes::mlkem768Randomness, "randomness");
  mlkem768CheckEncapsulationKey(encapsulationKey);
  Encapsulation out{QByteArray(qsizetype(sizes::mlkem768Ciphertext), '\0'), SecretBytes(sizes::mlkem768SharedSecret)};
  mlkem768::encapsulate(encapsulationKey.data(), randomness.data(),
                        reinterpret_cast<std::uint8_t*>(out.ciphertext.data()), out.sharedSecret.data());
  return out;
}

SecretBytes mlkem768Decapsulate(ByteView seed, ByteView ciphertext) {
  if (seed.size() != sizes::mlkem768Seed) throw StrictCheckRefused("seed-length");
  if (ciphertext.size() != sizes::mlkem768Ciphertext) throw StrictCheckRefused("ciphertext-length");
  SecretBytes out(sizes::mlkem768SharedSecret);
  // Nothing comes back to test, so only the lengths can be refused here. Under ML-KEM a tampered
  // ciphertext gives an unrelated secret, not an error, and the mismatch shows when that secret is
  // used.
  mlkem768::decapsulate(seed.data(), ciphertext.data(), out.data());
  return out;
}

// --- AES-256-GCM ---

struct Aes256Gcm::Context {
  EVP_CIPHER_CTX* ctx = nullptr;
  // Freeing a null context is allowed. As a member of the cipher object, the Context is also
  // destroyed when the constructor throws.
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

Aes256Gcm::Aes256Gcm(ByteView key) : context_(std::make_unique<Context>()) {
  requireLength(key, sizes::aesKey, "key");
  context_->ctx = EVP_CIPHER_CTX_new();
  // Sets only the key; −1 leaves the direction open. Each seal or open then supplies its own nonce
  // and direction, so one object serves many segments without repeating the key schedule.
  if (!context_->ctx || EVP_CipherInit_ex2(context_->ctx, aesGcmCipher(), key.data(), nullptr, -1, nullptr) != 1) {
    throw StateError("AES-256-GCM did not start");
  }
}

// Defined here because the unique_ptr needs the complete Context type to delete it.
Aes256Gcm::~Aes256Gcm() = default;

// Writes the ciphertext and then the tag, so `out` needs plaintext size + 16 bytes. A nonce must
// not be used twice under one key, as GCM then loses both secrecy and authenticity. The plaintext
// size must fit an int.
void Aes256Gcm::seal(ByteView associatedData, ByteView nonce, ByteView plaintext, std::uint8_t* out) {
  requireLength(nonce, sizes::aesNonce, "nonce");
  EVP_CIPHER_CTX* ctx = context_->ctx;
  int len = 0;
  // The order is fixed by GCM: nonce, associated data (passed with a null output), text, final
  // step, and only then the tag, which does not exist earlier.
  if (EVP_CipherInit_ex2(ctx, nullptr, nullptr, nonce.data(), 1, nullptr) != 1 ||
      (!associatedData.empty() &&
       EVP_CipherUpdate(ctx, nullptr, &len, associatedData.data(), int(associatedData.size())) != 1) ||
      (!plaintext.empty() && EVP_CipherUpdate(ctx, out, &len, plaintext.data(), int(plaintext.size())) != 1) ||
      EVP_CipherFinal_ex(ctx, out + plaintext.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(sizes::aesTag), out + plaintext.size()) != 1) {
    throw StateError("AES-256-GCM sealing failed");
  }
}

// False means that the input is too short or fails authentication; StateError means that OpenSSL
// itself failed. `out` needs the sealed size − 16 bytes: 1048576 sealed bytes open into 1048560.
bool Aes256Gcm::open(ByteView associatedData, ByteView nonce, ByteView sealed, std::uint8_t* out) {
  requireLength(nonce, sizes::aesNonce, "nonce");
  if (sealed.size() < sizes::aesTag) return false;
  const std::size_t textSize = sealed.size() - sizes::aesTag;
  EVP_CIPHER_CTX* ctx = context_->ctx;
  int len = 0;
  std::array<std::uint8_t, sizes::aesTag> tag{};
  std::memcpy(tag.data(), sealed.data() + textSize, tag.size());
  if (EVP_CipherInit_ex2(ctx, nullptr, nullptr, nonce.data(), 0, nullptr) != 1 ||
      (!associatedData.empty() &&
       EVP_CipherUpdate(ctx, nullptr, &len, associatedData.data(), int(associatedData.size())) != 1) ||
      (textSize > 0 && EVP_CipherUpdate(ctx, out, &len, sealed.data(), int(textSize)) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data()) != 1) {
    throw StateError("AES-256-GCM opening failed");
  }
  // The final step compares the tag, yet the decrypted bytes are already in `out` by then. They
  // are zeroed on a mismatch so that unauthenticated plaintext does not reach the caller.
  if (EVP_CipherFinal_ex(ctx, out + textSize, &len) != 1) {
    if (textSize > 0) sodium_memzero(out, textSize);
    return false;
  }
  return true;
}

QByteArray aes256GcmSeal(ByteView associatedData, ByteView key, ByteView nonce, ByteView plaintext) {
  requireLength(key, sizes::aesKey, "key");
  requireLength(nonce, sizes::aesNonce, "nonce");
  Aes256Gcm cipher(key);
  QByteArray out(qsizetype(plaintext.size() + sizes::aesTag), '\0');
  cipher.seal(associatedData, nonce, plaintext, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

QByteArray aes256GcmOpen(ByteView associatedData, ByteView key, ByteView nonce, ByteView sealed) {
  requireLength(key, sizes::aesKey, "key");
  requireLength(nonce, sizes::aesNonce, "nonce");
  // Input too short for a tag gets the same refusal as a failed tag. The test must precede the
  // subtraction below, which would wrap around.
  if (sealed.size() < sizes::aesTag) throw StrictCheckRefused("aead");
  Aes256Gcm cipher(key);
  QByteArray out(qsizetype(sealed.size() - sizes::aesTag), '\0');
  if (!cipher.open(associatedData, nonce, sealed, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw StrictCheckRefused("aead");
  }
  return out;
}

// --- sealed boxes ---

std::optional<QByteArray> sealedBoxOpen(ByteView ciphertext, ByteView publicKey, ByteView privateKey) {
  // Wrongly sized keys are a caller error and throw, whereas a box that does not open gives an
  // empty optional. The public key is needed as well because the box's nonce is derived from it.
  requireLength(publicKey, crypto_box_PUBLICKEYBYTES, "publicKey");
  requireLength(privateKey, crypto_box_SECRETKEYBYTES, "privateKey");
  ensureSodium();
  if (ciphertext.size() < crypto_box_SEALBYTES) return std::nullopt;
  QByteArray plaintext(qsizetype(ciphertext.size() - crypto_box_SEALBYTES), '\0');
  if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(plaintext.data()), ciphertext.data(), ciphertext.size(),
                           publicKey.data(), privateKey.data()) != 0) {
    return std::nullopt;
  }
  return plaintext;
}

QByteArray sealedBoxSeal(ByteView plaintext, ByteView publicKey) {
  requireLength(publicKey, crypto_box_PUBLICKEYBYTES, "publicKey");
  ensureSodium();
  // The extra bytes hold the one-time public key and the tag. That key is new for each call, so
  // sealing the same plaintext twice gives different boxes.
  QByteArray out(qsizetype(plaintext.size() + crypto_box_SEALBYTES), '\0');
  crypto_box_seal(reinterpret_cast<unsigned char*>(out.data()), plaintext.data(), plaintext.size(), publicKey.data());
  return out;
}

// --- helpers ---

bool sameBytes(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Stops at the first difference, so its running time depends on the contents; secrets belong
    // in sameSecret().
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool sameSecret(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  // sodium_memcmp takes the same time wherever the bytes differ. Only a difference in length is
  // told early.
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

QByteArray uuidBytes(const QString& uuid) {
  QString hex = uuid;
  // Hyphens are dropped wherever they stand, so 32 bare digits are accepted too.
  hex.remove(QLatin1Char('-'));
  if (hex.size() != 32) throw FormatError("not a UUID", uuid);
  QByteArray out(16, '\0');
  for (int i = 0; i < 16; ++i) {
    bool ok = false;
    const uint value = hex.mid(i * 2, 2).toUInt(&ok, 16);
    // toUInt accepts a sign or blanks ("+f", " f"); only two hexadecimal digits form a byte.
    const auto isHex = [](QChar ch) {
      const char16_t c = ch.unicode();
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (!ok || !isHex(hex[i * 2]) || !isHex(hex[i * 2 + 1])) throw FormatError("not a UUID", uuid);
    out[i] = char(value);
  }
  return out;
}

// Big-endian, whatever the machine's byte order: 258 becomes 00 00 01 02.
QByteArray uint32Bytes(quint32 value) {
  QByteArray out(4, '\0');
  out[0] = char(value >> 24);
  out[1] = char(value >> 16);
  out[2] = char(value >> 8);
  out[3] = char(value);
  return out;
}

}  // namespace ravok::crypto
