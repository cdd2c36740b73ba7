/*
 * Bridges QML to the row and pane rules: arguments arrive as loose JS values, become optionals,
 * lists or enums, go through the pure functions, and return as maps, lists or variants that views
 * can bind to. An undefined or null value becomes an empty optional, and an empty optional result
 * goes back as undefined. The objects hold no state of their own. A few methods do more than
 * convert: they walk the item tree or focus chain, run an action's callback, or call into a
 * settings split found by its property.
 */
#include "shared/design/widgets/pane_rules_qml.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>

#include "shared/design/widgets/context_menu_region.h"
#include "shared/design/widgets/pane_rules.h"
#include "shared/design/widgets/row_actions.h"
#include "shared/design/widgets/row_rules.h"

namespace ravok::design {

namespace {

// Keeps three answers apart: toBool() alone would turn undefined into false, and a row without any
// notion of unread would pass for a read one.
std::optional<bool> unreadOf(const QVariant& unread) {
  if (!unread.isValid() || unread.isNull()) return std::nullopt;
  return unread.toBool();
}

std::optional<qreal> numberOf(const QVariant& value) {
  // Zero remains a real value. A leading inset of 0 gives a start inset of 0, while undefined
  // falls back to 16.
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toReal();
}

// A JS array reaches C++ as a list, or as a JS value that converts to one.
QVariantList listOf(const QVariant& value) {
  if (value.canConvert<QJSValue>()) return value.value<QJSValue>().toVariant().toList();
  return value.toList();
}

}  // namespace

QVariantMap RowRules::metrics(bool dense, bool hasSubtitle, const QVariant& minHeight, const QVariant& insets) const {
  std::optional<QMarginsF> given;
  const QVariantList edges = listOf(insets);
  // A list of any other length counts as no insets given, so a partial array is ignored as a whole
  // rather than filled with zeros.
  if (edges.size() == 4) {
    given = QMarginsF(edges[0].toReal(), edges[1].toReal(), edges[2].toReal(), edges[3].toReal());
  }
  const RowMetrics m = rowMetricsOf(dense, hasSubtitle, numberOf(minHeight), given);
  return {{"minHeight", m.minHeight},
          {"left", m.insets.left()},
          {"top", m.insets.top()},
          {"right", m.insets.right()},
          {"bottom", m.insets.bottom()},
          {"gap", m.gap},
          {"dividerStart", m.dividerStart},
          {"hoverActions", m.hoverActions},
          {"subtitleStyle", QVariant::fromValue(m.subtitle)}};
}

TextStyle RowRules::titleStyle(bool dense, const QVariant& unread) const {
  return rowTitleStyleOf(dense, unreadOf(unread));
}

bool RowRules::subtitleInInk(const QVariant& unread) const { return rowSubtitleInInk(unreadOf(unread)); }

bool RowRules::hoverStripShown(bool hovering, bool dense, bool hasHoverActions) const {
  return rowHoverStripShown(hovering, dense, hasHoverActions);
}

RowActionList* RowRules::hoverVerbsOf(RowActionList* actions) const {
  // The qualified name is needed because this method hides the free function of the same name. A
  // null list yields an empty result, so QML always receives an object.
  auto* verbs = new RowActionList(actions ? design::hoverVerbsOf(actions->actions()) : QList<RowAction>());
  // The new list has no parent and no pointer to it is kept here, so the JS garbage collector has
  // to be its owner; without this it could outlive its use.
  QQmlEngine::setObjectOwnership(verbs, QQmlEngine::JavaScriptOwnership);
  return verbs;
}

QVariantList RowRules::glyphsOf(RowActionList* actions) const {
  QVariantList glyphs;
  if (!actions) return glyphs;
  for (qsizetype i = 0; i < actions->actions().size(); ++i) {
    const RowAction& action = actions->actions()[i];
    // The index is the position in the full list, which runAction() expects back; it holds only
    // while the list stays unchanged.
    glyphs << QVariantMap{{"index", int(i)},
                          {"icon", action.icon},
                          {"label", action.label},
                          {"key", action.key},
                          {"destructive", action.destructive}};
  }
  return glyphs;
}

void RowRules::runAction(RowActionList* actions, int index) const {
  if (!actions || index < 0 || index >= actions->actions().size()) return;
  // Taken by value so that the callback stays alive while it runs, even if it changes or deletes
  // the list.
  const RowAction action = actions->actions()[index];
  if (action.onSelected) action.onSelected();
}

bool RowRules::isMenuKey(int key, int modifiers) const {
  return design::isMenuKey(key, Qt::KeyboardModifiers(modifiers));
}

qreal RowRules::bulkHeight(bool compact) const { return bulkToolbarHeight(compact); }
int RowRules::bulkVerbsShown() const { return kBulkVerbsShown; }

qreal PaneRules::headerHeight(bool compact, bool large, bool hasSubtitle, bool reservesSubtitle) const {
  return paneHeaderHeight(compact, large, hasSubtitle, reservesSubtitle);
}

TextStyle PaneRules::headerTitleStyle(bool compact, bool large) const { return paneHeaderTitleStyle(compact, large); }

qreal PaneRules::headerStartInset(bool hasLeadingButton, const QVariant& leadingInset) const {
  return paneHeaderStartInset(hasLeadingButton, numberOf(leadingInset));
}

PaneRules::TitleArea PaneRules::titleArea(bool hasTitleTap, bool hasTitleMenu, bool titleMenuOnTap) const {
  switch (paneHeaderTitleControl(hasTitleTap, hasTitleMenu, titleMenuOnTap)) {
    case TitleControl::door:
      return TitleDoor;
    case TitleControl::menu:
      return TitleMenu;
    case TitleControl::plain:
      break;
  }
  return PlainTitle;
}

bool PaneRules::showsChevron(bool hasTitleGlyph, bool hasTitleMenu, bool titleMenuOnTap) const {
  return paneHeaderShowsChevron(hasTitleGlyph, hasTitleMenu, titleMenuOnTap);
}

QQuickItem* PaneRules::activeHeaderAction(QQuickItem* item) const {
  QQuickWindow* window = item ? item->window() : nullptr;
  if (!window) return nullptr;
  QQuickItem* start = window->contentItem();
  QSet<QQuickItem*> seen;
  // The focus chain is a ring, so the walk ends on coming back to the content item. The seen set
  // also ends it when the chain loops without passing through the start again.
  for (QQuickItem* at = start->nextItemInFocusChain(true); at && at != start && !seen.contains(at);
       at = at->nextItemInFocusChain(true)) {
    seen.insert(at);
    if (!at->isVisible() || !at->isEnabled() || !at->activeFocusOnTab()) continue;
    // The nearest ancestor marked as a header action, or the item itself, decides. If that one is
    // inactive, the climb stops and the search moves on to the next item in the chain.
    for (QQuickItem* up = at; up; up = up->parentItem()) {
      if (up->property("headerAction").toBool()) {
        if (up->property("active").toBool()) return at;
        break;
      }
    }
  }
  return nullptr;
}

QString PaneRules::knownId(const QStringList& ids, const QString& id) const { return knownCategoryId(ids, id); }

QVariant PaneRules::splitKeyTarget(int key, const QStringList& ids, const QString& current) const {
  // Keys not listed stay `other` and come back as undefined, which tells the view to pass them on.
  // An empty id list gives undefined for the arrow keys too.
  SplitKey which = SplitKey::other;
  if (key == Qt::Key_Down) which = SplitKey::down;
  if (key == Qt::Key_Up) which = SplitKey::up;
  if (key == Qt::Key_Home) which = SplitKey::home;
  if (key == Qt::Key_End) which = SplitKey::end;
  const std::optional<QString> target = design::splitKeyTarget(which, ids, current);
  return target ? QVariant(*target) : QVariant();
}

QVariantList PaneRules::splitHeadings(const QVariantList& groups) const {
  QList<std::optional<QString>> given;
  for (const QVariant& group : groups) {
    const QString text = group.toString();
    // An empty string counts as ungrouped, just like undefined, so it never produces a heading
    // without text.
    given << (group.isValid() && !group.isNull() && !text.isEmpty() ? std::optional<QString>(text) : std::nullopt);
  }
  QVariantList headings;
  for (const SplitHeading& heading : splitHeadingsOf(given)) {
    // Indexed by SplitHeading::Kind, so the order here must match that enum; a new kind needs an
    // entry in the same place.
    static const char* const kinds[] = {"none", "heading", "gap"};
    headings << QVariantMap{
        {"kind", QString::fromLatin1(kinds[heading.kind])}, {"group", heading.group}, {"topInset", heading.topInset}};
  }
  return headings;
}

void PaneRules::selectInSplit(QQuickItem* item, const QString& id) const {
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    if (at->property("settingsSplit").toBool()) {
      // Called by name because the split is recognised by its property, not by a C++ type. The
      // argument is wrapped in a QVariant, the type that untyped parameters of QML functions have.
      // The innermost split wins, and the climb ends there.
      QMetaObject::invokeMethod(at, "selectCategory", Q_ARG(QVariant, QVariant(id)));
      return;
    }
  }
}

