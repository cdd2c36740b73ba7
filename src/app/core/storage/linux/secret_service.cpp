// libsecret first: its GLib headers use identifiers that Qt's keyword macros would replace.
#include <libsecret/secret.h>

#include "core/storage/secret_service.h"

namespace ravok::storage {
namespace {

const SecretSchema* storeKeySchema() {
  static const SecretSchema schema = {
      "com.ravok.chatapp.SecureStoreKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr char kPurpose[] = "secure-store";

QString takeMessage(GError* error) {
  QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
  if (error) g_error_free(error);
  return text;
}

class LibsecretClient final : public SecretServiceClient {
 public:
  Lookup lookup() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(storeKeySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error) return Unavailable{takeMessage(error)};
    if (!secret) return Absent{};
    // Decoded straight from libsecret's buffer: a copy of the text would outlive the zeroing.
    QByteArray key = QByteArray::fromBase64(QByteArray::fromRawData(secret, static_cast<qsizetype>(qstrlen(secret))));
    secret_password_free(secret);  // zeroes the text
    return key;
  }

  bool store(const QByteArray& key) override {
    GError* error = nullptr;
    QByteArray text = key.toBase64();
    const gboolean ok =
        secret_password_store_sync(storeKeySchema(), SECRET_COLLECTION_DEFAULT, "Ravok secure store key",
                                   text.constData(), nullptr, &error, "purpose", kPurpose, nullptr);
    text.fill('\0');
    if (error) {
      takeMessage(error);
      return false;
    }
    return ok;
  }
};

}  // namespace

std::unique_ptr<SecretServiceClient> SecretServiceClient::platform() { return std::make_unique<LibsecretClient>(); }

}  // namespace ravok::storage
