#pragma once
// Routed pages of a server that compact windows push: the server's invite
// ("/servers/:serverId/invite", the invite in its page frame under a top bar with Back and, for
// managers, Regenerate) and a channel's exceptions ("/servers/:serverId/channels/:channelId/
// permissions", the heading "Permissions" with "#" and the channel's name, Back and the add button,
// over the exceptions body). Each page owns what it shows; the exceptions page owns a new holder.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "core/navigation/router.h"
#include "core/navigation/sheet_page_push.h"
#include "features/servers/bloc/channel_overrides_bloc.h"
#include "features/servers/pages/channel_overrides_views.h"
#include "features/servers/pages/invite_view_model.h"

namespace ravok::servers {

class ServerInvitePageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::servers::CommunityInviteViewModel* invite READ invite CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  ServerInvitePageModel(ServersEnv env, InvitePorts ports, QPointer<navigation::Router> router,
                        const navigation::ServerRouteArgs& server, QObject* parent = nullptr);

  CommunityInviteViewModel* invite() const { return invite_; }
  bool canGoBack() const { return router_ && router_->canPop(); }
  Q_INVOKABLE void back();

 private:
  QPointer<navigation::Router> router_;
  CommunityInviteViewModel* invite_;
};

class ChannelOverridesPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(bool dense READ dense CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)
  Q_PROPERTY(ravok::servers::ChannelOverridesBodyModel* body READ body CONSTANT)

 public:
  // `dense` unless the window is compact.
  ChannelOverridesPageModel(ServersEnv env, QPointer<navigation::Router> router, navigation::ChannelRouteArgs channel,
                            std::unique_ptr<ChannelOverridesBloc> bloc, QObject* parent = nullptr);
  ~ChannelOverridesPageModel() override;

  QString subtitle() const { return QStringLiteral("#") + channel_.channelName; }
  bool dense() const { return dense_; }
  bool canGoBack() const { return router_ && router_->canPop(); }
  ChannelOverridesBodyModel* body() const { return body_.get(); }
  ChannelOverridesBloc* holder() const { return bloc_.get(); }
  Q_INVOKABLE void back();

 private:
  QPointer<navigation::Router> router_;
  navigation::ChannelRouteArgs channel_;
  const bool dense_;
  std::unique_ptr<ChannelOverridesBloc> bloc_;
  std::unique_ptr<ChannelOverridesBodyModel> body_;
};

// An exception's form as a page ("/override-form", pushed by `editOverride` with the form):
// Back, the target and "Channel exception", Save unless read-only, over the form's body. The page
// answers once: Save with the working copy, or nothing when it leaves the stack.
class OverrideFormPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::servers::OverrideFormModel* form READ form CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  OverrideFormPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                        QObject* parent = nullptr);

  OverrideFormModel* form() const { return form_; }
  bool canGoBack() const { return link_.canGoBack(); }
  Q_INVOKABLE void back() { link_.back(); }

 private:
  navigation::SheetPageLink link_;
  QPointer<OverrideFormModel> form_;
};

}  // namespace ravok::servers
