#pragma once
// The plain HTTP client of the self-updater, apart from the service's client: no session token, no
// app headers, the user agent "Ravok", a connection time-out of 30 s, and every wait for data of a
// response failing after 60 s without any. Requests are plain GETs; redirects are followed as Qt
// follows them by default. A status other than 200 drains the body and fails with "<address>
// answered <status>".
//
// read() collects a body in memory up to a limit; download() streams it to "<file>.part" piece by
// piece, expects exactly `length` bytes and then renames the part to `file`. A download that fails
// for any reason leaves no ".part" file (and no `file`).
//
// Main thread only. Failures are UpdateHttpError with a text for the updater's last error.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

class QNetworkAccessManager;

namespace ravok::update {

class UpdateHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UpdateHttp {
 public:
  virtual ~UpdateHttp() = default;
  // Fails with "<address> is over <limit> bytes" as soon as more than `limit` bytes arrived.
  virtual QCoro::Task<QByteArray> read(QUrl address, qint64 limit) = 0;
  // Fails at once with "<address> is over its <length> bytes" when the body passes `length`, and
  // with "<address> came to <total> bytes, not <length>" when it ends short.
  virtual QCoro::Task<void> download(QUrl address, QString file, qint64 length) = 0;
};

class IoUpdateHttp final : public UpdateHttp {
 public:
  struct Options {
    QString userAgent = QStringLiteral("Ravok");
    Millis connectTimeout{30000};
    Millis idleTimeout{60000};
    Clock* clock = nullptr;  // none: the system clock
  };

  explicit IoUpdateHttp(Options options);
  ~IoUpdateHttp() override;

  QCoro::Task<QByteArray> read(QUrl address, qint64 limit) override;
  QCoro::Task<void> download(QUrl address, QString file, qint64 length) override;

  class Transfer;

 private:
  Options options_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace ravok::update
