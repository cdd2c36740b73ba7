/*
 * Turns a channel's exceptions into rows and carries each edit back to the bloc. The list model
 * copies its rows from the bloc's state whenever that changes, and a row's menu or a pick from the
 * add menu starts editOverride as a detached task. That task gives the form model a working copy,
 * waits for the dialog or page to answer, and then sends the copy on. Writes leave as events added
 * to the bloc, and their effect returns through follow. The bloc is held by QPointer, as it may go
 * while a form is open.
 */
#include "features/servers/pages/channel_overrides_views.h"

#include "core/base/task.h"
#include "core/navigation/sheet_page_push.h"
#include "features/servers/pages/override_texts.h"
#include "features/servers/role_ladder.h"
#include "features/servers/role_texts.h"

namespace ravok::servers {

using network::ChannelOverride;
using network::OverrideSetting;
using network::OverrideTarget;
using network::Permission;

namespace {

// Part of the keys of rows and menu entries, so a role and a member that share an id still get
// different keys. Never shown, hence not translated.
const char* kindName(OverrideTarget kind) { return kind == OverrideTarget::role ? "role" : "member"; }

const char* kindIcon(OverrideTarget kind) { return kind == OverrideTarget::role ? "badge" : "person"; }

design::RowAction action(const QString& label, const char* icon, std::function<void()> selected,
                         const QString& key = {}) {
  design::RowAction a;
  a.label = label;
  a.icon = QString::fromLatin1(icon);
  a.onSelected = std::move(selected);
  a.key = key;
  return a;
}

}  // namespace

OverrideSetting settingOf(const ChannelOverride& override_, Permission permission) {
  // Allow is looked up first, so a permission found in both sets reads as allowed; one found in
  // neither is inherited.
  if (override_.allow.has(permission)) return OverrideSetting::allow;
  if (override_.deny.has(permission)) return OverrideSetting::deny;
  return OverrideSetting::inherit;
}

OverrideFormModel::OverrideFormModel(ServersEnv env, QString title, ChannelOverride start, bool readOnly,
                                     QObject* parent)
    : QAbstractListModel(parent), env_(env), title_(std::move(title)), draft_(std::move(start)), readOnly_(readOnly) {
  connect(&env_.translations, &l10n::Translations::changed, this, [this] {
    emit textsChanged();
    // Labels and descriptions are looked up in data, so rows 0 to 9 are all announced with no role
    // list, which means every role may have changed.
    emit dataChanged(index(0), index(rowCount() - 1));
  });
}

QString OverrideFormModel::noticeText() const {
  const l10n::AppLocalizations texts = env_.texts();
  return readOnly_ ? aboveRankLine(texts) : texts.text("overridesFormNotice");
}

int OverrideFormModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(kOverridePermissions.size());
}

QVariant OverrideFormModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(kOverridePermissions.size())) return {};
  const Permission p = kOverridePermissions[size_t(index.row())];
  switch (role) {
    case KeyRole:
      return QStringLiteral("override-") + network::wireName(p);
    case LabelRole:
      return permissionLabel(env_.texts(), p);
    case DescriptionRole:
      return permissionDescription(env_.texts(), p);
    case SettingRole:
      return int(settingOf(draft_, p));
    default:
      return {};
  }
}

QHash<int, QByteArray> OverrideFormModel::roleNames() const {
  return {{KeyRole, "key"}, {LabelRole, "label"}, {DescriptionRole, "description"}, {SettingRole, "setting"}};
}

void OverrideFormModel::choose(int row, int setting) {
  // The numbers come from QML, so both are checked before they become an array index and an enum
  // value. For example choose(2, 0) allows viewChannel, while row 10 or setting 3 changes nothing.
  if (readOnly_ || row < 0 || row >= int(kOverridePermissions.size()) || setting < 0 || setting > 2) return;
  draft_ = draft_.withSetting(kOverridePermissions[size_t(row)], OverrideSetting(setting));
  emit dataChanged(index(row), index(row), {SettingRole});
}

void OverrideFormModel::save() {
  // Carries only the answer, not the draft: editOverride reads the draft from the model once the
  // form has closed.
  if (!readOnly_) emit closeRequested(true);
}

