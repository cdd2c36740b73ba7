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
const QUrl kConfirmDialog(QStringLiteral("qrc:/qt/qml/Ravok/Design/ConfirmDialog.qml"));
const QUrl kNameForm(QStringLiteral("qrc:/qt/qml/Ravok/Design/NameForm.qml"));

// Lets go of a request once the call that awaited it is done with it.
template <typename Request>
struct Discard {
  QPointer<Request> request;
  ~Discard() {
    if (request) request->release();
  }
};

void runSelected(const RowAction& action) {
  if (!action.onSelected) return;
  try {
    action.onSelected();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("Row action ") + action.label,
                 describeException(std::current_exception()));
  }
}

QRectF boxOf(const QQuickItem* item) {
  return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<QVariant>> task) {
  const std::optional<QVariant> value = co_await std::move(task);
  co_return value.value_or(QVariant());
}

QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<bool>> task) {
  const std::optional<bool> answer = co_await std::move(task);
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
  if (layer_ == layer) layer_ = nullptr;
}

bool QmlOverlayPresenter::desktop() const {
  return !layer_ || desktopSurfacesOf(QSizeF(layer_->width(), layer_->height()));
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::present(OverlayRequest* request) {
  // A new route covers the page (or dialog) that popovers were opened from.
  if (request->kind() != OverlayRequest::Popover && request->kind() != OverlayRequest::Menu) closePopovers();
  open_.append(request);
  if (!request->hasReturnFocus() && layer_ && layer_->window()) {
    request->setReturnFocus(layer_->window()->activeFocusItem());
  }
  if (layer_) {
    emit opened(layer_, request);
  } else {
    request->dismiss();
  }
  QPointer<QmlOverlayPresenter> self(this);
  auto answer = request->result();
  std::optional<QVariant> value = co_await std::move(answer);
  if (self) open_.removeAll(request);
  co_return value;
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showAdaptiveSheet(SheetSpec spec) {
  auto* request = new SheetRequest(OverlayRequest::AdaptiveSheet, desktop(), std::move(spec.content), this);
  request->setOptions(spec.barrierDismissible, spec.maxWidth, spec.scrollable, {});
  Discard<SheetRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showDesignDialog(DialogSpec spec) {
  auto* request = new SheetRequest(OverlayRequest::Dialog, true, std::move(spec.content), this);
  request->setOptions(spec.barrierDismissible, 0, false, std::move(spec.barrierLabel));
  Discard<SheetRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<std::optional<QVariant>> QmlOverlayPresenter::showAnchoredPopover(PopoverSpec spec) {
  if (!spec.trigger) co_return std::nullopt;
  if (!desktop()) {
    SheetSpec sheet;
    sheet.content = std::move(spec.content);
    co_return co_await showAdaptiveSheet(std::move(sheet));
  }
  if (guard_.consume(spec.trigger)) co_return std::nullopt;
  auto* request = new PopoverRequest(std::move(spec), guard_, this);
  Discard<PopoverRequest> discard{request};
  co_return co_await present(request);
}

QCoro::Task<bool> QmlOverlayPresenter::showConfirm(ConfirmSpec spec) {
  DialogSpec dialog;
  dialog.content.url = kConfirmDialog;
  dialog.content.properties = {
      {QStringLiteral("title"), spec.title},
      {QStringLiteral("message"), spec.message},
      {QStringLiteral("confirmLabel"), spec.confirmLabel},
      {QStringLiteral("cancelLabel"), spec.cancelLabel.isEmpty() ? qtTrId("overlayCancel") : spec.cancelLabel},
      {QStringLiteral("confirmKey"),
       spec.confirmKey.isEmpty() ? QStringLiteral("confirm-dialog-confirm") : spec.confirmKey},
      {QStringLiteral("cancelKey"),
       spec.cancelKey.isEmpty() ? QStringLiteral("confirm-dialog-cancel") : spec.cancelKey},
      {QStringLiteral("destructive"), spec.destructive},
      {QStringLiteral("hasTypedName"), spec.typedName.has_value()},
      {QStringLiteral("typedName"), spec.typedName.value_or(QString())},
  };
  const std::optional<QVariant> answer = co_await showDesignDialog(std::move(dialog));
  co_return answer.has_value() && answer->toBool();
}

QCoro::Task<std::optional<bool>> QmlOverlayPresenter::showNotice(NoticeSpec spec) {
  DialogSpec dialog;
  dialog.content.url = kConfirmDialog;
  dialog.content.properties = {
      {QStringLiteral("title"), spec.title},
      {QStringLiteral("message"), spec.message},
      {QStringLiteral("confirmLabel"), spec.buttonLabel},
      {QStringLiteral("confirmKey"), QStringLiteral("confirm-dialog-confirm")},
      {QStringLiteral("destructive"), false},
      {QStringLiteral("noticeOnly"), true},
      {QStringLiteral("objectName"), QStringLiteral("attachment-why-explainer")},
  };
  const std::optional<QVariant> answer = co_await showDesignDialog(std::move(dialog));
  if (!answer) co_return std::nullopt;
  co_return std::optional<bool>(answer->toBool());
}

QCoro::Task<std::optional<QString>> QmlOverlayPresenter::showNameForm(NameFormSpec spec) {
  SheetSpec sheet;
  sheet.content.url = kNameForm;
  sheet.content.properties = {
      {QStringLiteral("title"), spec.title},
      {QStringLiteral("initialText"), spec.initialText},
      {QStringLiteral("saveLabel"), spec.saveLabel},
      {QStringLiteral("label"), spec.label},
  };
  const std::optional<QVariant> answer = co_await showAdaptiveSheet(std::move(sheet));
  if (!answer) co_return std::nullopt;
  co_return nameFormValue(answer->toString());
}

QCoro::Task<void> QmlOverlayPresenter::showRowActions(RowActionsSpec spec) {
  if (spec.actions.isEmpty() && !spec.parts.hasAny()) {
    // A header alone opens the sheet on every window; nothing at all opens nothing.
    if (!spec.parts.header.isEmpty()) co_await showActionsSheet(std::move(spec));
    co_return;
  }
  const QSizeF size = layer_ ? QSizeF(layer_->width(), layer_->height()) : QSizeF(1e6, 1e6);
  if (rowActionsOpenAsSheet(spec.at, size)) {
    co_await showActionsSheet(std::move(spec));
  } else {
    co_await showMenu(std::move(spec), false);
  }
}

QCoro::Task<void> QmlOverlayPresenter::showActionsMenu(RowActionsSpec spec) {
  spec.at.reset();
  co_await showMenu(std::move(spec), !desktop());
}

QCoro::Task<void> QmlOverlayPresenter::showMenu(RowActionsSpec spec, bool touch) {
  if (spec.actions.isEmpty() && !spec.parts.hasAny()) co_return;
  const QRectF anchor = spec.at ? QRectF(*spec.at, QSizeF(0, 0)) : boxOf(spec.context);
  RowActionParts parts = std::move(spec.parts);
  parts.header = {};  // the sheet's alone
  auto* model = new RowActionsModel(std::move(spec.actions), std::move(parts),
                                    touch ? RowActionsModel::TouchMenu : RowActionsModel::DesktopMenu);
  auto* request = new RowActionsRequest(OverlayRequest::Menu, true, model, this);
  request->setAnchor(anchor);
  if (spec.context && spec.context->window()) request->setReturnFocus(spec.context->window()->activeFocusItem());
  Discard<RowActionsRequest> discard{request};
  co_await present(request);
  std::optional<RowAction> chosen = discard.request ? discard.request->chosen() : std::nullopt;
  co_await runChosen(spec.context, std::move(chosen));
}

QCoro::Task<void> QmlOverlayPresenter::showActionsSheet(RowActionsSpec spec) {
  auto* model = new RowActionsModel(std::move(spec.actions), std::move(spec.parts), RowActionsModel::ActionsSheet);
  auto* request = new RowActionsRequest(OverlayRequest::ActionsSheet, desktop(), model, this);
  if (spec.context && spec.context->window()) request->setReturnFocus(spec.context->window()->activeFocusItem());
  Discard<RowActionsRequest> discard{request};
  co_await present(request);
  std::optional<RowAction> chosen = discard.request ? discard.request->chosen() : std::nullopt;
  co_await runChosen(spec.context, std::move(chosen));
}

QCoro::Task<void> QmlOverlayPresenter::runChosen(QPointer<QQuickItem> context, std::optional<RowAction> chosen) {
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
  while (action.hasSubmenu()) {
    auto* model = new RowActionsModel(action.submenu(), RowActionsModel::SheetRows);
    auto* request = new RowActionsRequest(OverlayRequest::ActionsSheet, desktop(), model, this);
    request->setTitle(action.label);
    Discard<RowActionsRequest> discard{request};
    co_await present(request);
    if (!self || !discard.request) co_return;
    std::optional<RowAction> chosen = discard.request->chosen();
    if (!chosen) co_return;
    if (!chosen->hasSubmenu()) {
      runSelected(*chosen);
      co_return;
    }
    if (!context) co_return;
    action = std::move(*chosen);
  }
}

void QmlOverlayPresenter::showToast(const QString& message, bool failure, const QString& key) {
  if (!layer_) return;
  toasts_->show({message, failure, key});
}

void QmlOverlayPresenter::close(QQuickItem* item, const QVariant& result) {
  for (auto it = open_.crbegin(); it != open_.crend(); ++it) {
    OverlayRequest* request = *it;
    if (!request || !request->holds(item)) continue;
    const bool nothing = !result.isValid() || result.isNull();
    request->close(nothing ? std::nullopt : std::optional<QVariant>(result));
    return;
  }
}

void QmlOverlayPresenter::routeCovered() { closePopovers(); }

void QmlOverlayPresenter::closePopovers() {
  for (const auto& request : std::as_const(open_)) {
    if (request && request->kind() == OverlayRequest::Popover) request->close(std::nullopt);
  }
}

QCoro::QmlTask QmlOverlayPresenter::adaptiveSheet(const QVariant& view, const QVariantMap& properties,
                                                  const QVariantMap& options) {
  SheetSpec spec;
  spec.content = OverlayContent::fromQml(view, properties);
  spec.barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
  spec.maxWidth = options.value(QStringLiteral("maxWidth"), 420).toReal();
  spec.scrollable = options.value(QStringLiteral("scrollable"), true).toBool();
  return asVariant(showAdaptiveSheet(std::move(spec)));
}

QCoro::QmlTask QmlOverlayPresenter::designDialog(const QVariant& view, const QVariantMap& properties,
                                                 const QVariantMap& options) {
  DialogSpec spec;
  spec.content = OverlayContent::fromQml(view, properties);
  spec.barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
  spec.barrierLabel = options.value(QStringLiteral("barrierLabel")).toString();
  return asVariant(showDesignDialog(std::move(spec)));
}

QCoro::QmlTask QmlOverlayPresenter::anchoredPopover(QQuickItem* trigger, const QVariant& view,
                                                    const QVariantMap& properties, const QString& label, qreal width,
                                                    bool alignEnd) {
  PopoverSpec spec;
  spec.trigger = trigger;
  spec.content = OverlayContent::fromQml(view, properties);
  spec.label = label;
  spec.width = width;
  spec.alignment = alignEnd ? PopoverAlignment::end : PopoverAlignment::start;
  return asVariant(showAnchoredPopover(std::move(spec)));
}

QCoro::QmlTask QmlOverlayPresenter::confirm(const QVariantMap& map) {
  ConfirmSpec spec;
  spec.message = map.value(QStringLiteral("message")).toString();
  spec.confirmLabel = map.value(QStringLiteral("confirmLabel")).toString();
  spec.title = map.value(QStringLiteral("title")).toString();
  spec.cancelLabel = map.value(QStringLiteral("cancelLabel")).toString();
  spec.confirmKey = map.value(QStringLiteral("confirmKey")).toString();
  spec.cancelKey = map.value(QStringLiteral("cancelKey")).toString();
  spec.destructive = map.value(QStringLiteral("destructive"), true).toBool();
  if (map.contains(QStringLiteral("typedName"))) spec.typedName = map.value(QStringLiteral("typedName")).toString();
  return showConfirm(std::move(spec));
}

QCoro::QmlTask QmlOverlayPresenter::notice(const QString& message, const QString& buttonLabel, const QString& title) {
  NoticeSpec spec{message, buttonLabel, title};
  return asVariant(showNotice(std::move(spec)));
}

QCoro::QmlTask QmlOverlayPresenter::nameForm(const QVariantMap& map) {
  NameFormSpec spec;
  spec.initialText = map.value(QStringLiteral("initialText")).toString();
  spec.saveLabel = map.value(QStringLiteral("saveLabel")).toString();
  spec.title = map.value(QStringLiteral("title")).toString();
  spec.label = map.value(QStringLiteral("label")).toString();
  return asVariant(showNameForm(std::move(spec)));
}

QCoro::QmlTask QmlOverlayPresenter::rowActions(QQuickItem* context, RowActionList* actions, const QVariant& at,
                                               const QVariantMap& parts) {
  RowActionsSpec spec;
  spec.context = context;
  if (actions) spec.actions = actions->actions();
  if (at.canConvert<QPointF>() && at.isValid() && !at.isNull()) spec.at = at.toPointF();
  spec.parts.header = contentOf(parts, "header");
  spec.parts.slot = contentOf(parts, "slot");
  spec.parts.caption = contentOf(parts, "caption");
  spec.parts.footer = contentOf(parts, "footer");
  return showRowActions(std::move(spec));
}

QCoro::QmlTask QmlOverlayPresenter::actionsMenu(QQuickItem* context, RowActionList* actions) {
  RowActionsSpec spec;
  spec.context = context;
  if (actions) spec.actions = actions->actions();
  return showActionsMenu(std::move(spec));
}

QCoro::QmlTask QmlOverlayPresenter::submenuSheet(QQuickItem* context, const QString& label, RowActionList* entries) {
  RowAction action;
  action.label = label;
  action.submenu = [list = QPointer<RowActionList>(entries)] { return list.data(); };
  return showSubmenuSheet(context, std::move(action));
}

}  // namespace ravok::design
