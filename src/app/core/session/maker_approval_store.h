#pragma once
// The signed-in user's approval as a bot maker, kept with the account it belongs to so that an
// approval fetched for one account is never answered for another. Filled by refresh() from the
// own profile; the own-bots list updates it with what each of its loads says.
//
// Main thread only. A failed refresh changes nothing; nothing empties the value.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/user_api.h"

namespace ravok::session {

struct MakerApprovalValue {
  std::optional<network::MakerApproval> maker;
  QString userId;
  bool operator==(const MakerApprovalValue&) const = default;
};

class MakerApprovalStore final : public QObject {
  Q_OBJECT
 public:
  // The own profile (GET "/v1/users/me").
  using OwnProfile = std::function<QCoro::Task<network::UserProfile>()>;

  explicit MakerApprovalStore(OwnProfile ownProfile, QObject* parent = nullptr);

  const std::optional<MakerApprovalValue>& value() const { return value_; }

  QCoro::Task<void> refresh();
  // The approval when the value belongs to `userId`; none otherwise (also for no id).
  std::optional<network::MakerApproval> approvalFor(const std::optional<QString>& userId) const;
  // Replaces the approval of a value that is set, keeping its user id.
  void heard(const network::MakerApproval& maker);

 signals:
  void changed();

 private:
  void set(MakerApprovalValue value);

  OwnProfile ownProfile_;
  std::optional<MakerApprovalValue> value_;
};

}  // namespace ravok::session
