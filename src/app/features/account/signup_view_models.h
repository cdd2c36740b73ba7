#pragma once
// The view models of account creation: the create-account form ("/auth/register") and the e-mail
// code page ("/auth/verify"). The form shows its local rules only after a press with invalid
// fields, formats the username as it is typed (lower case, no white space) and pushes the code page
// with the accepted sign-up. The code page takes digits only, at most six, submits once when the
// sixth arrives, counts the code's lifetime and the resend wait (restarted by every new code), and
// shows the cancelled view once the service threw the sign-up away.
//
// Main thread. The sign-up's password lives in these objects, their cubits and the route extra only.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "core/navigation/route_args.h"
#include "features/account/account_cubits.h"
#include "features/account/account_view_support.h"
#include "features/account/auth_countdown.h"
#include "features/account/refusal_placement.h"
#include "features/account/wait_line.h"

namespace ravok::account {

// Lower case without white space: what the username field keeps of an edit.
QString formatUsername(const QString& typed);
// The terms sentence as pieces {text, link}: "terms", "privacy" or "" for plain words.
QVariantList termsPieces(const l10n::AppLocalizations& texts);
// The no-reply address the codes come from (a build setting).
QString mailSenderAddress();

class CreateAccountViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the create-account page's view model")
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool mailFailed READ mailFailed NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(bool signInLinkVisible READ signInLinkVisible NOTIFY changed)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
  Q_PROPERTY(QString pendingHint READ pendingHint NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString generalLine READ generalLine NOTIFY changed)
  Q_PROPERTY(QString blockedLine READ blockedLine NOTIFY changed)
  Q_PROPERTY(QVariantList terms READ terms NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)

 public:
  CreateAccountViewModel(AccountViewEnv env, AccountService& service, navigation::CreateAccountPrefill prefill,
                         QObject* parent = nullptr);
  ~CreateAccountViewModel() override;

  QString email() const { return form_.email; }
  void setEmail(const QString& text);
  QString username() const { return form_.username; }
  void setUsername(const QString& text);
  QString password() const { return form_.password; }
  void setPassword(const QString& text);
  bool passwordHidden() const { return passwordHidden_; }
  bool inflight() const { return cubit_.state().inflight; }
  bool mailFailed() const { return placement_.mailFailedNotice; }
  QString emailError() const { return placement_.emailError; }
  bool signInLinkVisible() const { return placement_.signInLink; }
  QString usernameError() const { return placement_.usernameError; }
  QString pendingHint() const;
  QString passwordError() const { return placement_.passwordError; }
  QString generalLine() const { return placement_.generalLine; }
  QString blockedLine() const;
  QVariantList terms() const { return termsPieces(env_.texts()); }
  bool canGoBack() const { return canGoBack_; }

  Q_INVOKABLE void submit();
  Q_INVOKABLE void togglePassword();
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void openLegal(const QString& link);
  Q_INVOKABLE void back();
  Q_INVOKABLE void toggleTheme(bool nowDark);

  RegisterCubit& cubit() { return cubit_; }

 signals:
  void changed();

 private:
  void onState();
  void place();

  AccountViewEnv env_;
  RegisterCubit cubit_;
  WaitLine blocked_;
  AuthCountdown pending_;
  CreateAccountForm form_;
  bool passwordHidden_ = true;
  bool canGoBack_ = false;
  quint64 seenAttempt_ = 0;
  CreateAccountPlacement placement_;
};

class VerifyViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the e-mail code page's view model")
  Q_PROPERTY(QString email READ email CONSTANT)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
  Q_PROPERTY(bool destroyed READ destroyed NOTIFY changed)
  Q_PROPERTY(QString destroyedText READ destroyedText NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
  Q_PROPERTY(bool sendNewCodeVisible READ sendNewCodeVisible NOTIFY changed)
  Q_PROPERTY(bool resendInflight READ resendInflight NOTIFY changed)
  Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)
  Q_PROPERTY(bool resendReady READ resendReady NOTIFY changed)
  Q_PROPERTY(QString spamHint READ spamHint NOTIFY changed)

 public:
  VerifyViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter, navigation::RegisterSuccess signup,
                  QObject* parent = nullptr);
  ~VerifyViewModel() override;

  QString email() const { return cubit_.signup().email; }
  QString code() const { return code_; }
  // Keeps the digits of `text`, at most six; the sixth submits once.
  void setCode(const QString& text);
  bool inflight() const { return cubit_.state().inflight; }
  bool canVerify() const { return !inflight() && code_.size() == 6; }
  bool destroyed() const { return cubit_.state().destroyed; }
  QString destroyedText() const { return placement_.destroyedText; }
  QString statusLine() const;
  bool statusIsError() const { return placement_.status != VerifyPlacement::Status::expiry; }
  bool sendNewCodeVisible() const { return placement_.status == VerifyPlacement::Status::expired; }
  bool resendInflight() const { return cubit_.state().resendInflight; }
  QString resendLabel() const;
  bool resendReady() const { return resend_.remaining() < 1; }
  QString spamHint() const;

  Q_INVOKABLE void verify();
  Q_INVOKABLE void resend();
  Q_INVOKABLE void startOver();
  Q_INVOKABLE void back();

  VerifyCubit& cubit() { return cubit_; }

 signals:
  void changed();

 private:
  void onState();
  void place();
  void restartCountdowns();

  AccountViewEnv env_;
  SessionEntry enter_;
  VerifyCubit cubit_;
  AuthCountdown expiry_;
  AuthCountdown resend_;
  AuthCountdown blocked_;
  QString code_;
  int seenResendGeneration_ = 0;
  quint64 seenAttempt_ = 0;
  bool seenAdmit_ = false;
  VerifyPlacement placement_;
};

}  // namespace ravok::account
