#pragma once
// The chat screens as the router shows them: the chats branch at "/home" (the full list on a
// compact window, the chat workspace otherwise: list column, the selected conversation's header
// and body, the group-info pane), and the route "/chat/:conversationId" (the full-window chat page
// on a compact window; on a wide one it bounces: the workspace selects the conversation and the
// router goes home). Each conversation on screen gets its own thread holder from the registry's
// factory, its page body, thread rows and header, and is recorded as shown in the content panes
// while it lives. One `ChatWorkspaceCubit` serves the app run, so the selection survives switching
// the shell's branches. A conversation opened (selected in the workspace, or its compact page) has
// its composer take the keyboard focus once it shows.
//
// Main thread. The services are the registry's, looked up when the first screen is made; every
// object here is owned by its page's view model and goes with it.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>

#include "app/service_registry.h"
#include "core/lifecycle/idle_inhibitor.h"
#include "features/chat/chat_view_model.h"
#include "features/conversations/chat_workspace_view_model.h"
#include "features/conversations/conversation_header_view_model.h"
#include "features/conversations/conversation_list_view_model.h"
#include "features/conversations/group_info_view_model.h"
#include "features/home/shell_sources.h"
#include "shared/conversations/conversation_facts.h"

namespace ravok::app {

class PeoplePages;

class ChatScreens;

// One conversation on screen: its header and its body, over the conversation's own thread holder.
class ChatContentModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat screens")
  Q_PROPERTY(QString conversationId READ conversationId CONSTANT FINAL)
  Q_PROPERTY(ravok::conversations::ConversationHeaderViewModel* header READ header NOTIFY headerChanged FINAL)
  Q_PROPERTY(ravok::chats::ChatViewModel* chat READ chat CONSTANT FINAL)

 public:
  // `parts` holds the body and what it is made over; it goes when this does, after the header.
  ChatContentModel(QString conversationId, chats::ChatViewModel* chat, std::shared_ptr<void> parts,
                   QObject* parent = nullptr);
  ~ChatContentModel() override;
  QString conversationId() const { return conversationId_; }
  conversations::ConversationHeaderViewModel* header() const { return header_; }
  chats::ChatViewModel* chat() const { return chat_; }
  // A new header for new facts (the compact page's, once the store answered); owned here.
  void setHeader(conversations::ConversationHeaderViewModel* header);

 signals:
  void headerChanged();

 private:
  QString conversationId_;
  chats::ChatViewModel* chat_;
  std::shared_ptr<void> parts_;
  QPointer<conversations::ConversationHeaderViewModel> header_;
};

// The chats branch at "/home".
class ChatsPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat screens")
  // Below 720 by 480 the branch shows the full list; the view tells the window's size.
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY compactChanged FINAL)
  Q_PROPERTY(bool compact READ compact NOTIFY compactChanged FINAL)
  Q_PROPERTY(ravok::conversations::ConversationListViewModel* list READ list CONSTANT FINAL)
  Q_PROPERTY(ravok::conversations::ConversationListViewModel* column READ column CONSTANT FINAL)
  Q_PROPERTY(ravok::conversations::ChatWorkspaceViewModel* workspace READ workspace CONSTANT FINAL)
  Q_PROPERTY(ravok::app::ChatContentModel* content READ content NOTIFY contentChanged FINAL)
  Q_PROPERTY(ravok::conversations::GroupInfoViewModel* groupInfo READ groupInfo NOTIFY contentChanged FINAL)

 public:
  ChatsPageModel(ChatScreens& screens, QObject* parent);
  ~ChatsPageModel() override;

  QSizeF windowSize() const { return windowSize_; }
  void setWindowSize(QSizeF size);
  bool compact() const;
  conversations::ConversationListViewModel* list() const { return list_; }
  conversations::ConversationListViewModel* column() const { return column_; }
  conversations::ChatWorkspaceViewModel* workspace() const { return workspace_; }
  ChatContentModel* content() const { return content_; }
  conversations::GroupInfoViewModel* groupInfo() const { return groupInfo_; }

 signals:
  void compactChanged();
  void contentChanged();

 private:
  void follow();

  ChatScreens& screens_;
  QSizeF windowSize_{1100, 720};
  conversations::ConversationListViewModel* list_ = nullptr;
  conversations::ConversationListViewModel* column_ = nullptr;
  conversations::ChatWorkspaceViewModel* workspace_ = nullptr;
  QPointer<ChatContentModel> content_;
  QPointer<conversations::GroupInfoViewModel> groupInfo_;
};

