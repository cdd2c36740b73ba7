#pragma once
// An idle inhibitor that keeps its holds in a table: which are open, and how many were ever asked.
// Main thread.

#include <QMap>

#include "core/lifecycle/idle_inhibitor.h"

namespace ravok::test {

class FakeIdleInhibitor final : public lifecycle::IdleInhibitor {
 public:
  quint64 inhibit(const QString& reason) override {
    open.insert(++asked, reason);
    return asked;
  }
  void release(quint64 id) override { open.remove(id); }
  bool holding() const { return !open.isEmpty(); }

  QMap<quint64, QString> open;
  quint64 asked = 0;
};

}  // namespace ravok::test
