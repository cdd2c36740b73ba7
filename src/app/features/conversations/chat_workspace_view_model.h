#pragma once
// What the chat workspace's view binds to: the arrangement for its width, the content (chat,
// waiting surface or placeholder), the selected row's id and title, the group-info pane and
// whether it floats, and the back button of the single arrangement. It reads the workspace's
// holder and a conversation list state, and reconciles the selection with the listed rows on the
// next turn of the event loop, never in the middle of a change.
//
// Main thread; nothing here fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>

#include "features/conversations/chat_workspace_cubit.h"

namespace ravok::conversations {

class ChatWorkspaceViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the composition")
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed FINAL)
  // "single", "split" or "docked".
  Q_PROPERTY(QString arrangement READ arrangement NOTIFY changed FINAL)
  // "chat", "waiting" or "placeholder".
  Q_PROPERTY(QString content READ content NOTIFY changed FINAL)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed FINAL)
  Q_PROPERTY(bool paneShown READ paneShown NOTIFY changed FINAL)
  Q_PROPERTY(bool paneDocked READ paneDocked NOTIFY changed FINAL)
  Q_PROPERTY(bool listShown READ listShown NOTIFY changed FINAL)
  Q_PROPERTY(bool backButton READ backButton NOTIFY changed FINAL)

 public:
  // `list` gives the conversation list's current state; `listChanged` is signalled on each new one.
  ChatWorkspaceViewModel(ChatWorkspaceCubit& cubit, std::function<ConversationListState()> list,
                         QObject* parent = nullptr);

  // Every new state of the conversation list.
  void listChanged();

  double width() const { return width_; }
  void setWidth(double width);
  QString arrangement() const;
  QString content() const;
  QString selectedId() const { return cubit_.state().selectedId.value_or(QString()); }
  bool paneShown() const { return layout_.paneShown; }
  bool paneDocked() const { return layout_.paneDocked; }
  bool listShown() const { return layout_.listShown; }
  bool backButton() const { return layout_.backButton; }
  const WorkspaceLayout& layout() const { return layout_; }

  Q_INVOKABLE void select(const QString& id) { cubit_.select(id); }
  Q_INVOKABLE void back() { cubit_.clear(); }
  Q_INVOKABLE void toggleInfo() { cubit_.toggleInfo(); }
  Q_INVOKABLE void closeInfo() { cubit_.closeInfo(); }
  // Escape: closes the pane only while it floats; answers whether it did.
  Q_INVOKABLE bool escape();

 signals:
  void changed();

 private:
  void relayout();

  ChatWorkspaceCubit& cubit_;
  std::function<ConversationListState()> list_;
  double width_ = 1200;
  WorkspaceLayout layout_;
};

}  // namespace ravok::conversations
