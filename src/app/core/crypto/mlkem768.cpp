/*
 * Implements ML-KEM-768 key derivation, encapsulation and decapsulation with polynomials of 256
 * coefficients mod 3329. Seeds are stretched by SHA-3 and SHAKE into a public matrix and small
 * secret polynomials, which are multiplied in the NTT domain and packed into bytes. Decapsulation
 * derives the whole key pair again from the seed, decrypts, and encrypts the result once more to
 * compare ciphertexts. It therefore depends on pkeKeyGen and pkeEncrypt giving the same bytes for
 * the same input, including the order in which noise is drawn.
 */
#include "core/crypto/mlkem768.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace ravok::crypto::mlkem768 {

namespace {

constexpr int n = 256;
constexpr int q = 3329;
constexpr int k = 3;
constexpr int du = 10;
constexpr int dv = 4;
constexpr int polyBytes = 384;  // 256 coefficients of 12 bits

using Poly = std::array<std::uint16_t, n>;  // coefficients in 0..q-1
using PolyVec = std::array<Poly, k>;

// Wipes a value holding secret coefficients or bytes when the scope ends.
template <typename T>
struct Wiped {
  T value{};
  ~Wiped() { sodium_memzero(&value, sizeof value); }
  T& operator*() { return value; }
  T* operator->() { return &value; }
};

// --- arithmetic mod q, branch-free ---

// a in 0..2q-1 -> a mod q.
inline std::uint16_t reduceOnce(std::int32_t a) {
  // The shift yields all ones for a negative value and zero otherwise, so q is added back without
  // a branch: 5 becomes -3324 and returns to 5, while 3330 stays at 1.
  a -= q;
  a += (a >> 31) & q;
  return std::uint16_t(a);
}

// a mod q for any a below 2^32 (Barrett reduction with floor(2^32 / q)).
inline std::uint16_t reduce(std::uint32_t a) {
  // The constant is rounded down, so the quotient is exact or one too small and the remainder
  // stays below 2q, which reduceOnce can finish. For a = 3329 the quotient comes out as 0 and the
  // remainder 3329 is then reduced to 0.
  const auto t = std::uint32_t((std::uint64_t(a) * 1290167u) >> 32);
  return reduceOnce(std::int32_t(a - t * std::uint32_t(q)));
}

inline std::uint16_t add(std::uint16_t a, std::uint16_t b) { return reduceOnce(std::int32_t(a) + b); }
inline std::uint16_t sub(std::uint16_t a, std::uint16_t b) { return reduceOnce(std::int32_t(a) + q - b); }
inline std::uint16_t mul(std::uint16_t a, std::uint16_t b) { return reduce(std::uint32_t(a) * b); }

// Compress_d: round(2^d · x / q) mod 2^d, as floor((2^(d+1)·x + q) / 2q) with the division done
// by a multiplication (a division instruction takes data-dependent time).
inline std::uint16_t compress(std::uint16_t x, int d) {
  constexpr std::uint64_t shift = 40;
  // The reciprocal is rounded up, and 40 bits keep its error too small to change the quotient for
  // the numerators that d = 10, 4 and 1 produce. With d = 1, x = 832 gives 6657 / 6658 = 0 and x =
  // 833 gives 6661 / 6658 = 1. At x = 2497 the quotient is 2, which the mask wraps to 0.
  constexpr std::uint64_t reciprocal = ((std::uint64_t(1) << shift) + 2 * q - 1) / (2 * q);
  const std::uint64_t numerator = (std::uint64_t(x) << (d + 1)) + q;
  return std::uint16_t(((numerator * reciprocal) >> shift) & ((1u << d) - 1));
}

// Decompress_d: round(q · y / 2^d).
inline std::uint16_t decompress(std::uint16_t y, int d) {
  // Adding half of 2^d rounds to nearest: for d = 1, y = 1 gives (3329 + 1) >> 1 = 1665.
  return std::uint16_t((std::uint32_t(y) * q + (1u << (d - 1))) >> d);
}

struct Tables {
  std::array<std::uint16_t, 128> zetas{};   // 17^BitRev7(i)
  std::array<std::uint16_t, 128> gammas{};  // 17^(2·BitRev7(i) + 1)
  Tables() {
    auto power = [](int exponent) {
      std::uint32_t result = 1;
      for (int i = 0; i < exponent; ++i) result = (result * 17) % q;
      return std::uint16_t(result);
    };
    for (int i = 0; i < 128; ++i) {
      int reversed = 0;
      // Mirrors the seven bits of i, so i = 1 becomes 64 and zetas[1] is 17^64. This is the order
      // in which the transforms below walk the table.
      for (int bit = 0; bit < 7; ++bit) reversed |= ((i >> bit) & 1) << (6 - bit);
      zetas[i] = power(reversed);
      gammas[i] = power(2 * reversed + 1);
    }
  }
};

const Tables& tables() {
  // The table is built once, on first use; initialisation of a local static is thread-safe.
  static const Tables t;
  return t;
}

// Transforms in place through seven layers, with len going from 128 down to 2. The layers have 1,
// 2, 4 up to 64 blocks and use zetas[1] to zetas[127] in turn. It stops at pairs of coefficients,
// which is why multiplyAdd works on pairs.
void ntt(Poly& f) {
  const auto& zetas = tables().zetas;
  int i = 1;
  for (int len = 128; len >= 2; len /= 2) {
    for (int start = 0; start < n; start += 2 * len) {
      const std::uint16_t zeta = zetas[i++];
      for (int j = start; j < start + len; ++j) {
        const std::uint16_t t = mul(zeta, f[j + len]);
        f[j + len] = sub(f[j], t);
        f[j] = add(f[j], t);
      }
    }
  }
}

// Undoes ntt by running the layers in reverse and taking the zetas from 127 down to 1. The same
// table serves both directions because the difference is taken as upper minus lower, which absorbs
// the minus sign of the inverse factors.
void inverseNtt(Poly& f) {
  const auto& zetas = tables().zetas;
  int i = 127;
  for (int len = 2; len <= 128; len *= 2) {
    for (int start = 0; start < n; start += 2 * len) {
      const std::uint16_t zeta = zetas[i--];
      for (int j = start; j < start + len; ++j) {
        const std::uint16_t t = f[j];
        f[j] = add(t, f[j + len]);
        f[j + len] = mul(zeta, sub(f[j + len], t));
      }
    }
  }
  // Each of the seven layers doubles the values, so the result is scaled by 1/128: 128 · 3303 =
  // 422784 = 127 · 3329 + 1.
  for (auto& c : f) c = mul(c, 3303);  // 128^-1 mod q
}

// h += f ∘ g in the NTT domain.
void multiplyAdd(Poly& h, const Poly& f, const Poly& g) {
  const auto& gammas = tables().gammas;
  // Each pair stands for a0 + a1·X, and products are taken modulo X² − gammas[i], so the X² term
  // folds back into the constant one. The result is added to h, so the caller must fill h with
  // zeros or with a polynomial to be added.
  for (int i = 0; i < 128; ++i) {
    const std::uint16_t a0 = f[2 * i], a1 = f[2 * i + 1], b0 = g[2 * i], b1 = g[2 * i + 1];
    h[2 * i] = add(h[2 * i], add(mul(a0, b0), mul(mul(a1, b1), gammas[i])));
    h[2 * i + 1] = add(h[2 * i + 1], add(mul(a0, b1), mul(a1, b0)));
  }
}

// --- Keccak through OpenSSL ---

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

const EVP_MD* digest(const char* name) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) throw std::runtime_error(std::string(name) + " is not available");
  return md;
}

