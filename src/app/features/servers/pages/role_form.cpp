/*
 * Holds the working copy of a role while it is edited and decides what may be changed and saved.
 * The free functions carry the rules on permissions, swatches and names, and RoleFormModel applies
 * them to its draft and lists the result for the view. Setters change only the draft and announce
 * it with one signal; the opening setup stays as it was. Nothing reaches the caller until save()
 * passes the name check and hands over a finished draft.
 */
#include "features/servers/pages/role_form.h"

#include <QVariantMap>

#include "features/servers/role_ladder.h"
#include "features/servers/role_texts.h"

namespace ravok::servers {

using network::Permission;

// The position in this list is the index the view sends back to togglePermission, so both sides
// must build it with the same botRole.
QList<Permission> offeredPermissions(bool botRole) {
  QList<Permission> out;
  for (const Permission p : network::kAllPermissions) {
    if (!(botRole && p == Permission::administrator)) out << p;
  }
  return out;
}

bool permissionSwitchEnabled(const RoleFormSetup& setup, Permission permission) {
  if (setup.readOnly) return false;
  // Asks the opening draft, not the working one: a permission the role came with, but which the
  // caller may not grant, can be switched off and on again before saving.
  return (setup.mayGrant && setup.mayGrant(permission)) || setup.draft.permissions.has(permission);
}

QList<RoleSwatch> roleSwatches(std::optional<qint64> current) {
  QList<RoleSwatch> out{RoleSwatch{std::nullopt}};
  // A colour outside the palette gets its own swatch after "none", so the current choice can be
  // shown as selected. Without this check a palette colour would be listed twice.
  if (current && std::find(kRolePalette.begin(), kRolePalette.end(), *current) == kRolePalette.end()) {
    out << RoleSwatch{current};
  }
  for (const qint64 color : kRolePalette) out << RoleSwatch{color};
  return out;
}

QString swatchKey(const RoleSwatch& swatch) {
  return swatch.color ? QStringLiteral("role-colour-") + QString::number(*swatch.color)
                      : QStringLiteral("role-colour-none");
}

QString swatchLabel(const l10n::AppLocalizations& texts, const RoleSwatch& swatch) {
  if (!swatch.color) return texts.text("roleFormNoColour");
  // Six hex digits padded with zeros: 255 reads as 0000ff.
  return texts.text("roleFormColour").arg(QStringLiteral("%1").arg(*swatch.color, 6, 16, QLatin1Char('0')));
}

RoleFormSave saveRoleForm(const l10n::AppLocalizations& texts, const RoleFormSetup& setup, const RoleDraft& working,
                          const QString& nameText) {
  // The everyone role and bot roles skip the name check, so their name text can never block
  // saving.
  if (!setup.everyone && !setup.botRole) {
    if (const std::optional<QString> refusal = roleNameRefusal(texts, nameText))
      return RoleFormSave{std::nullopt, *refusal};
  }
  RoleDraft finished = working;
  // Trimmed only here, so the field keeps the spaces while the user types.
  finished.name = nameText.trimmed();
  return RoleFormSave{finished, QString()};
}

RoleFormModel::RoleFormModel(RoleFormSetup setup, std::function<void(RoleDraft)> onSave,
                             l10n::Translations& translations, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      onSave_(std::move(onSave)),
      translations_(translations),
      draft_(setup_.draft),
      name_(setup_.draft.name) {
  connect(&translations_, &l10n::Translations::changed, this, &RoleFormModel::changed);
}

l10n::AppLocalizations RoleFormModel::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

QString RoleFormModel::subtitle() const { return texts().text(setup_.botRole ? "roleBotRole" : "roleFormRole"); }

QString RoleFormModel::noticeGlyph() const {
  // Read-only comes first, so an everyone role that is locked shows the lock; noticeText keeps the
  // same order to match.
  if (setup_.readOnly) return QStringLiteral("lock");
  if (setup_.everyone) return QStringLiteral("people");
  return {};
}

QString RoleFormModel::noticeText() const {
  if (setup_.readOnly) return aboveRankLine(texts());
  if (setup_.everyone) return texts().text("roleFormEveryoneNotice");
  return {};
}

QVariantList RoleFormModel::swatches() const {
  const l10n::AppLocalizations t = texts();
  QVariantList out;
  for (const RoleSwatch& swatch : roleSwatches(draft_.color)) {
    const std::optional<QColor> color = roleColorOf(swatch.color);
    out << QVariantMap{{QStringLiteral("key"), swatchKey(swatch)},
                       {QStringLiteral("label"), swatchLabel(t, swatch)},
                       {QStringLiteral("color"), color ? color->name() : QString()},
                       {QStringLiteral("selected"), swatch.color == draft_.color},
                       {QStringLiteral("enabled"), !locked()}};
  }
  return out;
}

QVariantList RoleFormModel::permissions() const {
  const l10n::AppLocalizations t = texts();
  QVariantList out;
  const QList<Permission> offered = offeredPermissions(setup_.botRole);
  for (int i = 0; i < offered.size(); ++i) {
    const Permission p = offered[i];
    const bool enabled = permissionSwitchEnabled(setup_, p);
    // A switch that is off limits for lack of the right shows the grant rule in place of its
    // description. In a read-only form the notice already gives the reason, so the descriptions
    // stay.
    const bool described = enabled || setup_.readOnly;
    out << QVariantMap{
        {QStringLiteral("key"), QStringLiteral("permission-") + network::wireName(p)},
        {QStringLiteral("title"), permissionLabel(t, p)},
        {QStringLiteral("line"), described ? permissionDescription(t, p) : t.serverPermissionGrantRule()},
        {QStringLiteral("lineMuted"), !described},
        {QStringLiteral("on"), draft_.permissions.has(p)},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("index"), i}};
  }
  return out;
}

void RoleFormModel::setName(const QString& text) {
  // The same text still goes through while an error shows, so that the error is cleared.
  if (text == name_ && nameError_.isEmpty()) return;
  name_ = text;
  nameError_.clear();
  emit changed();
}

void RoleFormModel::pickSwatch(const QString& key) {
  if (locked()) return;
  for (const RoleSwatch& swatch : roleSwatches(draft_.color)) {
    // Keys are matched against swatches built from the present draft; one that matches none
    // changes nothing.
    if (swatchKey(swatch) != key) continue;
    draft_.color = swatch.color;
    emit changed();
    return;
  }
}

void RoleFormModel::setDisplaySeparately(bool on) {
  if (locked() || draft_.displaySeparately == on) return;
  draft_.displaySeparately = on;
  emit changed();
}

void RoleFormModel::setMentionable(bool on) {
  if (locked() || draft_.mentionable == on) return;
  draft_.mentionable = on;
  emit changed();
}

void RoleFormModel::togglePermission(int index) {
  const QList<Permission> offered = offeredPermissions(setup_.botRole);
  if (index < 0 || index >= offered.size()) return;
  const Permission p = offered[index];
  // Checked here as well as in the view's enabled flag, so a call for a disabled switch has no
  // effect.
  if (!permissionSwitchEnabled(setup_, p)) return;
  draft_.permissions = draft_.permissions.has(p) ? draft_.permissions.without(p) : draft_.permissions.with(p);
  emit changed();
}

void RoleFormModel::save() {
  if (setup_.readOnly) return;
  const RoleFormSave result = saveRoleForm(texts(), setup_, draft_, name_);
  // On refusal the draft is kept, the error is shown and the form stays open.
  if (!result.draft) {
    nameError_ = result.nameError;
    emit changed();
    return;
  }
  if (onSave_) onSave_(*result.draft);
  // Sent after the callback, so the draft is handed over before the form is asked to close; in a
  // pane the form stays.
  if (!setup_.inPane) emit closeRequested();
}

}  // namespace ravok::servers
