#pragma once
// The progress dialog of a forward run: one line that follows the run ("Forwarding 2 of 3…"),
// closed by the run itself (the user can't dismiss it). Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>

namespace ravok::chats {

class ForwardProgress : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the forward flow")
  Q_PROPERTY(QString line READ line NOTIFY lineChanged)

 public:
  using QObject::QObject;
  const QString& line() const { return line_; }
  void setLine(const QString& line) {
    if (line == line_) return;
    line_ = line;
    emit lineChanged();
  }
  void close() { emit closeRequested(); }

 signals:
  void lineChanged();
  void closeRequested();

 private:
  QString line_;
};

}  // namespace ravok::chats
