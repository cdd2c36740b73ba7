#pragma once
// Runs the independent @noble implementations (node, tests/node_modules) on one JSON request.
// A missing node or missing packages fail the calling test: the cross-checks must never be
// skipped silently.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace ravok::test {

// Node works on the request while the caller computes its own side; answer() collects the result.
class NodeReference {
 public:
  // `script` is a file of this folder that reads the request on stdin.
  explicit NodeReference(const QJsonObject& request, const QString& script = QStringLiteral("cross_check.mjs")) {
    const QString tests = QStringLiteral(RAVOK_TESTS_DIR);
    if (!QFile::exists(tests + "/node_modules/@noble/post-quantum/package.json")) {
      failure_ = "the npm packages are missing in " + tests.toStdString() +
                 "/node_modules: run scripts/setup (or npm ci in tests/)";
      return;
    }
    node_.start(QStringLiteral("node"), {tests + "/app/core/crypto/" + script});
    if (!node_.waitForStarted(10000)) {
      failure_ = "node did not start: " + node_.errorString().toStdString() + " (run scripts/setup)";
      return;
    }
    node_.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Hand the whole request over now: the caller computes without an event loop until answer().
    while (node_.bytesToWrite() > 0 && node_.waitForBytesWritten(10000)) {
    }
    node_.closeWriteChannel();
  }

  // The answer, or an empty object after a failure of the test.
  QJsonObject answer() {
    if (!failure_.empty()) {
      ADD_FAILURE() << failure_;
      return {};
    }
    return finish(node_);
  }

 private:
  static QJsonObject finish(QProcess& node);

  QProcess node_;
  std::string failure_;
};

inline QJsonObject NodeReference::finish(QProcess& node) {
  if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
    ADD_FAILURE() << "node failed: " << node.readAllStandardError().toStdString();
    return {};
  }
  QJsonParseError error;
  const QJsonDocument answer = QJsonDocument::fromJson(node.readAllStandardOutput(), &error);
  if (error.error != QJsonParseError::NoError || !answer.isObject()) {
    ADD_FAILURE() << "node answered no JSON object: " << error.errorString().toStdString();
    return {};
  }
  return answer.object();
}

inline QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }
inline QByteArray unhex(const QJsonValue& value) { return QByteArray::fromHex(value.toString().toLatin1()); }

}  // namespace ravok::test
