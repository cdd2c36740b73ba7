#pragma once
// The state of High noise suppression in this run of the app, as an observable value: the room
// media joins with High only once it is ready, and switches a room joined with Medium instead up
// to High when it becomes ready. HighPreparation (core/roommedia) moves it. Main thread.

#include <QObject>

namespace ravok::calls {

enum class HighReadiness { unprepared, preparing, refused, unchecked, checking, ready, failed };

class HighReadinessValue : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  HighReadiness value() const { return value_; }
  void set(HighReadiness value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value);
  }

 signals:
  void changed(HighReadiness value);

 private:
  HighReadiness value_ = HighReadiness::unprepared;
};

}  // namespace ravok::calls
