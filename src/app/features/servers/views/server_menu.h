#pragma once
// Every verb that applies to one server, as lists of row actions that the server menu, the server
// list's row menus and the add-a-server menu share: new channels, the server picture, members,
// notifications, invite, roles, and leave or delete with their confirmations. Leaving and deleting
// go to the server list, whose business the outcome is; `onGone` runs right after the request.
//
// A member of a taken-down server cannot delete it: its tile offers leaving instead.
//
// Main thread. Server names are plain text.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/network/attachment_api.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/notification_levels.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/channel_verbs.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

// Sets and removes a server's picture through the one picture flow: the library, the square
// cropper, then the upload; a failed step shows the flow's own toast, worded for a server.
class ServerPictures {
 public:
  virtual ~ServerPictures() = default;
  // True once uploaded; false when the user gave up, `context` went, or the upload failed.
  virtual QCoro::Task<bool> pickAndUpload(QPointer<QObject> context, QString serverId) = 0;
  // True once removed; false when the removal failed.
  virtual QCoro::Task<bool> remove(QPointer<QObject> context, QString serverId) = 0;
};

// The picture flow's upload step for a server: the JPEG as the server's icon, then a read of the
// server list so that the new stamp reaches every face. A failed upload throws and asks nothing.
QCoro::Task<void> uploadServerPicture(network::AvatarApi& avatars, QPointer<ServerListBloc> list, QString serverId,
                                      QByteArray jpeg);

struct ServerMenuPorts {
  ServersEnv env;
  QPointer<navigation::Router> router;
  QPointer<ServerListBloc> list;
  NotificationLevels* levels = nullptr;
  ServerPictures* pictures = nullptr;  // none: no picture entries
  std::function<void()> join = {};
  std::function<void()> create = {};
  std::function<void(const navigation::ServerRouteArgs&)> invite = {};
  std::function<void(QPointer<ServerChannelsBloc>, const QString& serverId)> newSecretChannel = {};
  // The report sheet of the people screens; "Report server" stays hidden without it.
  std::function<void(const navigation::ServerRouteArgs&)> report = {};
};

struct ServerActionOptions {
  bool includeMembers = true;
  std::function<void()> onMembers = {};  // none: the members page
  std::function<void()> onGone = {};
};

// Members, notifications, invite, roles (with manage roles), report (a member, when offered), and
// delete (the owner) or leave.
QList<design::RowAction> serverActions(const ServerMenuPorts& ports, QPointer<QObject> context,
                                       const navigation::ServerRouteArgs& server, ServerActionOptions options = {});
QList<design::RowAction> newChannelActions(const ServerMenuPorts& ports, QPointer<ServerChannelsBloc> channels,
                                           const QString& serverId,
                                           QList<ChannelKind> kinds = {ChannelKind::text, ChannelKind::voice,
                                                                       ChannelKind::secret});
QList<design::RowAction> joinOrCreateActions(const ServerMenuPorts& ports);
// The verbs of a server screen's channel rows: notifications (with the ports' levels, over
// `context`), rename, delete (a voice channel counts its occupants in `presence`) and moving, all
// on the holder `channels` gives at the time; `onPermissions` is the screen's own.
ChannelVerbs channelRowVerbs(const ServerMenuPorts& ports, QPointer<QObject> context,
                             std::function<ServerChannelsBloc*()> channels, sync::VoicePresenceStore* presence,
                             std::function<void(const ServerChannelRow&)> onPermissions);

QCoro::Task<void> confirmLeaveServer(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                     std::function<void()> onGone);
QCoro::Task<void> confirmDeleteServer(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                      std::function<void()> onGone);

// The server menu of one server: the new-channel entries (manage channels), the picture entries
// (manage server; "Replace" and "Remove" while the server has a picture, which it follows through
// the face directory), then the server's actions.
class ServerMenuModel final : public QObject {
  Q_OBJECT
 public:
  ServerMenuModel(ServerMenuPorts ports, navigation::ServerRouteArgs server, QPointer<ServerChannelsBloc> channels,
                  design::FaceDirectory* faces, ServerActionOptions options, QObject* parent = nullptr);

  bool hasPicture() const { return hasPicture_; }
  void setServer(const navigation::ServerRouteArgs& server) { server_ = server; }
  QList<design::RowAction> actions() const;

 signals:
  void changed();

 private:
  QCoro::Task<void> setPicture();
  QCoro::Task<void> removePicture();

  ServerMenuPorts ports_;
  navigation::ServerRouteArgs server_;
  QPointer<ServerChannelsBloc> channels_;
  ServerActionOptions options_;
  bool hasPicture_ = false;
  design::FaceWatch stamp_;
};

}  // namespace ravok::servers
