#pragma once
// Where the new-conversation flows open: on windows with desktop surfaces an adaptive sheet (start
// chat and new chat at most 420 wide, a new group at most 480), otherwise a page ("/chat/start",
// "/chat/new/<id>", "/group/create"). Start chat hands the user on to new chat; new chat and group
// creation open what they made with `openCreatedConversation`; a new chat that failed shows its
// line as a failure toast; a dismissed sheet does nothing, even when the conversation was made.
//
// Main thread. Each flow completes when its sheet has closed (at once for a page); `context` is
// the calling view: what follows a sheet happens only while it lives.

#include <QPointer>
#include <QUrl>

#include "features/conversations/new_conversation_view_models.h"

namespace ravok::conversations {

// What new chat shows while it works. In its sheet it closes with {"id"} or {"line"}; as the page
// "/chat/new/<id>" it opens the conversation, or shows the line as a failure toast and goes back.
class NewChatViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("New chat makes its view model")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)

 public:
  NewChatViewModel(ConversationsEnv env, ConversationMaking& making, QString participantId, bool inDialog,
                   QObject* parent = nullptr);
  bool inDialog() const { return inDialog_; }
  // Called by the view after its first frame.
  Q_INVOKABLE void start();
  // What the page does with the outcome (on the next loop turn: the move closes the page).
  void settlePage(const std::variant<QString, QString>& outcome);

 signals:
  void closeRequested(const QVariant& value);

 private:
  ConversationsEnv env_;
  ConversationMaking& making_;
  QString participantId_;
  bool inDialog_;
  bool started_ = false;
};

struct NewConversationFlows {
  ConversationsEnv env;
  ConversationMaking& making;
  std::function<bool()> desktopSurfaces;
};

QCoro::Task<void> showStartChat(NewConversationFlows flows, QPointer<QObject> context);
QCoro::Task<void> showNewChat(NewConversationFlows flows, QPointer<QObject> context, QString participantId);
QCoro::Task<void> showCreateGroup(NewConversationFlows flows, QPointer<QObject> context);

}  // namespace ravok::conversations
