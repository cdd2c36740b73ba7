#include "core/roommedia/room_view.h"

namespace ravok::roommedia {

using namespace calls;

NoRoomView& NoRoomView::instance() {
  static NoRoomView view;
  return view;
}

QCoro::Task<QSet<QString>> NoRoomView::setParticipantVolume(QString, double) { co_return QSet<QString>{}; }
QCoro::Task<void> NoRoomView::setCameraPaused(QString, bool) { co_return; }
QCoro::Task<void> NoRoomView::setSharePaused(QString, bool) { co_return; }
QCoro::Task<void> NoRoomView::setShareHeard(bool, QString) { co_return; }
QCoro::Task<void> NoRoomView::setShareSoundVolume(QString, double) { co_return; }

QCoro::Task<bool> NoRoomShares::startShare(ShareQuality, bool, CaptureSource) {
  // The co_return below makes this a coroutine, so the exception is held in the task and reaches
  // the caller at its co_await.
  throw std::logic_error("no room to share into");
  co_return false;
}
QCoro::Task<void> NoRoomShares::switchShareMonitor(CaptureSource, ShareQuality) { co_return; }
QCoro::Task<bool> NoRoomShares::setShareSound(bool, CaptureSource) { co_return false; }
QCoro::Task<void> NoRoomShares::applyShareSize(ShareQuality, CaptureSource) { co_return; }
QCoro::Task<void> NoRoomShares::setLocalSharePaused(bool) { co_return; }
QCoro::Task<void> NoRoomShares::stopShare() { co_return; }

Subscription listenPresenceApartFromSpeaking(RoomView& view, std::function<void(const RoomPresence&)> onPresence,
                                             std::function<void()> onDone) {
  auto last = std::make_shared<RoomPresence>(view.roomPresence());
  return view.roomPresenceChanges().listen(
      [last, onPresence](const RoomPresence& presence) {
        // Compared before last is replaced. Since last also takes the presences held back, each
        // one is measured against its direct predecessor, not against the last one passed on.
        const bool passes = !presence.sameApartFromSpeaking(*last);
        *last = presence;
        if (passes) onPresence(presence);
      },
      std::move(onDone));
}

}  // namespace ravok::roommedia
