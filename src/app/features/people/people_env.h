#pragma once
// What the people screens are given: the clock, the text tables, the overlay presenter and the
// window's size class, and the doors of the rooms they lead into (a new chat, a call, a direct
// conversation opened by id). The composition fills them; tests pass fakes.
//
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::people {

// What other rooms offer the people screens.
class PeopleDoors {
 public:
  virtual ~PeopleDoors() = default;
  // The new-chat sheet for the user on wide windows, the page on compact ones.
  virtual void showNewChat(QPointer<QObject> context, QString userId) = 0;
  // The id of the direct conversation with the user, made at the service when needed.
  virtual QCoro::Task<QString> ensureDirectConversation(QString userId) = 0;
  // Pushes "/chat/<id>".
  virtual void openConversation(QString conversationId) = 0;
  // Refuses with its own toasts or starts the outgoing call.
  virtual QCoro::Task<void> placeCallFromConversation(QPointer<QObject> context, QString conversationId,
                                                      bool video) = 0;
};

struct PeopleEnv {
  Clock& clock;
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  // False on compact windows (bottom sheets and pages instead of dialogs).
  std::function<bool()> desktopSurfaces;
  // The system's choice of a 24-hour clock.
  bool use24HourClock = false;

  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  bool wide() const { return !desktopSurfaces || desktopSurfaces(); }
  void toast(const QString& text, bool failure = false, const QString& key = {}) const {
    overlays.showToast(text, failure, key);
  }
};

}  // namespace ravok::people
