/*
 * Joins a profile body to the place that shows it, each frame passing itself to the body as both
 * its frame and its QObject parent. The body asks its frame to close or to leave for an action,
 * and the frame decides when that action runs.
 */
#include "features/people/profile_frames.h"

namespace ravok::people {

ProfileDialogModel::ProfileDialogModel(ProfileKit kit, navigation::UserProfileArgs args, QObject* parent)
    : QObject(parent), body_(new UserProfileBodyModel(std::move(kit), *this, std::move(args), this)) {}

ProfileDialogModel::~ProfileDialogModel() = default;

const navigation::UserProfileArgs& ProfileDialogModel::args() const { return body_->args(); }

void ProfileDialogModel::showInPlace(navigation::UserProfileArgs args) { body_->setArgs(std::move(args)); }

void ProfileDialogModel::closeProfile() {
  // Drops an action left from an earlier hand-back, so a plain close carries none.
  handBack_ = nullptr;
  emit closeRequested(false);
}

void ProfileDialogModel::leaveFor(ProfileAction action) {
  // Stored before the signal, because a directly connected view may read handBack() while the
  // signal is being emitted.
  handBack_ = std::move(action);
  emit closeRequested(true);
}

UserProfilePageModel::UserProfilePageModel(ProfileKit kit, navigation::UserProfileArgs args, QObject* parent)
    : QObject(parent), kit_(kit), body_(new UserProfileBodyModel(std::move(kit), *this, std::move(args), this)) {}

UserProfilePageModel::~UserProfilePageModel() = default;

void UserProfilePageModel::closeProfile() {
  if (kit_.services.navigation.pop) kit_.services.navigation.pop();
}

void UserProfilePageModel::leaveFor(ProfileAction action) {
  if (action) action(this);
}

}  // namespace ravok::people
