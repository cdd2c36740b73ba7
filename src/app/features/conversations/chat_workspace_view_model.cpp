/*
 * Keeps a computed workspace layout for the view and recomputes it when the cubit, the width or
 * the list changes. Cubit changes arrive by signal, whereas the list is pulled through a function,
 * so its owner must call listChanged. Each relayout may schedule a reconcile, which can clear the
 * selection and so cause one more relayout.
 */
#include "features/conversations/chat_workspace_view_model.h"

#include <QTimer>

namespace ravok::conversations {

ChatWorkspaceViewModel::ChatWorkspaceViewModel(ChatWorkspaceCubit& cubit, std::function<ConversationListState()> list,
                                               QObject* parent)
    : QObject(parent), cubit_(cubit), list_(std::move(list)) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &ChatWorkspaceViewModel::relayout);
  // Fills the layout before anything reads it; the list function must therefore be callable during
  // construction.
  relayout();
}

void ChatWorkspaceViewModel::listChanged() { relayout(); }

void ChatWorkspaceViewModel::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  relayout();
}

QString ChatWorkspaceViewModel::arrangement() const {
  switch (layout_.arrangement) {
    case WorkspaceArrangement::docked:
      return QStringLiteral("docked");
    case WorkspaceArrangement::split:
      return QStringLiteral("split");
    case WorkspaceArrangement::single:
      break;
  }
  return QStringLiteral("single");
}

QString ChatWorkspaceViewModel::content() const {
  switch (layout_.content) {
    case WorkspaceLayout::Content::chat:
      return QStringLiteral("chat");
    case WorkspaceLayout::Content::waiting:
      return QStringLiteral("waiting");
    case WorkspaceLayout::Content::placeholder:
      break;
  }
  return QStringLiteral("placeholder");
}

bool ChatWorkspaceViewModel::escape() {
  if (!escapeClosesPane(layout_)) return false;
  // No relayout call is needed, because the cubit's state change triggers it. The true result
  // tells the caller that the key was used.
  cubit_.closeInfo();
  return true;
}

void ChatWorkspaceViewModel::relayout() {
  layout_ = workspaceLayout(cubit_.state(), list_(), width_);
  if (layout_.reconcileIds) {
    // After the change that brought it, so that no state is emitted in the middle of one.
    QPointer<ChatWorkspaceCubit> cubit(&cubit_);
    // Copied because another relayout may replace layout_ before the timer fires. The timer's
    // context object drops the call if this view model is gone, and the QPointer covers the cubit.
    // The cycle ends by itself: a kept selection changes no state, and a cleared one yields no
    // ids.
    std::vector<QString> ids = *layout_.reconcileIds;
    QTimer::singleShot(0, this, [cubit, ids] {
      if (cubit) cubit->reconcile(ids);
    });
  }
  emit changed();
}

}  // namespace ravok::conversations
