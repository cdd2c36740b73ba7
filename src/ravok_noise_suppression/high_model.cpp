/*
 * Checks a weights file, copies its tensors into an aligned block and publishes one model for the
 * process. LoadHighModel takes the lock, validates, refuses the neutral set, builds the model and
 * its build text, and stores the pointer last. Readers take no lock: they go through
 * LoadedHighModel, whose acquire load pairs with that store. The text may therefore be read only
 * after a non-null model has been seen.
 */
#include "high_model.h"

#include <openssl/sha.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ravok_noise_suppression {
namespace {

std::mutex& loadMutex() {
  static std::mutex* mutex = new std::mutex;  // never freed: loader threads may outlive statics
  return *mutex;
}
std::atomic<HighModel*> g_model{nullptr};
char g_buildText[kBuildTextSize];

// An entry must equal the built-in table field by field: name with zero fill, kind at 40, three
// dimensions from 44, offset at 56 and byte length at 60. The offset has to be the running total,
// so a file cannot reorder tensors, overlap them or leave gaps of its own.
bool entryMatches(const uint8_t* entry, const TensorSpec& tensor, uint32_t elementType, uint32_t running) {
  const std::size_t nameLength = std::strlen(tensor.name);
  if (std::memcmp(entry, tensor.name, nameLength) != 0) return false;
  for (std::size_t i = nameLength; i < kNameSize; ++i) {
    if (entry[i] != 0) return false;
  }
  const uint32_t kind = writtenKind(tensor, elementType);
  return readU32(entry + 40) == kind && readU32(entry + 44) == tensor.dims[0] &&
         readU32(entry + 48) == tensor.dims[1] && readU32(entry + 52) == tensor.dims[2] &&
         readU32(entry + 56) == running && readU32(entry + 60) == elementSize(kind) * tensor.count();
}

bool valuesFinite(const uint8_t* data, uint32_t kind, uint32_t length) {
  if (kind == kTiledHalf) {
    for (uint32_t i = 0; i + 1 < length; i += 2) {
      const uint16_t h = uint16_t(data[i] | data[i + 1] << 8);
      const uint16_t exponent = h & 0x7c00u;
      if (exponent == 0x7c00u) return false;                  // infinity or NaN
      if (exponent == 0 && (h & 0x03ffu) != 0) return false;  // subnormal
    }
  } else {
    for (uint32_t i = 0; i + 3 < length; i += 4) {
      // All exponent bits set means infinity or NaN. Unlike the half format above, subnormals pass
      // here.
      if ((readU32(data + i) & 0x7f800000u) == 0x7f800000u) return false;
    }
  }
  return true;
}

}  // namespace

int ValidateHighWeights(const uint8_t* bytes, std::size_t size) {
  if (!bytes) return kErrNull;
  if (size < kHeaderSize) return kErrSize;
  if (std::memcmp(bytes, kWeightsMagic, sizeof kWeightsMagic) != 0) return kErrMagic;
  if (readU32(bytes + 8) != kWeightsVersion) return kErrVersion;
  const uint32_t elementType = readU32(bytes + 12);
  if (elementType != 16 && elementType != 32) return kErrElementType;
  // The stored size is 32 bits wide, so passing this also bounds the real size to that range.
  if (readU32(bytes + 24) != size) return kErrSize;
  if (readU32(bytes + 16) != kTensorCount || readU32(bytes + 20) != kDataOffset || readU32(bytes + 28) != 0 ||
      size < kDataOffset) {
    return kErrLayout;
  }
  const auto& table = tensorTable();
  uint64_t running = 0;
  for (uint32_t i = 0; i < kTensorCount; ++i) {
    const uint8_t* entry = bytes + kHeaderSize + i * kTableEntrySize;
    // The range test comes first because the total is kept in 64 bits and the cast would otherwise
    // wrap to a small offset that might match.
    if (running > UINT32_MAX || !entryMatches(entry, table[i], elementType, uint32_t(running))) return kErrLayout;
    running += raise64(readU32(entry + 60));
  }
  // The values are scanned only after the table's total agrees with the real size, since the scan
  // follows the offsets in the table.
  if (kDataOffset + running != size) return kErrSize;
  for (uint32_t i = 0; i < kTensorCount; ++i) {
    const uint8_t* entry = bytes + kHeaderSize + i * kTableEntrySize;
    if (!valuesFinite(bytes + kDataOffset + readU32(entry + 56), readU32(entry + 40), readU32(entry + 60))) {
      return kErrValue;
    }
  }
  return 0;
}

