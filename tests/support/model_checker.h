#pragma once
// Keeps a list or table model under Qt's QAbstractItemModelTester while the checker lives: the model
// is checked at once and again on every change it reports (rows inserted without the count growing,
// a dataChanged outside the model, a wrong parent...). Each broken rule fails the test when the
// checker goes. Main thread; one checker at a time.

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>

class QAbstractItemModelTester;

namespace ravok::test {

class ModelChecker {
 public:
  explicit ModelChecker(QAbstractItemModel* model);
  ~ModelChecker();  // reports every broken rule seen as a test failure

  const QStringList& problems() const { return problems_; }
  // Forget problems a test provoked on purpose.
  void clearProblems() { problems_.clear(); }

 private:
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message);

  QStringList problems_;
  QtMessageHandler previous_ = nullptr;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace ravok::test
