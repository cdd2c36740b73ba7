#pragma once
// What the bot screens and flows are given: the text tables, the overlay presenter, the window's
// surfaces (dialogs on desktop windows, sheets and pages on compact ones), the clipboard, the
// clock, the words of server permissions (the servers room's, through the composition) and the
// router that compact windows push their pages on. The composition fills it; tests pass fakes.
//
// Main thread.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/navigation/router.h"
#include "core/network/server_permissions.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::bots {

// A permission's label ("Manage Server") and description, in the table given.
struct PermissionWords {
  std::function<QString(const l10n::AppLocalizations&, network::Permission)> label;
  std::function<QString(const l10n::AppLocalizations&, network::Permission)> description;
};

struct BotsEnv {
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  PermissionWords permissions;
  // Dialogs now (the window is not compact); none: always.
  std::function<bool()> desktopSurfaces;
  // The text the user asked to copy.
  std::function<void(const QString&)> copy;
  // Where compact windows push the add page, the read-all page and a server's bot page; none: no
  // page is ever pushed.
  QPointer<navigation::Router> router;
  // The current time (the system's unless a test gives its own).
  std::function<QDateTime()> now;

  bool desktop() const { return !desktopSurfaces || desktopSurfaces(); }
  QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTimeUtc(); }
  // The installed table, English before any.
  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  QString label(network::Permission p) const {
    return permissions.label ? permissions.label(texts(), p) : network::wireName(p);
  }
  QString description(network::Permission p) const {
    return permissions.description ? permissions.description(texts(), p) : QString();
  }
  void toast(const QString& text, bool failure = false) const { overlays.showToast(text, failure, QString()); }
};

}  // namespace ravok::bots
