#pragma once
// Takes the app's debug log lines for as long as it lives, then gives the sink back.

#include <QStringList>

#include "core/base/log.h"

namespace ravok::test {

class LogCapture {
 public:
  LogCapture() {
    previous_ = log::setSink([this](const QString& line) { lines << line; });
  }
  ~LogCapture() { log::setSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines;

 private:
  log::Sink previous_;
};

}  // namespace ravok::test
