#pragma once
// The servers branch at "/servers": on a compact window the full list of the user's servers (a
// tap opens the server page), otherwise the servers workspace. The list is asked to load after the
// page's first frame, every time the page is made.
//
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSizeF>

#include "features/servers/pages/server_workspace_view_model.h"

namespace ravok::servers {

class ServerListPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router makes the servers page")
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY changed)
  Q_PROPERTY(bool compact READ compact NOTIFY changed)
  Q_PROPERTY(ravok::servers::ServerListViewModel* list READ list CONSTANT)
  Q_PROPERTY(ravok::servers::ServerWorkspaceViewModel* workspace READ workspace CONSTANT)
  Q_PROPERTY(ravok::design::RowActionList* joinOrCreate READ joinOrCreate CONSTANT)

 public:
  ServerListPageModel(ServerWorkspaceParts parts, QObject* parent = nullptr);

  QSizeF windowSize() const { return windowSize_; }
  void setWindowSize(QSizeF size);
  bool compact() const;
  ServerListViewModel* list() const { return list_; }
  ServerWorkspaceViewModel* workspace() const { return workspace_; }
  design::RowActionList* joinOrCreate() const { return joinOrCreate_; }

  Q_INVOKABLE void load();
  Q_INVOKABLE void openJoinOrCreate(QQuickItem* item);

 signals:
  void changed();

 private:
  ServerWorkspaceParts parts_;
  QSizeF windowSize_;
  ServerListViewModel* list_;
  ServerWorkspaceViewModel* workspace_;
  design::RowActionList* joinOrCreate_;
};

}  // namespace ravok::servers
