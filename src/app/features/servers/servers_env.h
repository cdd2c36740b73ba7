#pragma once
// What the server screens and flows are given: the text tables, the overlay presenter and the
// window's surfaces (dialogs and popovers on desktop windows, sheets and pages on compact ones).
// The composition fills it; tests pass fakes.
//
// Main thread.

#include <QString>
#include <functional>

#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::servers {

struct ServersEnv {
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  // Dialogs and popovers now (the window is not compact); none: always.
  std::function<bool()> desktopSurfaces;

  bool desktop() const { return !desktopSurfaces || desktopSurfaces(); }
  // The installed table, English before any.
  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  void toast(const QString& text, bool failure = false) const { overlays.showToast(text, failure, QString()); }
};

}  // namespace ravok::servers
