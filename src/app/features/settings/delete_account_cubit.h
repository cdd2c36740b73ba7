#pragma once
// The account's deletion: the facts (servers the account owns, with the members each may go to,
// and the bots that go with it), one server action at a time (delete or hand over, then a reload),
// and the deletion itself with the password as typed. The service refuses while a server is
// owned; "PASSWORD_INCORRECT" marks the field, any other failure becomes a line chosen in the
// language shown when it is read. After the service deleted the account the on-deleted callback
// runs even when the holder has closed meanwhile: the session must end on this device.
//
// Main thread only. The password is only passed on: never logged, kept or put in a failure line.

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "core/base/state_holder.h"
#include "core/network/user_api.h"
#include "features/settings/settings_ports.h"
#include "l10n/app_localizations.h"

namespace ravok::settings_screens {

// A failure kept as its cause, so that its line follows the language.
struct FailureLine {
  std::exception_ptr error;  // a request's failure; none: "Couldn't load your servers and bots."
  QString line(const l10n::AppLocalizations& texts) const;
  bool operator==(const FailureLine& other) const { return error == other.error; }
};

struct DeleteAccountState {
  std::optional<network::AccountDeletionFacts> facts;
  bool loadFailed = false;
  std::optional<QString> busyServerId;
  bool deleting = false;
  bool passwordIncorrect = false;
  std::optional<FailureLine> failure;
  bool deleted = false;
  // Set on every emitted state so that a changed copy is news even when the facts compare equal.
  quint64 serial = 0;

  bool mayDelete() const { return facts && facts->deletable() && !deleting && !busyServerId && !deleted; }
  bool operator==(const DeleteAccountState& other) const { return serial == other.serial; }

  struct With {
    std::optional<network::AccountDeletionFacts> facts;
    std::optional<bool> loadFailed;
    std::optional<QString> busyServerId;
    bool clearBusy = false;
    std::optional<bool> deleting;
    std::optional<bool> passwordIncorrect;
    std::optional<FailureLine> failure;
    bool clearFailure = false;
    std::optional<bool> deleted;
  };
  DeleteAccountState with(With changes) const;
};

class DeleteAccountCubit final : public StateHolder<DeleteAccountState> {
  Q_OBJECT
 public:
  // `faces` may be null. `onDeleted` and `serversChanged` may be empty.
  DeleteAccountCubit(AccountDeletionSteps& steps, DeletionFaces* faces, std::function<void()> onDeleted,
                     std::function<void()> serversChanged, QObject* parent = nullptr);

  QCoro::Task<void> load();
  QCoro::Task<void> deleteServer(QString serverId);
  QCoro::Task<void> handOver(QString serverId, QString userId);
  void passwordEdited();
  QCoro::Task<void> deleteAccount(QString password);

 private:
  using Action = std::function<QCoro::Task<void>()>;
  QCoro::Task<void> onServer(QString serverId, Action action);
  QCoro::Task<void> remember(network::AccountDeletionFacts facts);
  void emitWith(DeleteAccountState::With changes);

  AccountDeletionSteps& steps_;
  DeletionFaces* faces_;
  std::function<void()> onDeleted_;
  std::function<void()> serversChanged_;
  quint64 serial_ = 0;
};

}  // namespace ravok::settings_screens
