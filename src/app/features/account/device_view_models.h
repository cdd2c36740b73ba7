#pragma once
// The view models of the account's devices: the device list ("/settings/devices", also embedded in
// the settings split), which loads the devices with the account's limit, lists this device first
// and the others oldest first, and signs a device out after a confirmation (this device: the full
// sign-out of the session); and the device picker at the device limit (a 480-wide dialog on wide
// windows, the "/auth/devices" page otherwise), which repeats the sign-in with the chosen device
// to sign out, on a LoginCubit of its own.
//
// Main thread. Answers that arrive after a view model went are dropped. The picker holds the
// password of the refused sign-in in memory only.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

#include "core/navigation/route_args.h"
#include "features/account/account_cubits.h"
#include "features/account/account_view_support.h"

namespace ravok::account {

// One row as the views draw it: id, title, subtitle, icon, current.
QVariantMap deviceRowView(const network::DeviceRow& device, const l10n::AppLocalizations& texts);

// The erase-and-revoke question of signing this device out ("Erase and revoke").
design::ConfirmSpec eraseAndRevokeQuestion(const l10n::AppLocalizations& texts);

// Opens the picker: on windows with desktop surfaces a 480-wide dialog over the sign-in page, which
// a press outside does not close and which holds its own view model until it closes; otherwise the
// "/auth/devices" page. Completes when the dialog closes, at once for the page.
QCoro::Task<void> showDevicePicker(AccountViewEnv env, AccountService& service, SessionEntry enter,
                                   navigation::DevicePickerArgs args, bool desktopSurfaces);

class DeviceListViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings pages make the device list's view model")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  // `signOut` sends the session's sign-out (this device's row).
  DeviceListViewModel(AccountViewEnv env, DeviceService& devices, std::function<void()> signOut,
                      QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  bool busy() const { return revoking_ || signingOut_; }
  QString countLine() const;
  QVariantList rows() const;

  // The session reports signing out: the list is busy meanwhile.
  void setSigningOut(bool signingOut);

  Q_INVOKABLE void load();
  Q_INVOKABLE void tapDevice(qint64 id);
  Q_INVOKABLE void back();

 signals:
  void changed();

 private:
  QCoro::Task<void> runLoad();
  QCoro::Task<void> runTap(qint64 id);

  AccountViewEnv env_;
  DeviceService& devices_;
  std::function<void()> signOut_;
  bool loading_ = true;
  bool failed_ = false;
  bool revoking_ = false;
  bool signingOut_ = false;
  std::optional<network::DeviceListing> listing_;
  quint64 loadGeneration_ = 0;
};

class DevicePickerViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sign-in page makes the device picker's view model")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(QString intro READ intro NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(double chosenId READ chosenId NOTIFY changed)
  Q_PROPERTY(bool inflight READ inflight NOTIFY changed)
  Q_PROPERTY(bool canSignOut READ canSignOut NOTIFY changed)

 public:
  // `onCancel` closes the dialog (none on the page).
  DevicePickerViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter,
                        navigation::DevicePickerArgs args, bool inDialog, std::function<void()> onCancel,
                        QObject* parent = nullptr);
  ~DevicePickerViewModel() override;

  bool inDialog() const { return inDialog_; }
  QString intro() const;
  QString errorLine() const;
  QVariantList rows() const;
  // 0 while nothing is chosen. (Device ids stay far below 2^53.)
  double chosenId() const { return double(chosen_.value_or(0)); }
  bool inflight() const { return cubit_.state().inflight; }
  bool canSignOut() const { return chosen_ && !inflight(); }

  Q_INVOKABLE void choose(qint64 id);
  Q_INVOKABLE void retry();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void back();

  LoginCubit& cubit() { return cubit_; }

 signals:
  void changed();
  // The dialog should close (the page goes back through the router instead).
  void cancelled();

 private:
  void onState();

  AccountViewEnv env_;
  LoginCubit cubit_;
  navigation::DevicePickerArgs args_;
  bool inDialog_;
  std::function<void()> onCancel_;
  std::optional<qint64> chosen_;
  const char* errorId_ = nullptr;
  quint64 seenAttempt_ = 0;
};

}  // namespace ravok::account