void hash(const EVP_MD* md, std::initializer_list<Input> inputs, std::uint8_t* out, std::size_t outSize, bool xof) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex2(ctx, md, nullptr) == 1;
  // After a failure the remaining steps are skipped but the context is still freed before the
  // throw. Without xof, outSize is not used and the digest writes its own fixed length, so out
  // must have room for that.
  for (const Input& in : inputs) ok = ok && EVP_DigestUpdate(ctx, in.data, in.size) == 1;
  ok = ok && (xof ? EVP_DigestFinalXOF(ctx, out, outSize) == 1 : EVP_DigestFinal_ex(ctx, out, nullptr) == 1);
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("Keccak hashing failed");
}

const EVP_MD* sha3_256() {
  // The fetched digest is kept for the life of the process. If the fetch throws, the static stays
  // uninitialised and the next call tries again.
  static const EVP_MD* md = digest("SHA3-256");
  return md;
}
const EVP_MD* sha3_512() {
  static const EVP_MD* md = digest("SHA3-512");
  return md;
}
const EVP_MD* shake128() {
  static const EVP_MD* md = digest("SHAKE128");
  return md;
}
const EVP_MD* shake256() {
  static const EVP_MD* md = digest("SHAKE256");
  return md;
}

void H(const std::uint8_t* in, std::size_t size, std::uint8_t* out) { hash(sha3_256(), {{in, size}}, out, 32, false); }
void G(std::initializer_list<Input> in, std::uint8_t* out) { hash(sha3_512(), in, out, 64, false); }

