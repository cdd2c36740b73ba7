#include "support/model_checker.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>

namespace ravok::test {
namespace {
ModelChecker* active = nullptr;
}  // namespace

// The tester reports each broken rule as a warning of its own category; other messages pass on.
void ModelChecker::collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (active && type == QtWarningMsg && qstrcmp(context.category, "qt.modeltest") == 0) {
    active->problems_.append(message);
  } else if (active && active->previous_) {
    active->previous_(type, context, message);
  }
}

ModelChecker::ModelChecker(QAbstractItemModel* model) {
  active = this;
  previous_ = qInstallMessageHandler(collect);
  tester_ = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelChecker::~ModelChecker() {
  tester_.reset();
  qInstallMessageHandler(previous_);
  active = nullptr;
  for (const QString& problem : problems_) ADD_FAILURE() << "model rule broken: " << problem.toStdString();
}

}  // namespace ravok::test
