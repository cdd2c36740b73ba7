/*
 * Declares three QML-facing objects whose properties are worked out on reading from the typed
 * text, the cubit's state and the last placement. Each class announces its varying properties
 * through one changed signal, so a keystroke, a state change or new translations make QML read
 * them all again. A new property with a varying value therefore needs no signal of its own, but
 * whatever alters it must emit changed. The private onState and place are the way back from the
 * cubit to these properties.
 */
#pragma once
// The view models of the password screens: the forgotten-password screen ("/auth/forgot"), which
// asks for a code and then replaces itself with the reset screen ("/auth/reset"), which sets the
// new password and goes to sign-in with the address; and the change-password form, standing alone
// on "/settings/password" (done: leave the page) or embedded in the settings split (done: empty
// both fields). Refusals show where their codes belong; countdowns replace the submit buttons.
//
// Main thread. Passwords live in these objects and their cubits only.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>
#include <functional>

#include "core/navigation/route_args.h"
#include "features/account/account_cubits.h"
#include "features/account/account_view_support.h"
#include "features/account/auth_countdown.h"
#include "features/account/refusal_placement.h"
#include "features/account/wait_line.h"

namespace ravok::account {

// Holds the address being typed and the answer to the last request. Whether a request runs is read
// live from the cubit, while error texts come from the placement, which stays as it is during
// typing: editing the address doesn't remove its error until the cubit's state changes.
class ForgotPasswordViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the forgotten-password page's view model")
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(bool createLinkVisible READ createLinkVisible NOTIFY changed)
  Q_PROPERTY(QString generalLine READ generalLine NOTIFY changed)
  Q_PROPERTY(QString blockedLine READ blockedLine NOTIFY changed)

 public:
  ForgotPasswordViewModel(AccountViewEnv env, AccountService& service, QString routeEmail, QObject* parent = nullptr);
  ~ForgotPasswordViewModel() override;

  QString email() const { return email_; }
  void setEmail(const QString& text);
  bool inflight() const { return cubit_.state().inflight; }
  // An address of spaces counts as empty, and a running request disables sending whatever the
  // text.
  bool canSend() const { return !inflight() && !email_.trimmed().isEmpty(); }
  QString emailError() const { return placement_.emailError; }
  bool createLinkVisible() const { return placement_.createLink; }
  QString generalLine() const { return placement_.generalLine; }
  QString blockedLine() const;

  Q_INVOKABLE void submit();
  Q_INVOKABLE void createOne();
  Q_INVOKABLE void back();

 signals:
  // Also emitted when the wait's remaining time changes, which keeps blockedLine counting down on
  // screen.
  void changed();

 private:
  void onState();
  void place();

  // Must stay the first member: members are initialised in declaration order, and the wait line is
  // built from this one's clock.
  AccountViewEnv env_;
  ForgotCubit cubit_;
  WaitLine blocked_;
  QString email_;
  // Number of the last attempt whose outcome was acted on; it keeps one outcome from navigating or
  // toasting twice.
  quint64 seenAttempt_ = 0;
  ForgotPlacement placement_;
};