// --- sampling ---

// SampleNTT over SHAKE128(rho || j || i): rejection sampling on public data.
void sampleNtt(const std::uint8_t* rho, std::uint8_t j, std::uint8_t i, Poly& a) {
  std::array<std::uint8_t, 34> seed{};
  std::memcpy(seed.data(), rho, 32);
  seed[32] = j;
  // The column index goes in before the row index; swapping them would produce the transposed
  // matrix and keys that do not match other implementations.
  seed[33] = i;
  // The stream is squeezed in one go; the rare matrix entry that needs more is drawn again with a
  // longer output, whose prefix is the same stream.
  for (std::size_t length = 168 * 4;; length *= 2) {
    // The first try of 672 bytes holds 448 candidates for 256 places.
    std::vector<std::uint8_t> stream(length);
    hash(shake128(), {{seed.data(), seed.size()}}, stream.data(), length, true);
    int count = 0;
    for (std::size_t pos = 0; count < n && pos + 3 <= length; pos += 3) {
      // Three bytes hold two 12-bit candidates: 01 23 45 gives 0x301 = 769 and 0x452 = 1106.
      // Values from 3329 up are dropped rather than reduced, which keeps the coefficients uniform.
      const std::uint16_t d1 = std::uint16_t(stream[pos] | ((stream[pos + 1] & 0x0f) << 8));
      const std::uint16_t d2 = std::uint16_t((stream[pos + 1] >> 4) | (stream[pos + 2] << 4));
      if (d1 < q) a[count++] = d1;
      // The first candidate may have filled the last place, so the count is tested again before
      // writing.
      if (d2 < q && count < n) a[count++] = d2;
    }
    if (count == n) return;
  }
}

// The matrix Â: entry [i][j] from rho, j, i.
void expandMatrix(const std::uint8_t* rho, std::array<PolyVec, k>& a) {
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) sampleNtt(rho, std::uint8_t(j), std::uint8_t(i), a[i][j]);
  }
}

// SamplePolyCBD with eta = 2 over PRF(s, b) = SHAKE256(s || b, 128).
void sampleCbd(const std::uint8_t* s, std::uint8_t b, Poly& f) {
  Wiped<std::array<std::uint8_t, 128>> bytes;
  hash(shake256(), {{s, 32}, {&b, 1}}, bytes->data(), bytes->size(), true);
  for (int i = 0; i < 128; ++i) {
    const std::uint8_t byte = (*bytes)[i];
    for (int half = 0; half < 2; ++half) {
      const int bits = byte >> (4 * half);
      const int x = (bits & 1) + ((bits >> 1) & 1);
      const int y = ((bits >> 2) & 1) + ((bits >> 3) & 1);
      // The difference of two bit pairs lies in -2..2, and adding q first keeps the input of
      // reduceOnce positive. For the byte 0x3C the low half gives 0 − 2, stored as 3327, and the
      // high half gives 2.
      f[2 * i + half] = reduceOnce(x - y + q);
    }
  }
}

// --- encoding ---

void encode12(const Poly& f, std::uint8_t* out) {
  // Packs two coefficients into three bytes, low bits first: 0x301 and 0x452 become 01 23 45.
  for (int i = 0; i < n / 2; ++i) {
    const std::uint16_t a = f[2 * i], b = f[2 * i + 1];
    out[3 * i] = std::uint8_t(a);
    out[3 * i + 1] = std::uint8_t((a >> 8) | (b << 4));
    out[3 * i + 2] = std::uint8_t(b >> 4);
  }
}

// ByteDecode_12 followed by the reduction mod q.
void decode12(const std::uint8_t* in, Poly& f) {
  for (int i = 0; i < n / 2; ++i) {
    f[2 * i] = reduce(std::uint32_t(in[3 * i] | ((in[3 * i + 1] & 0x0f) << 8)));
    f[2 * i + 1] = reduce(std::uint32_t((in[3 * i + 1] >> 4) | (in[3 * i + 2] << 4)));
  }
}

void encodeBits(const Poly& f, int d, std::uint8_t* out) {
  // The bits are ORed in below, so the 32·d output bytes have to start at zero.
  std::memset(out, 0, std::size_t(32 * d));
  for (int i = 0; i < n; ++i) {
    for (int b = 0; b < d; ++b) {
      // Bits are laid out lowest first without padding; with d = 10, bit 0 of coefficient 1 has
      // index 10 and lands in byte 1, bit 2. The index depends on positions only, not on the value
      // being packed.
      const int index = i * d + b;
      out[index >> 3] = std::uint8_t(out[index >> 3] | (((f[i] >> b) & 1) << (index & 7)));
    }
  }
}

