#pragma once
// The verbs of a message, the same in every thread: the thread says which apply (a callback per
// verb, the text to copy, the reaction choice) and `MessageActions::of` turns them into the menu in
// its fixed order (Reply, Copy text, Edit, Forward, Retry, Report, Cancel upload, Delete), at most
// two hover glyphs (React first when a reaction is offered, then the first of Reply, Copy text,
// Forward and Retry) and the reaction choice. `showMessageActions` opens the menu at the pointer
// (desktop) or the actions sheet (compact windows, with the quick reactions on top), with "Copy"
// of the current selection first when part of this message is selected.
//
// Main thread. Texts come from the installed table.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/thread/reactions.h"

namespace ravok::design {

struct MessageVerbs {
  std::optional<QString> copyText;
  std::function<void()> onReply;
  std::function<void()> onEdit;
  std::function<void()> onForward;
  std::function<void()> onRetry;
  std::function<void()> onReport;
  std::function<void()> onCancelUpload;
  std::function<void()> onDelete;
  std::optional<ReactionChoice> reactions;
  // What "Copy text" does with the text (the clipboard and its toast).
  std::function<void(const QString&)> copy;
  // What the React glyph does (the reaction popover, held open by the hover bar).
  std::function<void()> onReact;
};

struct MessageActions {
  QList<RowAction> menu;
  QList<RowAction> glyphs;  // at most two
  std::optional<ReactionChoice> reactions;

  bool isEmpty() const { return menu.isEmpty() && glyphs.isEmpty(); }
  static MessageActions of(MessageVerbs verbs);
};

// "Copy text": copies the message's text.
RowAction copyTextAction(const QString& text, std::function<void(const QString&)> copy);
// "Copy": copies the selection.
RowAction copySelectionAction(const QString& selected, std::function<void(const QString&)> copy);
// `actions` with "Copy" of `selected` first, when the message holds part of a non-empty selection.
QList<RowAction> withSelectionCopy(QList<RowAction> actions, bool messageSelected, const QString& selected,
                                   std::function<void(const QString&)> copy);

// What the actions sheet puts in its slot: the quick reactions of the choice.
using QuickReactionsSlot = std::function<OverlayContent(const ReactionChoice&)>;

struct MessageMenuSpec {
  QPointer<QQuickItem> context;
  MessageActions actions;
  std::optional<QPointF> at;
  QSizeF window;
  // This message holds part of the selection, and the selection's text.
  bool messageSelected = false;
  QString selectedText;
  std::function<void(const QString&)> copy;
  QuickReactionsSlot quickReactions;
};

// Opens the menu or sheet; completes once it closed and the chosen verb was started.
QCoro::Task<void> showMessageActions(OverlayPresenter& overlays, MessageMenuSpec overlay);
// "Delete message?", destructive; true when confirmed.
QCoro::Task<bool> confirmMessageDelete(OverlayPresenter& overlays);

}  // namespace ravok::design
