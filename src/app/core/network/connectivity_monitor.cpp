#include "core/network/connectivity_monitor.h"

#include <QNetworkInformation>

namespace ravok::network {
namespace {

class QtConnectivityMonitor final : public ConnectivityMonitor {
 public:
  QtConnectivityMonitor() {
    if (!QNetworkInformation::loadDefaultBackend()) return;
    info_ = QNetworkInformation::instance();
    auto report = [this] { emit changed(current()); };
    connect(info_, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, report);
  }

  QList<ConnectivityKind> current() const override {
    // Without a backend nothing is known; assume a network so that nothing waits for one.
    if (!info_) return {ConnectivityKind::Other};
    switch (info_->reachability()) {
      case QNetworkInformation::Reachability::Disconnected:
        return {ConnectivityKind::None};
      case QNetworkInformation::Reachability::Unknown:
      case QNetworkInformation::Reachability::Local:
      case QNetworkInformation::Reachability::Site:
      case QNetworkInformation::Reachability::Online:
        break;
    }
    switch (info_->transportMedium()) {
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

 private:
  QNetworkInformation* info_ = nullptr;
};

}  // namespace

ConnectivityMonitor& ConnectivityMonitor::system() {
  // Never destroyed: a static QObject would be torn down after the application object is gone.
  static auto* monitor = new QtConnectivityMonitor;
  return *monitor;
}

}  // namespace ravok::network