// Sets a new password with a code sent to a fixed address. The address comes from the route's
// arguments and has no setter, so another address needs a new page. Two countdowns start in the
// constructor, one for the code's life and one for the wait before asking again; a refusal that
// calls for a new code hides both lines without stopping them.
class ResetPasswordViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the reset page's view model")
  Q_PROPERTY(QString email READ email CONSTANT)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool canReset READ canReset NOTIFY changed)
  Q_PROPERTY(bool destroyed READ destroyed NOTIFY changed)
  Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
  Q_PROPERTY(bool requestNewCodeInstead READ requestNewCodeInstead NOTIFY changed)
  Q_PROPERTY(QString expiryLine READ expiryLine NOTIFY changed)
  Q_PROPERTY(QString resendLine READ resendLine NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString generalLine READ generalLine NOTIFY changed)
  Q_PROPERTY(QString blockedLine READ blockedLine NOTIFY changed)

 public:
  ResetPasswordViewModel(AccountViewEnv env, AccountService& service, navigation::ResetArgs args,
                         QObject* parent = nullptr);
  ~ResetPasswordViewModel() override;

  QString email() const { return cubit_.email(); }
  QString code() const { return code_; }
  void setCode(const QString& text);
  QString password() const { return password_; }
  void setPassword(const QString& text);
  bool passwordHidden() const { return passwordHidden_; }
  bool inflight() const { return cubit_.state().inflight; }
  // setCode drops everything but digits and caps them at six, so the size test alone proves a
  // complete code. The password is counted in UTF-16 units with spaces included: "12345" with a
  // long password is false, "123456" with "abcdefgh" is true.
  bool canReset() const { return !inflight() && code_.size() == 6 && password_.size() >= 8; }
  // Taken from the cubit's state, not from the placement.
  bool destroyed() const { return cubit_.state().destroyed; }
  QString codeError() const { return placement_.codeError; }
  bool requestNewCodeInstead() const { return placement_.requestNewCode; }
  QString expiryLine() const;
  // Empty once the wait is over: the "Request a new code" button takes its place.
  QString resendLine() const;
  QString passwordError() const { return placement_.passwordError; }
  QString generalLine() const { return placement_.generalLine; }
  QString blockedLine() const;

  Q_INVOKABLE void submit();
  Q_INVOKABLE void togglePassword();
  Q_INVOKABLE void requestNewCode();
  Q_INVOKABLE void back();

 signals:
  void changed();

 private:
  void onState();
  void place();

  // Comes before the countdowns and the wait line, which are all built from its clock.
  AccountViewEnv env_;
  ResetCubit cubit_;
  // Feeds a line of text and nothing else: reaching zero doesn't affect canReset, so a late code
  // can still be sent and the service's answer decides.
  AuthCountdown expiry_;
  AuthCountdown resend_;
  WaitLine blocked_;
  QString code_;
  QString password_;
  bool passwordHidden_ = true;
  quint64 seenAttempt_ = 0;
  ResetPlacement placement_;
};

// Changes the password of a signed-in user, on a page or inside one. The two callbacks given at
// construction set it apart: one decides what follows a success, the other whether the form can
// lead to the devices. Unlike the other two it has no wait line; a blocked attempt shows as plain
// text in `line`, and the submit stays governed by canChange.
class ChangePasswordViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings pages make the change-password form's view model")
  Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY changed)
  Q_PROPERTY(QString next READ next WRITE setNext NOTIFY changed)
  Q_PROPERTY(bool currentHidden READ currentHidden NOTIFY changed)
  Q_PROPERTY(bool nextHidden READ nextHidden NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool canChange READ canChange NOTIFY changed)
  Q_PROPERTY(QString currentError READ currentError NOTIFY changed)
  Q_PROPERTY(QString nextError READ nextError NOTIFY changed)
  Q_PROPERTY(QString line READ line NOTIFY changed)
  Q_PROPERTY(bool canManageDevices READ canManageDevices CONSTANT)

 public:
  // Without `onDone` (embedded), a success empties both fields and the form stays.
  ChangePasswordViewModel(AccountViewEnv env, AccountService& service, std::function<void()> onDone,
                          std::function<void()> onManageDevices, QObject* parent = nullptr);
  ~ChangePasswordViewModel() override;

  QString current() const { return current_; }
  void setCurrent(const QString& text);
  QString next() const { return next_; }
  void setNext(const QString& text);
  bool currentHidden() const { return currentHidden_; }
  bool nextHidden() const { return nextHidden_; }
  bool inflight() const { return cubit_.state().inflight; }
  // The current password need only be there, as its length is not judged here; the new one needs
  // eight units. "abc" with "12345678" is true, with "1234567" false.
  bool canChange() const { return !inflight() && !current_.isEmpty() && next_.size() >= 8; }
  QString currentError() const { return placement_.currentError; }
  QString nextError() const { return placement_.newError; }
  QString line() const { return placement_.line; }
  // Constant for QML because the callback is set in the constructor and not replaced afterwards.
  bool canManageDevices() const { return bool(onManageDevices_); }

  Q_INVOKABLE void submit();
  Q_INVOKABLE void toggleCurrent();
  Q_INVOKABLE void toggleNext();
  // Does nothing without the callback, so a call is harmless where canManageDevices is false.
  Q_INVOKABLE void manageDevices();
  Q_INVOKABLE void back();

 signals:
  void changed();

 private:
  void onState();
  void place();

  // First for the same reason as in the other classes: the constructor moves the environment in
  // before the remaining members are set up.
  AccountViewEnv env_;
  ChangePasswordCubit cubit_;
  std::function<void()> onDone_;
  std::function<void()> onManageDevices_;
  QString current_;
  QString next_;
  bool currentHidden_ = true;
  bool nextHidden_ = true;
  // Guards the success path as well: without it a later state change of the same attempt would
  // empty the fields again while the user types.
  quint64 seenAttempt_ = 0;
  ChangePasswordPlacement placement_;
};

}  // namespace ravok::account