void decodeBits(const std::uint8_t* in, int d, Poly& f) {
  for (int i = 0; i < n; ++i) {
    std::uint16_t value = 0;
    for (int b = 0; b < d; ++b) {
      const int index = i * d + b;
      value = std::uint16_t(value | (((in[index >> 3] >> (index & 7)) & 1) << b));
    }
    f[i] = value;
  }
}

// --- K-PKE ---

struct Keys {
  PolyVec sHat;  // secret
  std::array<std::uint8_t, encapsulationKeyBytes> ek;
};

// Reads only the 32 bytes of d. The public part is A·s + e in the NTT domain, followed by rho,
// from which the other side expands the same matrix.
void pkeKeyGen(const std::uint8_t* d, Keys& keys) {
  Wiped<std::array<std::uint8_t, 64>> rhoSigma;
  const std::uint8_t kByte = k;
  G({{d, 32}, {&kByte, 1}}, rhoSigma->data());
  const std::uint8_t* rho = rhoSigma->data();
  const std::uint8_t* sigma = rhoSigma->data() + 32;
  std::array<PolyVec, k> a;
  expandMatrix(rho, a);
  Wiped<PolyVec> e;
  std::uint8_t counter = 0;
  // The counter separates the noise polynomials drawn from one sigma: 0 to 2 for the secret, 3 to
  // 5 for the error. Reusing a value would repeat a polynomial.
  for (int i = 0; i < k; ++i) sampleCbd(sigma, counter++, keys.sHat[i]);
  for (int i = 0; i < k; ++i) sampleCbd(sigma, counter++, (*e)[i]);
  for (int i = 0; i < k; ++i) {
    ntt(keys.sHat[i]);
    ntt((*e)[i]);
  }
  for (int i = 0; i < k; ++i) {
    // Starting from the error polynomial lets multiplyAdd add the matrix row on top of it.
    Poly t = (*e)[i];
    for (int j = 0; j < k; ++j) multiplyAdd(t, a[i][j], keys.sHat[j]);
    encode12(t, keys.ek.data() + i * polyBytes);
  }
  std::memcpy(keys.ek.data() + k * polyBytes, rho, 32);
}

// Encrypts the 32-byte m with all randomness taken from r, so equal inputs give an equal
// ciphertext. The output is 3 · 320 bytes for u and 128 bytes for v, 1088 in total.
void pkeEncrypt(const std::uint8_t* ek, const std::uint8_t* m, const std::uint8_t* r, std::uint8_t* c) {
  PolyVec tHat;
  for (int i = 0; i < k; ++i) decode12(ek + i * polyBytes, tHat[i]);
  std::array<PolyVec, k> a;
  expandMatrix(ek + k * polyBytes, a);
  Wiped<PolyVec> y;
  Wiped<PolyVec> e1;
  Wiped<Poly> e2;
  std::uint8_t counter = 0;
  for (int i = 0; i < k; ++i) sampleCbd(r, counter++, (*y)[i]);
  for (int i = 0; i < k; ++i) sampleCbd(r, counter++, (*e1)[i]);
  sampleCbd(r, counter, *e2);
  for (int i = 0; i < k; ++i) ntt((*y)[i]);
  Wiped<Poly> u;
  for (int i = 0; i < k; ++i) {
    u->fill(0);
    // The indices are swapped compared with pkeKeyGen because encryption multiplies by the
    // transposed matrix.
    for (int j = 0; j < k; ++j) multiplyAdd(*u, a[j][i], (*y)[j]);
    inverseNtt(*u);
    for (int c2 = 0; c2 < n; ++c2) (*u)[c2] = compress(add((*u)[c2], (*e1)[i][c2]), du);
    encodeBits(*u, du, c + i * 32 * du);
  }
  Wiped<Poly> mu;
  decodeBits(m, 1, *mu);
  Wiped<Poly> v;
  v->fill(0);
  for (int i = 0; i < k; ++i) multiplyAdd(*v, tHat[i], (*y)[i]);
  inverseNtt(*v);
  // A message bit of 1 becomes 1665, about half of q, and a 0 stays 0. This distance lets
  // pkeDecrypt recover the bit despite the noise.
  for (int i = 0; i < n; ++i) (*v)[i] = compress(add(add((*v)[i], (*e2)[i]), decompress((*mu)[i], 1)), dv);
  encodeBits(*v, dv, c + k * 32 * du);
}

