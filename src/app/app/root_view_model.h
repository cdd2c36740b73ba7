#pragma once
// What the root view shows, decided in C++ (so far the window's title). The root view declares it
// as `required property RootViewModel viewModel` and the app hands it over as an initial property,
// so every binding is typed for qmllint and qmlcachegen. Main thread; values only, nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace ravok::app {

class RootViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The app makes the root view model")
  Q_PROPERTY(QString title READ title CONSTANT)

 public:
  explicit RootViewModel(QObject* parent = nullptr) : QObject(parent) {}

  QString title() const { return QStringLiteral("Ravok"); }
};

}  // namespace ravok::app
