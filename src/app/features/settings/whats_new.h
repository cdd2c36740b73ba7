#pragma once
// Once per run, what's new since the last start: the decision is made when the first claim needs
// it, from the seen marker and whether the run started signed in, and kept; one shower at a time
// claims the notes; closing the sheet while signed in ends the showing for the run and writes the
// marker, while a sheet closed by a sign-out leaves both for the next sign-in of the run.
//
// Main thread only. A failed read of the marker counts as none; a failed write is ignored.

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "features/settings/release_notes.h"
#include "features/settings/settings_ports.h"

namespace ravok::settings {
class WhatsNewSeenService;
}

namespace ravok::settings_screens {

class WhatsNew final : public QObject {
  Q_OBJECT
 public:
  explicit WhatsNew(settings::WhatsNewSeenService& seen, ReleaseNotesFacts facts = ReleaseNotesFacts::thisBuild(),
                    QObject* parent = nullptr);

  // Called with the session before it restores the stored session: learns whether the run starts
  // signed in (the first state after restoring; at once when it has already settled).
  void watchStart(SessionView& session);
  // The entries to show, at most to one caller at a time; empty otherwise.
  QCoro::Task<QList<ReleaseNotesEntry>> claim();
  // A claim given back without showing anything.
  void release();
  // After the sheet closed.
  QCoro::Task<void> sheetDown();

  std::optional<bool> signedInAtStart() const { return signedInAtStart_; }

 private:
  QCoro::Task<QList<ReleaseNotesEntry>> decide();
  void settle(SessionView::Phase phase);

  settings::WhatsNewSeenService& seen_;
  ReleaseNotesFacts facts_;
  QPointer<SessionView> session_;
  QMetaObject::Connection watching_;
  std::optional<bool> signedInAtStart_;
  std::optional<QList<ReleaseNotesEntry>> decision_;
  SharedFlight<QList<ReleaseNotesEntry>> deciding_;
  bool markerPending_ = false;
  bool claimed_ = false;
};

}  // namespace ravok::settings_screens
