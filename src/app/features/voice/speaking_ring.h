#pragma once
// Whether the ring around a person's avatar is lit: while the room view's presence says they are
// heard (some participant of theirs speaks and is not muted), for oneself while the own
// participant speaks, never while silenced. It follows the view's presence changes and changes
// (and tells) only when the answer does, so the ring redraws only then; a new view is followed
// afresh. The voice rosters of the server workspace and the call screen place it.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>

#include "core/roommedia/room_view.h"

namespace ravok::voice {

class SpeakingRingModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The voice screens make a ring per person")
  Q_PROPERTY(bool lit READ lit NOTIFY litChanged FINAL)
 public:
  SpeakingRingModel(QString userId, roommedia::RoomView& view, bool self, QObject* parent = nullptr);
  ~SpeakingRingModel() override;

  bool lit() const { return lit_; }
  // Same view: the answer is worked out again from the presence last heard.
  void setInputs(QString userId, bool self, bool silenced);
  void setView(roommedia::RoomView& view);

 signals:
  void litChanged();

 private:
  void follow();
  void recompute();

  QString userId_;
  roommedia::RoomView* view_;
  bool self_ = false;
  bool silenced_ = false;
  calls::RoomPresence presence_;
  Subscription subscription_;
  bool lit_ = false;
};

}  // namespace ravok::voice
