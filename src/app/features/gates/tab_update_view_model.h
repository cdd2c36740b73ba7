#pragma once
// The browser build's notice of a newer deployed build: shown while the tab update announces a
// version, with "Later" (hide it for a day) and "Reload" (the tab's reload; nothing on the desktop,
// where the notice never shows).
//
// Main thread; nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <functional>

#include "core/update/tab_update.h"

namespace ravok::gates {

class TabUpdatePromptViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the tab update notice's view model")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)

 public:
  TabUpdatePromptViewModel(update::TabUpdate& update, std::function<void()> reload, QObject* parent = nullptr);

  bool shown() const { return update_.announced().has_value(); }

  Q_INVOKABLE void later() { update_.later(); }
  Q_INVOKABLE void reload() {
    if (reload_) reload_();
  }

 signals:
  void changed();

 private:
  update::TabUpdate& update_;
  std::function<void()> reload_;
};

}  // namespace ravok::gates
