#pragma once
// The server page's "Server settings" button: the server menu without "Members" (the page's header
// carries it), opened as a menu, or a touch sheet on compact windows; leaving or deleting the
// server runs the page's close callback.
//
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <functional>
#include <memory>

#include "features/servers/views/server_menu.h"

namespace ravok::servers {

class ServerOverflowModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The server page makes its overflow button")

 public:
  ServerOverflowModel(ServerMenuPorts ports, navigation::ServerRouteArgs server, QPointer<ServerChannelsBloc> channels,
                      design::FaceDirectory* faces, std::function<void()> onClose, QObject* parent = nullptr);

  void setServer(const navigation::ServerRouteArgs& server) { menu_.setServer(server); }
  QList<design::RowAction> actions() const { return menu_.actions(); }

  Q_INVOKABLE void open(QQuickItem* trigger);

 private:
  ServerMenuPorts ports_;
  ServerMenuModel menu_;
};

}  // namespace ravok::servers
