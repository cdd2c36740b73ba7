#pragma once
// Group info, as a page ("/group/:id/info") or the body of the wide workspace's context pane: the
// group's picture, name and members; for its admin the invite link, rename, picture set and
// remove, adding and removing members; for everyone leaving. Leaving and removing set `busy`, so
// a second press while one runs does nothing; the picture actions do nothing while busy; rename,
// add and invite ignore it. Adding sends only people who are not members yet. Every failure is a
// toast and the body keeps its content; a failed load (also a reload after a member change) shows
// the error panel with "Try again". Names from the service are plain text.
//
// Main thread. Answers that arrive after the view model went are dropped.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "core/network/conversation_api.h"
#include "features/conversations/conversations_env.h"
#include "shared/design/faces/face_services.h"

namespace ravok::conversations {

// What group info asks of the service and the store.
class GroupInfoService {
 public:
  virtual ~GroupInfoService() = default;
  virtual QCoro::Task<std::optional<QString>> ownUserId() = 0;
  virtual QCoro::Task<std::optional<QString>> storedGroupName(QString conversationId) = 0;
  // The members as the service lists them, recorded in the face directory.
  virtual QCoro::Task<QList<network::ConversationMember>> members(QString conversationId) = 0;
  // At the service, then in the stored row.
  virtual QCoro::Task<void> rename(QString conversationId, QString name) = 0;
  // The invite URL.
  virtual QCoro::Task<QString> createInvite(QString conversationId) = 0;
  virtual QCoro::Task<void> addMembers(QString conversationId, QStringList userIds) = 0;
  virtual QCoro::Task<void> removeMember(QString conversationId, QString userId) = 0;
  virtual QCoro::Task<void> leave(QString conversationId, QString ownUserId) = 0;
  // Deletes the picture and refreshes the conversation list.
  virtual QCoro::Task<void> removePicture(QString conversationId) = 0;
  virtual void copyToClipboard(const QString& text) = 0;
};

class GroupInfoViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The group info page and the workspace's pane make their view model")
  Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(QVariantList members READ members NOTIFY changed)
  Q_PROPERTY(bool inPane READ inPane CONSTANT)

 public:
  // `onClose`: the page pops its route, the pane closes. `faces` (may be null) tells whether the
  // group has a picture.
  GroupInfoViewModel(ConversationsEnv env, GroupInfoService& service, design::FaceDirectory* faces,
                     QString conversationId, bool inPane, std::function<void()> onClose, QObject* parent = nullptr);

  QString conversationId() const { return conversationId_; }
  bool loading() const { return loading_; }
  bool failed() const { return loadError_.has_value(); }
  QString loadError() const;
  bool busy() const { return busy_; }
  bool isAdmin() const;
  bool hasPicture() const { return hasPicture_; }
  QString title() const;
  QString countLine() const;
  QVariantList members() const;
  bool inPane() const { return inPane_; }

  Q_INVOKABLE void load();
  // The page's back button.
  Q_INVOKABLE void back() {
    if (onClose_) onClose_();
  }
  Q_INVOKABLE void inviteLink();
  Q_INVOKABLE void renameGroup();
  Q_INVOKABLE void setPicture();
  Q_INVOKABLE void removePicture();
  Q_INVOKABLE void addMember();
  Q_INVOKABLE void leave();
  Q_INVOKABLE void removeMember(const QString& userId);
  // The picture menu: set or replace, and remove when there is a picture.
  Q_INVOKABLE ravok::design::RowActionList* pictureMenu();
  // A member's menu: "Remove member" for the admin on others, else nothing.
  Q_INVOKABLE ravok::design::RowActionList* memberMenu(const QString& userId);

 signals:
  void changed();

 private:
  QCoro::Task<void> runLoad();
  QCoro::Task<void> runRename();
  QCoro::Task<void> runInvite();
  QCoro::Task<void> runAdd();
  QCoro::Task<void> runLeave();
  QCoro::Task<void> runRemove(QString userId, QString name);
  QCoro::Task<void> runSetPicture();
  QCoro::Task<void> runRemovePicture();
  void toastFailure(const std::exception_ptr& error, const char* fallbackId);
  QString memberName(const network::ConversationMember& member) const;
  void setBusy(bool busy);

  ConversationsEnv env_;
  GroupInfoService& service_;
  QString conversationId_;
  bool inPane_;
  std::function<void()> onClose_;
  std::optional<QList<network::ConversationMember>> members_;
  std::optional<QString> ownId_;
  std::optional<QString> groupName_;
  std::optional<QString> loadError_;
  bool loading_ = true;
  bool busy_ = false;
  bool hasPicture_ = false;
  design::FaceWatch stampWatch_;
  Subscription presenceWatch_;
};

}  // namespace ravok::conversations
