#include "core/network/connectivity_monitor.h"

#include <QMetaMethod>
#include <QNetworkInformation>

namespace ravok::network {
namespace {

class QtConnectivityMonitor final : public ConnectivityMonitor {
 public:
  QList<ConnectivityKind> current() const override {
    QNetworkInformation* info = backend();
    // Without a backend nothing is known; assume a network so that nothing waits for one.
    if (!info) return {ConnectivityKind::Other};
    switch (info->reachability()) {
      case QNetworkInformation::Reachability::Disconnected:
        return {ConnectivityKind::None};
      case QNetworkInformation::Reachability::Unknown:
      case QNetworkInformation::Reachability::Local:
      case QNetworkInformation::Reachability::Site:
      case QNetworkInformation::Reachability::Online:
        break;
    }
    switch (info->transportMedium()) {
      case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectivityKind::Ethernet};
      case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityKind::Wifi};
      case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityKind::Mobile};
      case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectivityKind::Bluetooth};
      case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {ConnectivityKind::Other};
  }

 protected:
  // A watcher needs the backend's reports from now on.
  void connectNotify(const QMetaMethod& signal) override {
    if (signal == QMetaMethod::fromSignal(&ConnectivityMonitor::changed)) backend();
  }

 private:
  // Loaded by the first question or the first watcher, not with the services: the backend's
  // plug-ins (NetworkManager's over D-Bus, GLib's with GIO) would otherwise load before the
  // window's first frame, which never needs them.
  QNetworkInformation* backend() const {
    if (loaded_) return info_;
    loaded_ = true;
    if (!QNetworkInformation::loadDefaultBackend()) return nullptr;
    info_ = QNetworkInformation::instance();
    auto report = [this] { emit const_cast<QtConnectivityMonitor*>(this)->changed(current()); };
    connect(info_, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, report);
    return info_;
  }

  mutable bool loaded_ = false;
  mutable QNetworkInformation* info_ = nullptr;
};

}  // namespace

ConnectivityMonitor& ConnectivityMonitor::system() {
  // Never destroyed: a static QObject would be torn down after the application object is gone.
  static auto* monitor = new QtConnectivityMonitor;
  return *monitor;
}

}  // namespace ravok::network
