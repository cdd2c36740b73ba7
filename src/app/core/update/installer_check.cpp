#include "core/update/installer_check.h"

#include <QFile>
#include <QThread>
#include <exception>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorothread.h>

namespace ravok::update {

bool installerFileVerifies(const QString& file, const FeedItem& item, const QString& publicKeyBase64) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error(("cannot open " + file + ": " + in.errorString()).toStdString());
  if (in.size() != item.length) return false;
  // Read into memory rather than mapped: a file cut short meanwhile is a short read, not a crash.
  QByteArray bytes(qsizetype(item.length), Qt::Uninitialized);
  qint64 read = 0;
  while (read < item.length) {
    const qint64 n = in.read(bytes.data() + read, item.length - read);
    if (n < 0) throw std::runtime_error(("cannot read " + file + ": " + in.errorString()).toStdString());
    if (n == 0) return false;
    read += n;
  }
  char extra;
  if (in.read(&extra, 1) > 0) return false;  // grew meanwhile
  return fileVerifies(bytes, publicKeyBase64, item.edSignature);
}

QCoro::Task<bool> installerVerifies(QString file, FeedItem item, QString publicKeyBase64) {
  struct Outcome {
    bool verified = false;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  std::unique_ptr<QThread> worker(QThread::create([outcome, file, item, publicKeyBase64] {
    try {
      outcome->verified = installerFileVerifies(file, item, publicKeyBase64);
    } catch (...) {
      outcome->error = std::current_exception();
    }
  }));
  worker->setObjectName(QStringLiteral("installer check"));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  if (outcome->error) std::rethrow_exception(outcome->error);
  co_return outcome->verified;
}

}  // namespace ravok::update
