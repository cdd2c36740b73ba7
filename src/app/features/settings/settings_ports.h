#pragma once
// What the settings screens read and reach of the rooms around them, each a small interface that
// the composition adapts the provider to: the session (its phase, the signed-in identity, the
// sign-out and the account's deletion), whether a call or voice room is going on, and the account
// client's deletion steps. Tests pass fakes.
//
// Main thread. Every source tells of each change through `changed()`.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/network/user_api.h"

namespace ravok::settings_screens {

// The session as the settings screens see it.
class SessionView : public QObject {
  Q_OBJECT
 public:
  // restoring: the stored session is being restored (the holder's initial state).
  enum class Phase { restoring, signedIn, signingOut, signedOut };
  using QObject::QObject;
  virtual Phase phase() const = 0;
  // The signed-in user's id and username; empty when signed out.
  virtual QString userId() const = 0;
  virtual QString username() const = 0;
  // SignOutRequested: revokes the device, stops the services, erases local data, clears tokens.
  virtual void signOut() = 0;
  // AccountDeleted: ends the session on this device without a revocation request.
  virtual void accountDeleted() = 0;

 signals:
  void changed();
};

// Whether a one-to-one call or a voice room is going on (ringing, connecting, active; connecting,
// joined or lost).
class CallsAndRooms : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool inCallOrRoom() const = 0;

 signals:
  void changed();
};

// The service's steps of an account's deletion; each fails with the request's error.
class AccountDeletionSteps {
 public:
  virtual ~AccountDeletionSteps() = default;
  virtual QCoro::Task<network::AccountDeletionFacts> deletionFacts() = 0;
  virtual QCoro::Task<void> deleteServer(QString serverId) = 0;
  virtual QCoro::Task<void> transferOwnership(QString serverId, QString userId) = 0;
  // The password exactly as typed.
  virtual QCoro::Task<void> deleteAccount(QString password) = 0;
};

// The face directory's stamped writes (names and picture stamps), for the members and servers the
// deletion lists.
class DeletionFaces {
 public:
  struct Face {
    std::optional<QString> stamp;
    std::optional<QString> displayName;
    std::optional<QString> username;
  };
  virtual ~DeletionFaces() = default;
  virtual QCoro::Task<void> rememberUsers(QHash<QString, Face> users) = 0;
  virtual QCoro::Task<void> rememberServers(QHash<QString, std::optional<QString>> icons) = 0;
};

}  // namespace ravok::settings_screens
