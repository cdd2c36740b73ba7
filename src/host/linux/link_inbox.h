#pragma once
// The app's stream of incoming "ravok:" links on Linux: the first start's own link and every link a
// later start hands over. Each link reaches the app once: links that come before the app listens
// are kept, in order, and handed to the first listener when it attaches; after that each link goes
// straight out. Main thread only.

#include <QObject>
#include <QStringList>

namespace ravok::host {

class LinkInbox : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  void deliver(const QString& link) {
    if (attached_) {
      emit linkArrived(link);
    } else {
      waiting_.append(link);
    }
  }
  // Starts the stream: the kept links go out first.
  void attach() {
    if (attached_) return;
    attached_ = true;
    const QStringList kept = std::exchange(waiting_, {});
    for (const QString& link : kept) emit linkArrived(link);
  }

 signals:
  void linkArrived(const QString& link);

 private:
  bool attached_ = false;
  QStringList waiting_;
};

}  // namespace ravok::host
