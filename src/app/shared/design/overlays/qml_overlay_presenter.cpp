/*
 * Turns each awaited call into a request that the QML layer opens, and waits for its outcome.
 * Sheets, dialogs, popovers and menus create a request, guard it with a Discard and pass it to
 * present(), which keeps it in open_ until it is answered. Confirmations, notices and name forms
 * go through the dialog or sheet call with fixed QML content. A chosen row action runs after its
 * surface has closed, or leads into a chain of submenu sheets. The functions near the end unpack
 * QML values into the same setups. Coroutines that need the presenter again after waiting first
 * check a QPointer to it.
 */
#include "shared/design/overlays/qml_overlay_presenter.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcoroqml.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "shared/design/design_log.h"
#include "shared/design/tokens/layout.h"

namespace ravok::design {

namespace {
// Used by both showConfirm() and showNotice(); the properties they pass tell the two apart.
const QUrl kConfirmDialog(QStringLiteral("qrc:/qt/qml/Ravok/Design/ConfirmDialog.qml"));
const QUrl kNameForm(QStringLiteral("qrc:/qt/qml/Ravok/Design/NameForm.qml"));

// Lets go of a request once the call that awaited it is done with it.
template <typename Request>
struct Discard {
  // Null when the request was deleted first, for example as a child of the presenter. The Discard
  // is a local of the awaiting coroutine, so its destructor runs on every way out, exceptions
  // included.
  QPointer<Request> request;
  ~Discard() {
    if (request) request->release();
  }
};

void runSelected(const RowAction& action) {
  if (!action.onSelected) return;
  // An exception from the handler is logged and stops here, so it doesn't reach the flow awaiting
  // the menu.
  try {
    action.onSelected();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("Row action ") + action.label,
                 describeException(std::current_exception()));
  }
}

QRectF boxOf(const QQuickItem* item) {
  // The box is in scene coordinates; a missing item gives an empty rectangle at the origin.
  return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<QVariant>> task) {
  const std::optional<QVariant> value = co_await std::move(task);
  // An invalid QVariant reaches QML as undefined, which is how a script sees that nothing was
  // chosen.
  co_return value.value_or(QVariant());
}

QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<bool>> task) {
  const std::optional<bool> answer = co_await std::move(task);
  // Keeps a false answer apart from a dismissal: false becomes a valid variant, a dismissal an
  // invalid one.
  co_return answer ? QVariant(*answer) : QVariant();
}

QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<QString>> task) {
  const std::optional<QString> answer = co_await std::move(task);
  co_return answer ? QVariant(*answer) : QVariant();
}

OverlayContent contentOf(const QVariantMap& parts, const char* name) {
  return OverlayContent::fromQml(parts.value(QLatin1String(name)));
}
}  // namespace

QmlOverlayPresenter::QmlOverlayPresenter(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), toasts_(new ToastQueue(clock, this)), guard_(clock) {}

QmlOverlayPresenter::~QmlOverlayPresenter() = default;

QmlOverlayPresenter* QmlOverlayPresenter::create(QQmlEngine*, QJSEngine*) {
  // QML reads the answers of the calls it makes through `then`.
  QCoro::Qml::registerTypes();
  return QmlSingleton<QmlOverlayPresenter>::create();
}

void QmlOverlayPresenter::attachLayer(QQuickItem* layer) { layer_ = layer; }

void QmlOverlayPresenter::detachLayer(QQuickItem* layer) {
  // A new layer may attach before the old one detaches; the comparison keeps the new one in place.
  if (layer_ == layer) layer_ = nullptr;
}

bool QmlOverlayPresenter::desktop() const {
  // Without a layer the answer is desktop, in line with the huge size that showRowActions()
  // assumes then.
  return !layer_ || desktopSurfacesOf(QSizeF(layer_->width(), layer_->height()));
}

