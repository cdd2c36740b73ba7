#pragma once
// What every account page's view model is given: the clock of its countdowns, the text tables (the
// view models choose their lines in C++ and choose them again when the language changes), the
// overlay presenter for toasts and dialogs, and the router's moves. The composition fills it from
// the service registry and the router.
//
// Main thread. Route extras travel in memory only; a password never enters a location text.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/base/clock.h"
#include "l10n/app_localizations.h"
#include "shared/design/links/url_launcher.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::account {

// The router's moves, as the composition adapts them (navigation::Router in the app). The view
// models make them on the next turn of the event loop (`later`): a move may close the page, and
// with it the view model that asked, which must not happen inside its own handler.
struct AccountNavigation {
  std::function<void(const QString& location, const QVariant& extra)> push;
  std::function<void(const QString& location, const QVariant& extra)> replace;
  std::function<void(const QString& location, const QVariant& extra)> go;
  std::function<void()> pop;
  std::function<bool()> canPop;
};

// Runs `action` on the next turn of the event loop unless `context` is gone by then.
inline void later(QObject* context, std::function<void()> action) {
  QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

struct AccountViewEnv {
  Clock& clock;
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  AccountNavigation navigation;
  // Sets the explicit theme mode (true: dark), so a theme that followed the system stops doing so.
  std::function<void(bool dark)> chooseDarkTheme;
  // Opens the legal pages and the support mail (the desktop's handler in the app).
  design::UrlLauncher* launcher = nullptr;

  // The installed table, English before the first install.
  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  void toast(const char* textId, bool failure = false) const {
    overlays.showToast(texts().text(textId), failure, QString());
  }
  // Goes back one page, on the next loop turn.
  void backLater(QObject* context) const {
    later(context, [pop = navigation.pop] { pop(); });
  }
  QString locale() const { return texts().localeName(); }
  void toastText(const QString& text, bool failure = false) const { overlays.showToast(text, failure, QString()); }
};

}  // namespace ravok::account
