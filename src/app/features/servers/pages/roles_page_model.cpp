/*
 * Turns the roles state into rows and a detail form, and turns the user's gestures into events for
 * bloc_. A state change passes through onState, which may show a toast, lets refreshForm bring the
 * form up to date and then emits changed. open_ and openId_ say what the split view should show,
 * while formKey_ says what form_ was built for; the form is replaced only when the two no longer
 * agree. In the single view the same gestures hand a setup and a save callback to pushForm
 * instead.
 */
#include "features/servers/pages/roles_page_model.h"

#include "core/base/task.h"
#include "features/servers/pages/roles_page_rules.h"
#include "features/servers/role_ladder.h"

namespace ravok::servers {

using network::Role;

namespace {

// The colour goes out as "#rrggbb" text; a role whose colour gives none sends an empty string, so
// the view needs no null check.
QVariantMap rowMap(const RoleRowView& row) {
  const std::optional<QColor> color = roleColorOf(row.color);
  return QVariantMap{
      {QStringLiteral("roleId"), row.roleId},       {QStringLiteral("key"), row.key},
      {QStringLiteral("title"), row.title},         {QStringLiteral("color"), color ? color->name() : QString()},
      {QStringLiteral("botRole"), row.botRole},     {QStringLiteral("subtitle"), row.subtitle},
      {QStringLiteral("readOnly"), row.readOnly},   {QStringLiteral("deletable"), row.deletable},
      {QStringLiteral("draggable"), row.draggable}, {QStringLiteral("selected"), row.selected}};
}

}  // namespace

ServerRolesPageModel::ServerRolesPageModel(std::unique_ptr<ServerRolesBloc> bloc, RolesPageParts parts, QObject* parent)
    : QObject(parent), bloc_(std::move(bloc)), parts_(std::move(parts)) {
  connect(bloc_.get(), &StateHolderBase::stateChanged, this, &ServerRolesPageModel::onState);
  // The getters read their texts afresh, so a signal is enough here. The open form is not rebuilt,
  // which keeps what the user has typed.
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &ServerRolesPageModel::changed);
}

ServerRolesPageModel::~ServerRolesPageModel() {
  if (form_) form_->deleteLater();
  if (retired_) retired_->deleteLater();
  // The bloc is closed while it still exists; bloc_ frees it only after this body has run.
  bloc_->close();
}

QString ServerRolesPageModel::status() const {
  switch (bloc_->state().status) {
    case ServerRolesStatus::loading:
      return QStringLiteral("loading");
    case ServerRolesStatus::ready:
      return QStringLiteral("ready");
    case ServerRolesStatus::error:
      return QStringLiteral("error");
  }
  // Reached only by a value outside the three enumerators.
  return {};
}

QString ServerRolesPageModel::errorText() const {
  const TextLine& error = bloc_->state().error;
  return error ? error(parts_.env.texts()) : QString();
}

QVariantList ServerRolesPageModel::rows() const {
  const l10n::AppLocalizations texts = parts_.env.texts();
  const ServerRolesState& s = bloc_->state();
  // Only the split view marks a row. In the single view openId_ may still hold an id, but no row
  // may look selected there.
  const std::optional<QString> selected =
      split() && open_ == Open::existing ? std::optional<QString>(openId_) : std::nullopt;
  QVariantList out;
  for (const Role& role : s.ordinary()) out << rowMap(roleRowView(texts, s, role, selected));
  return out;
}

QVariantMap ServerRolesPageModel::everyoneRow() const {
  const std::optional<Role> everyone = bloc_->state().everyone();
  // An empty map tells the view that the state holds no @everyone role.
  if (!everyone) return {};
  const std::optional<QString> selected =
      split() && open_ == Open::existing ? std::optional<QString>(openId_) : std::nullopt;
  return rowMap(roleRowView(parts_.env.texts(), bloc_->state(), *everyone, selected));
}

void ServerRolesPageModel::load() { bloc_->add(ServerRolesLoadRequested{}); }

void ServerRolesPageModel::setWidth(qreal width) {
  if (width == width_) return;
  // Taken before width_ changes, because split() reads width_. Going from 700 to 719 leaves the
  // form alone; going from 719 to 720 crosses the limit and builds one if a role is open.
  const bool wasSplit = split();
  width_ = width;
  // Narrowed to the single view the detail hides; it is not forgotten.
  if (wasSplit != split()) refreshForm();
  emit changed();
}

