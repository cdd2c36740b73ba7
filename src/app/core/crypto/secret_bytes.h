#pragma once
// Byte types of the crypto layer. Public values (keys that travel, signatures, ciphertexts) are
// QByteArray; secret values (private keys, seeds, agreement outputs, message keys) are SecretBytes,
// which is move-only, never shared, and overwritten with zeros when it is destroyed.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace ravok::crypto {

class SecretBytes;

// A read-only view of bytes from any of the byte types, for inputs. Never stored.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const QByteArray& bytes)  // NOLINT: implicit by design
      : data_(reinterpret_cast<const std::uint8_t*>(bytes.constData())), size_(std::size_t(bytes.size())) {}
  ByteView(const SecretBytes& bytes);                                                          // NOLINT
  ByteView(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}  // NOLINT
  template <std::size_t N>
  ByteView(const std::array<std::uint8_t, N>& bytes) : data_(bytes.data()), size_(N) {}  // NOLINT
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // An ASCII label written in the code, without its terminating zero.
  template <std::size_t N>
  ByteView(const char (&label)[N])  // NOLINT
      : data_(reinterpret_cast<const std::uint8_t*>(label)), size_(N - 1) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  ByteView mid(std::size_t offset, std::size_t length) const { return ByteView(data_ + offset, length); }
  // A public copy; only for values that are not secret.
  QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char*>(data_), qsizetype(size_)); }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` zero bytes.
  explicit SecretBytes(std::size_t size);
  static SecretBytes copyOf(ByteView bytes);
  // Takes the bytes of `bytes` and wipes the array it came from.
  static SecretBytes takeFrom(QByteArray& bytes);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  // An explicit copy: secrets are never shared by accident.
  SecretBytes clone() const { return copyOf(*this); }
  // Overwrites the bytes with zeros and releases them.
  void wipe();

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  ByteView view() const { return ByteView(data_.get(), size_); }
  // A copy in a QByteArray for storage or transport (Base64 into the secure store, a database
  // column); the caller should wipe it (wipeBytes) once it is handed on.
  QByteArray exposeCopy() const { return view().toByteArray(); }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

inline ByteView::ByteView(const SecretBytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}

// Overwrites a QByteArray's bytes with zeros (its own buffer, detached first) and empties it.
void wipeBytes(QByteArray& bytes);

// Standard Base64 (with padding) of a secret, the form in which the secure store keeps private
// keys. Encoded and decoded in constant time; the copies made on the way are wiped.
QString secretToBase64(const SecretBytes& secret);
// FormatError "not valid Base64" for a text that is not standard Base64 (with or without padding).
SecretBytes secretFromBase64(const QString& text);

// Concatenation of secrets into a secret, for key material built from parts.
SecretBytes concatSecret(std::initializer_list<ByteView> parts);

// A secret's bytes as a QByteArray for as long as one statement or one message being built needs
// them (a bound column value, bytes appended to a plaintext); the copy is wiped when this goes. An
// empty secret gives nothing, which binds as NULL.
class ExposedSecret {
 public:
  explicit ExposedSecret(const SecretBytes& secret) {
    if (!secret.empty()) value = secret.exposeCopy();
  }
  ~ExposedSecret() {
    if (value) wipeBytes(*value);
  }
  ExposedSecret(const ExposedSecret&) = delete;
  ExposedSecret& operator=(const ExposedSecret&) = delete;

  std::optional<QByteArray> value;
};

}  // namespace ravok::crypto
