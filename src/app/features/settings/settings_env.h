#pragma once
// What every settings screen is given: the clock, the text tables, the overlay presenter, the
// router's moves, whether the window is compact, and the URL launcher of the legal pages. The
// composition fills it; tests pass fakes.
//
// Main thread. View models make router moves on the next loop turn (a move may close the page of
// the view model that asked).

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>

#include "core/base/clock.h"
#include "l10n/app_localizations.h"
#include "shared/design/links/url_launcher.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::settings_screens {

struct SettingsNavigation {
  std::function<void(const QString& location)> push;
  std::function<void(const QString& location)> go;
  std::function<void()> pop;
  std::function<bool()> canPop;
};

struct SettingsEnv {
  Clock& clock;
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  SettingsNavigation navigation;
  std::function<bool()> compactWindow;
  design::UrlLauncher* launcher = nullptr;

  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  bool compact() const { return compactWindow && compactWindow(); }
  void toast(const QString& text, bool failure = false, const QString& key = QString()) const {
    overlays.showToast(text, failure, key);
  }
  // Runs `move` on the next loop turn unless `context` is gone by then.
  void later(QObject* context, std::function<void()> move) const {
    QMetaObject::invokeMethod(context, std::move(move), Qt::QueuedConnection);
  }
  void pushLater(QObject* context, const QString& location) const {
    later(context, [push = navigation.push, location] {
      if (push) push(location);
    });
  }
  void popLater(QObject* context) const {
    later(context, [pop = navigation.pop, canPop = navigation.canPop] {
      if (pop && (!canPop || canPop())) pop();
    });
  }
};

}  // namespace ravok::settings_screens