// Looks through the ordinary roles first, then @everyone. The result is empty when the role has
// gone since its row was drawn, and callers then do nothing or show no form.
std::optional<Role> ServerRolesPageModel::roleById(const QString& roleId) const {
  for (const Role& role : bloc_->state().ordinary()) {
    if (role.id == roleId) return role;
  }
  const std::optional<Role> everyone = bloc_->state().everyone();
  if (everyone && everyone->id == roleId) return everyone;
  return std::nullopt;
}

RoleFormSetup ServerRolesPageModel::setupFor(const Role& role) const {
  const ServerRolesState state = bloc_->state();
  RoleFormSetup setup;
  setup.title = role.isEveryone ? parts_.env.texts().text("rolesEveryone") : role.name;
  setup.draft = RoleDraft{role.name, role.color, role.permissions, role.displaySeparately, role.mentionable};
  // The form gets its own copy of the state, so the answers stay those of the moment it opened and
  // need neither the page nor the bloc.
  setup.mayGrant = [state](network::Permission p) { return state.mayGrant(p); };
  setup.everyone = role.isEveryone;
  setup.botRole = role.botId.has_value();
  setup.readOnly = !state.mayTouch(role);
  setup.inPane = true;
  return setup;
}

void ServerRolesPageModel::openRole(const QString& roleId) {
  const std::optional<Role> role = roleById(roleId);
  if (!role) return;
  if (split()) {
    open_ = Open::existing;
    openId_ = roleId;
    refreshForm();
    emit changed();
    return;
  }
  if (!parts_.pushForm) return;
  RoleFormSetup setup = setupFor(*role);
  // setupFor always describes a pane form, so the pushed one must clear the flag.
  setup.inPane = false;
  // A pushed form can outlast this page, so its save callback holds the bloc weakly; a save after
  // the bloc has gone does nothing.
  QPointer<ServerRolesBloc> bloc(bloc_.get());
  parts_.pushForm(setup, [bloc, id = role->id](RoleDraft draft) {
    if (bloc) bloc->add(ServerRoleEditRequested{id, std::move(draft)});
  });
}

void ServerRolesPageModel::newRole() {
  if (saving()) return;
  if (split()) {
    open_ = Open::newRole;
    openId_.clear();
    refreshForm();
    emit changed();
    return;
  }
  if (!parts_.pushForm) return;
  // The flags for @everyone, bot role, read-only and pane keep their false defaults, which is
  // right for a new role on a page of its own.
  RoleFormSetup setup;
  const ServerRolesState state = bloc_->state();
  setup.title = parts_.env.texts().text("rolesNewRole");
  setup.draft = state.newRoleDraft();
  setup.mayGrant = [state](network::Permission p) { return state.mayGrant(p); };
  QPointer<ServerRolesBloc> bloc(bloc_.get());
  parts_.pushForm(setup, [bloc](RoleDraft draft) {
    if (bloc) bloc->add(ServerRoleCreateRequested{std::move(draft)});
  });
}

// Runs on every state change, so it must leave a matching form alone or typed text would be lost.
// When nothing is to be shown, key and setup stay empty and form_ ends up null.
void ServerRolesPageModel::refreshForm() {
  QString key;
  std::optional<RoleFormSetup> setup;
  std::function<void(RoleDraft)> onSave;
  QPointer<ServerRolesPageModel> self(this);
  if (split() && open_ == Open::newRole) {
    key = QStringLiteral("role-detail-new");
    // The key of a new role is constant: neither a reload of the roles nor a second press on "new
    // role" discards the draft.
    if (formKey_ == key && form_) return;
    const ServerRolesState state = bloc_->state();
    RoleFormSetup made;
    made.title = parts_.env.texts().text("rolesNewRole");
    made.draft = state.newRoleDraft();
    made.mayGrant = [state](network::Permission p) { return state.mayGrant(p); };
    made.inPane = true;
    setup = made;
    onSave = [self](RoleDraft draft) {
      if (!self) return;
      self->bloc_->add(ServerRoleCreateRequested{std::move(draft)});
      // The pane closes at once, whatever the service answers.
      self->open_ = Open::none;
      // open_ must already be none here, otherwise the key would still match and the form would
      // stay. The form being saved is only moved to retired_, so it survives the callback it is
      // running.
      self->refreshForm();
      emit self->changed();
    };
  } else if (split() && open_ == Open::existing) {
    // A role that is gone leaves setup empty, which removes the form. open_ and openId_ stay, so
    // the form returns if a later state carries the role again.
    if (const std::optional<Role> role = roleById(openId_)) {
      // The stored values are part of the key: renaming role 7 from "Mods" to "Crew" changes it
      // and starts a fresh form, while a new holder count does not. Both arguments are filled in
      // by one call, so a "%1" inside a role name stays as it is.
      key = QStringLiteral("role-detail-%1-%2").arg(role->id, roleStoredKey(*role));
      if (formKey_ == key && form_) return;
      setup = setupFor(*role);
      onSave = [self, id = role->id](RoleDraft draft) {
        if (self) self->bloc_->add(ServerRoleEditRequested{id, std::move(draft)});
      };
    }
  }
  // The view lets go of the old form on its next redraw: it goes one replacement later.
  if (retired_) retired_->deleteLater();
  retired_ = form_;
  form_ = setup ? new RoleFormModel(*setup, onSave, parts_.env.translations, this) : nullptr;
  formKey_ = key;
}

