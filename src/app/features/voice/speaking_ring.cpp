/*
 * Turns the room view's presence into one lit flag. Following a view drops the old subscription,
 * copies the current presence and listens for more; presence changes and new inputs both end in
 * recompute(), which signals only when the answer flips.
 */
#include "features/voice/speaking_ring.h"

namespace ravok::voice {

SpeakingRingModel::SpeakingRingModel(QString userId, roommedia::RoomView& view, bool self, QObject* parent)
    : QObject(parent), userId_(std::move(userId)), view_(&view), self_(self) {
  follow();
}

SpeakingRingModel::~SpeakingRingModel() { subscription_.cancel(); }

void SpeakingRingModel::setInputs(QString userId, bool self, bool silenced) {
  userId_ = std::move(userId);
  self_ = self;
  silenced_ = silenced;
  recompute();
}

void SpeakingRingModel::setView(roommedia::RoomView& view) {
  if (&view == view_) return;
  view_ = &view;
  follow();
}

void SpeakingRingModel::follow() {
  subscription_.cancel();
  presence_ = view_->roomPresence();
  subscription_ = view_->roomPresenceChanges().listen([this](const calls::RoomPresence& presence) {
    presence_ = presence;
    recompute();
  });
  recompute();
}

void SpeakingRingModel::recompute() {
  // Silencing wins over both cases; for oneself the user id is not consulted.
  const bool lit = !silenced_ && (self_ ? presence_.selfSpeaking : presence_.isHeard(userId_));
  if (lit == lit_) return;
  lit_ = lit;
  emit litChanged();
}

}  // namespace ravok::voice