// The route "/chat/:conversationId".
class ChatPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat screens")
  // A wide window shows the conversation in the workspace instead: the view calls bounce() after
  // its first frame.
  Q_PROPERTY(bool bounces READ bounces CONSTANT FINAL)
  Q_PROPERTY(ravok::app::ChatContentModel* content READ content CONSTANT FINAL)

 public:
  ChatPageModel(ChatScreens& screens, QString conversationId, bool bounces, QObject* parent);

  bool bounces() const { return bounces_; }
  ChatContentModel* content() const { return content_; }
  Q_INVOKABLE void bounce();
  Q_INVOKABLE void back();

 private:
  QCoro::Task<void> hydrate();

  ChatScreens& screens_;
  QString conversationId_;
  bool bounces_ = false;
  ChatContentModel* content_ = nullptr;
};

// What the chat screens are made over.
struct ChatScreensParts {
  conversations::ConversationsEnv env;
  conversations::ConversationListSource& list;
  conversations::GroupInfoService& groups;
  // The window's size now.
  std::function<QSizeF()> windowSize;
  std::function<void(const QString&)> copyToClipboard;
  // Tests make a conversation's content over fakes; none: over the registry's services.
  std::function<ChatContentModel*(const QString& conversationId, std::optional<conversations::ConversationFacts> facts,
                                  bool wide, std::function<void()> onGroupInfo, QObject* parent)>
      makeContent;
  std::function<QCoro::Task<std::optional<storage::Conversation>>(QString conversationId)> readConversation;
  // The list's start-chat and new-group flows, over the asking view.
  std::function<void(QObject* parent)> startChat;
  std::function<void(QObject* parent)> newGroup;
  // The app run's one workspace holder; none: the screens hold their own.
  conversations::ChatWorkspaceCubit* workspace = nullptr;
  // Holds the screen awake while a video plays in a viewer; none keeps nothing awake.
  lifecycle::IdleInhibitor* awake = nullptr;
  // The people screens: a blocked peer's banner and the report sheet; none offers neither.
  PeoplePages* people = nullptr;
};

// The shell's way into the workspace (the command menu opens a conversation there).
class CubitWorkspaceSource final : public home::ChatWorkspaceSource {
 public:
  explicit CubitWorkspaceSource(conversations::ChatWorkspaceCubit& cubit) : cubit_(&cubit) {}
  void selectConversation(const QString& conversationId) override {
    if (cubit_) cubit_->select(conversationId);
  }

 private:
  QPointer<conversations::ChatWorkspaceCubit> cubit_;
};

// The call screens have not landed: no call is held and placing one does nothing.
class NoCalls final : public conversations::CallBloc {
 public:
  bool holdsCall() const override { return false; }
  void placeCall(QString, QString, std::optional<QString>, bool) override {}
};

class ChatScreens {
 public:
  struct Services;

  ChatScreens(ServiceRegistry& registry, ChatScreensParts parts);
  ~ChatScreens();

  conversations::ChatWorkspaceCubit& workspace() { return parts_.workspace ? *parts_.workspace : ownWorkspace_; }
  const conversations::ConversationsEnv& env() const { return parts_.env; }
  conversations::ConversationListSource& list() { return parts_.list; }
  bool compactWindow() const;

  // A conversation's content: its holder, body and header. `onGroupInfo` is the header's group-info
  // button (none opens the group info page).
  ChatContentModel* content(const QString& conversationId, std::optional<conversations::ConversationFacts> facts,
                            bool wide, std::function<void()> onGroupInfo, QObject* parent);
  conversations::ConversationHeaderViewModel* header(const QString& conversationId,
                                                     const conversations::ConversationFacts& facts, bool dense,
                                                     std::function<void()> onGroupInfo, QObject* parent);
  conversations::GroupInfoViewModel* groupInfo(const QString& conversationId, QObject* parent);
  ChatsPageModel* chatsPage(QObject* parent) { return new ChatsPageModel(*this, parent); }
  ChatPageModel* chatPage(const QString& conversationId, QObject* parent);
  // Places a call from the conversation (its refusals as failure toasts while `context` lives).
  QCoro::Task<void> placeCall(QPointer<QObject> context, QString conversationId, bool video);
  // The stored conversations row; none when the store holds none or cannot be read.
  QCoro::Task<std::optional<storage::Conversation>> storedConversation(QString conversationId);
  conversations::ConversationListViewModel* listView(bool dense, QObject* parent);
  Services& services();
  // A chat's objects are not children of its page: they go a moment after the views that read them
  // (a thread's list releases its pooled rows only after the list itself), and at the latest with
  // these screens, before the services they point at.
  void retire(QObject* object);

 private:
  ServiceRegistry& registry_;
  ChatScreensParts parts_;
  conversations::ChatWorkspaceCubit ownWorkspace_;
  NoCalls calls_;
  std::unique_ptr<Services> services_;
  QObject retirer_;
  QList<QPointer<QObject>> retiring_;
};

}  // namespace ravok::app
