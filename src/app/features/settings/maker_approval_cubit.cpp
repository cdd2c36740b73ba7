/*
 * Mirrors the store's approval value as its own state, seeded at construction and copied again on
 * each change signal until closed.
 */
#include "features/settings/maker_approval_cubit.h"

namespace ravok::settings_screens {

MakerApprovalCubit::MakerApprovalCubit(session::MakerApprovalStore& store, QObject* parent)
    : StateHolder(QStringLiteral("MakerApprovalCubit"), store.value(), parent), store_(&store) {
  following_ = connect(&store, &session::MakerApprovalStore::changed, this, [this] {
    if (store_) setState(store_->value());
  });
}

QCoro::Task<void> MakerApprovalCubit::refresh() {
  // `store_` is a QPointer, so it reads as null once the store is destroyed.
  if (!store_) co_return;
  co_await store_->refresh();
}

std::optional<network::MakerApproval> MakerApprovalCubit::approvalFor(const std::optional<QString>& userId) const {
  const auto& value = state();
  if (!userId || !value || value->userId != *userId) return std::nullopt;
  return value->maker;
}

void MakerApprovalCubit::close() {
  // The connection goes first, so a late store signal cannot call `setState` on a closed holder.
  disconnect(following_);
  StateHolder::close();
}

}  // namespace ravok::settings_screens
