#pragma once
// The view model of the page shown for a location that matches no route: the address that was
// asked for and the way home. The page's texts are the tables' own ("routerNotFoundTitle",
// "routerNotFoundBody", "routerGoHome"), read by the view so that a language switch retranslates
// them.
//
// Main thread; nothing fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>
#include <functional>

namespace ravok::router {

class NotFoundViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the not-found page's view model")
  Q_PROPERTY(QString address READ address CONSTANT)

 public:
  // `goHome` navigates to "/home" (the router's go).
  NotFoundViewModel(QString address, std::function<void()> goHome, QObject* parent = nullptr);

  QString address() const { return address_; }
  Q_INVOKABLE void goHome();

 private:
  QString address_;
  std::function<void()> goHome_;
};

}  // namespace ravok::router
