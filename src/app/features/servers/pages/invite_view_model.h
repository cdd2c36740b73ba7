#pragma once
// A server's shared invite as the invite dialog and the invite page show it: the code and link the
// service returns (this side never makes or formats a code), copying the link, handing it to the
// share sheet, replacing the code after a confirmation (callers with manage_server), and the
// friends list under it, made afresh for every new link so that its send marks start clear.
//
// Linux has no system share sheet: the desktop end copies the link and says so.
//
// Main thread. The code and link are plain text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/network/server_invite_api.h"
#include "features/servers/pages/invite_friends.h"
#include "features/servers/servers_env.h"
#include "shared/design/thread/link_opener.h"

namespace ravok::servers {

// Hands a text to the system's share sheet, anchored at a rectangle of the screen when given.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  virtual void share(const QString& text, std::optional<QRectF> anchor) = 0;
};

// The desktop's stand-in: the text goes on the clipboard with the copy toast.
class CopyingShareSheet final : public ShareSheet {
 public:
  CopyingShareSheet(design::TextClipboard& clipboard, ServersEnv env) : clipboard_(clipboard), env_(env) {}
  void share(const QString& text, std::optional<QRectF> anchor) override;

 private:
  design::TextClipboard& clipboard_;
  ServersEnv env_;
};

struct InvitePorts {
  network::ServerInviteApi* api = nullptr;
  std::shared_ptr<const InviteFriends> friends;
  design::TextClipboard* clipboard = nullptr;
  ShareSheet* share = nullptr;
};

class CommunityInviteViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The server menu opens the invite")
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool mayRegenerate READ mayRegenerate CONSTANT)
  Q_PROPERTY(bool dialog READ dialog CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY textsChanged)
  Q_PROPERTY(QString intro READ intro NOTIFY textsChanged)
  Q_PROPERTY(ravok::servers::SendToFriendsModel* friends READ friends NOTIFY changed)

 public:
  CommunityInviteViewModel(ServersEnv env, InvitePorts ports, QString serverId, QString serverName, bool dialog,
                           bool mayRegenerate, QObject* parent = nullptr);

  // Reads the code once; the view calls it when it is first shown.
  void start();

  bool busy() const { return busy_; }
  QString code() const { return code_ && !error_ ? code_->code : QString(); }
  QString link() const { return code_ ? code_->inviteUrl : QString(); }
  QString errorLine() const { return error_.value_or(QString()); }
  bool mayRegenerate() const { return mayRegenerate_; }
  bool dialog() const { return dialog_; }
  QString title() const;
  QString intro() const;
  // None while busy, after a failure, and before the first code.
  SendToFriendsModel* friends() const { return friends_.get(); }

  Q_INVOKABLE void copyLink();
  Q_INVOKABLE void share(QQuickItem* button);
  Q_INVOKABLE void regenerate();

 signals:
  void changed();
  void textsChanged();

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> replace();
  void show(std::optional<network::ServerInviteCode> code, std::optional<QString> error);

  ServersEnv env_;
  InvitePorts ports_;
  const QString serverId_;
  const QString serverName_;
  const bool dialog_;
  const bool mayRegenerate_;
  bool started_ = false;
  bool busy_ = true;
  std::optional<network::ServerInviteCode> code_;
  std::optional<QString> error_;
  std::unique_ptr<SendToFriendsModel> friends_;
};

// The invite of the server: a 420-wide dialog on desktop windows; on compact ones the route
// "/servers/<id>/invite" pushed with the arguments (without a router, the page's frame in a sheet).
// Completes when the dialog closes or the page is pushed.
QCoro::Task<void> showServerInvite(ServersEnv env, InvitePorts ports, navigation::ServerRouteArgs server,
                                   QPointer<navigation::Router> router = {});

}  // namespace ravok::servers
