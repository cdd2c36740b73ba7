#pragma once
// The router's page at "/voice/room" (VoiceChannelRoomPage.qml): the room of the voice channel the
// user is in, over the whole window, with a way back. It follows the voice holder's state but makes
// a new room only when the channel changes (the name alone retitles it). Once the session is no
// longer up (out, closed, or lost without a rejoin) the page leaves by itself on the next turn of
// the event loop while it is on top, or as soon as it is on top again.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "features/voice/voice_room_view_model.h"

namespace ravok::voice {

// What the page asks of the router.
struct RoomPageMoves {
  std::function<bool()> canPop;
  std::function<void()> pop;
  // Whether this page is on top of the router's stacks.
  std::function<bool()> onTop;
  // Every change of the router's stacks.
  std::function<Subscription(std::function<void()>)> routerChanges;
};

class VoiceChannelRoomPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page directory makes it")
  Q_PROPERTY(bool sessionUp READ sessionUp NOTIFY roomChanged FINAL)
  Q_PROPERTY(ravok::voice::VoiceRoomViewModel* room READ room NOTIFY roomChanged FINAL)
  Q_PROPERTY(QString roomKey READ roomKey NOTIFY roomChanged FINAL)
  Q_PROPERTY(bool hasBack READ hasBack NOTIFY roomChanged FINAL)

 public:
  // `cardsFor` gives the card opener of a server's members (none: the room opens no cards).
  using CardOpener = decltype(VoiceRoomParts::openCard);
  VoiceChannelRoomPageModel(VoiceRoomParts parts, RoomPageMoves moves,
                            std::function<CardOpener(QString serverId)> cardsFor = {}, QObject* parent = nullptr);
  ~VoiceChannelRoomPageModel() override;

  bool sessionUp() const { return sessionUp_; }
  VoiceRoomViewModel* room() const { return room_; }
  QString roomKey() const { return room_ ? QStringLiteral("voice-room-") + room_->channelId() : QString(); }
  bool hasBack() const { return moves_.canPop && moves_.canPop(); }
  bool left() const { return left_; }

  Q_INVOKABLE void back();

 signals:
  void roomChanged();

 private:
  void follow();
  void scheduleLeave();
  void leaveWhenOnTop();

  VoiceRoomParts parts_;
  RoomPageMoves moves_;
  std::function<CardOpener(QString)> cardsFor_;
  VoiceRoomViewModel* room_ = nullptr;
  std::optional<QString> channelId_;
  bool sessionUp_ = false;
  bool leaveScheduled_ = false;
  bool left_ = false;
  Subscription router_;
};

}  // namespace ravok::voice
