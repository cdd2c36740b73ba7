#pragma once
// What a test that kills processes reports when it ends: how many kills it made, and how many
// landed at each point, one line on standard output ("[ kills    ] <test>: <n> kills: <point> <n>,
// ..."). A kill test whose kills all missed what it means to test checks nothing, and passes: the
// line shows what a run covered. Points keep the order in which they were first met.
//
// Main thread.

#include <gtest/gtest.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace ravok::test {

class KillTally {
 public:
  KillTally() = default;
  KillTally(const KillTally&) = delete;
  KillTally& operator=(const KillTally&) = delete;
  ~KillTally() { print(); }

  // One kill that landed at `point`.
  void record(const QString& point) {
    ++total_;
    for (auto& [name, count] : points_) {
      if (name == point) {
        ++count;
        return;
      }
    }
    points_.append({point, 1});
  }

  int total() const { return total_; }
  int at(const QString& point) const {
    for (const auto& [name, count] : points_) {
      if (name == point) return count;
    }
    return 0;
  }

  // The line, as the destructor prints it.
  QString line() const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = test ? QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()) : QString();
    QStringList parts;
    for (const auto& [point, count] : points_) parts << QStringLiteral("%1 %2").arg(point).arg(count);
    return QStringLiteral("%1: %2 kills: %3").arg(name).arg(total_).arg(parts.join(QStringLiteral(", ")));
  }

 private:
  void print() const {
    std::printf("[ kills    ] %s\n", qPrintable(line()));
    std::fflush(stdout);
  }

  int total_ = 0;
  QList<std::pair<QString, int>> points_;
};

}  // namespace ravok::test
