#pragma once
// The view model of the sample feature view: a title, a button's label and the button's command,
// the least a screen's view model has; its texts are chosen in C++, as every view model's are. It
// shows how a features/<area> room's view gets its typed view model; the first screen replaces it.
// Main thread; nothing fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>
#include <utility>

namespace ravok::test {

class SampleViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The test makes the view model")
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(QString sendLabel READ sendLabel CONSTANT)

 public:
  explicit SampleViewModel(QString sendLabel, QObject* parent = nullptr)
      : QObject(parent), sendLabel_(std::move(sendLabel)) {}

  QString title() const { return title_; }
  void setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged();
  }
  QString sendLabel() const { return sendLabel_; }
  int sent() const { return sent_; }

  Q_INVOKABLE void send() { ++sent_; }

 signals:
  void titleChanged();

 private:
  QString title_;
  QString sendLabel_;
  int sent_ = 0;
};

}  // namespace ravok::test
