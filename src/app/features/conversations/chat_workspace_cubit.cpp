/*
 * Holds the selected conversation and the wish for an info pane, and computes from them, the list
 * state and the window width what the workspace shows. Each selection change restarts the tracker,
 * which reconcile later consults to decide whether a missing row means the selection is gone.
 * workspaceLayout changes nothing itself: it returns the listed ids, and its caller passes them to
 * reconcile afterwards.
 */
#include "features/conversations/chat_workspace_cubit.h"

#include <algorithm>

namespace ravok::conversations {

ChatWorkspaceCubit::ChatWorkspaceCubit(QObject* parent)
    : Cubit<ChatWorkspaceState>(QStringLiteral("ChatWorkspaceCubit"), ChatWorkspaceState{}, parent) {}

void ChatWorkspaceCubit::select(const QString& id) {
  if (state().selectedId == id) return;
  // Restarted before the state changes, so that listeners of the new selection do not meet the
  // history of the old one.
  tracker_.restart();
  setState(ChatWorkspaceState{id, state().infoOpen});
}

void ChatWorkspaceCubit::clear() {
  if (!state().selectedId) return;
  tracker_.restart();
  // The pane wish outlives the selection, so the next group selected shows its pane again.
  setState(ChatWorkspaceState{std::nullopt, state().infoOpen});
}

void ChatWorkspaceCubit::reconcile(const std::vector<QString>& listedIds) {
  if (isClosed() || !state().selectedId) return;
  const bool listed = std::find(listedIds.begin(), listedIds.end(), *state().selectedId) != listedIds.end();
  // The tracker is asked even when the row is listed, since that is how it learns the selection
  // has been seen. A new selection c survives the list a, b; once a, b, c has been reported, a
  // later a, b clears it.
  if (tracker_.forgets(listed)) clear();
}

void ChatWorkspaceCubit::toggleInfo() { setState(ChatWorkspaceState{state().selectedId, !state().infoOpen}); }

void ChatWorkspaceCubit::closeInfo() {
  if (!state().infoOpen) return;
  setState(ChatWorkspaceState{state().selectedId, false});
}

// The wider limit is tested first, and both limits are inclusive: 1000 is docked, 999 and 760 are
// split, 759 is single.
WorkspaceArrangement arrangementFor(double width) {
  if (width >= kWorkspaceDockedWidth) return WorkspaceArrangement::docked;
  if (width >= kWorkspaceSplitWidth) return WorkspaceArrangement::split;
  return WorkspaceArrangement::single;
}

WorkspaceLayout workspaceLayout(const ChatWorkspaceState& state, const ConversationListState& list, double width) {
  WorkspaceLayout layout;
  layout.arrangement = arrangementFor(width);
  const auto* ready = std::get_if<ConversationListReady>(&list);
  if (state.selectedId && ready) {
    std::vector<QString> ids;
    ids.reserve(ready->rows.size());
    for (const ConversationListRow& row : ready->rows) {
      ids.push_back(row.id);
      if (!layout.selectedRow && row.id == *state.selectedId) layout.selectedRow = row;
    }
    // Set even when the ready list is empty, so a selection whose last row vanished can still be
    // dropped.
    layout.reconcileIds = std::move(ids);
  }
  // Covers a ready list that does not contain the selection yet, as well as one still loading.
  // With a failed list there is nothing to wait for, so the placeholder stays.
  const bool waiting = state.selectedId && !layout.selectedRow && !std::holds_alternative<ConversationListError>(list);
  if (layout.selectedRow) {
    layout.content = WorkspaceLayout::Content::chat;
  } else if (waiting) {
    layout.content = WorkspaceLayout::Content::waiting;
  }
  layout.paneShown = layout.selectedRow && layout.selectedRow->isGroup() && state.infoOpen;
  layout.paneDocked = layout.paneShown && layout.arrangement == WorkspaceArrangement::docked;
  const bool single = layout.arrangement == WorkspaceArrangement::single;
  // The list gives way only to an actual chat; while a selection is waiting in a narrow window,
  // the list remains and there is no back button.
  layout.listShown = !(single && layout.selectedRow);
  layout.backButton = single && layout.selectedRow.has_value();
  return layout;
}

bool escapeClosesPane(const WorkspaceLayout& layout) { return layout.paneShown && !layout.paneDocked; }

void bounceToWorkspace(ChatWorkspaceCubit& cubit, const QString& conversationId, const std::function<bool()>& mounted,
                       const std::function<void(const QString&)>& go) {
  if (!mounted()) return;
  // Selected before navigating, so the home page finds the selection already in place.
  cubit.select(conversationId);
  go(QStringLiteral("/home"));
}

}  // namespace ravok::conversations
