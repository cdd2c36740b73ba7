#pragma once
// The role form: one role's name, colour, display switches and permissions, edited as a working
// draft and handed on finished to whoever opened it (the roles page's pane or a page of its own);
// it never talks to the service. The ladder's rules show as disabled controls and lines: a
// read-only role (at or above the caller) locks everything and has no Save; @everyone keeps only
// its permissions; a bot's role has no name and no administrator switch; a permission the caller
// lacks can be switched only on a role that already held it. The name is checked on save only.
//
// Main thread. Texts that depend on the draft follow the language; names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "core/network/server_permissions.h"
#include "features/servers/bloc/server_roles_bloc.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

// What a role form is opened with.
struct RoleFormSetup {
  QString title;
  RoleDraft draft;
  std::function<bool(network::Permission)> mayGrant;
  bool everyone = false;
  bool botRole = false;
  bool readOnly = false;
  bool inPane = false;
};

// The permissions a form offers: all fifteen in their fixed order, less administrator on a
// bot's role.
QList<network::Permission> offeredPermissions(bool botRole);
// Not read-only, and the caller may grant it or the role held it when the form opened.
bool permissionSwitchEnabled(const RoleFormSetup& setup, network::Permission permission);

// One colour swatch: none for "No colour".
struct RoleSwatch {
  std::optional<qint64> color;
  bool operator==(const RoleSwatch&) const = default;
};
// "No colour", the current colour when it is off the palette, then the twelve.
QList<RoleSwatch> roleSwatches(std::optional<qint64> current);
// "role-colour-none" or "role-colour-<decimal>".
QString swatchKey(const RoleSwatch& swatch);
// "No colour" or "Colour <six lower-case hex digits>".
QString swatchLabel(const l10n::AppLocalizations& texts, const RoleSwatch& swatch);

// The finished draft, or the name's refusal. @everyone and a bot's role skip the name check.
struct RoleFormSave {
  std::optional<RoleDraft> draft;
  QString nameError;
};
RoleFormSave saveRoleForm(const l10n::AppLocalizations& texts, const RoleFormSetup& setup, const RoleDraft& working,
                          const QString& nameText);

class RoleFormModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The roles page makes its forms")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool inPane READ inPane CONSTANT)
  Q_PROPERTY(bool showSave READ showSave CONSTANT)
  Q_PROPERTY(bool locked READ locked CONSTANT)
  // "lock", "people" or "" for no notice.
  Q_PROPERTY(QString noticeGlyph READ noticeGlyph CONSTANT)
  Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
  Q_PROPERTY(bool showLooks READ showLooks CONSTANT)
  Q_PROPERTY(bool showName READ showName CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  // Each: {key, label, color (string "#rrggbb", "" for none), selected, enabled}.
  Q_PROPERTY(QVariantList swatches READ swatches NOTIFY changed)
  Q_PROPERTY(bool displaySeparately READ displaySeparately NOTIFY changed)
  Q_PROPERTY(bool mentionable READ mentionable NOTIFY changed)
  // Each: {key, title, line, lineMuted, on, enabled, index}.
  Q_PROPERTY(QVariantList permissions READ permissions NOTIFY changed)

 public:
  RoleFormModel(RoleFormSetup setup, std::function<void(RoleDraft)> onSave, l10n::Translations& translations,
                QObject* parent = nullptr);

  QString title() const { return setup_.title; }
  QString subtitle() const;
  bool inPane() const { return setup_.inPane; }
  bool showSave() const { return !setup_.readOnly; }
  bool locked() const { return setup_.everyone || setup_.readOnly; }
  QString noticeGlyph() const;
  QString noticeText() const;
  bool showLooks() const { return !setup_.everyone; }
  bool showName() const { return !setup_.everyone && !setup_.botRole; }
  QString name() const { return name_; }
  QString nameError() const { return nameError_; }
  QVariantList swatches() const;
  bool displaySeparately() const { return draft_.displaySeparately; }
  bool mentionable() const { return draft_.mentionable; }
  QVariantList permissions() const;
  const RoleDraft& draft() const { return draft_; }

  // Any change of the text clears a shown error.
  Q_INVOKABLE void setName(const QString& text);
  // The swatch keyed `key`.
  Q_INVOKABLE void pickSwatch(const QString& key);
  Q_INVOKABLE void setDisplaySeparately(bool on);
  Q_INVOKABLE void setMentionable(bool on);
  // The switch at `index` of `permissions`.
  Q_INVOKABLE void togglePermission(int index);
  // Hands the finished draft on, or shows the name's refusal.
  Q_INVOKABLE void save();
  // A page's back control: leaves without a result.
  Q_INVOKABLE void leave() {
    if (onLeave_) onLeave_();
    emit closeRequested();
  }
  void setOnLeave(std::function<void()> onLeave) { onLeave_ = std::move(onLeave); }

 signals:
  void changed();
  // A form of its own (not in a pane) was saved or left: its page or sheet closes.
  void closeRequested();

 private:
  l10n::AppLocalizations texts() const;

  const RoleFormSetup setup_;
  std::function<void(RoleDraft)> onSave_;
  std::function<void()> onLeave_;
  l10n::Translations& translations_;
  RoleDraft draft_;
  QString name_;
  QString nameError_;
};

}  // namespace ravok::servers
