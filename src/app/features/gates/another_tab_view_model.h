#pragma once
// The another-tab page's state: the device tab's state and the three choices it offers (use the
// app here; in the call warning, end the call and use it here, or cancel). Only browser builds
// show it; the desktop's tab is always held.
//
// Main thread. A take-over that fails leaves the tab's state where the tab puts it.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "core/session/device_tab.h"

namespace ravok::gates {

class AnotherTabViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Start-up makes the another-tab view model")
  Q_PROPERTY(bool warningCall READ warningCall NOTIFY changed)
  Q_PROPERTY(bool canUseHere READ canUseHere NOTIFY changed)

 public:
  explicit AnotherTabViewModel(session::DeviceTab& tab, QObject* parent = nullptr);

  bool warningCall() const { return tab_.state() == session::DeviceTabState::warningCall; }
  bool canUseHere() const { return tab_.state() == session::DeviceTabState::elsewhere; }

  Q_INVOKABLE void useHere();
  Q_INVOKABLE void endCallAndUseHere();
  Q_INVOKABLE void cancel();

 signals:
  void changed();

 private:
  session::DeviceTab& tab_;
};

}  // namespace ravok::gates
