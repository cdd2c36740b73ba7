#pragma once
// The account deletion's view (`DeleteAccountBody`, in a dialog on wide windows and on the page
// "/settings/delete-account" on compact ones) over a `DeleteAccountCubit` it makes and loads: the
// paragraphs, the owned servers with their hand-over and delete actions (each behind its typed-name
// question), the bots going with the account, the password field and the delete button behind its
// question. In a dialog, the deletion's end closes the dialog.
//
// Main thread. The password lives only in the view's field and the request; it is never kept here.

#include <QObject>
#include <QVariantList>
#include <functional>

#include "features/settings/delete_account_cubit.h"
#include "features/settings/preference_view_models.h"

namespace ravok::settings_screens {

class DeleteAccountModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  // "loading", "failed" or "ready"
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  // [{id, name, busy, line, canHandOver}]
  Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
  // [{id, label}]
  Q_PROPERTY(QVariantList bots READ bots NOTIFY changed)
  Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
  Q_PROPERTY(bool fieldEnabled READ fieldEnabled NOTIFY changed)
  Q_PROPERTY(bool passwordIncorrect READ passwordIncorrect NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)
  Q_PROPERTY(bool mayDelete READ mayDelete NOTIFY changed)
  Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
 public:
  // `onDeleted` ends the session (AccountDeleted); `serversChanged` refreshes the server list.
  DeleteAccountModel(SettingsEnv env, AccountDeletionSteps& steps, DeletionFaces* faces,
                     std::function<void()> onDeleted, std::function<void()> serversChanged, bool inDialog,
                     QObject* parent = nullptr);
  ~DeleteAccountModel() override;

  bool inDialog() const { return inDialog_; }
  QString phase() const;
  QVariantList servers() const;
  QVariantList bots() const;
  bool actionsEnabled() const;
  bool fieldEnabled() const;
  bool passwordIncorrect() const { return cubit_->state().passwordIncorrect; }
  QString failure() const;
  bool mayDelete() const { return cubit_->state().mayDelete(); }
  QString buttonLabel() const;

  Q_INVOKABLE void retry();
  Q_INVOKABLE void passwordEdited();
  // Asks, then deletes the account with the password as typed.
  Q_INVOKABLE void deleteAccount(const QString& password);
  Q_INVOKABLE void deleteServer(const QString& serverId);
  // The picker of the server's members, then the typed-name question.
  Q_INVOKABLE void handOver(const QString& serverId);

  DeleteAccountCubit& cubit() { return *cubit_; }

 signals:
  // A dialog closes itself.
  void closeRequested();

 private:
  QCoro::Task<void> confirmDeleteAccount(QString password);
  QCoro::Task<void> confirmDeleteServer(QString serverId);
  QCoro::Task<void> pickAndHandOver(QString serverId);
  const network::OwnedServer* serverOf(const QString& id) const;

  DeleteAccountCubit* cubit_;
  bool inDialog_;
  bool wasDeleted_ = false;
};

// What a deletion screen is made over: the service's steps, the face directory's writes (none
// without one), the end of the session on this device and the refresh of the server list.
struct DeleteAccountParts {
  AccountDeletionSteps* steps = nullptr;
  DeletionFaces* faces = nullptr;
  std::function<void()> onDeleted;
  std::function<void()> serversChanged;
};

// A model of the page "/settings/delete-account" (its view set).
DeleteAccountModel* makeDeleteAccountPage(SettingsEnv env, const DeleteAccountParts& parts, QObject* parent);

// Wide windows: a dialog at most 560 wide, which completes when it closes; compact windows: pushes
// "/settings/delete-account". Nothing without the service's steps.
QCoro::Task<void> showDeleteAccount(SettingsEnv env, DeleteAccountParts parts);

// The name of a hand-over candidate: display name, else username, else the short user label.
QString candidateName(const network::HandOverCandidate& candidate);

}  // namespace ravok::settings_screens
