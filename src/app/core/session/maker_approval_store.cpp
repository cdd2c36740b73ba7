/*
 * Caches the maker approval with its user id and signals when the pair changes. refresh() sets
 * both parts, while heard() replaces the approval alone and so needs an earlier successful
 * refresh.
 */
#include "core/session/maker_approval_store.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/session/session_log.h"

namespace ravok::session {

MakerApprovalStore::MakerApprovalStore(OwnProfile ownProfile, QObject* parent)
    : QObject(parent), ownProfile_(std::move(ownProfile)) {}

QCoro::Task<void> MakerApprovalStore::refresh() {
  try {
    const network::UserProfile me = co_await ownProfile_();
    set(MakerApprovalValue{me.maker, me.userId});
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("refreshing the maker approval"),
                 describeException(std::current_exception()));
  }
}

std::optional<network::MakerApproval> MakerApprovalStore::approvalFor(const std::optional<QString>& userId) const {
  // None covers several cases: no id, nothing fetched yet, another account's value, or a matching
  // value without an approval.
  if (!userId || !value_ || value_->userId != *userId) return std::nullopt;
  return value_->maker;
}

void MakerApprovalStore::heard(const network::MakerApproval& maker) {
  // Without a value there is no user id to tie the approval to, so it is dropped.
  if (!value_) return;
  set(MakerApprovalValue{maker, value_->userId});
}

void MakerApprovalStore::set(MakerApprovalValue value) {
  if (value_ == value) return;
  value_ = std::move(value);
  emit changed();
}

}  // namespace ravok::session