// Computes v − s·u, which leaves the message polynomial plus small noise. The secret must already
// be in the NTT domain, as pkeKeyGen leaves it.
void pkeDecrypt(const PolyVec& sHat, const std::uint8_t* c, std::uint8_t* m) {
  Wiped<Poly> w;
  w->fill(0);
  for (int i = 0; i < k; ++i) {
    Poly u;
    decodeBits(c + i * 32 * du, du, u);
    for (auto& coefficient : u) coefficient = decompress(coefficient, du);
    ntt(u);
    multiplyAdd(*w, sHat[i], u);
  }
  inverseNtt(*w);
  Poly v;
  decodeBits(c + k * 32 * du, dv, v);
  // Rounding to one bit reads 833 to 2496 as 1 and the rest as 0.
  for (int i = 0; i < n; ++i) (*w)[i] = compress(sub(decompress(v[i], dv), (*w)[i]), 1);
  encodeBits(*w, 1, m);
}

}  // namespace

bool modulusCheck(const std::uint8_t* ek) {
  // Checks 384 groups of two coefficients. The bytes 01 0D 00 decode to 1 + 256 · 13 = 3329 and
  // are refused, since decode12 would reduce them to the same value as 0. Returning early is fine
  // because the key is public.
  for (int group = 0; group < k * polyBytes / 3; ++group) {
    const std::uint8_t* b = ek + 3 * group;
    const int c0 = b[0] + 256 * (b[1] % 16);
    const int c1 = b[1] / 16 + 16 * b[2];
    if (c0 >= q || c1 >= q) return false;
  }
  return true;
}

void encapsulationKey(const std::uint8_t* seed, std::uint8_t* ek) {
  Wiped<Keys> keys;
  pkeKeyGen(seed, *keys);
  std::memcpy(ek, keys->ek.data(), keys->ek.size());
}

void encapsulate(const std::uint8_t* ek, const std::uint8_t* m, std::uint8_t* ciphertext, std::uint8_t* sharedSecret) {
  std::array<std::uint8_t, 32> ekHash{};
  H(ek, encapsulationKeyBytes, ekHash.data());
  Wiped<std::array<std::uint8_t, 64>> kr;
  // The first 32 bytes become the shared secret and the last 32 the encryption randomness. Hashing
  // the key in ties both to this recipient.
  G({{m, 32}, {ekHash.data(), 32}}, kr->data());
  pkeEncrypt(ek, m, kr->data() + 32, ciphertext);
  std::memcpy(sharedSecret, kr->data(), 32);
}

// Reports no error for a wrong ciphertext: the output is then a secret derived from z and the
// ciphertext, which will not match the sender's. The seed must hold 64 bytes, d followed by z.
void decapsulate(const std::uint8_t* seed, const std::uint8_t* ciphertext, std::uint8_t* sharedSecret) {
  Wiped<Keys> keys;
  pkeKeyGen(seed, *keys);
  std::array<std::uint8_t, 32> ekHash{};
  H(keys->ek.data(), keys->ek.size(), ekHash.data());
  Wiped<std::array<std::uint8_t, 32>> m;
  pkeDecrypt(keys->sHat, ciphertext, m->data());
  Wiped<std::array<std::uint8_t, 64>> kr;
  G({{m->data(), 32}, {ekHash.data(), 32}}, kr->data());
  Wiped<std::array<std::uint8_t, 32>> rejection;
  // The fallback secret is computed on every call, so the time taken does not reveal whether the
  // ciphertext matched.
  hash(shake256(), {{seed + 32, 32}, {ciphertext, ciphertextBytes}}, rejection->data(), 32, true);
  Wiped<std::array<std::uint8_t, ciphertextBytes>> again;
  pkeEncrypt(keys->ek.data(), m->data(), kr->data() + 32, again->data());
  // 0 when the ciphertexts match, 0xFF when they differ; sodium_memcmp runs in constant time.
  const auto mask = std::uint8_t(sodium_memcmp(ciphertext, again->data(), ciphertextBytes));
  for (int i = 0; i < 32; ++i) {
    // Selects without a branch: a zero mask leaves kr, and 0xFF cancels kr and leaves the
    // rejection bytes.
    sharedSecret[i] = std::uint8_t((*kr)[i] ^ (mask & ((*kr)[i] ^ (*rejection)[i])));
  }
}

}  // namespace ravok::crypto::mlkem768
