#pragma once
// End-to-end encryption of media frames, our own scheme for every engine: AES-256-GCM under the
// frame key of the sending participant (used as it stands, without further derivation).
//
//   frame = clear bytes ‖ ciphertext ‖ tag (16) ‖ IV (12) ‖ key index (1)
//
// The clear bytes are the head that the SFU and the depacketiser may read (Opus: 1; VP8: 10 on a
// keyframe, else 3; any other codec: none) and are the additional authenticated data. The IV is 4
// random bytes drawn when the key was installed ‖ a 64-bit big-endian counter of that key, shared
// by every track of the sender, so no IV repeats under one installed key.
//
// GCM itself accepts a replayed frame, so every receiving key keeps, per IV prefix, a window of
// the last 2048 counters: a repeat or a frame older than the window is refused, reordering inside
// it passes. The windows belong to the key (identity and key bytes), not to one installation of
// it: a call keeps one key across reconnects, each of which makes a new key provider, and frames
// of before the reconnect must not play again after it. A frame without a valid trailer, under an index without a key,
// failing authentication or replayed never reaches a decoder; with encryption on, nothing is sent without a key.
//
// Threads: FrameKeyProvider is set from the main thread and read from media threads; each slot
// serialises its own cipher use. One FrameCryptor belongs to one track and is driven from one
// thread at a time; its state may be read from any thread. Keys live only inside the slots' cipher
// contexts (OpenSSL wipes them when freed) and never reach a log.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/calls/media/media_types.h"
#include "core/crypto/building_blocks.h"

namespace ravok::calls::media {

inline constexpr int keyRingSize = 16;

namespace frame_format {
inline constexpr std::size_t tagSize = 16;
inline constexpr std::size_t ivSize = 12;
inline constexpr std::size_t ivPrefixSize = 4;
inline constexpr std::size_t trailerSize = tagSize + ivSize + 1;
}  // namespace frame_format

enum class FrameCodec { opus, vp8, other };
// From a codec name or MIME type ("opus", "audio/opus", "video/VP8"), in any letter case.
FrameCodec frameCodecOf(const QString& codec);
// How many leading bytes of a frame stay clear: `firstByte` is the frame's first byte (VP8 tells a
// keyframe by its low bit being 0), `available` caps the answer.
std::size_t clearBytesOf(FrameCodec codec, std::optional<std::uint8_t> firstByte, std::size_t available);

// Which counters of one key and IV prefix were already accepted.
class ReplayWindow {
 public:
  static constexpr std::uint64_t size = 2048;
  // True when the counter is new and not older than the window.
  bool fresh(std::uint64_t counter) const;
  void accept(std::uint64_t counter);

 private:
  std::bitset<size> seen_;
  std::uint64_t highest_ = 0;
  bool any_ = false;
};

// The receiving windows of one key, per IV prefix.
struct KeyWindows {
  std::mutex mutex;
  std::map<std::uint32_t, ReplayWindow> byPrefix;
};

// The windows of the most recently installed keys, kept across key providers. The process shares
// one; a key's windows are found by a hash of the identity and the key.
class ReplayMemory {
 public:
  explicit ReplayMemory(std::size_t keptKeys = 64) : keptKeys_(keptKeys) {}
  static std::shared_ptr<ReplayMemory> shared();
  std::shared_ptr<KeyWindows> windowsFor(const QString& identity, crypto::ByteView key);

 private:
  std::mutex mutex_;
  std::size_t keptKeys_;
  std::vector<std::pair<QByteArray, std::shared_ptr<KeyWindows>>> keys_;  // most recent last
};

// One installed key: the cipher, the sending IV prefix and counter, and the receiving windows.
class FrameKeySlot {
 public:
  FrameKeySlot(crypto::ByteView key, std::shared_ptr<KeyWindows> windows);

  enum class OpenResult { opened, replayed, failed };
  // Seals `plaintext` with `aad` and writes ciphertext ‖ tag ‖ IV to `out` (plaintext + 28
  // bytes). False when the counter is spent. StateError when the cipher fails.
  bool seal(crypto::ByteView aad, crypto::ByteView plaintext, std::uint8_t* out);
  // Opens ciphertext ‖ tag under `iv` into `out` (sealed − 16 bytes); the counter is marked seen
  // only after the frame authenticated.
  OpenResult open(crypto::ByteView aad, crypto::ByteView sealed, crypto::ByteView iv, std::uint8_t* out);

 private:
  std::mutex mutex_;
  crypto::Aes256Gcm cipher_;
  std::array<std::uint8_t, frame_format::ivPrefixSize> prefix_{};
  std::uint64_t nextCounter_ = 0;
  bool spent_ = false;
  std::shared_ptr<KeyWindows> windows_;
};

// The keys of one room: a ring of 16 per participant identity.
class FrameKeyProvider {
 public:
  explicit FrameKeyProvider(std::shared_ptr<ReplayMemory> memory = ReplayMemory::shared())
      : memory_(std::move(memory)) {}

  // Installs a 32-byte key for the identity under `index` (0..15), replacing what was there, and
  // makes the index the identity's latest. ArgumentError for another size or index.
  void setKey(const QString& identity, int index, crypto::ByteView key);
  // The index most recently set for the identity, or none.
  std::optional<int> latestIndex(const QString& identity) const;
  std::shared_ptr<FrameKeySlot> slot(const QString& identity, int index) const;

 private:
  struct Ring {
    std::array<std::shared_ptr<FrameKeySlot>, keyRingSize> held;
    int latest = 0;
  };
  std::shared_ptr<ReplayMemory> memory_;
  mutable std::mutex mutex_;
  QHash<QString, Ring> rings_;
};

// The cryptor of one track: a sender encrypts under the own identity's key at its key index, a
// receiver decrypts under the sending participant's keys at the index each frame names.
class FrameCryptor {
 public:
  enum class Direction { send, receive };

  struct Result {
    std::optional<QByteArray> frame;  // none: nothing goes on (dropped)
    FrameCryptorState state = FrameCryptorState::fresh;
    bool stateChanged = false;
  };

  // A sender starts at the identity's latest index (0 when none was set).
  FrameCryptor(std::shared_ptr<FrameKeyProvider> keys, QString identity, Direction direction, FrameCodec codec);

  Result encrypt(crypto::ByteView payload);
  Result decrypt(crypto::ByteView frame);

  // The same without a copy of the frame, for a media path that owns its buffers: `done` tells
  // whether the frame goes on.
  struct Outcome {
    bool done = false;
    FrameCryptorState state = FrameCryptorState::fresh;
    bool stateChanged = false;
  };
  // Writes the sealed frame (payload size + trailerSize bytes) to `out`, which must not overlap
  // the payload.
  Outcome encryptInto(crypto::ByteView payload, std::uint8_t* out);
  // Opens the sealed frame of `size` bytes where it lies: done, its first size − trailerSize bytes
  // are the payload; refused, they are not to be used.
  Outcome decryptInPlace(std::uint8_t* frame, std::size_t size);

  void setKeyIndex(int index);
  int keyIndex() const { return keyIndex_.load(); }
  FrameCryptorState state() const { return state_.load(); }
  const QString& identity() const { return identity_; }

 private:
  Result finish(std::optional<QByteArray> frame, FrameCryptorState state);
  Outcome settle(bool done, FrameCryptorState state);

  std::shared_ptr<FrameKeyProvider> keys_;
  QString identity_;
  FrameCodec codec_;
  std::atomic<int> keyIndex_{0};
  std::atomic<FrameCryptorState> state_{FrameCryptorState::fresh};
};

}  // namespace ravok::calls::media
