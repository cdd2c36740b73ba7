#pragma once
// Runs the independent @noble implementations (node, tests/node_modules) on one JSON request.
// A missing node or missing packages fail the calling test: the cross-checks must never be
// skipped silently.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace ravok::test {

inline QJsonObject runNodeReference(const QJsonObject& request) {
  const QString tests = QStringLiteral(RAVOK_TESTS_DIR);
  const QString script = tests + "/app/core/crypto/cross_check.mjs";
  if (!QFile::exists(tests + "/node_modules/@noble/post-quantum/package.json")) {
    ADD_FAILURE() << "the npm packages are missing in " << tests.toStdString()
                  << "/node_modules: run scripts/setup (or npm ci in tests/)";
    return {};
  }
  QProcess node;
  node.start(QStringLiteral("node"), {script});
  if (!node.waitForStarted(10000)) {
    ADD_FAILURE() << "node did not start: " << node.errorString().toStdString() << " (run scripts/setup)";
    return {};
  }
  node.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
  node.closeWriteChannel();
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
