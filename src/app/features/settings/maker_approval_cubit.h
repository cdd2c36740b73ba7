#pragma once
// The settings page's mirror of the bot-maker approval kept for the whole run by
// `MakerApprovalStore`: its state is the store's value, followed until the cubit closes; refresh
// asks the store to fetch the approval again (a failed fetch keeps the value).
//
// Main thread only.

#include <optional>

#include "core/base/state_holder.h"
#include "core/session/maker_approval_store.h"

namespace ravok::settings_screens {

class MakerApprovalCubit final : public StateHolder<std::optional<session::MakerApprovalValue>> {
  Q_OBJECT
 public:
  explicit MakerApprovalCubit(session::MakerApprovalStore& store, QObject* parent = nullptr);

  QCoro::Task<void> refresh();
  // The approval when it was fetched for exactly `userId`; none otherwise (and for no id).
  std::optional<network::MakerApproval> approvalFor(const std::optional<QString>& userId) const;
  void close() override;

 private:
  QPointer<session::MakerApprovalStore> store_;
  QMetaObject::Connection following_;
};

}  // namespace ravok::settings_screens
