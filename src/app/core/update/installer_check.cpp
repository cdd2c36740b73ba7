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
  if (item.length == 0) return fileVerifies(QByteArray(), publicKeyBase64, item.edSignature);
  // Mapped rather than copied: the bytes are the page cache's, so a large installer costs no memory
  // of its own (nothing in the app truncates a file it checks; a rename or delete leaves the mapping).
  const uchar* bytes = in.map(0, item.length);
  if (!bytes) throw std::runtime_error(("cannot read " + file + ": " + in.errorString()).toStdString());
  const bool verified =
      fileVerifies(reinterpret_cast<const char*>(bytes), item.length, publicKeyBase64, item.edSignature);
  in.unmap(const_cast<uchar*>(bytes));
  return verified;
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
