// The secure store's file as the disk holds it (damaged, changed, or written by another build). The
// first input byte picks what the rest is:
// - 0: the whole file;
// - 1: its content, sealed under the store's key as the store seals it, so that the reading of the
//   entries inside is reached.
// A file the store refuses stays byte for byte as it was, through a read and a write. One it reads
// gives the entries its content holds (a JSON object of texts, nothing else is read), and a write
// keeps them beside the new one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <memory>

#include <sodium.h>

#include "core/storage/file_secure_store.h"
#include "fuzz_support.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::storage;

namespace {

const QByteArray kKey(32, '\x33');
const QByteArray kHeader = QByteArrayLiteral("RVKS\x01");

class FixedKey final : public StoreKeySource {
 public:
  QByteArray obtainKey(bool) override { return kKey; }
};

QString storePath() { return QDir(fuzz::scratchFolder()).filePath(QString::fromLatin1(kSecureStoreFileName)); }

std::unique_ptr<FileSecureStore> openStore() {
  return std::make_unique<FileSecureStore>(fuzz::scratchFolder(), std::make_unique<FixedKey>());
}

QByteArray sealed(const QByteArray& content) {
  QByteArray out = kHeader + QByteArray(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, '\x01');
  QByteArray cipher(content.size() + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(cipher.data()), &written,
      reinterpret_cast<const unsigned char*>(content.constData()), content.size(),
      reinterpret_cast<const unsigned char*>(kHeader.constData()), kHeader.size(), nullptr,
      reinterpret_cast<const unsigned char*>(out.constData() + kHeader.size()),
      reinterpret_cast<const unsigned char*>(kKey.constData()));
  return out + cipher.left(qsizetype(written));
}

// The content of a file sealed under the store's key, or none.
std::optional<QByteArray> unsealed(const QByteArray& file) {
  const qsizetype head = kHeader.size() + qsizetype(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  if (!file.startsWith(kHeader) || file.size() < head + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES)) {
    return std::nullopt;
  }
  QByteArray plain(file.size() - head, Qt::Uninitialized);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
          reinterpret_cast<const unsigned char*>(file.constData() + head), file.size() - head,
          reinterpret_cast<const unsigned char*>(kHeader.constData()), kHeader.size(),
          reinterpret_cast<const unsigned char*>(file.constData() + kHeader.size()),
          reinterpret_cast<const unsigned char*>(kKey.constData())) != 0) {
    return std::nullopt;
  }
  return plain.left(qsizetype(length));
}

QByteArray fileBytes() {
  QFile file(storePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void putFile(const QByteArray& bytes) {
  QFile file(storePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    fuzz::broken("store file written");
  }
}

void writeSeeds() {
  const QByteArray content(1, '\1');
  fuzz::writeSeed("entries", content + R"({"a":"token","b":"","\u00e7":"x\ny"})");
  fuzz::writeSeed("empty-object", content + "{}");
  fuzz::writeSeed("not-a-text", content + R"({"a":"x","b":1})");
  fuzz::writeSeed("array", content + R"(["a"])");
  fuzz::writeSeed("not-json", content + "a=b");
  const QByteArray whole(1, '\0');
  fuzz::writeSeed("file", whole + sealed(R"({"a":"token"})"));
  fuzz::writeSeed("file-other-header", whole + "RVKS\x02" + sealed("{}").mid(5));
  fuzz::writeSeed("file-short", whole + kHeader + "\x01\x02");
  fuzz::writeDictionary({"RVKS\x01", "{", "}", "\"a\"", ":", ",", "\"\"", "null", "\\u0000"});
}

// Every entry the content holds, when it holds texts only; none otherwise.
std::optional<QJsonObject> entriesOf(const QByteArray& content) {
  const QJsonDocument doc = QJsonDocument::fromJson(content);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
  }
  return object;
}

void testOne(fuzz::Input& in) {
  const bool content = in.byte() & 1;
  const QByteArray rest = in.rest();
  const QByteArray file = content ? sealed(rest) : rest;
  putFile(file);
  const std::optional<QByteArray> inside = unsealed(file);
  FUZZ_CHECK(!content || inside == rest);
  const std::optional<QJsonObject> expected = inside ? entriesOf(*inside) : std::nullopt;

  auto store = openStore();
  std::optional<QString> a;
  try {
    a = test::await(store->read(QStringLiteral("a")));
  } catch (const SecureStoreError&) {
    fuzz::reached(inside ? "content refused" : "file refused");
    FUZZ_CHECK(!expected, "a store of texts refused");
    FUZZ_CHECK(fileBytes() == file, "a read changed a refused file");
    bool writeRefused = false;
    try {
      test::await(store->write(QStringLiteral("k"), QStringLiteral("v")));
    } catch (const SecureStoreError&) {
      writeRefused = true;
    }
    FUZZ_CHECK(writeRefused && fileBytes() == file, "a write over a refused file");
    return;
  }
  fuzz::reached("read");
  FUZZ_CHECK(expected, "content read that is not an object of texts");
  FUZZ_CHECK(a == (expected->contains("a") ? std::optional<QString>(expected->value("a").toString()) : std::nullopt),
             "an entry read otherwise");
  test::await(store->write(QStringLiteral("k"), QStringLiteral("v")));
  store.reset();
  auto again = openStore();
  FUZZ_CHECK(test::await(again->read(QStringLiteral("k"))) == QStringLiteral("v"), "a written entry lost");
  for (auto it = expected->begin(); it != expected->end(); ++it) {
    if (it.key() == QStringLiteral("k")) continue;
    FUZZ_CHECK(test::await(again->read(it.key())) == it.value().toString(), "a write lost another entry: " + it.key());
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
