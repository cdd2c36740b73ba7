#pragma once
// The overlay presenter of the app's window: the QML singleton `OverlayPresenter` that C++ makes
// and owns. Each call becomes an `OverlayRequest` that the attached `OverlayLayer` opens as its
// surface (dialog, bottom sheet, popover, menu, actions sheet) above the page; the call resumes
// with the surface's answer. The presenter also holds the toasts, the popovers' reopen guard, and
// the QML forms of its calls for views and the gallery (`OverlayPresenter.confirm({...}).then(f)`).
//
// Main thread. Without an attached layer nothing opens: every call answers as dismissed and
// toasts are dropped. The layer's size decides between desktop and touch surfaces.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>

#include <qcoro/qcoroqmltask.h>

#include "core/base/clock.h"
#include "core/base/qml_singleton.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/overlays/overlay_requests.h"
#include "shared/design/widgets/reopen_guard.h"
#include "shared/design/widgets/toast_queue.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::design {

class QmlOverlayPresenter : public QObject, public OverlayPresenter {
  Q_OBJECT
  QML_NAMED_ELEMENT(OverlayPresenter)
  QML_SINGLETON
  Q_PROPERTY(ravok::design::ToastQueue* toasts READ toasts CONSTANT)

 public:
  explicit QmlOverlayPresenter(Clock& clock, QObject* parent = nullptr);
  ~QmlOverlayPresenter() override;

  // The instance QML's OverlayPresenter hands out; the caller keeps ownership.
  static void install(QmlOverlayPresenter* presenter) { QmlSingleton<QmlOverlayPresenter>::provide(presenter); }
  static QmlOverlayPresenter* create(QQmlEngine* qml, QJSEngine* js);
  // The installed presenter, or null.
  static QmlOverlayPresenter* current() { return QmlSingleton<QmlOverlayPresenter>::instance(); }

  Clock& clock() const { return clock_; }
  ToastQueue* toasts() const { return toasts_; }
  QQuickItem* layer() const { return layer_; }

  // The layer registers itself when built and leaves when destroyed (its open surfaces go with
  // it, and their calls answer as dismissed, or with the entry chosen before the teardown).
  Q_INVOKABLE void attachLayer(QQuickItem* layer);
  Q_INVOKABLE void detachLayer(QQuickItem* layer);

  QCoro::Task<std::optional<QVariant>> showAdaptiveSheet(SheetSpec setup) override;
  QCoro::Task<std::optional<QVariant>> showDesignDialog(DialogSpec setup) override;
  QCoro::Task<std::optional<QVariant>> showAnchoredPopover(PopoverSpec setup) override;
  QCoro::Task<bool> showConfirm(ConfirmSpec setup) override;
  QCoro::Task<std::optional<bool>> showNotice(NoticeSpec setup) override;
  QCoro::Task<std::optional<QString>> showNameForm(NameFormSpec setup) override;
  QCoro::Task<void> showRowActions(RowActionsSpec setup) override;
  QCoro::Task<void> showActionsMenu(RowActionsSpec setup) override;
  QCoro::Task<void> showSubmenuSheet(QPointer<QQuickItem> context, RowAction action) override;
  void showToast(const QString& message, bool failure, const QString& key) override;
  void hideToast() override;

  // Closes the surface whose content holds `item` with `result` (nothing when undefined): a
  // popover gives the focus back to its trigger; a sheet or dialog pops. Both names do the same.
  Q_INVOKABLE void close(QQuickItem* item, const QVariant& result = {});
  Q_INVOKABLE void closePopover(QQuickItem* item, const QVariant& result = {}) { close(item, result); }
  // A page pushed over the current one closes the popovers opened from it.
  Q_INVOKABLE void routeCovered();

  // The calls for QML. Options and specs are maps with the fields of the C++ specs.
  Q_INVOKABLE QCoro::QmlTask adaptiveSheet(const QVariant& view, const QVariantMap& properties,
                                           const QVariantMap& options = {});
  Q_INVOKABLE QCoro::QmlTask designDialog(const QVariant& view, const QVariantMap& properties,
                                          const QVariantMap& options = {});
  Q_INVOKABLE QCoro::QmlTask anchoredPopover(QQuickItem* trigger, const QVariant& view, const QVariantMap& properties,
                                             const QString& label, qreal width, bool alignEnd = false);
  Q_INVOKABLE QCoro::QmlTask confirm(const QVariantMap& setup);
  Q_INVOKABLE QCoro::QmlTask notice(const QString& message, const QString& buttonLabel, const QString& title);
  Q_INVOKABLE QCoro::QmlTask nameForm(const QVariantMap& setup);
  // `at` is a point in the window or undefined; `parts` holds header, slot, caption and footer
  // as components or URLs.
  Q_INVOKABLE QCoro::QmlTask rowActions(QQuickItem* context, ravok::design::RowActionList* actions,
                                        const QVariant& at = {}, const QVariantMap& parts = {});
  Q_INVOKABLE QCoro::QmlTask actionsMenu(QQuickItem* context, ravok::design::RowActionList* actions);
  // The sheet of a choice list (an entry labelled `label` whose submenu is `entries`).
  Q_INVOKABLE QCoro::QmlTask submenuSheet(QQuickItem* context, const QString& label,
                                          ravok::design::RowActionList* entries);
  Q_INVOKABLE void toast(const QString& message, bool failure = false, const QString& key = {}) {
    showToast(message, failure, key);
  }

 signals:
  // The layer `layer` opens the surface of `request`.
  void opened(QQuickItem* layer, ravok::design::OverlayRequest* request);

 private:
  bool desktop() const;
  QCoro::Task<std::optional<QVariant>> present(OverlayRequest* request);
  QCoro::Task<void> showMenu(RowActionsSpec setup, bool touch);
  QCoro::Task<void> showActionsSheet(RowActionsSpec setup);
  QCoro::Task<void> runChosen(QPointer<QQuickItem> context, std::optional<RowAction> chosen);
  void closePopovers();

  Clock& clock_;
  ToastQueue* toasts_;
  ReopenGuard guard_;
  QPointer<QQuickItem> layer_;
  QList<QPointer<OverlayRequest>> open_;
};

}  // namespace ravok::design
