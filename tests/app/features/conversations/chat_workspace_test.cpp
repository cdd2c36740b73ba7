// The chat workspace's holder and rules: selection, reconcile with the seen flag, the info pane,
// the arrangement boundaries and the bounce of the chat route.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/conversations/chat_workspace_cubit.h"

namespace ravok::conversations {
namespace {

// Sets only the id and the type. The type decides whether the info pane may show: a group has one,
// a direct chat does not.
ConversationListRow listed(const QString& id, const QString& type = "direct") {
  ConversationListRow row;
  row.id = id;
  row.convType = type;
  return row;
}

// Only the rows vary between tests; the other two fields are the same throughout.
ConversationListState readyWith(std::vector<ConversationListRow> rows) {
  return ConversationListReady{std::move(rows), nullptr, false};
}

TEST(ChatWorkspaceCubit, SelectingTheSelectedConversationEmitsNothingAndInfoOpenSurvivesSelection) {
  ChatWorkspaceCubit cubit;
  QSignalSpy changes(&cubit, &StateHolderBase::stateChanged);
  cubit.select("a");
  cubit.select("a");
  EXPECT_EQ(changes.count(), 1);
  cubit.toggleInfo();
  cubit.select("b");
  EXPECT_EQ(cubit.state(), (ChatWorkspaceState{QStringLiteral("b"), true}));
  cubit.closeInfo();
  cubit.closeInfo();
  cubit.clear();
  cubit.clear();
  EXPECT_EQ(cubit.state(), (ChatWorkspaceState{std::nullopt, false}));
  // Five changes: select a, toggle the info, select b, close the info, clear. The repeated select,
  // closeInfo and clear leave the state as it was and must not signal.
  EXPECT_EQ(changes.count(), 5);
}

// A selection missing from the list is dropped only if an earlier reconcile had found it there.
// Otherwise a conversation selected before the list has caught up would be lost at once.
TEST(ChatWorkspaceCubit, ReconcileKeepsANewSelectionUntilItWasListedOnce) {
  ChatWorkspaceCubit cubit;
  cubit.select("new");
  // Repeated misses do not add up: three passes without the id still leave it selected.
  for (int i = 0; i < 3; ++i) cubit.reconcile({"x", "y"});
  EXPECT_EQ(cubit.state().selectedId, "new");
  cubit.reconcile({"x", "new"});
  cubit.reconcile({"x", "new"});
  EXPECT_EQ(cubit.state().selectedId, "new");
  cubit.reconcile({"x"});  // deleted from the list after it had been in it
  EXPECT_EQ(cubit.state().selectedId, std::nullopt);

  // A new selection restarts the seen flag.
  cubit.select("a");
  cubit.reconcile({"a"});
  cubit.select("b");
  cubit.reconcile({"a"});
  // Had the flag carried over from a, this pass would have taken b for a deleted row and cleared
  // it.
  EXPECT_EQ(cubit.state().selectedId, "b");

  // After close, reconcile does nothing. On an open cubit the first call would mark b as seen and
  // the empty list would then clear it.
  cubit.close();
  cubit.reconcile({"b"});
  cubit.reconcile({});
  EXPECT_EQ(cubit.state().selectedId, "b");
}

// Checks both sides of each limit: single below 760, split from 760 to 999, docked from 1000.
TEST(ChatWorkspaceLayout, ArrangementBoundaries) {
  EXPECT_EQ(arrangementFor(759), WorkspaceArrangement::single);
  EXPECT_EQ(arrangementFor(760), WorkspaceArrangement::split);
  EXPECT_EQ(arrangementFor(999), WorkspaceArrangement::split);
  EXPECT_EQ(arrangementFor(1000), WorkspaceArrangement::docked);
}

TEST(ChatWorkspaceLayout, ContentPaneAndEscapeAsATable) {
  // The id z is left out on purpose, for the rows that select a conversation the list does not
  // hold.
  const auto list = readyWith({listed("d"), listed("g", "group")});
  const ConversationListState error = ConversationListError{};
  const ConversationListState loading = ConversationListLoading{};
  using Content = WorkspaceLayout::Content;
  // The list is held by pointer so that the rows can share the three states above. Escape is
  // expected exactly where the pane is shown but not docked.
  struct Case {
    const char* name;
    ChatWorkspaceState state;
    const ConversationListState* list;
    double width;
    Content content;
    bool pane, docked, listShown, back, escape;
  };
  // The widths pick the arrangement: 1200 is docked, 800 split and 700 single, where the list
  // gives way to the chat and a back button appears. An unlisted id waits while the list is ready
  // or loading, but falls back to the placeholder on an error.
  const Case cases[] = {
      {"nothing selected", {std::nullopt, true}, &list, 1200, Content::placeholder, false, false, true, false, false},
      {"direct keeps the pane closed",
       {QStringLiteral("d"), true},
       &list,
       1200,
       Content::chat,
       false,
       false,
       true,
       false,
       false},
      {"group docked", {QStringLiteral("g"), true}, &list, 1200, Content::chat, true, true, true, false, false},
      {"group split floats", {QStringLiteral("g"), true}, &list, 800, Content::chat, true, false, true, false, true},
      {"group single", {QStringLiteral("g"), true}, &list, 700, Content::chat, true, false, false, true, true},
      {"info not wanted", {QStringLiteral("g"), false}, &list, 1200, Content::chat, false, false, true, false, false},
      {"not listed yet", {QStringLiteral("z"), false}, &list, 1200, Content::waiting, false, false, true, false, false},
      {"still loading",
       {QStringLiteral("z"), false},
       &loading,
       1200,
       Content::waiting,
       false,
       false,
       true,
       false,
       false},
      {"list error",
       {QStringLiteral("z"), false},
       &error,
       1200,
       Content::placeholder,
       false,
       false,
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    const WorkspaceLayout layout = workspaceLayout(c.state, *c.list, c.width);
    EXPECT_EQ(layout.content, c.content) << c.name;
    EXPECT_EQ(layout.paneShown, c.pane) << c.name;
    EXPECT_EQ(layout.paneDocked, c.docked) << c.name;
    EXPECT_EQ(layout.listShown, c.listShown) << c.name;
    EXPECT_EQ(layout.backButton, c.back) << c.name;
    EXPECT_EQ(escapeClosesPane(layout), c.escape) << c.name;
  }
  // Reconcile ids come only with a selection over a ready list.
  EXPECT_EQ(workspaceLayout({QStringLiteral("z"), false}, list, 1200).reconcileIds, (std::vector<QString>{"d", "g"}));
  EXPECT_FALSE(workspaceLayout({std::nullopt, false}, list, 1200).reconcileIds);
  // A loading list gives no ids at all rather than an empty set, which reconcile would take to
  // mean that a seen selection was deleted.
  EXPECT_FALSE(workspaceLayout({QStringLiteral("z"), false}, loading, 1200).reconcileIds);
}

// The mounted check guards both effects: when it answers false, neither the selection nor the
// route may change.
TEST(ChatWorkspaceBounce, SelectsAndGoesHomeOnlyWhileMounted) {
  ChatWorkspaceCubit cubit;
  QStringList went;
  const auto go = [&](const QString& path) { went << path; };
  bounceToWorkspace(
      cubit, "c1", [] { return false; }, go);
  EXPECT_EQ(cubit.state().selectedId, std::nullopt);
  EXPECT_TRUE(went.isEmpty());
  bounceToWorkspace(
      cubit, "c1", [] { return true; }, go);
  EXPECT_EQ(cubit.state().selectedId, "c1");
  EXPECT_EQ(went, QStringList{"/home"});
}

}  // namespace
}  // namespace ravok::conversations

#include "features/conversations/chat_workspace_view_model.h"
#include "support/task_helpers.h"

namespace ravok::conversations {
namespace {

// The view's model reconciles after the change, and Escape closes only a floating pane.
TEST(ChatWorkspaceViewModel, ReconcilesOnTheNextTurnAndEscapesOnlyAFloatingPane) {
  ChatWorkspaceCubit cubit;
  ConversationListState list = readyWith({listed("g", "group")});
  // The model reads the list through this callback, so assigning to the local variable changes
  // what it sees, and listChanged tells it to look again.
  ChatWorkspaceViewModel model(cubit, [&] { return list; });
  model.select("g");
  model.toggleInfo();
  EXPECT_EQ(model.content(), "chat");
  EXPECT_EQ(model.arrangement(), "docked");
  // A docked pane is part of the layout, so escape reports false and leaves it open. At width 800
  // the same pane floats, and escape closes it and reports true.
  EXPECT_FALSE(model.escape());
  model.setWidth(800);
  EXPECT_EQ(model.arrangement(), "split");
  EXPECT_TRUE(model.paneShown());
  EXPECT_TRUE(model.escape());
  EXPECT_FALSE(model.paneShown());

  list = readyWith({});  // the selected row was deleted
  model.listChanged();
  EXPECT_EQ(cubit.state().selectedId, "g");  // not in the middle of the change
  // The selection is cleared on a later turn of the event loop, which this wait keeps running;
  // only then does the content fall back to the placeholder.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return !cubit.state().selectedId; }));
  EXPECT_EQ(model.content(), "placeholder");
}

}  // namespace
}  // namespace ravok::conversations
