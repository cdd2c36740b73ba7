#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <google/protobuf/stubs/logging.h>
#include <openssl/crypto.h>
#include <sodium.h>

namespace ravok::fuzz {
namespace {

// libsodium's randomness from a ChaCha20 stream under a fixed key: every run of a target makes the
// same keys at start-up. Not for anything but fuzzing.
std::mutex streamLock;
std::uint64_t streamPosition = 0;

void streamBytes(void* out, std::size_t n) {
  static const unsigned char key[crypto_stream_chacha20_ietf_KEYBYTES] = {'r', 'a', 'v', 'o', 'k',
                                                                          '-', 'f', 'u', 'z', 'z'};
  const std::lock_guard lock(streamLock);
  unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  std::memcpy(nonce, &streamPosition, sizeof streamPosition);
  ++streamPosition;
  crypto_stream_chacha20_ietf(static_cast<unsigned char*>(out), n, nonce, key);
}

uint32_t streamRandom() {
  uint32_t value;
  streamBytes(&value, sizeof value);
  return value;
}

uint32_t streamUniform(uint32_t upper) {
  if (upper < 2) return 0;
  const uint32_t floor = (0u - upper) % upper;
  for (;;) {
    const uint32_t r = streamRandom();
    if (r >= floor) return r % upper;
  }
}

const char* streamName() { return "ravok-fuzz"; }

randombytes_implementation deterministic = {streamName, streamRandom, nullptr, streamUniform, streamBytes, nullptr};

// Never destroyed: it is printed by an exit handler.
QSet<QString>& reasons() {
  static auto* set = new QSet<QString>;
  return *set;
}

void printReasons() {
  QStringList sorted(reasons().begin(), reasons().end());
  sorted.sort();
  std::fprintf(stderr, "reasons reached: %s\n", qPrintable(sorted.join(QStringLiteral(", "))));
}

}  // namespace

void startTarget(void (*writeSeeds)()) {
  randombytes_set_implementation(&deterministic);
  if (sodium_init() < 0) std::abort();
  // OpenSSL reads its configuration once, on the first thread that needs it, and keeps that thread's
  // error state; done here, that is the main thread, whose state OpenSSL frees at exit (a blob
  // worker's would be reported as a leak).
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // Protocol buffers log every string field of bad UTF-8 they parse: millions of lines in a run.
  google::protobuf::SetLogHandler(nullptr);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A target's WebRTC peers gather, offer and try candidates on loopback alone, as the tests' do.
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", "1");
  static int argc = 1;
  static char name[] = "ravok-fuzz";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // kept for the process
  if (qEnvironmentVariableIsSet("RAVOK_FUZZ_REASONS")) {
    reasons();
    std::atexit(printReasons);
  }
  if (seedFolder()) {
    writeSeeds();
    std::exit(0);
  }
}

void broken(const char* what, const QString& detail) {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, qPrintable(detail));
  std::abort();
}

void reached(const QString& reason) {
  if (qEnvironmentVariableIsSet("RAVOK_FUZZ_REASONS")) reasons().insert(reason);
}

QString scratchFolder() {
  static const QTemporaryDir folder(QFile::exists(QStringLiteral("/dev/shm"))
                                        ? QStringLiteral("/dev/shm/ravok-fuzz-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/ravok-fuzz-XXXXXX"));
  if (!folder.isValid()) broken("scratch folder made");
  return folder.path();
}

std::optional<QString> seedFolder() {
  const QString folder = qEnvironmentVariable("RAVOK_FUZZ_SEEDS");
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void writeSeed(const QString& name, const QByteArray& bytes) {
  const QString folder = *seedFolder();
  QDir().mkpath(folder);
  QFile file(folder + '/' + name);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) broken("seed written", name);
}

void writeDictionary(const QList<QByteArray>& entries) {
  QString folder = *seedFolder();
  while (folder.endsWith('/')) folder.chop(1);
  QFile file(folder + ".dict");
  if (!file.open(QIODevice::WriteOnly)) broken("dictionary written", file.fileName());
  QSet<QByteArray> seen;
  for (const QByteArray& entry : entries) {
    if (entry.isEmpty() || seen.contains(entry)) continue;
    seen.insert(entry);
    QByteArray line = "\"";
    for (const char c : entry) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
        line += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
      } else {
        line += c;
      }
    }
    file.write(line + "\"\n");
  }
}

QList<QByteArray> jsonWords(const QList<QByteArray>& json) {
  QList<QByteArray> out;
  std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
    if (value.isObject()) {
      const QJsonObject object = value.toObject();
      for (auto it = object.begin(); it != object.end(); ++it) {
        out << '"' + it.key().toUtf8() + '"';
        walk(it.value());
      }
    } else if (value.isArray()) {
      for (const QJsonValue& element : value.toArray()) walk(element);
    } else if (value.isString() && value.toString().size() <= 24) {
      out << '"' + value.toString().toUtf8() + '"';
    }
  };
  for (const QByteArray& text : json) walk(QJsonDocument::fromJson(text).object());
  return out;
}

std::uint8_t Input::byte() { return used_ < size_ ? data_[used_++] : 0; }

quint16 Input::u16() { return quint16(byte() << 8 | byte()); }

quint32 Input::u32() { return quint32(u16()) << 16 | u16(); }

QByteArray Input::take(std::size_t n) {
  n = std::min(n, left());
  QByteArray out(reinterpret_cast<const char*>(data_ + used_), qsizetype(n));
  used_ += n;
  return out;
}

QByteArray Input::piece() { return take(u16()); }

QByteArray Input::rest() { return take(left()); }

QByteArray piece(const QByteArray& bytes) {
  const auto n = quint16(std::min<qsizetype>(bytes.size(), 0xFFFF));
  return QByteArray(1, char(n >> 8)) + char(n & 0xFF) + bytes.left(n);
}

}  // namespace ravok::fuzz
