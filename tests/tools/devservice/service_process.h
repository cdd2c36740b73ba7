#pragma once
// The loopback service as a process of its own, for the benchmarks (run by hand): its work then
// does not share the client's threads. It prints the codes it would mail, which is how the
// client's sign-up learns them. Main thread.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <stdexcept>

#include "support/task_helpers.h"

namespace ravok::devservice::test {

// The loopback service as a process of its own.
class ServiceProcess {
 public:
  // On a free port, with the service's further `arguments`.
  explicit ServiceProcess(const QStringList& arguments = {}) {
    process_.setProgram(QCoreApplication::applicationDirPath() + "/../../../tools/devservice/ravok-devservice");
    process_.setArguments(QStringList{"--port", "0"} + arguments);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += QString::fromUtf8(process_.readAll()); });
    process_.start();
  }
  ~ServiceProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QUrl baseUrl() {
    QRegularExpressionMatch match;
    ravok::test::waitUntil([&] {
      match = QRegularExpression(QStringLiteral("listening on (http://\\S+)")).match(output_);
      return match.hasMatch();
    });
    if (!match.hasMatch()) throw std::runtime_error("the service did not start: " + output_.toStdString());
    return QUrl(match.captured(1));
  }
  // Hands the service a `--control` line (it must have been started with "--control") and waits
  // for its answer: the value after " = ", or empty; throws when it is refused.
  QString control(const QString& line) {
    process_.write((line + QLatin1Char('\n')).toUtf8());
    const QRegularExpression answer(
        QStringLiteral("control: (done|refused) %1( = (\\S+))?\n").arg(QRegularExpression::escape(line)));
    QRegularExpressionMatch match;
    ravok::test::waitUntil([&] { return (match = answer.match(output_)).hasMatch(); }, 60000);
    if (!match.hasMatch() || match.captured(1) != QLatin1String("done")) {
      throw std::runtime_error("the service refused " + line.toStdString());
    }
    return match.captured(3);
  }
  QString mailedCode(const QString& email) {
    QRegularExpressionMatch match;
    ravok::test::waitUntil([&] {
      match = QRegularExpression(
                  QStringLiteral("mail to %1: your Ravok code is (\\d+)").arg(QRegularExpression::escape(email)))
                  .match(output_);
      return match.hasMatch();
    });
    return match.captured(1);
  }

 private:
  QProcess process_;
  QString output_;
};

}  // namespace ravok::devservice::test
