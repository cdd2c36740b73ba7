#pragma once
// The platform's view of the network: which kinds of connection are up. "none" alone means offline.

#include <QList>
#include <QObject>
#include <QString>

namespace ravok::network {

enum class ConnectivityKind { None, Wifi, Ethernet, Mobile, Bluetooth, Vpn, Other };

class ConnectivityMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The kinds of the current connections; [None] when offline.
  virtual QList<ConnectivityKind> current() const = 0;

  // The monitor backed by Qt's network information, whose backend loads at the first question or
  // the first connection to `changed` (reports nothing where the platform has no backend).
  static ConnectivityMonitor& system();

 signals:
  void changed(const QList<ravok::network::ConnectivityKind>& kinds);
};

}  // namespace ravok::network