QCoro::Task<void> editOverride(ServersEnv env, QPointer<ChannelOverridesBloc> bloc, OverrideTargetRow row,
                               QPointer<navigation::Router> router) {
  if (!bloc) co_return;
  // Decided once, at opening: a form that opened read-only stays so even if the bloc's state
  // changes meanwhile.
  const bool readOnly = !bloc->state().mayEdit(row);
  // Has to live until the end of the coroutine, because the draft is read after the wait.
  design::SurfaceModel<OverrideFormModel> form(new OverrideFormModel(env, row.label, row.override_, readOnly));
  bool saved = false;
  // A compact window without a router has no page stack to push on, so it takes the adaptive sheet
  // below as well.
  if (!env.desktop() && router) {
    const std::optional<QVariant> answer =
        co_await navigation::pushSheetPage(router, kOverrideFormLocation, form.get());
    // Closing without an answer gives no value and counts as not saved, just like an answer of
    // false.
    saved = answer && answer->toBool();
  } else {
    design::SheetSpec sheet;
    sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/OverrideFormDialog.qml"));
    sheet.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(form.get()));
    sheet.maxWidth = 480;
    sheet.scrollable = false;
    const std::optional<QVariant> result = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
    saved = result && result->toBool();
  }
  // Only Save stores, an unchanged copy too.
  if (!bloc || !saved) co_return;
  // The wait may have lasted as long as the user liked, which is why the bloc is checked a second
  // time before this.
  bloc->add(ChannelOverrideSetRequested{form->draft()});
}

QCoro::Task<void> addOverride(ServersEnv env, QPointer<ChannelOverridesBloc> bloc, QPointer<QQuickItem> context,
                              QPointer<navigation::Router> router) {
  if (!bloc) co_return;
  design::RowActionsSpec menu;
  menu.context = context;
  // The entries are a snapshot: a role or member that becomes addable while the menu is open
  // appears the next time it opens.
  for (const OverrideTargetRow& row : bloc->state().addable()) {
    const QString key = QStringLiteral("add-target-%1-%2").arg(QLatin1String(kindName(row.kind)), row.targetId);
    // Each entry captures its row and pointers by value, since the loop variable is gone by the
    // time one is chosen. The callback cannot await, so the form runs as a detached task.
    menu.actions.append(action(
        row.label, kindIcon(row.kind),
        [env, bloc, row, router] {
          runDetached(QStringLiteral("edit an exception"), editOverride(env, bloc, row, router));
        },
        key));
  }
  // With nobody left to add, no empty menu opens.
  if (menu.actions.isEmpty()) co_return;
  co_await env.overlays.showRowActions(std::move(menu));
}

ChannelOverridesBodyModel::ChannelOverridesBodyModel(ServersEnv env, ChannelOverridesBloc* bloc, bool dense,
                                                     QObject* parent)
    : QAbstractListModel(parent), env_(env), bloc_(bloc), dense_(dense) {
  // Starts from the current serial so that a failure from before this body existed is not told
  // again: created at serial 3, it stays quiet until the serial moves to 4. The bloc must not be
  // null here, though later calls allow for its going.
  toldErrors_ = bloc_->state().actionErrorSerial;
  rows_ = bloc_->state().targets();
  states_ = connect(bloc_, &StateHolderBase::stateChanged, this, &ChannelOverridesBodyModel::follow);
  // A change of language rebuilds the rows through the same path; the serial has not moved, so it
  // repeats no toast.
  connect(&env_.translations, &l10n::Translations::changed, this, &ChannelOverridesBodyModel::follow);
}

void ChannelOverridesBodyModel::start() {
  if (bloc_) bloc_->add(ChannelOverridesLoadRequested{});
}

void ChannelOverridesBodyModel::retry() { start(); }

void ChannelOverridesBodyModel::follow() {
  if (!bloc_) return;
  const ChannelOverridesState& s = bloc_->state();
  // The serial is compared, not the error itself, so the same failure twice in a row gives two
  // toasts, while other state changes in between give none.
  if (s.actionErrorSerial != toldErrors_) {
    toldErrors_ = s.actionErrorSerial;
    if (s.actionError) env_.toast(s.actionError(env_.texts()), true);
  }
  beginResetModel();
  // Outside ready the list is emptied, so the placeholders or the failure block never share the
  // body with old rows.
  rows_ = s.status == ChannelOverridesStatus::ready ? s.targets() : QList<OverrideTargetRow>();
  endResetModel();
  // Comes after the reset because emptyShown reads rows_ and must see the new list.
  emit changed();
}

QString ChannelOverridesBodyModel::status() const {
  // A bloc that has gone reads as loading, so the body falls back to placeholders.
  switch (bloc_ ? bloc_->state().status : ChannelOverridesStatus::loading) {
    case ChannelOverridesStatus::ready:
      return QStringLiteral("ready");
    case ChannelOverridesStatus::error:
      return QStringLiteral("error");
    case ChannelOverridesStatus::loading:
      break;
  }
  return QStringLiteral("loading");
}

