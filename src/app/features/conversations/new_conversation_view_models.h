#pragma once
// The ways a conversation is made and opened: start chat (a username looked up, or a user id taken
// as it is), new chat (the direct conversation made sure of at the service and in the store), group
// creation (a dialog on wide windows, two steps on compact ones) and `openCreatedConversation`, the
// one way a made or found conversation opens: back once, and once more if possible (else "/home"),
// then "/chat/<id>".
//
// Main thread. A body removed while it works drops the result.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <variant>

#include "core/network/user_api.h"
#include "features/conversations/conversations_env.h"

namespace ravok::conversations {

void openCreatedConversation(const ConversationsNavigation& navigation, const QString& conversationId);

// What the new-conversation flows ask of the service and the store.
class ConversationMaking {
 public:
  virtual ~ConversationMaking() = default;
  // GET "/v1/users/by-username/<name>": the trimmed, lower-cased name.
  virtual QCoro::Task<network::UserProfile> findByUsername(QString username) = 0;
  // Records the user's face (kind user, id and avatar stamp).
  virtual QCoro::Task<void> rememberUser(network::UserProfile profile) = 0;
  virtual QCoro::Task<QString> ensureDirectConversation(QString participantId) = 0;
  // May throw sync::GroupFormException.
  virtual QCoro::Task<QString> createGroupConversation(QStringList memberIds, QString name) = 0;
};

class StartChatViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Start chat makes its view model")
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)

 public:
  StartChatViewModel(ConversationsEnv env, ConversationMaking& making, bool inDialog,
                     std::function<void(QString userId)> onSubmit, std::function<void()> onCancel = {},
                     QObject* parent = nullptr);

  static bool isValidParticipantUuid(const QString& text);

  QString errorLine() const { return errorLine_ ? errorLine_(env_.texts()) : QString(); }
  bool busy() const { return busy_; }
  bool inDialog() const { return inDialog_; }

  Q_INVOKABLE void submit(const QString& text);
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  // Without an onSubmit or onCancel (the sheet): the user id, or nothing for "Cancel".
  void closeRequested(const QVariant& value);

 private:
  QCoro::Task<void> lookUp(QString username);
  void handOn(const QString& userId);

  ConversationsEnv env_;
  ConversationMaking& making_;
  bool inDialog_;
  std::function<void(QString)> onSubmit_;
  std::function<void()> onCancel_;
  // Chosen again in the current language each time it is read.
  std::function<QString(const l10n::AppLocalizations&)> errorLine_;
  bool busy_ = false;
};

// New chat: one attempt from the first frame; the id or the failure line.
QCoro::Task<std::variant<QString, QString>> runNewChat(ConversationsEnv env, ConversationMaking& making,
                                                       QString participantId);

class CreateGroupViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Group creation makes its view model")
  Q_PROPERTY(bool asDialog READ asDialog CONSTANT)
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The people screens' friend picker, embedded: its view and view model.
  Q_PROPERTY(QUrl pickerView READ pickerView CONSTANT)
  Q_PROPERTY(QObject* picker READ picker CONSTANT)

 public:
  CreateGroupViewModel(ConversationsEnv env, ConversationMaking& making, bool asDialog,
                       std::function<void(QString conversationId)> onCreated, QObject* parent = nullptr);

  bool asDialog() const { return asDialog_; }
  int step() const { return step_; }
  QString title() const;
  QString name() const { return name_; }
  void setName(const QString& name);
  QString errorLine() const { return errorLine_ ? errorLine_(env_.texts()) : QString(); }
  bool busy() const { return busy_; }
  QUrl pickerView() const { return picker_.url; }
  QObject* picker() const;
  QStringList picked() const { return picked_; }
  // The picker's selection, after every change.
  void setPicked(const QStringList& userIds);

  // Page form.
  Q_INVOKABLE void next();
  Q_INVOKABLE void back();
  Q_INVOKABLE void create();
  // The dialog's "Create" and Enter in its name field.
  Q_INVOKABLE void submit();

 signals:
  void changed();
  // Without an onCreated (the sheet): the new conversation's id.
  void closeRequested(const QVariant& value);

 private:
  QCoro::Task<void> runSubmit();

  ConversationsEnv env_;
  ConversationMaking& making_;
  bool asDialog_;
  std::function<void(QString)> onCreated_;
  int step_ = 0;
  QString name_;
  std::function<QString(const l10n::AppLocalizations&)> errorLine_;
  bool busy_ = false;
  design::OverlayContent picker_;
  QStringList picked_;
};

}  // namespace ravok::conversations
