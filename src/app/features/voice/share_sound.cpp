/*
 * Two small senders to the room view: one turns mute and loudness into a single volume number for
 * a share, the other keeps a share's sound switched on only while it is wanted. Both hold a raw
 * view pointer that may be null; their own state then still changes and nothing is sent. Both undo
 * their effect on the old identity before taking a new one, and again on destruction, so a view
 * given to them must outlive them.
 */
#include "features/voice/share_sound.h"

#include <cmath>

#include "core/base/task.h"
#include "core/values/audio_values.h"

namespace ravok::voice {

ShareSoundVolume::ShareSoundVolume(roommedia::RoomView* view, QString identity, bool largeTargets,
                                   std::function<l10n::AppLocalizations()> texts, QObject* parent)
    : QObject(parent),
      view_(view),
      identity_(std::move(identity)),
      largeTargets_(largeTargets),
      texts_(std::move(texts)) {}

ShareSoundVolume::~ShareSoundVolume() { handBack(); }

QString ShareSoundVolume::valueLabel() const {
  return texts_().text("shareSoundPercent").arg(std::lround(volume_ * 100));
}

QString ShareSoundVolume::tooltip() const { return texts_().text(muted_ ? "shareSoundUnmute" : "shareSoundMute"); }

void ShareSoundVolume::setLargeTargets(bool large) {
  if (large == largeTargets_) return;
  largeTargets_ = large;
  emit changed();
}

void ShareSoundVolume::toggleMute() {
  // The volume is left as it was: muting at 1.5 sends 0, and unmuting sends 1.5 again.
  muted_ = !muted_;
  push();
}

void ShareSoundVolume::setVolume(double volume) {
  volume_ = clampOutputVolume(volume);
  muted_ = false;
  push();
}

void ShareSoundVolume::push() {
  emit changed();
  if (view_)
    runDetached(QStringLiteral("share sound volume"), view_->setShareSoundVolume(identity_, muted_ ? 0 : volume_));
}

void ShareSoundVolume::handBack() {
  // Only a changed preference is handed back, so a control nobody touched sends nothing.
  if (view_ && (muted_ || volume_ != 1.0)) {
    runDetached(QStringLiteral("share sound hand-back"), view_->setShareSoundVolume(identity_, 1.0));
  }
}

void ShareSoundVolume::setIdentity(QString identity) {
  if (identity == identity_) return;
  // Must run before the identity changes, because it sends to the current one.
  handBack();
  identity_ = std::move(identity);
  muted_ = false;
  volume_ = 1.0;
  emit changed();
}

ShareHeard::ShareHeard(roommedia::RoomView* view, QString identity, bool wantsSound)
    : view_(view), identity_(std::move(identity)), wantsSound_(wantsSound) {
  apply();
}

ShareHeard::~ShareHeard() { silence(); }

void ShareHeard::update(QString identity, bool wantsSound) {
  if (identity != identity_) {
    // Besides silencing the old share, this clears heard_, so apply() sees a difference and sends
    // for the new identity if sound is wanted.
    silence();
    identity_ = std::move(identity);
  }
  wantsSound_ = wantsSound;
  apply();
}

void ShareHeard::apply() {
  // The desktop hears a watched share also behind a hidden window.
  if (wantsSound_ == heard_) return;
  heard_ = wantsSound_;
  if (view_) runDetached(QStringLiteral("heard share"), view_->setShareHeard(heard_, identity_));
}

void ShareHeard::silence() {
  if (!heard_) return;
  heard_ = false;
  if (view_) runDetached(QStringLiteral("heard share"), view_->setShareHeard(false, identity_));
}

}  // namespace ravok::voice