QString ChannelOverridesBodyModel::errorText() const {
  // The line is a function of the texts, called on each read, so it follows the current language.
  if (!bloc_ || !bloc_->state().error) return {};
  return bloc_->state().error(env_.texts());
}

bool ChannelOverridesBodyModel::emptyShown() const {
  // rows_ is empty while loading and after an error too; the status keeps the empty block from
  // showing then.
  return bloc_ && bloc_->state().status == ChannelOverridesStatus::ready && rows_.isEmpty();
}

bool ChannelOverridesBodyModel::addShown() const {
  // The button goes away altogether when nothing is left to add; a running save only disables it,
  // through addEnabled.
  return bloc_ && bloc_->state().status == ChannelOverridesStatus::ready && !bloc_->state().addable().isEmpty();
}

int ChannelOverridesBodyModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChannelOverridesBodyModel::data(const QModelIndex& index, int role) const {
  if (!bloc_ || !index.isValid() || index.row() >= rows_.size()) return {};
  const OverrideTargetRow& row = rows_[index.row()];
  switch (role) {
    case KeyRole:
      return QStringLiteral("override-row-%1-%2").arg(QLatin1String(kindName(row.kind)), row.targetId);
    case LabelRole:
      return row.label;
    case ColorRole:
      // Transparent stands in for a missing colour; HasColorRole lets the view tell that from a
      // real one.
      return roleColorOf(row.color).value_or(QColor(Qt::transparent));
    case HasColorRole:
      return row.color.has_value();
    case SummaryRole:
      return overrideSummaryLine(env_.texts(), row.override_);
    case IconRole:
      return QString::fromLatin1(kindIcon(row.kind));
    case LockedRole:
      // Asked of the bloc's present state and not stored with the row; the reset in follow makes
      // views read it again.
      return !bloc_->state().mayEdit(row);
    default:
      return {};
  }
}

QHash<int, QByteArray> ChannelOverridesBodyModel::roleNames() const {
  return {{KeyRole, "key"},         {LabelRole, "label"}, {ColorRole, "roleColor"}, {HasColorRole, "hasColor"},
          {SummaryRole, "summary"}, {IconRole, "icon"},   {LockedRole, "locked"}};
}

void ChannelOverridesBodyModel::edit(int row) {
  if (row < 0 || row >= rows_.size()) return;
  // The row is passed by value, so a reset of rows_ while the form is open does not change what is
  // being edited. editOverride checks the bloc itself.
  runDetached(QStringLiteral("edit an exception"), editOverride(env_, bloc_, rows_[row], router_));
}

void ChannelOverridesBodyModel::remove(int row) {
  if (!bloc_ || row < 0 || row >= rows_.size()) return;
  // Removing asks nothing: the row goes once the service confirms.
  bloc_->add(ChannelOverrideRemoveRequested{rows_[row].kind, rows_[row].targetId});
}

QList<design::RowAction> ChannelOverridesBodyModel::rowActions(int row) const {
  if (!bloc_ || row < 0 || row >= rows_.size()) return {};
  const l10n::AppLocalizations texts = env_.texts();
  const bool editable = bloc_->state().mayEdit(rows_[row]);
  // The menu can outlive the model, so its callbacks hold a QPointer and do nothing once the model
  // is gone. The cast is needed because edit and remove are not const.
  QPointer<ChannelOverridesBodyModel> self(const_cast<ChannelOverridesBodyModel*>(this));
  QList<design::RowAction> out;
  out.append(
      action(texts.text(editable ? "overridesEdit" : "overridesView"), editable ? "edit" : "visibility", [self, row] {
        if (self) self->edit(row);
      }));
  // A locked row keeps a single entry, which opens the form read-only.
  if (editable) {
    design::RowAction removal = action(texts.text("overridesRemove"), "delete_outline", [self, row] {
      if (self) self->remove(row);
    });
    removal.destructive = true;
    out.append(std::move(removal));
  }
  return out;
}

design::RowActionList* ChannelOverridesBodyModel::actionsFor(int row) const {
  return new design::RowActionList(rowActions(row));
}

void ChannelOverridesBodyModel::addException(QQuickItem* item) {
  // Checked again at the press, as a save may have begun since the button was drawn.
  if (!addEnabled()) return;
  runDetached(QStringLiteral("add an exception"), addOverride(env_, bloc_, item, router_));
}

}  // namespace ravok::servers
