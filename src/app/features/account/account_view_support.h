#pragma once
// What every account page's view model is given: the clock of its countdowns, the text tables (the
// view models choose their lines in C++ and choose them again when the language changes), the
// overlay presenter for toasts and dialogs, and the router's moves. The composition fills it from
// the service registry and the router.
//
// Main thread. Route extras travel in memory only; a password never enters a location text.

#include <QString>
#include <QVariant>
#include <functional>

#include "core/base/clock.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::account {

// The router's moves, as the composition adapts them (navigation::Router in the app).
struct AccountNavigation {
  std::function<void(const QString& location, const QVariant& extra)> push;
  std::function<void(const QString& location, const QVariant& extra)> replace;
  std::function<void(const QString& location, const QVariant& extra)> go;
  std::function<void()> pop;
  std::function<bool()> canPop;
};

struct AccountViewEnv {
  Clock& clock;
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  AccountNavigation navigation;
  // Sets the explicit theme mode (true: dark), so a theme that followed the system stops doing so.
  std::function<void(bool dark)> chooseDarkTheme;

  // The installed table, English before the first install.
  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  void toast(const char* textId, bool failure = false) const {
    overlays.showToast(texts().text(textId), failure, QString());
  }
  void toastText(const QString& text, bool failure = false) const { overlays.showToast(text, failure, QString()); }
};

}  // namespace ravok::account
