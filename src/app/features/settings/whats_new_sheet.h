#pragma once
// The what's-new sheet (a dialog at most 440 wide on wide windows): "What's new in <version>" for
// one version, else "What's new" with a "Version <version>" heading over each; every note's title
// over its body; "Got it" closes it, as does any other way the sheet allows. The watcher of the
// signed-in shell shows it once per run when notes are due, never during a call or voice room.
//
// Main thread.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "features/settings/release_notes.h"
#include "features/settings/settings_env.h"
#include "features/settings/settings_ports.h"

namespace ravok::settings_screens {

class WhatsNew;

class WhatsNewSheetModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // [{heading (empty for one version), notes: [{title, body}]}]
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  Q_PROPERTY(QString gotIt READ gotIt NOTIFY changed)
 public:
  WhatsNewSheetModel(l10n::Translations& translations, QList<ReleaseNotesEntry> entries, QObject* parent = nullptr);
  QString title() const;
  QVariantList entries() const;
  QString gotIt() const;

 signals:
  void changed();

 private:
  l10n::AppLocalizations texts() const;
  l10n::Translations& translations_;
  QList<ReleaseNotesEntry> entries_;
};

// Shows the given entries; completes when the sheet closed. Neither claims nor writes the marker.
QCoro::Task<void> showWhatsNewSheet(SettingsEnv env, QList<ReleaseNotesEntry> entries);

// Lives as long as the signed-in shell: once the shell's route is current (after its next frame),
// and on every change of the call and voice states, claims the notes and shows them while nothing
// covers the shell and no call or room is going on; closing the sheet ends it.
class WhatsNewAfterShell final : public QObject {
  Q_OBJECT
 public:
  using ShowSheet = std::function<QCoro::Task<void>(QList<ReleaseNotesEntry>)>;
  // `calls` may be null (no call or room is ever going on then).
  WhatsNewAfterShell(WhatsNew& whatsNew, CallsAndRooms* calls, ShowSheet showSheet, QObject* parent = nullptr);
  ~WhatsNewAfterShell() override;

  // Whether the shell's route is the current one; when it becomes so, a try follows a turn later.
  void setRouteCurrent(bool current);
  bool sheetUp() const { return sheetUp_; }

 private:
  void maybeShowLater();
  QCoro::Task<void> maybeShow();
  bool inCall() const { return calls_ && calls_->inCallOrRoom(); }

  QPointer<WhatsNew> whatsNew_;
  QPointer<CallsAndRooms> calls_;
  ShowSheet showSheet_;
  bool routeCurrent_ = false;
  bool sheetUp_ = false;
};

}  // namespace ravok::settings_screens