bool IsNeutralWeights(const uint8_t* bytes, std::size_t size) {
  return bytes && size >= kDataOffset && (readU32(bytes + kSetFlagsOffset) & kNeutralSetFlag) != 0;
}

int CreateHighModel(const uint8_t* bytes, std::size_t size, HighModel** out) {
  if (!out) return kErrNull;
  *out = nullptr;
  if (!bytes) return kErrNull;
  if (const int r = ValidateHighWeights(bytes, size); r != 0) return r;
  HighModel* model = AllocateHighContext();
  const std::size_t dataSize = size - kDataOffset;
  // The 64 spare bytes leave room to move the start up to a multiple of 64, which takes at most
  // 63.
  void* block = model ? std::malloc(dataSize + 64) : nullptr;
  if (!model || !block) {
    std::free(block);
    FreeHighContext(model);
    return kErrNoMemory;
  }
  // The address as malloc returned it is kept for free; the tensors point into the aligned part,
  // for example 0x40 for a block at 0x10.
  model->ownedWeights = block;
  auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63));
  // After this copy the model no longer depends on the caller's bytes.
  std::memcpy(aligned, bytes + kDataOffset, dataSize);
  for (uint32_t i = 0; i < kTensorCount; ++i) {
    model->tensors[i] = aligned + readU32(bytes + kHeaderSize + i * kTableEntrySize + 56);
  }
  model->elementType = readU32(bytes + 12);
  InitHighState(*model);
  ResetHighState(*model);
  *out = model;
  return 0;
}

int HighBuildText(const uint8_t* bytes, std::size_t size, char* buffer, std::size_t capacity) {
  // 8 prefix characters, 64 hex digits and the terminator make 73.
  if (!bytes || !buffer || capacity < 73) return kErrNull;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes, size, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::memcpy(buffer, "high-r1-", 8);
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    // High nibble first: a byte 0xa3 gives 'a' then '3'. The last byte fills positions 70 and 71.
    buffer[8 + 2 * i] = kHex[digest[i] >> 4];
    buffer[9 + 2 * i] = kHex[digest[i] & 15];
  }
  buffer[72] = '\0';
  return 0;
}

int LoadHighModel(const uint8_t* bytes, std::size_t size) {
  std::lock_guard lock(loadMutex());
  // Relaxed is enough because the pointer is only stored under this same mutex.
  if (g_model.load(std::memory_order_relaxed)) return 0;
  if (const int valid = ValidateHighWeights(bytes, size); valid != 0) return valid;
  if (IsNeutralWeights(bytes, size)) return kErrNeutral;
  HighModel* model = nullptr;
  const int r = CreateHighModel(bytes, size, &model);
  if (r == 0) {
    std::memset(g_buildText, 0, sizeof g_buildText);
    HighBuildText(bytes, size, g_buildText, sizeof g_buildText);
    // The release store comes after the text is written, so a reader that sees the model also sees
    // the complete text.
    g_model.store(model, std::memory_order_release);
  }
  return r;
}

HighModel* LoadedHighModel() { return g_model.load(std::memory_order_acquire); }

const char* LoadedHighBuildText() { return g_buildText; }

void UnloadHighModelForTesting() {
  std::lock_guard lock(loadMutex());
  g_model.store(nullptr, std::memory_order_release);
}

}  // namespace ravok_noise_suppression
