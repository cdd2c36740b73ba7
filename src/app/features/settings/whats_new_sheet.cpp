/*
 * Turns release notes into translated text for QML and shows them over the signed-in shell. A
 * route or call change leads to maybeShow, which claims the entries, waits for the injected sheet
 * function and then reports sheetDown. Since each wait can outlast the shell, the code after it
 * checks guarded pointers before touching members.
 */
#include "features/settings/whats_new_sheet.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "features/settings/whats_new.h"

namespace ravok::settings_screens {

WhatsNewSheetModel::WhatsNewSheetModel(l10n::Translations& translations, QList<ReleaseNotesEntry> entries,
                                       QObject* parent)
    : QObject(parent), translations_(translations), entries_(std::move(entries)) {
  // Forwarding the translations' signal makes QML read all three properties again, as they share
  // this notify signal.
  connect(&translations_, &l10n::Translations::changed, this, &WhatsNewSheetModel::changed);
}

l10n::AppLocalizations WhatsNewSheetModel::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

QString WhatsNewSheetModel::title() const {
  const l10n::AppLocalizations t = texts();
  if (entries_.size() == 1) return t.text("whatsNewTitleIn").arg(entries_.first().version);
  return t.text("whatsNewTitle");
}

QVariantList WhatsNewSheetModel::entries() const {
  const l10n::AppLocalizations t = texts();
  QVariantList out;
  for (const ReleaseNotesEntry& entry : entries_) {
    QVariantList notes;
    for (const ReleaseNote& note : entry.notes) {
      notes << QVariantMap{{"title", t.text(note.titleId)}, {"body", t.text(note.bodyId)}};
    }
    out << QVariantMap{{"heading", entries_.size() > 1 ? t.text("whatsNewVersion").arg(entry.version) : QString()},
                       {"notes", notes}};
  }
  return out;
}

QString WhatsNewSheetModel::gotIt() const { return texts().text("whatsNewGotIt"); }

QCoro::Task<void> showWhatsNewSheet(SettingsEnv env, QList<ReleaseNotesEntry> entries) {
  design::SurfaceModel<WhatsNewSheetModel> model(new WhatsNewSheetModel(env.translations, std::move(entries)));
  design::SheetSpec sheet;
  sheet.maxWidth = 440;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/WhatsNewSheet.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  // The model is held in this coroutine's frame, so it stays until the wait for the sheet ends.
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

WhatsNewAfterShell::WhatsNewAfterShell(WhatsNew& whatsNew, CallsAndRooms* calls, ShowSheet showSheet, QObject* parent)
    : QObject(parent), whatsNew_(&whatsNew), calls_(calls), showSheet_(std::move(showSheet)) {
  if (calls_) {
    connect(calls_, &CallsAndRooms::changed, this,
            [this] { runDetached(QStringLiteral("showing what's new"), maybeShow()); });
  }
}

WhatsNewAfterShell::~WhatsNewAfterShell() {
  // A claim still out when the shell goes is given back, so another watcher can claim the notes.
  if (sheetUp_ && whatsNew_) whatsNew_->release();
}

void WhatsNewAfterShell::setRouteCurrent(bool current) {
  routeCurrent_ = current;
  if (current) maybeShowLater();
}

void WhatsNewAfterShell::maybeShowLater() {
  // The queued call runs on a later turn of the event loop and is dropped if this object is
  // destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { runDetached(QStringLiteral("showing what's new"), maybeShow()); }, Qt::QueuedConnection);
}

QCoro::Task<void> WhatsNewAfterShell::maybeShow() {
  if (!whatsNew_ || !routeCurrent_ || inCall() || sheetUp_) co_return;
  QPointer<WhatsNewAfterShell> self(this);
  // A local copy, because the member cannot be read after the wait if this object is gone.
  QPointer<WhatsNew> whatsNew = whatsNew_;
  const QList<ReleaseNotesEntry> entries = co_await whatsNew->claim();
  if (entries.isEmpty() || !whatsNew) co_return;
  // The route or call state may have changed while the claim was pending; the unshown notes go
  // back for a later try.
  if (!self || !routeCurrent_ || inCall()) {
    whatsNew->release();
    co_return;
  }
  sheetUp_ = true;
  co_await showSheet_(entries);
  if (self) sheetUp_ = false;
  if (whatsNew) co_await whatsNew->sheetDown();
}

}  // namespace ravok::settings_screens
