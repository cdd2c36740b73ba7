/*
 * Seals outgoing media frames and opens incoming ones for one track at a time. A FrameCryptor
 * finds the key slot for its identity and index in the FrameKeyProvider, leaves the codec's clear
 * head in place and hands the rest to that slot, which does the cipher work under its own mutex.
 * Slots made for the same identity and key share one set of replay windows through ReplayMemory,
 * even across providers. A key must be set before frames can pass; until then the cryptor reports
 * missingKey.
 */
#include "core/calls/media/frame_crypto.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ravok::calls::media {

using crypto::ByteView;

namespace {

std::uint64_t readCounter(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t readPrefix(const std::uint8_t* bytes) {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
         std::uint32_t(bytes[3]);
}

}  // namespace

FrameCodec frameCodecOf(const QString& codec) {
  const QString name = codec.toLower();
  // Without a slash indexOf gives -1, so the mid starts at 0 and keeps the whole name; "video/vp8"
  // becomes "vp8".
  const QString subtype = name.mid(name.indexOf(QLatin1Char('/')) + 1);
  if (subtype == QLatin1String("opus")) return FrameCodec::opus;
  if (subtype == QLatin1String("vp8")) return FrameCodec::vp8;
  return FrameCodec::other;
}

std::size_t clearBytesOf(FrameCodec codec, std::optional<std::uint8_t> firstByte, std::size_t available) {
  std::size_t wanted = 0;
  switch (codec) {
    case FrameCodec::opus:
      wanted = 1;
      break;
    case FrameCodec::vp8:
      // The VP8 frame tag's lowest bit is 0 on a keyframe, whose header is longer.
      wanted = firstByte && (*firstByte & 0x01) == 0 ? 10 : 3;
      break;
    case FrameCodec::other:
      wanted = 0;
      break;
  }
  // The cap matters for tiny frames: a 6-byte VP8 keyframe stays clear entirely, and an empty
  // frame gives 0.
  return std::min(wanted, available);
}

// --- ReplayWindow ---

bool ReplayWindow::fresh(std::uint64_t counter) const {
  if (!any_ || counter > highest_) return true;
  // The counter is at most highest_ here, so the subtraction cannot wrap. With highest_ at 5000,
  // counter 2953 (distance 2047) is still judged by its bit, while 2952 is refused.
  if (highest_ - counter >= size) return false;
  return !seen_.test(std::size_t(counter % size));
}

void ReplayWindow::accept(std::uint64_t counter) {
  if (!any_) {
    any_ = true;
    highest_ = counter;
  } else if (counter > highest_) {
    const std::uint64_t step = counter - highest_;
    if (step >= size) {
      seen_.reset();
    } else {
      // Bits are reused modulo 2048, so positions the window moves onto still hold marks of
      // counters 2048 lower. Going from 100 to 103 clears 101 to 103; otherwise a late 101 could
      // be refused as seen.
      for (std::uint64_t i = 1; i <= step; ++i) seen_.reset(std::size_t((highest_ + i) % size));
    }
    highest_ = counter;
  }
  seen_.set(std::size_t(counter % size));
}

// --- ReplayMemory ---

std::shared_ptr<ReplayMemory> ReplayMemory::shared() {
  static const auto memory = std::make_shared<ReplayMemory>();
  return memory;
}

std::shared_ptr<KeyWindows> ReplayMemory::windowsFor(const QString& identity, ByteView key) {
  QByteArray named = identity.toUtf8();
  // The zero byte marks where the identity ends and the key begins in the hashed bytes.
  named.append('\0');
  named.append(key.toByteArray());
  const QByteArray fingerprint = crypto::sha256(named);
  crypto::wipeBytes(named);
  const std::lock_guard lock(mutex_);
  const auto found =
      std::find_if(keys_.begin(), keys_.end(), [&](const auto& entry) { return entry.first == fingerprint; });
  std::shared_ptr<KeyWindows> windows;
  if (found != keys_.end()) {
    windows = found->second;
    // A found entry is taken out and appended again, which keeps the vector ordered by latest
    // installation and makes the front the one to evict.
    keys_.erase(found);
  } else {
    windows = std::make_shared<KeyWindows>();
  }
  keys_.emplace_back(fingerprint, windows);
  // Eviction only drops this reference: a slot holding the windows goes on using them, but
  // installing that key again later starts with empty ones.
  if (keys_.size() > keptKeys_) keys_.erase(keys_.begin());
  return windows;
}

// --- FrameKeySlot ---

FrameKeySlot::FrameKeySlot(ByteView key, std::shared_ptr<KeyWindows> windows)
    : cipher_(key), windows_(std::move(windows)) {
  // The counter starts at 0 in each slot, so the random prefix is what sets the IVs of two
  // installations of the same key apart.
  const QByteArray prefix = crypto::randomBytes(prefix_.size());
  std::memcpy(prefix_.data(), prefix.constData(), prefix_.size());
}

bool FrameKeySlot::seal(ByteView aad, ByteView plaintext, std::uint8_t* out) {
  const std::lock_guard lock(mutex_);
  if (spent_) return false;
  // The counter is taken before the cipher runs, so a failed seal uses it up rather than leaving
  // it for another frame.
  const std::uint64_t counter = nextCounter_++;
  // Wrapping to 0 means the largest 64-bit counter was just handed out; this frame is still
  // sealed, and later calls are refused.
  if (nextCounter_ == 0) spent_ = true;
  std::uint8_t* iv = out + plaintext.size() + frame_format::tagSize;
  std::memcpy(iv, prefix_.data(), prefix_.size());
  // Highest byte first, shifts 56 down to 0, the order readCounter expects.
  for (std::size_t i = 0; i < 8; ++i) iv[prefix_.size() + i] = std::uint8_t(counter >> (56 - 8 * i));
  cipher_.seal(aad, ByteView(iv, frame_format::ivSize), plaintext, out);
  return true;
}

FrameKeySlot::OpenResult FrameKeySlot::open(ByteView aad, ByteView sealed, ByteView iv, std::uint8_t* out) {
  const std::uint32_t prefix = readPrefix(iv.data());
  const std::uint64_t counter = readCounter(iv.data() + frame_format::ivPrefixSize);
  const std::lock_guard lock(mutex_);
  {
    // A cheap early refusal before any decryption. The windows' lock is released before the cipher
    // runs, so other slots sharing them are not held up; the order is slot mutex first, then
    // windows mutex.
    const std::lock_guard windowsLock(windows_->mutex);
    const auto window = windows_->byPrefix.find(prefix);
    if (window != windows_->byPrefix.end() && !window->second.fresh(counter)) return OpenResult::replayed;
  }
  if (!cipher_.open(aad, iv, sealed, out)) return OpenResult::failed;
  // Checked again: another slot of the same key may have taken this counter meanwhile.
  const std::lock_guard windowsLock(windows_->mutex);
  // The window for a new prefix is created only here, after authentication, so frames that fail to
  // open add nothing to the map.
  ReplayWindow& window = windows_->byPrefix[prefix];
  if (!window.fresh(counter)) return OpenResult::replayed;
  window.accept(counter);
  return OpenResult::opened;
}

// --- FrameKeyProvider ---

void FrameKeyProvider::setKey(const QString& identity, int index, ByteView key) {
  if (index < 0 || index >= keyRingSize) {
    throw crypto::ArgumentError(QStringLiteral("index"), QStringLiteral("must be 0 to 15"), QString::number(index));
  }
  crypto::requireLength(key, crypto::sizes::aesKey, "key");
  // Built before the provider's lock is taken, so hashing and cipher setup do not block media
  // threads looking up slots.
  auto slot = std::make_shared<FrameKeySlot>(key, memory_->windowsFor(identity, key));
  const std::lock_guard lock(mutex_);
  Ring& ring = rings_[identity];
  ring.held[std::size_t(index)] = std::move(slot);
  ring.latest = index;
}

std::optional<int> FrameKeyProvider::latestIndex(const QString& identity) const {
  const std::lock_guard lock(mutex_);
  const auto ring = rings_.constFind(identity);
  if (ring == rings_.cend()) return std::nullopt;
  return ring->latest;
}

std::shared_ptr<FrameKeySlot> FrameKeyProvider::slot(const QString& identity, int index) const {
  if (index < 0 || index >= keyRingSize) return nullptr;
  const std::lock_guard lock(mutex_);
  const auto ring = rings_.constFind(identity);
  // The pointer is copied under the lock, so a caller keeps its slot alive even if setKey replaces
  // it meanwhile. Null when that index holds no key.
  return ring == rings_.cend() ? nullptr : ring->held[std::size_t(index)];
}

// --- FrameCryptor ---

FrameCryptor::FrameCryptor(std::shared_ptr<FrameKeyProvider> keys, QString identity, Direction direction,
                           FrameCodec codec)
    : keys_(std::move(keys)), identity_(std::move(identity)), codec_(codec) {
  // A receiver leaves the index at 0, since decryptInPlace takes it from each frame.
  if (direction == Direction::send) keyIndex_ = keys_->latestIndex(identity_).value_or(0);
}

void FrameCryptor::setKeyIndex(int index) {
  // An index out of range is ignored and the old one stays.
  if (index >= 0 && index < keyRingSize) keyIndex_ = index;
}

FrameCryptor::Result FrameCryptor::finish(std::optional<QByteArray> frame, FrameCryptorState state) {
  const FrameCryptorState before = state_.exchange(state);
  return Result{std::move(frame), state, before != state};
}

FrameCryptor::Outcome FrameCryptor::settle(bool done, FrameCryptorState state) {
  // The exchange yields the previous state in one step, so stateChanged is true only on a
  // transition, not for each frame in the same state.
  const FrameCryptorState before = state_.exchange(state);
  return Outcome{done, state, before != state};
}

FrameCryptor::Result FrameCryptor::encrypt(ByteView payload) {
  QByteArray frame(qsizetype(payload.size() + frame_format::trailerSize), Qt::Uninitialized);
  const Outcome sealed = encryptInto(payload, reinterpret_cast<std::uint8_t*>(frame.data()));
  return Result{sealed.done ? std::optional(std::move(frame)) : std::nullopt, sealed.state, sealed.stateChanged};
}

FrameCryptor::Outcome FrameCryptor::encryptInto(ByteView payload, std::uint8_t* out) {
  // Read once, so the key used and the index byte written at the end agree even if setKeyIndex
  // runs in between.
  const int index = keyIndex_.load();
  const std::shared_ptr<FrameKeySlot> slot = keys_->slot(identity_, index);
  if (!slot) return settle(false, FrameCryptorState::missingKey);
  const std::size_t clear =
      clearBytesOf(codec_, payload.empty() ? std::nullopt : std::optional(payload[0]), payload.size());
  if (clear > 0) std::memcpy(out, payload.data(), clear);
  try {
    // A 1000-byte VP8 keyframe has 10 clear bytes, ciphertext at 10 to 999, tag at 1000 to 1015,
    // IV at 1016 to 1027 and the index at 1028.
    if (!slot->seal(payload.mid(0, clear), payload.mid(clear, payload.size() - clear), out + clear)) {
      return settle(false, FrameCryptorState::encryptionFailed);
    }
  } catch (const crypto::StateError&) {
    return settle(false, FrameCryptorState::internalError);
  }
  out[payload.size() + frame_format::trailerSize - 1] = std::uint8_t(index);
  return settle(true, FrameCryptorState::ok);
}

FrameCryptor::Result FrameCryptor::decrypt(ByteView frame) {
  // A deep copy, because decryption overwrites its buffer and the caller's frame must stay
  // unchanged.
  QByteArray copy(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
  const Outcome opened = decryptInPlace(reinterpret_cast<std::uint8_t*>(copy.data()), frame.size());
  if (!opened.done) return Result{std::nullopt, opened.state, opened.stateChanged};
  copy.truncate(qsizetype(frame.size() - frame_format::trailerSize));
  return Result{std::move(copy), opened.state, opened.stateChanged};
}

FrameCryptor::Outcome FrameCryptor::decryptInPlace(std::uint8_t* frame, std::size_t size) {
  using namespace frame_format;
  // The size test comes first, so an empty frame never reaches the read of its last byte.
  if (size < trailerSize || frame[size - 1] >= keyRingSize) return settle(false, FrameCryptorState::decryptionFailed);
  const std::shared_ptr<FrameKeySlot> slot = keys_->slot(identity_, frame[size - 1]);
  if (!slot) return settle(false, FrameCryptorState::missingKey);
  const std::size_t bodySize = size - trailerSize;
  // The first byte travels clear for VP8, so the receiver derives the sender's split; a different
  // codec_ setting can shift the split and make authentication fail.
  const std::size_t clear = clearBytesOf(codec_, bodySize == 0 ? std::nullopt : std::optional(frame[0]), bodySize);
  const ByteView whole(frame, size);
  FrameKeySlot::OpenResult opened = FrameKeySlot::OpenResult::failed;
  try {
    // The clear head stays where it is and the ciphertext opens onto itself (GCM allows it).
    opened = slot->open(whole.mid(0, clear), whole.mid(clear, bodySize - clear + tagSize),
                        whole.mid(bodySize + tagSize, ivSize), frame + clear);
  } catch (const crypto::StateError&) {
    return settle(false, FrameCryptorState::internalError);
  }
  // Replayed and unauthenticated frames are both reported as decryptionFailed.
  if (opened != FrameKeySlot::OpenResult::opened) return settle(false, FrameCryptorState::decryptionFailed);
  return settle(true, FrameCryptorState::ok);
}

}  // namespace ravok::calls::media
