#pragma once
// The screens of a channel's exceptions over its holder: the body that lists them (placeholders,
// the failure block with Retry, the empty block, or one row per exception with its summary, its
// lock and its menu), the add button with its list of addable roles and members, and the form of
// one exception (ten permissions, each allowed, inherited or denied) that returns its working copy
// on Save and nothing otherwise. Each failure of the holder after the first load is one toast.
//
// The form opens as a 480-wide dialog on desktop windows and as a sheet on compact ones.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <array>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/navigation/router.h"
#include "features/servers/bloc/channel_overrides_bloc.h"
#include "features/servers/servers_env.h"

namespace ravok::servers {

// The ten channel permissions a form offers, in its order.
inline constexpr std::array<network::Permission, 10> kOverridePermissions = {
    network::Permission::manageChannels,  network::Permission::manageMessages, network::Permission::viewChannel,
    network::Permission::sendMessages,    network::Permission::attachFiles,    network::Permission::addReactions,
    network::Permission::mentionEveryone, network::Permission::connect,        network::Permission::muteMembers,
    network::Permission::moveMembers,
};

network::OverrideSetting settingOf(const network::ChannelOverride& override_, network::Permission permission);

class OverrideFormModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("An exception's form opens from its row")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
  Q_PROPERTY(QString noticeGlyph READ noticeGlyph CONSTANT)
  Q_PROPERTY(QString noticeText READ noticeText NOTIFY textsChanged)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, LabelRole, DescriptionRole, SettingRole };

  OverrideFormModel(ServersEnv env, QString title, network::ChannelOverride start, bool readOnly,
                    QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QString& title() const { return title_; }
  bool readOnly() const { return readOnly_; }
  QString noticeGlyph() const { return readOnly_ ? QStringLiteral("lock") : QStringLiteral("info"); }
  QString noticeText() const;
  const network::ChannelOverride& draft() const { return draft_; }

  // 0 allow, 1 inherit, 2 deny; nothing on a read-only form.
  Q_INVOKABLE void choose(int row, int setting);
  Q_INVOKABLE void save();

 signals:
  void closeRequested(bool saved);
  void textsChanged();

 private:
  ServersEnv env_;
  const QString title_;
  network::ChannelOverride draft_;
  const bool readOnly_;
};

// The form as a page of its own on compact windows.
inline const QString kOverrideFormLocation = QStringLiteral("/override-form");

// Opens the form for the row (a dialog on desktop surfaces, else the page pushed on `router`) and
// stores what Save returns. No router where there is no page stack (the workspace's pane).
QCoro::Task<void> editOverride(ServersEnv env, QPointer<ChannelOverridesBloc> bloc, OverrideTargetRow row,
                               QPointer<navigation::Router> router = {});
// The addable roles and members as a menu (a sheet on compact windows); a choice opens its form.
QCoro::Task<void> addOverride(ServersEnv env, QPointer<ChannelOverridesBloc> bloc, QPointer<QQuickItem> context,
                              QPointer<navigation::Router> router = {});

class ChannelOverridesBodyModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The permissions pane and page make the body")
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows CONSTANT)
  Q_PROPERTY(bool dense READ dense CONSTANT)
  Q_PROPERTY(bool addShown READ addShown NOTIFY changed)
  Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, LabelRole, ColorRole, HasColorRole, SummaryRole, IconRole, LockedRole };

  ChannelOverridesBodyModel(ServersEnv env, ChannelOverridesBloc* bloc, bool dense, QObject* parent = nullptr);

  // The body's first frame: loads (every new body does).
  Q_INVOKABLE void start();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void edit(int row);
  Q_INVOKABLE void remove(int row);
  // The row's menu, owned by the caller.
  Q_INVOKABLE design::RowActionList* actionsFor(int row) const;
  Q_INVOKABLE void addException(QQuickItem* item);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString status() const;
  QString errorText() const;
  bool emptyShown() const;
  int skeletonRows() const { return dense_ ? 6 : 4; }
  bool dense() const { return dense_; }
  bool addShown() const;
  bool addEnabled() const { return addShown() && !bloc_->state().saving; }
  QList<design::RowAction> rowActions(int row) const;
  // The page's router, for the form's page on compact windows.
  void setPageRouter(QPointer<navigation::Router> router) { router_ = std::move(router); }

 signals:
  void changed();

 private:
  void follow();

  ServersEnv env_;
  QPointer<ChannelOverridesBloc> bloc_;
  QPointer<navigation::Router> router_;
  const bool dense_;
  QList<OverrideTargetRow> rows_;
  int toldErrors_ = 0;
  QMetaObject::Connection states_;
};

}  // namespace ravok::servers
