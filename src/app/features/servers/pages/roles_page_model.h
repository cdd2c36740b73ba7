#pragma once
// The roles page of one server ("/servers/:serverId/roles"): the ladder of its roles, which the
// user opens, creates, deletes and drags, over the page's roles holder. From 720 pixels the page
// is split and the open role's form fills the right side (its working draft kept until a save
// changes the stored role); below, opening a role pushes a form page of its own. Every gesture
// becomes an event of the holder; a refusal shows once as a failure toast.
//
// Main thread. The page owns its holder and closes it when it goes; a late answer for a page
// that went is dropped.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "features/servers/bloc/server_roles_bloc.h"
#include "features/servers/pages/role_form.h"
#include "features/servers/servers_env.h"

namespace ravok::servers {

struct RolesPageParts {
  ServersEnv env;
  QString serverName;
  // Below 720 pixels: the form on its own (the app shows it in a sheet); the callback gets the saved draft.
  std::function<void(RoleFormSetup, std::function<void(RoleDraft)>)> pushForm;
  std::function<void()> back;
};

class ServerRolesPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router makes the roles page")
  Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "ready", "error"
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // The width the page is given: split from 720.
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(bool split READ split NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows NOTIFY changed)
  // Each ordinary role, top first: {roleId, key, title, color ("" for none), botRole, subtitle,
  // readOnly, deletable, draggable, selected}; and @everyone's row alike.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QVariantMap everyoneRow READ everyoneRow NOTIFY changed)
  // The split view's detail: "none" (or a role that is gone), "form".
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(QString formKey READ formKey NOTIFY changed)
  Q_PROPERTY(ravok::servers::RoleFormModel* form READ form NOTIFY changed)

 public:
  ServerRolesPageModel(std::unique_ptr<ServerRolesBloc> bloc, RolesPageParts parts, QObject* parent = nullptr);
  ~ServerRolesPageModel() override;

  ServerRolesBloc& bloc() const { return *bloc_; }
  QString status() const;
  QString subtitle() const { return parts_.serverName; }
  bool saving() const { return bloc_->state().saving; }
  QString errorText() const;
  qreal width() const { return width_; }
  bool split() const { return width_ >= 720; }
  int skeletonRows() const { return split() ? 6 : 4; }
  QVariantList rows() const;
  QVariantMap everyoneRow() const;
  QString detail() const { return form_ ? QStringLiteral("form") : QStringLiteral("none"); }
  QString formKey() const { return formKey_; }
  RoleFormModel* form() const { return form_; }

  // The page's first frame: ask for the roles.
  Q_INVOKABLE void load();
  Q_INVOKABLE void setWidth(qreal width);
  Q_INVOKABLE void openRole(const QString& roleId);
  Q_INVOKABLE void newRole();
  // The row's menu under `item`: view or edit, and delete where allowed.
  Q_INVOKABLE void openRowMenu(const QString& roleId, QQuickItem* item);
  // A drop: the item at `oldIndex` went to the slot the list reported before it left.
  Q_INVOKABLE void moveRole(int oldIndex, int newIndex);
  Q_INVOKABLE void goBack();

 signals:
  void changed();

 private:
  enum class Open { none, newRole, existing };
  std::optional<network::Role> roleById(const QString& roleId) const;
  RoleFormSetup setupFor(const network::Role& role) const;
  // Makes the detail's form again when what it shows changed.
  void refreshForm();
  void onState();
  QCoro::Task<void> confirmDelete(network::Role role, int holders);

  std::unique_ptr<ServerRolesBloc> bloc_;
  RolesPageParts parts_;
  qreal width_ = 0;
  Open open_ = Open::none;
  QString openId_;
  QString formKey_;
  QPointer<RoleFormModel> form_;
  QPointer<RoleFormModel> retired_;
  QString lastToast_;
};

}  // namespace ravok::servers
