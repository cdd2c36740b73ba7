#pragma once
// The overlay rules as QML's `OverlayRules` singleton, so the views bind to them instead of
// computing: widths of the confirm dialog and the adaptive sheet, typed-name arming, the name
// form's value and the toast's box. Stateless.
//
// Main thread (QML).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QVariantMap>

#include "shared/design/widgets/overlay_rules.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::design {

class OverlayRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE qreal confirmWidth(qreal windowWidth) const { return confirmDialogWidth(windowWidth); }
  Q_INVOKABLE qreal sheetWidth(qreal windowWidth, qreal maxWidth) const {
    return adaptiveSheetWidth(windowWidth, maxWidth);
  }
  Q_INVOKABLE bool armed(bool hasTypedName, const QString& typedName, const QString& fieldText) const {
    return confirmArmed(hasTypedName ? std::optional<QString>(typedName) : std::nullopt, fieldText);
  }
  Q_INVOKABLE bool canSaveName(const QString& fieldText) const { return nameFormValue(fieldText).has_value(); }
  // The trimmed name, or undefined when there is none to save.
  Q_INVOKABLE QVariant nameValue(const QString& fieldText) const {
    const std::optional<QString> value = nameFormValue(fieldText);
    return value ? QVariant(*value) : QVariant();
  }
  // Where a tap asks for row actions: the point on desktop windows, undefined on compact ones (the
  // sheet opens instead).
  Q_INVOKABLE QVariant tapAnchor(const QPointF& point, qreal windowWidth, qreal windowHeight) const {
    const std::optional<QPointF> at = design::tapAnchor(point, QSizeF(windowWidth, windowHeight));
    return at ? QVariant(*at) : QVariant();
  }
  // left, right, bottom and width of the toast in a window of that size.
  Q_INVOKABLE QVariantMap toastBox(qreal windowWidth, qreal windowHeight) const {
    const ToastBox box = toastBoxOf(QSizeF(windowWidth, windowHeight));
    return {{QStringLiteral("left"), box.left},
            {QStringLiteral("right"), box.right},
            {QStringLiteral("bottom"), box.bottom},
            {QStringLiteral("width"), box.width}};
  }
};

}  // namespace ravok::design
