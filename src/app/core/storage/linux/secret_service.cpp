// libsecret first: its GLib headers use identifiers that Qt's keyword macros would replace. Only
// its types are used here: the library itself (with GIO and libgcrypt behind it) is opened on the
// store's worker at the first look-up, not mapped into the program at its start.
#include <libsecret/secret.h>

#include <dlfcn.h>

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
constexpr char kLibrary[] = "libsecret-1.so.0";

// The functions used, out of the library opened once for the life of the process; `failure` says
// why they are missing.
struct Libsecret {
  using LookupSync = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using StoreSync = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GError**,
                                 ...);
  using PasswordFree = void (*)(gchar*);
  using ErrorFree = void (*)(GError*);

  LookupSync lookupSync = nullptr;
  StoreSync storeSync = nullptr;
  PasswordFree passwordFree = nullptr;
  ErrorFree errorFree = nullptr;
  QString failure;

  Libsecret() {
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = QString::fromLocal8Bit(::dlerror());
      return;
    }
    lookupSync = reinterpret_cast<LookupSync>(::dlsym(handle, "secret_password_lookup_sync"));
    storeSync = reinterpret_cast<StoreSync>(::dlsym(handle, "secret_password_store_sync"));
    passwordFree = reinterpret_cast<PasswordFree>(::dlsym(handle, "secret_password_free"));
    // GLib's, reached through libsecret's own dependencies.
    errorFree = reinterpret_cast<ErrorFree>(::dlsym(handle, "g_error_free"));
    if (!lookupSync || !storeSync || !passwordFree || !errorFree)
      failure = QStringLiteral("%1 lacks the password functions").arg(QLatin1String(kLibrary));
  }
  bool usable() const { return failure.isEmpty(); }

  static const Libsecret& get() {
    static const Libsecret library;
    return library;
  }
};

QString takeMessage(const Libsecret& lib, GError* error) {
  QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
  if (error) lib.errorFree(error);
  return text;
}

class LibsecretClient final : public SecretServiceClient {
 public:
  Lookup lookup() override {
    const Libsecret& lib = Libsecret::get();
    if (!lib.usable()) return Unavailable{lib.failure};
    GError* error = nullptr;
    gchar* secret = lib.lookupSync(storeKeySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error) return Unavailable{takeMessage(lib, error)};
    if (!secret) return Absent{};
    // Decoded straight from libsecret's buffer: a copy of the text would outlive the zeroing.
    QByteArray key = QByteArray::fromBase64(QByteArray::fromRawData(secret, static_cast<qsizetype>(qstrlen(secret))));
    lib.passwordFree(secret);  // zeroes the text
    return key;
  }

  bool store(const QByteArray& key) override {
    const Libsecret& lib = Libsecret::get();
    if (!lib.usable()) return false;
    GError* error = nullptr;
    QByteArray text = key.toBase64();
    const gboolean ok = lib.storeSync(storeKeySchema(), SECRET_COLLECTION_DEFAULT, "Ravok secure store key",
                                      text.constData(), nullptr, &error, "purpose", kPurpose, nullptr);
    text.fill('\0');
    if (error) {
      takeMessage(lib, error);
      return false;
    }
    return ok;
  }
};

}  // namespace

std::unique_ptr<SecretServiceClient> SecretServiceClient::platform() { return std::make_unique<LibsecretClient>(); }

}  // namespace ravok::storage
