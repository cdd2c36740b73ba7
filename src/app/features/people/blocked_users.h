#pragma once
// The people the user blocks: the "Blocked users" body (the settings workspace's pane, and the
// page "/settings/blocked" around it) and the banner a direct chat shows in its composer's place
// while its peer is blocked. Both follow the block list, whichever device made the change; the
// body starts a refresh from the service when it is made (a failed refresh shows nothing and the
// stored list stays).
//
// Main thread. Names are shown through the face directory's live names (plain text).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

#include "core/base/broadcast.h"
#include "core/sync/block_list.h"
#include "features/people/block_flow.h"
#include "features/people/people_env.h"
#include "features/people/people_services.h"

namespace ravok::people {

// "You blocked @{username}." with a known username, else "You blocked this person.".
QString blockedBannerLine(const l10n::AppLocalizations& texts, const std::optional<QString>& username);

class BlockedPeopleModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the blocked users body")
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, UsernameRole, DisplayNameRole };

  using QAbstractListModel::QAbstractListModel;
  // Newest block first.
  void setPeople(QList<sync::BlockedPerson> people);
  const QList<sync::BlockedPerson>& people() const { return people_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QList<sync::BlockedPerson> people_;
};

class BlockedUsersBodyModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // False without a block list: only the explanation shows.
  Q_PROPERTY(bool listed READ listed CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(ravok::people::BlockedPeopleModel* people READ people CONSTANT)

 public:
  BlockedUsersBodyModel(PeopleEnv env, PeopleServices services, QObject* parent = nullptr);

  bool listed() const { return services_.blocks != nullptr; }
  bool empty() const { return people_.rowCount() == 0; }
  BlockedPeopleModel* people() { return &people_; }

  Q_INVOKABLE void unblock(const QString& userId);

 signals:
  void changed();

 private:
  void read();

  PeopleEnv env_;
  PeopleServices services_;
  BlockedPeopleModel people_;
  Subscription changes_;
};

class BlockedUsersPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router")
  Q_PROPERTY(ravok::people::BlockedUsersBodyModel* body READ body CONSTANT)

 public:
  BlockedUsersPageModel(PeopleEnv env, PeopleServices services, QObject* parent = nullptr)
      : QObject(parent), back_(services.navigation.pop), body_(std::move(env), std::move(services)) {}

  BlockedUsersBodyModel* body() { return &body_; }
  Q_INVOKABLE void back() {
    if (back_) back_();
  }

 private:
  std::function<void()> back_;
  BlockedUsersBodyModel body_;
};

class BlockedBannerModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made for a direct chat")
  Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
  Q_PROPERTY(QString line READ line NOTIFY changed)
  Q_PROPERTY(bool wide READ wide CONSTANT)

 public:
  BlockedBannerModel(PeopleEnv env, PeopleServices services, QString peerId, bool wide, QObject* parent = nullptr);

  bool blocked() const { return watch_.blocked(); }
  QString line() const;
  bool wide() const { return wide_; }
  Q_INVOKABLE void unblock();

 signals:
  void changed();

 private:
  PeopleEnv env_;
  PeopleServices services_;
  BlockedBuilder watch_;
  bool wide_;
};

}  // namespace ravok::people
