/*
 * Tests ModelChecker from both sides: a correct Qt model must leave it without problems, and a
 * model whose signals contradict its row count must not.
 */
#include "support/model_checker.h"

#include <gtest/gtest.h>
#include <QStringListModel>

namespace ravok::test {
namespace {

// Claims a row was inserted without its count growing.
class LyingModel final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  void pretendInsert() {
    // rowCount() is 1 before and after, where a real insert at row 1 would make it 2.
    beginInsertRows(QModelIndex(), 1, 1);
    endInsertRows();
  }
};

TEST(ModelChecker, PassesAWellBehavedModelAndCatchesOneThatBreaksTheRules) {
  QStringListModel good({"a", "b"});
  {
    ModelChecker checker(&good);
    // The rows go from a, b to a, two blanks, b; then "c" fills row 1 and a is removed.
    good.insertRows(1, 2);
    good.setData(good.index(1), "c");
    good.removeRows(0, 1);
    EXPECT_TRUE(checker.problems().isEmpty()) << checker.problems().join('\n').toStdString();
  }

  LyingModel lying;
  ModelChecker checker(&lying);
  lying.pretendInsert();
  EXPECT_FALSE(checker.problems().isEmpty());
  checker.clearProblems();
}

}  // namespace
}  // namespace ravok::test
