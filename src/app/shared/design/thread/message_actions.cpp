/*
 * Turns the callbacks a thread supplies into menu rows, hover glyphs and a reaction choice, then
 * shows them. `MessageActions::of` decides what exists, while `showMessageActions` adds what
 * depends on the moment: the selection copy and the quick reactions. An empty callback means the
 * verb does not apply and gets no row, so callers leave it unset rather than pass one that does
 * nothing.
 */
#include "shared/design/thread/message_actions.h"

namespace ravok::design {

namespace {

// Label, icon and key are set in one place. `destructive` is passed as true for Cancel upload and
// Delete.
RowAction verb(const char* label, const char* icon, const char* key, std::function<void()> run,
               bool destructive = false) {
  RowAction action;
  action.label = qtTrId(label);
  action.icon = QString::fromLatin1(icon);
  action.key = QString::fromLatin1(key);
  action.onSelected = std::move(run);
  action.destructive = destructive;
  return action;
}

}  // namespace

RowAction copyTextAction(const QString& text, std::function<void(const QString&)> copy) {
  return verb("messageMenuCopyText", "content_copy", "message-menu-copy", [text, copy] {
    // `copy` may be empty; choosing the action then does nothing.
    if (copy) copy(text);
  });
}

RowAction copySelectionAction(const QString& selected, std::function<void(const QString&)> copy) {
  return verb("messageMenuCopySelection", "content_copy", "message-menu-copy-selection", [selected, copy] {
    if (copy) copy(selected);
  });
}

QList<RowAction> withSelectionCopy(QList<RowAction> actions, bool messageSelected, const QString& selected,
                                   std::function<void(const QString&)> copy) {
  // The list is returned unchanged when this message holds no part of the selection or the
  // selected text is empty.
  if (!messageSelected || selected.isEmpty()) return actions;
  actions.prepend(copySelectionAction(selected, std::move(copy)));
  return actions;
}

MessageActions MessageActions::of(MessageVerbs verbs) {
  MessageActions made;
  std::optional<RowAction> reply, copy, forward, retry;
  // The assignment inside the expression keeps a copy of the row, so the glyph chosen below has
  // the same label, key and callback as the menu entry.
  if (verbs.onReply) made.menu << *(reply = verb("messageMenuReply", "reply", "message-menu-reply", verbs.onReply));
  if (verbs.copyText) made.menu << *(copy = copyTextAction(*verbs.copyText, verbs.copy));
  if (verbs.onEdit) made.menu << verb("messageMenuEdit", "edit", "message-menu-edit", verbs.onEdit);
  if (verbs.onForward)
    made.menu << *(forward = verb("messageMenuForward", "forward", "message-menu-forward", verbs.onForward));
  if (verbs.onRetry) made.menu << *(retry = verb("messageMenuRetry", "refresh", "message-menu-retry", verbs.onRetry));
  if (verbs.onReport) made.menu << verb("messageMenuReport", "flag", "message-menu-report", verbs.onReport);
  if (verbs.onCancelUpload)
    made.menu << verb("messageMenuCancelUpload", "close", "message-menu-cancel-upload", verbs.onCancelUpload, true);
  if (verbs.onDelete) made.menu << verb("messageMenuDelete", "delete", "message-menu-delete", verbs.onDelete, true);
  // A message's chips stay while it holds reactions even where nothing may be added: the user's own
  // may still be taken back. The React glyph and the sheet's quick row only where one may be added.
  if (verbs.reactions && (verbs.reactions->any() || !verbs.reactions->tallies.empty()))
    made.reactions = verbs.reactions;

  // `reactions` can be set for its tallies alone, so `any()` is asked again before the glyph is
  // added.
  if (made.reactions && made.reactions->any())
    made.glyphs << verb("messageMenuReact", "add_reaction", "message-menu-react", verbs.onReact);
  // Fills the places left in order of preference. With React, Reply and Copy text on offer, the
  // glyphs are React and Reply; without React, they are Reply and Copy text.
  for (const std::optional<RowAction>& candidate : {reply, copy, forward, retry})
    if (candidate && made.glyphs.size() < 2) made.glyphs << *candidate;
  return made;
}

QCoro::Task<void> showMessageActions(OverlayPresenter& overlays, MessageMenuSpec overlay) {
  RowActionsSpec menu;
  menu.context = overlay.context;
  menu.actions = withSelectionCopy(overlay.actions.menu, overlay.messageSelected, overlay.selectedText, overlay.copy);
  menu.at = overlay.at;
  // The slot is built when a reaction may be added, the caller gave a builder and the actions will
  // open as a sheet. Otherwise it stays unset and the rows are shown without it.
  if (overlay.actions.reactions && overlay.actions.reactions->any() && overlay.quickReactions &&
      rowActionsOpenAsSheet(overlay.at, overlay.window))
    menu.parts.slot = overlay.quickReactions(*overlay.actions.reactions);
  co_await overlays.showRowActions(std::move(menu));
}

QCoro::Task<bool> confirmMessageDelete(OverlayPresenter& overlays) {
  ConfirmSpec overlay;
  overlay.title = qtTrId("messageDeleteTitle");
  overlay.message = qtTrId("messageDeleteBody");
  overlay.confirmLabel = qtTrId("messageMenuDelete");
  const bool confirmed = co_await overlays.showConfirm(std::move(overlay));
  co_return confirmed;
}

}  // namespace ravok::design
