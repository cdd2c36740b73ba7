#pragma once
// Opening a person's profile from anywhere: in a dialog 560 pixels wide when the window is wide
// enough for desktop surfaces (judged once, when it opens), on the page "/users/<id>" on a compact
// window, or in place when asked from inside an open profile dialog (a mutual friend swaps the
// dialog's content instead of stacking a second dialog). A profile that must lead elsewhere
// ("Edit profile", "Message", messaging a mutual friend) hands back: a dialog closes with the
// action as its result and the place that opened it runs it, when still there; a page runs it at
// once.
//
// The id goes into the location as one percent-encoded segment, so an id holding "/", ".." or "?"
// opens that user's profile and nothing else.
//
// Main thread.

#include <QObject>
#include <QPointer>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "features/people/people_env.h"
#include "features/people/people_services.h"

namespace ravok::people {

// What a profile is opened with, and what it opens in turn.
struct ProfileKit {
  PeopleEnv env;
  PeopleServices services;
  PeopleDoors* doors = nullptr;
};

// What runs after a profile dialog has closed, with the context that opened the dialog.
using ProfileAction = std::function<void(QPointer<QObject> context)>;

// The callback of an open profile dialog: it shows other arguments in place.
class ProfileDialogScope {
 public:
  virtual ~ProfileDialogScope() = default;
  virtual void showInPlace(navigation::UserProfileArgs args) = 0;
};

// Where a profile body sits: a dialog or a page.
class ProfileFrame {
 public:
  virtual ~ProfileFrame() = default;
  // The dialog's scope; none on a page.
  virtual ProfileDialogScope* scope() = 0;
  // The dialog closes with nothing; the page pops.
  virtual void closeProfile() = 0;
  // A dialog closes and hands `action` back to its opener; a page runs it at once, with itself as
  // the context.
  virtual void leaveFor(ProfileAction action) = 0;
};

// "/users/" and the id as one encoded segment ("." too, so that no location walks up).
QString profileLocation(const QString& userId);

// The extra when it is arguments, else arguments of the id alone.
navigation::UserProfileArgs userProfileArgsFrom(const QString& id, const QVariant& extra);

// Completes once the dialog has closed and its hand-back has run, at once in place, or once the
// page has been pushed.
QCoro::Task<void> showUserProfile(ProfileKit kit, QPointer<QObject> context, ProfileDialogScope* scope,
                                  navigation::UserProfileArgs args);

}  // namespace ravok::people
