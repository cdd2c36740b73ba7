#pragma once
// A fresh folder per test, removed with everything inside when the test ends.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace ravok::test {

class TempDir {
 public:
  TempDir() { EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder"; }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  QDir dir() const { return QDir(dir_.path()); }

 private:
  QTemporaryDir dir_;
};

}  // namespace ravok::test
