/*
 * Decides once which release notes are due and lends them to one shower at a time. watchStart
 * fixes how the run began, claim makes or reuses the decision, and the holder ends its turn with
 * release or sheetDown. A claim made before the start is known counts as a signed-out start.
 */
#include "features/settings/whats_new.h"

#include "core/settings/simple_settings.h"

namespace ravok::settings_screens {

WhatsNew::WhatsNew(settings::WhatsNewSeenService& seen, ReleaseNotesFacts facts, QObject* parent)
    : QObject(parent), seen_(seen), facts_(std::move(facts)) {}

void WhatsNew::watchStart(SessionView& session) {
  session_ = &session;
  if (session.phase() == SessionView::Phase::restoring) {
    if (watching_) return;
    watching_ = connect(&session, &SessionView::changed, this, [this] {
      if (!session_ || session_->phase() == SessionView::Phase::restoring) return;
      settle(session_->phase());
      disconnect(watching_);
      watching_ = {};
    });
    return;
  }
  settle(session.phase());
}

void WhatsNew::settle(SessionView::Phase phase) {
  // The first settled phase wins, so a later sign-in does not turn a signed-out start into a
  // signed-in one.
  if (!signedInAtStart_) signedInAtStart_ = phase == SessionView::Phase::signedIn;
}

QCoro::Task<QList<ReleaseNotesEntry>> WhatsNew::decide() {
  co_await seen_.load();
  const WhatsNewDue due = whatsNewDue(seen_.lastSeenVersion(), signedInAtStart_.value_or(false), facts_);
  markerPending_ = due.writeMarker;
  // With no entries there is no sheet whose closing would write the marker, so it is saved here.
  if (due.writeMarker && due.entries.isEmpty()) {
    markerPending_ = false;
    co_await seen_.save();
  }
  decision_ = due.entries;
  co_return due.entries;
}

QCoro::Task<QList<ReleaseNotesEntry>> WhatsNew::claim() {
  if (claimed_) co_return QList<ReleaseNotesEntry>();
  QList<ReleaseNotesEntry> decision;
  if (decision_) {
    decision = *decision_;
  } else {
    auto start = [this] { return decide(); };
    decision = co_await deciding_.run(std::move(start));
    if (decision_) decision = *decision_;  // a sheet closed meanwhile may have emptied it
  }
  // Callers that waited on the same flight arrive here together; the first sets claimed_ and the
  // rest get an empty list.
  if (claimed_ || decision.isEmpty()) co_return QList<ReleaseNotesEntry>();
  claimed_ = true;
  co_return decision;
}

void WhatsNew::release() { claimed_ = false; }

QCoro::Task<void> WhatsNew::sheetDown() {
  claimed_ = false;
  if (session_ && session_->phase() != SessionView::Phase::signedIn) co_return;
  decision_ = QList<ReleaseNotesEntry>();
  if (markerPending_) {
    markerPending_ = false;
    co_await seen_.save();
  }
}

}  // namespace ravok::settings_screens
