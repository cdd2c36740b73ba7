#pragma once
// The two frames a profile body sits in: the dialog (its scope swaps the person in place, its
// hand-back closes it with the action for the opener) and the page "/users/<id>" (it pops, and
// runs a hand-back at once).
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>

#include "features/people/open_user_profile.h"
#include "features/people/user_profile_body.h"

namespace ravok::people {

class ProfileDialogModel final : public QObject, public ProfileDialogScope, public ProfileFrame {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by showUserProfile")
  Q_PROPERTY(ravok::people::UserProfileBodyModel* body READ body CONSTANT)

 public:
  ProfileDialogModel(ProfileKit kit, navigation::UserProfileArgs args, QObject* parent = nullptr);
  ~ProfileDialogModel() override;

  UserProfileBodyModel* body() { return body_; }
  const navigation::UserProfileArgs& args() const;
  // What the dialog closed for, when it handed back.
  const ProfileAction& handBack() const { return handBack_; }

  void showInPlace(navigation::UserProfileArgs args) override;
  ProfileDialogScope* scope() override { return this; }
  void closeProfile() override;
  void leaveFor(ProfileAction action) override;

 signals:
  // The view closes the dialog, with true when it hands back.
  void closeRequested(bool handsBack);

 private:
  UserProfileBodyModel* body_;
  ProfileAction handBack_;
};

class UserProfilePageModel final : public QObject, public ProfileFrame {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router")
  Q_PROPERTY(ravok::people::UserProfileBodyModel* body READ body CONSTANT)

 public:
  UserProfilePageModel(ProfileKit kit, navigation::UserProfileArgs args, QObject* parent = nullptr);
  ~UserProfilePageModel() override;

  UserProfileBodyModel* body() { return body_; }

  ProfileDialogScope* scope() override { return nullptr; }
  void closeProfile() override;
  void leaveFor(ProfileAction action) override;
  // The header's back button.
  Q_INVOKABLE void back() { closeProfile(); }

 private:
  ProfileKit kit_;
  UserProfileBodyModel* body_;
};

}  // namespace ravok::people