// The shared path of every surface. Callers create the request as a child of the presenter and
// release it themselves; this function only registers it, opens it and waits.
QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::present(OverlayRequest* request) {
  // A new route covers the page (or dialog) that popovers were opened from.
  if (request->kind() != OverlayRequest::Popover && request->kind() != OverlayRequest::Menu) closePopovers();
  open_.append(request);
  // Read before the layer opens the surface, while the focus is still where the user left it.
  // Popovers, and menus with a live context, have set their own target already.
  if (!request->hasReturnFocus() && layer_ && layer_->window()) {
    request->setReturnFocus(layer_->window()->activeFocusItem());
  }
  if (layer_) {
    emit opened(layer_, request);
  } else {
    // With no surface set, dismiss() finishes the request at once, so the co_await below goes on
    // without suspending and yields nothing.
    request->dismiss();
  }
  // The presenter may be deleted during the wait and take the request with it. The awaiter holds
  // the shared outcome, so the answer can still be read then, but open_ can't be touched.
  QPointer<QmlOverlayPresenter> self(this);
  auto answer = request->result();
  std::optional<QVariant> value = co_await std::move(answer);
  if (self) open_.removeAll(request);
  co_return value;
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showAdaptiveSheet(SheetSpec setup) {
  auto* request = new SheetRequest(OverlayRequest::AdaptiveSheet, desktop(), std::move(setup.content), this);
  request->setOptions(setup.barrierDismissible, setup.maxWidth, setup.scrollable, {});
  Discard<SheetRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showDesignDialog(DialogSpec setup) {
  // Marked as a desktop surface at every window size, unlike an adaptive sheet, which asks
  // desktop().
  auto* request = new SheetRequest(OverlayRequest::Dialog, true, std::move(setup.content), this);
  request->setOptions(setup.barrierDismissible, 0, false, std::move(setup.barrierLabel));
  Discard<SheetRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showAnchoredPopover(PopoverSpec setup) {
  // A trigger that has gone leaves nothing to anchor to, so the call ends as if dismissed.
  if (!setup.trigger) co_return std::nullopt;
  if (!desktop()) {
    // Only the content carries over; label, width and alignment are dropped and the sheet's
    // defaults apply.
    SheetSpec sheet;
    sheet.content = std::move(setup.content);
    co_return co_await showAdaptiveSheet(std::move(sheet));
  }
  // Refuses the click whose press has just closed this trigger's popover; without it, pressing the
  // trigger would close the popover and open it again. It has to come before setup is moved away.
  if (guard_.consume(setup.trigger)) co_return std::nullopt;
  auto* request = new PopoverRequest(std::move(setup), guard_, this);
  Discard<PopoverRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<bool> QmlOverlayPresenter::showConfirm(ConfirmSpec setup) {
  DialogSpec dialog;
  dialog.content.url = kConfirmDialog;
  // The typed name travels as two properties, so that an empty name still differs from none at
  // all.
  dialog.content.properties = {
      {QStringLiteral("title"), setup.title},
      {QStringLiteral("message"), setup.message},
      {QStringLiteral("confirmLabel"), setup.confirmLabel},
      {QStringLiteral("cancelLabel"), setup.cancelLabel.isEmpty() ? qtTrId("overlayCancel") : setup.cancelLabel},
      {QStringLiteral("confirmKey"),
       setup.confirmKey.isEmpty() ? QStringLiteral("confirm-dialog-confirm") : setup.confirmKey},
      {QStringLiteral("cancelKey"),
       setup.cancelKey.isEmpty() ? QStringLiteral("confirm-dialog-cancel") : setup.cancelKey},
      {QStringLiteral("destructive"), setup.destructive},
      {QStringLiteral("hasTypedName"), setup.typedName.has_value()},
      {QStringLiteral("typedName"), setup.typedName.value_or(QString())},
  };
  const std::optional<QVariant> answer = co_await showDesignDialog(std::move(dialog));
  // A dismissal has no value and becomes false here, so a caller may act on true alone.
  co_return answer.has_value() && answer->toBool();
}

QCoro::Task<std::optional<bool>> QmlOverlayPresenter::showNotice(NoticeSpec setup) {
  DialogSpec dialog;
  // Reuses the confirmation content. Properties not listed here, such as the cancel texts, keep
  // the component's own defaults.
  dialog.content.url = kConfirmDialog;
  dialog.content.properties = {
      {QStringLiteral("title"), setup.title},
      {QStringLiteral("message"), setup.message},
      {QStringLiteral("confirmLabel"), setup.buttonLabel},
      {QStringLiteral("confirmKey"), QStringLiteral("confirm-dialog-confirm")},
      {QStringLiteral("destructive"), false},
      {QStringLiteral("noticeOnly"), true},
      {QStringLiteral("objectName"), QStringLiteral("attachment-why-explainer")},
  };
  const std::optional<QVariant> answer = co_await showDesignDialog(std::move(dialog));
  // Unlike showConfirm(), a dismissal stays distinct from an answer.
  if (!answer) co_return std::nullopt;
  co_return std::optional<bool>(answer->toBool());
}

QCoro::Task<std::optional<QString>> QmlOverlayPresenter::showNameForm(NameFormSpec setup) {
  SheetSpec sheet;
  sheet.content.url = kNameForm;
  sheet.content.properties = {
      {QStringLiteral("title"), setup.title},
      {QStringLiteral("initialText"), setup.initialText},
      {QStringLiteral("saveLabel"), setup.saveLabel},
      {QStringLiteral("label"), setup.label},
  };
  const std::optional<QVariant> answer = co_await showAdaptiveSheet(std::move(sheet));
  if (!answer) co_return std::nullopt;
  // The raw text from the form passes through nameFormValue() before a caller sees it.
  co_return nameFormValue(answer->toString());
}

QCoro::Task<void> QmlOverlayPresenter::showRowActions(RowActionsSpec setup) {
  if (setup.actions.isEmpty() && !setup.parts.hasAny()) {
    // A header alone opens the sheet on every window; nothing at all opens nothing.
    if (!setup.parts.header.isEmpty()) co_await showActionsSheet(std::move(setup));
    co_return;
  }
  const QSizeF size = layer_ ? QSizeF(layer_->width(), layer_->height()) : QSizeF(1e6, 1e6);
  if (rowActionsOpenAsSheet(setup.at, size)) {
    co_await showActionsSheet(std::move(setup));
  } else {
    co_await showMenu(std::move(setup), false);
  }
}

QCoro::Task<void> QmlOverlayPresenter::showActionsMenu(RowActionsSpec setup) {
  setup.at.reset();
  // Entries are touch-sized only when the window is compact.
  co_await showMenu(std::move(setup), !desktop());
}

QCoro::Task<void> QmlOverlayPresenter::showMenu(RowActionsSpec setup, bool touch) {
  // Checked again because showActionsMenu() comes here directly. The header doesn't count, as a
  // menu never shows it.
  if (setup.actions.isEmpty() && !setup.parts.hasAny()) co_return;
  // A press at (40, 60) gives an empty rectangle there, so anchorY is 60. Without a press, a row
  // at y 100 that is 30 high gives its bottom edge, 130.
  const QRectF anchor = setup.at ? QRectF(*setup.at, QSizeF(0, 0)) : boxOf(setup.context);
  RowActionParts parts = std::move(setup.parts);
  parts.header = {};  // the sheet's alone
  auto* model = new RowActionsModel(std::move(setup.actions), std::move(parts),
                                    touch ? RowActionsModel::TouchMenu : RowActionsModel::DesktopMenu);
  auto* request = new RowActionsRequest(OverlayRequest::Menu, true, model, this);
  request->setAnchor(anchor);
  // Without a context in a window no target is set, and present() falls back to the layer's active
  // item.
  if (setup.context && setup.context->window()) request->setReturnFocus(setup.context->window()->activeFocusItem());
  Discard<RowActionsRequest> discard{request};
  QPointer<QmlOverlayPresenter> self(this);
  co_await present(request);
  // The presenter goes with the app; a menu it held ends then, and nothing of it runs after.
  if (!self) co_return;
  // The choice lies on the request, not in the awaited value, which is empty for menus. It is
  // copied out because the request may go before the action ends.
  std::optional<RowAction> chosen = discard.request ? discard.request->chosen() : std::nullopt;
  // The Discard is still in scope, so the request is released only after the chosen action or its
  // submenu chain has finished.
  co_await runChosen(setup.context, std::move(chosen));
}

QCoro::Task<void> QmlOverlayPresenter::showActionsSheet(RowActionsSpec setup) {
  auto* model = new RowActionsModel(std::move(setup.actions), std::move(setup.parts), RowActionsModel::ActionsSheet);
  // Here desktop() decides the surface style, whereas showMenu() always passes true.
  auto* request = new RowActionsRequest(OverlayRequest::ActionsSheet, desktop(), model, this);
  if (setup.context && setup.context->window()) request->setReturnFocus(setup.context->window()->activeFocusItem());
  Discard<RowActionsRequest> discard{request};
  QPointer<QmlOverlayPresenter> self(this);
  co_await present(request);
  if (!self) co_return;
  std::optional<RowAction> chosen = discard.request ? discard.request->chosen() : std::nullopt;
  co_await runChosen(setup.context, std::move(chosen));
}

QCoro::Task<void> QmlOverlayPresenter::runChosen(QPointer<QQuickItem> context, std::optional<RowAction> chosen) {
  // Nothing was chosen: the menu or sheet was dismissed.
  if (!chosen) co_return;
  if (chosen->hasSubmenu()) {
    // Only while the row that asked is still there.
    if (context) co_await showSubmenuSheet(context, std::move(*chosen));
    co_return;
  }
  runSelected(*chosen);
}

QCoro::Task<void> QmlOverlayPresenter::showSubmenuSheet(QPointer<QQuickItem> context, RowAction action) {
  QPointer<QmlOverlayPresenter> self(this);
  // Each round shows one level. For Move > Folder > Inbox, the first sheet lists the entries of
  // Move, the second those of Folder, and choosing Inbox runs it and ends the loop.
  while (action.hasSubmenu()) {
    // The submenu is asked for its entries only now, when its sheet is about to open.
    auto* model = new RowActionsModel(action.submenu(), RowActionsModel::SheetRows);
    auto* request = new RowActionsRequest(OverlayRequest::ActionsSheet, desktop(), model, this);
    request->setTitle(action.label);
    Discard<RowActionsRequest> discard{request};
    co_await present(request);
    // The presenter or the request may have gone during the wait; either way no choice can be
    // read.
    if (!self || !discard.request) co_return;
    std::optional<RowAction> chosen = discard.request->chosen();
    if (!chosen) co_return;
    if (!chosen->hasSubmenu()) {
      runSelected(*chosen);
      co_return;
    }
    // Checked in every round, since the row may have been removed while the sheet was open; no
    // deeper sheet opens then.
    if (!context) co_return;
    action = std::move(*chosen);
  }
}

void QmlOverlayPresenter::showToast(const QString& message, bool failure, const QString& key) {
  // Without a layer the message is dropped rather than queued, so it doesn't turn up late when a
  // layer attaches.
  if (!layer_) return;
  toasts_->show({message, failure, key});
}

void QmlOverlayPresenter::hideToast() {
  if (toasts_->showing()) toasts_->dismiss();
}

void QmlOverlayPresenter::close(QQuickItem* item, const QVariant& result) {
  // Walks from the newest request to the oldest, so the surface opened last is asked first. An
  // item that no open surface holds changes nothing.
  for (auto it = open_.crbegin(); it != open_.crend(); ++it) {
    OverlayRequest* request = *it;
    if (!request || !request->holds(item)) continue;
    // Both undefined and null from QML count as no answer, so calling close without a result
    // dismisses.
    const bool nothing = !result.isValid() || result.isNull();
    request->close(nothing ? std::nullopt : std::optional<QVariant>(result));
    return;
  }
}

void QmlOverlayPresenter::routeCovered() { closePopovers(); }

void QmlOverlayPresenter::closePopovers() {
  // Closed requests leave open_ only when present() resumes on a later turn, so closing them
  // doesn't remove entries from the list being walked.
  for (const auto& request : std::as_const(open_)) {
    if (request && request->kind() == OverlayRequest::Popover) request->close(std::nullopt);
  }
}

QCoro::QmlTask QmlOverlayPresenter::adaptiveSheet(const QVariant& view, const QVariantMap& properties,
                                                  const QVariantMap& options) {
  SheetSpec setup;
  setup.content = OverlayContent::fromQml(view, properties);
  // Missing options take the same defaults as SheetSpec: passing only a maxWidth of 600 still
  // gives a dismissible, scrollable sheet.
  setup.barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
  setup.maxWidth = options.value(QStringLiteral("maxWidth"), 420).toReal();
  setup.scrollable = options.value(QStringLiteral("scrollable"), true).toBool();
  return asVariant(showAdaptiveSheet(std::move(setup)));
}

QCoro::QmlTask QmlOverlayPresenter::designDialog(const QVariant& view, const QVariantMap& properties,
                                                 const QVariantMap& options) {
  DialogSpec setup;
  setup.content = OverlayContent::fromQml(view, properties);
  setup.barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
  setup.barrierLabel = options.value(QStringLiteral("barrierLabel")).toString();
  return asVariant(showDesignDialog(std::move(setup)));
}

QCoro::QmlTask QmlOverlayPresenter::anchoredPopover(QQuickItem* trigger, const QVariant& view,
                                                    const QVariantMap& properties, const QString& label, qreal width,
                                                    bool alignEnd) {
  PopoverSpec setup;
  setup.trigger = trigger;
  setup.content = OverlayContent::fromQml(view, properties);
  setup.label = label;
  setup.width = width;
  setup.alignment = alignEnd ? PopoverAlignment::end : PopoverAlignment::start;
  return asVariant(showAnchoredPopover(std::move(setup)));
}

QCoro::QmlTask QmlOverlayPresenter::confirm(const QVariantMap& map) {
  ConfirmSpec setup;
  setup.message = map.value(QStringLiteral("message")).toString();
  setup.confirmLabel = map.value(QStringLiteral("confirmLabel")).toString();
  setup.title = map.value(QStringLiteral("title")).toString();
  setup.cancelLabel = map.value(QStringLiteral("cancelLabel")).toString();
  setup.confirmKey = map.value(QStringLiteral("confirmKey")).toString();
  setup.cancelKey = map.value(QStringLiteral("cancelKey")).toString();
  // The explicit fallback matters: a missing key would otherwise convert to false and drop the
  // danger style.
  setup.destructive = map.value(QStringLiteral("destructive"), true).toBool();
  // Set only when the key is present, because having a typed name at all is what makes the dialog
  // ask for one.
  if (map.contains(QStringLiteral("typedName"))) setup.typedName = map.value(QStringLiteral("typedName")).toString();
  // Needs no asVariant(), since a confirmation always ends in a plain bool.
  return showConfirm(std::move(setup));
}

QCoro::QmlTask QmlOverlayPresenter::notice(const QString& message, const QString& buttonLabel, const QString& title) {
  NoticeSpec setup{message, buttonLabel, title};
  return asVariant(showNotice(std::move(setup)));
}

QCoro::QmlTask QmlOverlayPresenter::nameForm(const QVariantMap& map) {
  NameFormSpec setup;
  setup.initialText = map.value(QStringLiteral("initialText")).toString();
  setup.saveLabel = map.value(QStringLiteral("saveLabel")).toString();
  setup.title = map.value(QStringLiteral("title")).toString();
  setup.label = map.value(QStringLiteral("label")).toString();
  return asVariant(showNameForm(std::move(setup)));
}

QCoro::QmlTask QmlOverlayPresenter::rowActions(QQuickItem* context, RowActionList* actions, const QVariant& at,
                                               const QVariantMap& parts) {
  RowActionsSpec setup;
  setup.context = context;
  if (actions) setup.actions = actions->actions();
  // An undefined or null position from QML leaves `at` unset.
  if (at.canConvert<QPointF>() && at.isValid() && !at.isNull()) setup.at = at.toPointF();
  setup.parts.header = contentOf(parts, "header");
  setup.parts.slot = contentOf(parts, "slot");
  setup.parts.caption = contentOf(parts, "caption");
  setup.parts.footer = contentOf(parts, "footer");
  return showRowActions(std::move(setup));
}

QCoro::QmlTask QmlOverlayPresenter::actionsMenu(QQuickItem* context, RowActionList* actions) {
  RowActionsSpec setup;
  setup.context = context;
  if (actions) setup.actions = actions->actions();
  return showActionsMenu(std::move(setup));
}

QCoro::QmlTask QmlOverlayPresenter::submenuSheet(QQuickItem* context, const QString& label, RowActionList* entries) {
  RowAction action;
  action.label = label;
  // The list is tracked, not owned: if QML destroys it before the sheet opens, the submenu yields
  // null instead of a dangling pointer.
  action.submenu = [list = QPointer<RowActionList>(entries)] { return list.data(); };
  // A label and a submenu are enough, as showSubmenuSheet() reads nothing else from the action it
  // starts with.
  return showSubmenuSheet(context, std::move(action));
}

}  // namespace ravok::design