QVariantList PaneRules::segments(const QVariantList& options, const QVariant& selected, bool readOnly) const {
  QList<SegmentInput> inputs;
  for (const QVariant& option : options) {
    const QVariantMap fields = option.toMap();
    SegmentInput input;
    // Without the guard, an undefined selection would equal the missing value of an option that
    // has none, and that option would appear selected.
    input.matches = selected.isValid() && !selected.isNull() && fields.value("value") == selected;
    // An option that leaves this field out counts as enabled.
    input.enabled = fields.value("enabled", true).toBool();
    input.pending = fields.value("pending", false).toBool();
    inputs << input;
  }
  QVariantList states;
  for (const SegmentState& state : segmentStatesOf(inputs, readOnly)) {
    states << QVariantMap{{"selected", state.selected},
                          {"tappable", state.tappable},
                          {"struck", state.struck},
                          {"dimmed", state.dimmed},
                          {"accentDividerBefore", state.accentDividerBefore}};
  }
  return states;
}

QVariantMap PaneRules::furnitureTone(int tone, bool enabled) const {
  // The clamp keeps a stray number inside the enum: -1 becomes plain and 7 becomes caution. The
  // cast relies on the QML enum listing its tones in the same order as FurnitureTone, and a fifth
  // tone would need the upper bound raised.
  const ToneColors colors = furnitureToneColors(static_cast<FurnitureTone>(std::clamp(tone, 0, 3)), enabled);
  return {{"foreground", colors.foreground}, {"foregroundAlpha", colors.foregroundAlpha},
          {"ground", colors.ground},         {"groundAlpha", colors.groundAlpha},
          {"outline", colors.outline},       {"outlineAlpha", colors.outlineAlpha}};
}

}  // namespace ravok::design
