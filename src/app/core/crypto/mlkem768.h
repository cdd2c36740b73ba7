#pragma once
// ML-KEM-768 (FIPS 203) on raw buffers. No library on this system offers it, so it is written here;
// building_blocks.h wraps it with the size and modulus checks. Every step that touches secret data
// runs in constant time: no branch and no table index depends on a secret.

#include <cstdint>

namespace ravok::crypto::mlkem768 {

inline constexpr int encapsulationKeyBytes = 1184;
inline constexpr int ciphertextBytes = 1088;

// True when every 12-bit coefficient of the key's first 1152 bytes is below 3329.
bool modulusCheck(const std::uint8_t* encapsulationKey);

// The encapsulation key of the 64-byte seed d || z.
void encapsulationKey(const std::uint8_t* seed, std::uint8_t* ek);
// Deterministic encapsulation with the 32-byte message `m`. The key must have passed modulusCheck.
void encapsulate(const std::uint8_t* ek, const std::uint8_t* m, std::uint8_t* ciphertext, std::uint8_t* sharedSecret);
// Decapsulation with implicit rejection, from the 64-byte seed.
void decapsulate(const std::uint8_t* seed, const std::uint8_t* ciphertext, std::uint8_t* sharedSecret);

}  // namespace ravok::crypto::mlkem768
