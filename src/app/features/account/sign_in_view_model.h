#pragma once
// The view model of the sign-in page ("/auth"): the two fields, the arrival notice of the sign-out
// that brought the user here, and the refusal of the last attempt placed where its code belongs
// (field texts, the suspended notice, the blocked countdown in place of the button, the general
// line, the failure toast). "DEVICE_LIMIT_REACHED" hands e-mail, password, limit and the active
// devices to the device picker. The page does no local validation: the service decides.
//
// Main thread. The password lives in this object and its cubit only, and goes with the page.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/navigation/route_args.h"
#include "features/account/account_cubits.h"
#include "features/account/account_view_support.h"
#include "features/account/refusal_placement.h"
#include "features/account/wait_line.h"

namespace ravok::account {

// The picker's arguments read from a device-limit refusal: the entries of "active_devices" that are
// objects, and "limit" (the number of devices when absent).
navigation::DevicePickerArgs pickerArgsFrom(const AuthFailure& failure, const QString& email, const QString& password);

class SignInViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page host makes the sign-in page's view model")
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(bool createLinkVisible READ createLinkVisible NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString generalLine READ generalLine NOTIFY changed)
  Q_PROPERTY(QString blockedLine READ blockedLine NOTIFY changed)
  Q_PROPERTY(bool suspended READ suspended NOTIFY changed)
  Q_PROPERTY(QString suspendedBody READ suspendedBody NOTIFY changed)
  Q_PROPERTY(QString arrivalTitle READ arrivalTitle NOTIFY changed)
  Q_PROPERTY(QString arrivalBody READ arrivalBody NOTIFY changed)
  Q_PROPERTY(bool arrivalWarning READ arrivalWarning NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)
  Q_PROPERTY(QString supportLine READ supportLine NOTIFY changed)

 public:
  using OpenPicker = std::function<void(navigation::DevicePickerArgs)>;

  // `routeEmail` is the route's extra when it is text; `openPicker` shows the device picker
  // (a dialog on wide windows, the "/auth/devices" page otherwise).
  SignInViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter, QString routeEmail,
                  OpenPicker openPicker, QObject* parent = nullptr);
  ~SignInViewModel() override;

  // The session's signed-out state: at start and on every later one that carries a reason.
  void arrive(const std::optional<QString>& reason, const std::optional<QString>& ownerEmail);

  QString email() const { return email_; }
  void setEmail(const QString& email);
  QString password() const { return password_; }
  void setPassword(const QString& password);
  bool passwordHidden() const { return passwordHidden_; }
  bool inflight() const { return cubit_.state().inflight; }
  QString emailError() const { return placement_.emailError; }
  bool createLinkVisible() const { return placement_.createLink; }
  QString passwordError() const { return placement_.passwordError; }
  QString generalLine() const { return placement_.generalLine; }
  QString blockedLine() const;
  bool suspended() const { return placement_.suspended; }
  QString suspendedBody() const { return placement_.suspendedBody; }
  QString arrivalTitle() const;
  QString arrivalBody() const;
  bool arrivalWarning() const { return arrival_ == QLatin1String("DEVICE_REVOKED"); }
  bool canGoBack() const { return canGoBack_; }
  QString supportLine() const;

  Q_INVOKABLE void submit();
  Q_INVOKABLE void togglePassword();
  Q_INVOKABLE void createOne();
  Q_INVOKABLE void createAccount();
  Q_INVOKABLE void forgotPassword();
  Q_INVOKABLE void back();
  Q_INVOKABLE void toggleTheme(bool nowDark);
  Q_INVOKABLE void writeToSupport();

  LoginCubit& cubit() { return cubit_; }

 signals:
  void changed();

 private:
  void onState();
  void place();

  AccountViewEnv env_;
  LoginCubit cubit_;
  WaitLine blocked_;
  OpenPicker openPicker_;
  QString routeEmail_;
  QString email_;
  QString password_;
  bool passwordHidden_ = true;
  bool arrived_ = false;
  bool canGoBack_ = false;
  std::optional<QString> arrival_;
  quint64 seenAttempt_ = 0;
  SignInPlacement placement_;
};

}  // namespace ravok::account
