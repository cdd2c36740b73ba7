#pragma once
// The rules of rows, pane headers, the settings split, segmented controls, the furniture strip and
// the bulk toolbar as QML's `RowRules` and `PaneRules` singletons, so the views bind to them
// instead of computing. Stateless.
//
// Main thread (QML).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QQuickItem>
#include <QVariant>

#include "shared/design/tokens/design_text.h"

namespace ravok::design {

class RowActionList;

class RowRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // minHeight, left, top, right, bottom, gap, dividerStart, hoverActions, subtitleStyle. `minHeight`
  // a number or undefined; `insets` [left, top, right, bottom] or undefined.
  Q_INVOKABLE QVariantMap metrics(bool dense, bool hasSubtitle, const QVariant& minHeight,
                                  const QVariant& insets) const;
  // `unread` true, false or undefined (the row has no notion of unread).
  Q_INVOKABLE ravok::design::TextStyle titleStyle(bool dense, const QVariant& unread) const;
  Q_INVOKABLE bool subtitleInInk(const QVariant& unread) const;
  Q_INVOKABLE bool hoverStripShown(bool hovering, bool dense, bool hasHoverActions) const;
  // A new list of the first two actions that are not destructive (owned by the caller's engine).
  Q_INVOKABLE ravok::design::RowActionList* hoverVerbsOf(ravok::design::RowActionList* actions) const;
  // The glyphs of a hover strip: index, icon, label, key and destructive of each action.
  Q_INVOKABLE QVariantList glyphsOf(ravok::design::RowActionList* actions) const;
  // Runs the `index`th action's onSelected (a pressed hover glyph).
  Q_INVOKABLE void runAction(ravok::design::RowActionList* actions, int index) const;

  // Shift+F10 or the menu key: a focused row or title opens its menu (the context region below it
  // only hears keys when the focus is inside it).
  Q_INVOKABLE bool isMenuKey(int key, int modifiers) const;
  Q_INVOKABLE qreal bulkHeight(bool compact) const;
  Q_INVOKABLE int bulkVerbsShown() const;
};

// A furniture button's tone.
namespace furniture_tone_values {
Q_NAMESPACE
QML_NAMED_ELEMENT(FurnitureTone)
enum Value { Plain, On, Danger, Caution };
Q_ENUM_NS(Value)
}  // namespace furniture_tone_values

class PaneRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum TitleArea { PlainTitle, TitleDoor, TitleMenu };
  Q_ENUM(TitleArea)

  using QObject::QObject;

  Q_INVOKABLE qreal headerHeight(bool compact, bool large, bool hasSubtitle, bool reservesSubtitle) const;
  Q_INVOKABLE ravok::design::TextStyle headerTitleStyle(bool compact, bool large) const;
  // `leadingInset` a number or undefined.
  Q_INVOKABLE qreal headerStartInset(bool hasLeadingButton, const QVariant& leadingInset) const;
  Q_INVOKABLE ravok::design::PaneRules::TitleArea titleArea(bool hasTitleTap, bool hasTitleMenu,
                                                            bool titleMenuOnTap) const;
  Q_INVOKABLE bool showsChevron(bool hasTitleGlyph, bool hasTitleMenu, bool titleMenuOnTap) const;
  // The first focusable item of `item`'s window, in traversal order, that sits in an active
  // header action; null when there is none.
  Q_INVOKABLE QQuickItem* activeHeaderAction(QQuickItem* item) const;

  Q_INVOKABLE QString knownId(const QStringList& ids, const QString& id) const;
  // The id a key press selects (Qt key code), or undefined when the key is not the list's.
  Q_INVOKABLE QVariant splitKeyTarget(int key, const QStringList& ids, const QString& current) const;
  // Per category, from its group (a string or undefined): kind ("none", "heading", "gap"), group,
  // topInset.
  Q_INVOKABLE QVariantList splitHeadings(const QVariantList& groups) const;
  // Selects `id` in the settings split around `item`; nothing outside one.
  Q_INVOKABLE void selectInSplit(QQuickItem* item, const QString& id) const;

  // Per option ({value, label, enabled, pending, key}): selected, tappable, struck, dimmed,
  // accentDividerBefore.
  Q_INVOKABLE QVariantList segments(const QVariantList& options, const QVariant& selected, bool readOnly) const;

  // foreground, foregroundAlpha, ground, groundAlpha, outline, outlineAlpha (token names; empty
  // for none).
  Q_INVOKABLE QVariantMap furnitureTone(int tone, bool enabled) const;
};

}  // namespace ravok::design
