#pragma once
// What screens await from their overlays: "show the confirm dialog; if true, delete". A flow asks
// the presenter for a sheet, a dialog, a popover, a confirmation, a notice, a name, a menu or a
// sheet of row actions and awaits the answer; a toast is shown and forgotten. The QML overlay
// layer (`QmlOverlayPresenter`) opens the matching surface above the page behind the `scrim`
// colour; tests answer through `FakeOverlayPresenter` at once, without QML.
//
// Main thread. Build each dialog's setup as a named local and `co_await presenter.showX(std::move(setup))`:
// g++ 12 destroys a braced temporary twice in a full expression with `co_await` (README).
//
// Answers: a sheet, a dialog, a popover and the name form give nothing when dismissed (Escape, a
// press on the scrim, the close button); a confirmation gives false then, never nothing; a notice
// gives true for its button and nothing when dismissed. Row actions complete once the surface has
// closed and the chosen entry's `onSelected` has run (after the close, exactly once), or its
// submenu sheet has finished, or at once when there was nothing to show.

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "shared/design/widgets/overlay_rules.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::design {

// Owns a view model that an overlay's content reads: it goes on a later turn of the event loop,
// after the surface (which goes on the turn after it closed, when the awaiting call resumes), so
// that no binding of the closing content reads a deleted model.
struct DeleteAfterSurface {
  void operator()(QObject* model) const {
    if (model) model->deleteLater();
  }
};
template <typename Model>
using SurfaceModel = std::unique_ptr<Model, DeleteAfterSurface>;

// A form, a picker or a small page: a centred dialog on desktop windows, a bottom sheet on
// compact ones (where the options below play no part).
struct SheetSpec {
  OverlayContent content;
  bool barrierDismissible = true;
  qreal maxWidth = 420;
  // Wraps the content in a scroll view (false for content that scrolls its own list).
  bool scrollable = true;
};

// The app's own dialog route: the content as it is, centred behind the scrim.
struct DialogSpec {
  OverlayContent content;
  bool barrierDismissible = true;
  // What a screen reader hears for the scrim; "Dismiss" when empty.
  QString barrierLabel;
};

// A small panel at its trigger; on compact windows the content opens as an adaptive sheet.
struct PopoverSpec {
  QPointer<QQuickItem> trigger;
  OverlayContent content;
  QString label;
  qreal width = 0;
  PopoverAlignment alignment = PopoverAlignment::start;
};

// A yes-or-no question, destructive unless the caller says otherwise: the confirming button in
// the danger style and Enter confirming nothing. A typed name arms the confirming button only
// while the field holds exactly that name.
struct ConfirmSpec {
  QString message;
  QString confirmLabel;
  QString title;
  QString cancelLabel;  // "Cancel" when empty
  QString confirmKey;   // "confirm-dialog-confirm" when empty
  QString cancelKey;    // "confirm-dialog-cancel" when empty
  bool destructive = true;
  std::optional<QString> typedName;
};

struct NoticeSpec {
  QString message;
  QString buttonLabel;
  QString title;
};

struct NameFormSpec {
  QString initialText;
  QString saveLabel;
  QString title;
  QString label;  // the field's floating label
};

struct RowActionsSpec {
  // The row, message or title the actions belong to: the menu opens under its box without `at`.
  QPointer<QQuickItem> context;
  QList<RowAction> actions;
  // Where the pointer pressed, in the window's coordinates.
  std::optional<QPointF> at;
  RowActionParts parts;
};

class OverlayPresenter {
 public:
  virtual ~OverlayPresenter() = default;

  virtual QCoro::Task<std::optional<QVariant>> showAdaptiveSheet(SheetSpec setup) = 0;
  virtual QCoro::Task<std::optional<QVariant>> showDesignDialog(DialogSpec setup) = 0;
  virtual QCoro::Task<std::optional<QVariant>> showAnchoredPopover(PopoverSpec setup) = 0;
  virtual QCoro::Task<bool> showConfirm(ConfirmSpec setup) = 0;
  virtual QCoro::Task<std::optional<bool>> showNotice(NoticeSpec setup) = 0;
  // The entered name, trimmed, or nothing when the form closed without saving.
  virtual QCoro::Task<std::optional<QString>> showNameForm(NameFormSpec setup) = 0;
  // A desktop menu at `at` or under the context's box, or the actions sheet on a compact window
  // without `at`; a header alone (no entries, no parts) opens the sheet on every window.
  virtual QCoro::Task<void> showRowActions(RowActionsSpec setup) = 0;
  // Always the menu under the context's box, with touch-sized entries on compact windows.
  virtual QCoro::Task<void> showActionsMenu(RowActionsSpec setup) = 0;
  // The action's submenu as a bottom sheet (a chosen entry with a submenu opens the next one).
  virtual QCoro::Task<void> showSubmenuSheet(QPointer<QQuickItem> context, RowAction action) = 0;
  // Nothing happens when no overlay layer is there to show it.
  virtual void showToast(const QString& message, bool failure, const QString& key) = 0;
  // The toast that is showing goes at once (the next one waiting, if any, shows); nothing
  // happens without one.
  virtual void hideToast() {}
};

}  // namespace ravok::design
