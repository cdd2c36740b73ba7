#pragma once
// The chat workspace of wide windows: which conversation is selected and whether the group-info
// pane is wanted (one holder per app run, so the selection survives switching branches), and the
// pure rules of what the workspace shows: the arrangement by width, the waiting surface, the
// placeholder and the pane. `ChatWorkspaceBounce` is what the chat route becomes on a wide window:
// it selects the conversation here and sends the router home.
//
// Main thread. Nothing here fails; a reconcile that arrives after the holder closed is skipped.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/state_holder.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "shared/design/widgets/selection_controller.h"

namespace ravok::conversations {

struct ChatWorkspaceState {
  std::optional<QString> selectedId;
  bool infoOpen = false;
  bool operator==(const ChatWorkspaceState&) const = default;
};

class ChatWorkspaceCubit final : public Cubit<ChatWorkspaceState> {
 public:
  explicit ChatWorkspaceCubit(QObject* parent = nullptr);

  void select(const QString& id);
  void clear();
  // The ids of the listed rows: drops a selection that was listed since it was made and is gone now.
  void reconcile(const std::vector<QString>& listedIds);
  void toggleInfo();
  void closeInfo();

 private:
  design::ListBackedSelection tracker_;
};

enum class WorkspaceArrangement { single, split, docked };

constexpr int kWorkspaceSplitWidth = 760;
constexpr int kWorkspaceDockedWidth = 1000;
constexpr int kWorkspaceListWidth = 280;
constexpr int kWorkspacePaneWidth = 240;

WorkspaceArrangement arrangementFor(double width);

// What the workspace shows for a state of the holder and of the conversation list.
struct WorkspaceLayout {
  enum class Content { chat, waiting, placeholder };
  WorkspaceArrangement arrangement = WorkspaceArrangement::single;
  Content content = Content::placeholder;
  std::optional<ConversationListRow> selectedRow;
  bool paneShown = false;   // the group-info pane
  bool paneDocked = false;  // beside the chat, without a shadow; otherwise it floats and Escape closes it
  bool listShown = true;    // false when the single arrangement shows the chat alone
  bool backButton = false;  // the chat's own way back to the list (single arrangement)
  // The ids to reconcile with after the frame; none when there is nothing to reconcile.
  std::optional<std::vector<QString>> reconcileIds;
};

WorkspaceLayout workspaceLayout(const ChatWorkspaceState& state, const ConversationListState& list, double width);

// Escape closes the pane only while it floats over the chat.
bool escapeClosesPane(const WorkspaceLayout& layout);

// The chat route on a wide window: select the conversation, then go to "/home". `mounted` is asked
// after the first frame; nothing happens once it answers false.
void bounceToWorkspace(ChatWorkspaceCubit& cubit, const QString& conversationId, const std::function<bool()>& mounted,
                       const std::function<void(const QString&)>& go);

}  // namespace ravok::conversations
