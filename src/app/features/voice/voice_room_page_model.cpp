/*
 * Ties the room's view model to the voice state and closes the page when the session ends. Each
 * state change makes, retitles or keeps the room, and while the session is down it also schedules
 * a leave. Router changes schedule the same leave, so a page that was covered tries again when the
 * stacks move. The last room is kept after the session ends, until another replaces it.
 */
#include "features/voice/voice_room_page_model.h"

#include <QTimer>

namespace ravok::voice {

VoiceChannelRoomPageModel::VoiceChannelRoomPageModel(VoiceRoomParts parts, RoomPageMoves moves,
                                                     std::function<CardOpener(QString)> cardsFor, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), moves_(std::move(moves)), cardsFor_(std::move(cardsFor)) {
  if (parts_.bloc) connect(parts_.bloc, &VoiceChannelBloc::stateChanged, this, &VoiceChannelRoomPageModel::follow);
  if (moves_.routerChanges) {
    router_ = moves_.routerChanges([this] {
      if (!sessionUp_) scheduleLeave();
    });
  }
  follow();
}

VoiceChannelRoomPageModel::~VoiceChannelRoomPageModel() = default;

void VoiceChannelRoomPageModel::follow() {
  const VoiceChannelState s = parts_.bloc ? parts_.bloc->state() : VoiceChannelState::out();
  const bool up = s.isSessionUp();
  bool changedRoom = false;
  if (up && (s.channelId != channelId_ || !room_)) {
    channelId_ = s.channelId;
    VoiceRoomParts parts = parts_;
    if (cardsFor_ && s.serverId) parts.openCard = cardsFor_(*s.serverId);
    // Deleted later rather than here, since the view stays bound to the old room until roomChanged
    // goes out below.
    if (room_) room_->deleteLater();
    const QString locale = parts_.translations ? parts_.translations->localeName() : QString();
    const QString fallback = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale)
                                 .text("voiceChannelDefaultName");
    room_ = new VoiceRoomViewModel(std::move(parts), s.channelId.value_or(QString()), s.channelName.value_or(fallback),
                                   s.serverId, this);
    changedRoom = true;
  } else if (up && room_ && s.channelName) {
    room_->setChannelName(*s.channelName);
  }
  if (up != sessionUp_) {
    sessionUp_ = up;
    changedRoom = true;
  }
  if (changedRoom) emit roomChanged();
  if (!sessionUp_) scheduleLeave();
}

void VoiceChannelRoomPageModel::scheduleLeave() {
  // One leave is pending at a time and none follows a finished one, so a burst of changes cannot
  // pop the router twice.
  if (leaveScheduled_ || left_) return;
  leaveScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    leaveScheduled_ = false;
    leaveWhenOnTop();
  });
}

void VoiceChannelRoomPageModel::leaveWhenOnTop() {
  // Checked again because the session may have come back between the scheduling and this turn.
  if (left_ || sessionUp_) return;
  // Elsewhere, the user stays where they are; the page leaves once it is on top again.
  if (moves_.onTop && !moves_.onTop()) return;
  if (!moves_.canPop || !moves_.canPop()) return;
  // Set before the pop, which changes the router's stacks and can lead straight back into
  // scheduleLeave().
  left_ = true;
  moves_.pop();
}

void VoiceChannelRoomPageModel::back() {
  // Back steps out of the full screen first, then off the stage, then leaves the page.
  if (room_ && room_->stepBack()) return;
  if (moves_.canPop && moves_.canPop()) moves_.pop();
}

}  // namespace ravok::voice