void ServerRolesPageModel::onState() {
  const ServerRolesState& s = bloc_->state();
  const QString line = s.actionError ? s.actionError(parts_.env.texts()) : QString();
  // Several states in a row can carry the same failure, so only a line that differs from the last
  // one is shown. A state without an error empties lastToast_, and the same refusal can then show
  // again.
  if (!line.isEmpty() && line != lastToast_) parts_.env.toast(line, true);
  lastToast_ = line;
  // The form is settled before the signal, so bindings that read form and formKey see the new
  // pair.
  refreshForm();
  emit changed();
}

void ServerRolesPageModel::openRowMenu(const QString& roleId, QQuickItem* item) {
  const std::optional<Role> role = roleById(roleId);
  if (!role) return;
  const l10n::AppLocalizations texts = parts_.env.texts();
  // Only the read-only and deletable flags are used from this row, so no open role is passed.
  const RoleRowView row = roleRowView(texts, bloc_->state(), *role, std::nullopt);
  QPointer<ServerRolesPageModel> self(this);
  design::RowAction open;
  open.label = texts.text(row.readOnly ? "rolesViewRole" : "rolesEditRole");
  open.icon = row.readOnly ? QStringLiteral("visibility_outlined") : QStringLiteral("edit");
  // Keeps just the id: the role is looked up again when the entry is chosen, and one that has gone
  // by then opens nothing.
  open.onSelected = [self, roleId] {
    if (self) self->openRole(roleId);
  };
  QList<design::RowAction> actions{open};
  if (row.deletable) {
    design::RowAction remove;
    remove.label = texts.text("rolesDeleteRole");
    remove.icon = QStringLiteral("delete_outline");
    remove.destructive = true;
    const int holders = bloc_->state().holders.value(role->id, 0);
    // Deleting keeps a copy of the role and its holder count, so the confirmation names what the
    // menu was opened on.
    remove.onSelected = [self, role = *role, holders] {
      if (self) runDetached(QStringLiteral("delete a role"), self->confirmDelete(role, holders));
    };
    actions << remove;
  }
  design::RowActionsSpec shape;
  shape.context = item;
  shape.actions = actions;
  runDetached(QStringLiteral("a role's menu"), parts_.env.overlays.showRowActions(std::move(shape)));
}

// The role is taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> ServerRolesPageModel::confirmDelete(Role role, int holders) {
  QPointer<ServerRolesPageModel> self(this);
  design::ConfirmSpec shape = deleteRoleConfirm(parts_.env.texts(), role, holders);
  const bool confirmed = co_await parts_.env.overlays.showConfirm(std::move(shape));
  // The page may have gone while the question was open, so self is tested before any member is
  // touched.
  if (confirmed && self) self->bloc_->add(ServerRoleDeleteRequested{role.id});
}

void ServerRolesPageModel::moveRole(int oldIndex, int newIndex) {
  if (saving()) return;
  QStringList ids;
  for (const Role& role : bloc_->state().ordinary()) ids << role.id;
  // The bloc is sent the complete new order, not the single move. A drop that changes nothing
  // gives no order and sends nothing.
  if (const std::optional<QStringList> order = droppedRoleOrder(ids, oldIndex, newIndex)) {
    bloc_->add(ServerRolesReorderRequested{*order});
  }
}

void ServerRolesPageModel::goBack() {
  if (parts_.back) parts_.back();
}

}  // namespace ravok::servers
