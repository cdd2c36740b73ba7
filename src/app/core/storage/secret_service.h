#pragma once
// The desktop's secret service, as far as the secure store needs it: one stored key, looked up and
// stored. Each platform has its client in its own folder (linux/: the Secret Service over
// libsecret); the build picks the one of its platform. Blocking calls, made on the store's worker
// thread; a service that does not answer is reported as unavailable, never thrown.

#include <QByteArray>
#include <QString>
#include <memory>
#include <variant>

namespace ravok::storage {

class SecretServiceClient {
 public:
  struct Absent {};
  struct Unavailable {
    QString reason;
  };
  using Lookup = std::variant<QByteArray, Absent, Unavailable>;

  virtual ~SecretServiceClient() = default;
  virtual Lookup lookup() = 0;
  // True when the service stored the key.
  virtual bool store(const QByteArray& key) = 0;

  // The client of this platform.
  static std::unique_ptr<SecretServiceClient> platform();
};

}  // namespace ravok::storage
