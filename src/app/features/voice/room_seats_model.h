#pragma once
// The seats of one grid page as a list model: a seat per tile with what its delegate draws (the
// picture, the marks, the spoken label, whether it taps or has a menu). A new page of the same
// people in the same order only changes the roles that differ, row by row, so a change of who
// speaks rewrites one role of one seat and makes no delegate again; anything else resets.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QList>
#include <QVariant>

#include "features/voice/room_rules.h"
#include "features/voice/room_tiles.h"

namespace ravok::voice {

struct Seat {
  RoomTile tile;
  QString key;  // "seat:" and the user id
  QString name;
  QString spokenLabel;
  QString hint;
  bool tappable = false;
  bool watchable = false;
  bool hasMenu = false;
  bool opensCard = false;
  RoomTilePictureKind picture = RoomTilePictureKind::avatar;
  bool mirrored = false;
  QList<TileMark> marks;
  bool operator==(const Seat&) const = default;
};

class RoomSeatsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The voice room makes its seats")
 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    UserIdRole,
    NameRole,
    SelfRole,
    BotRole,
    SpeakingRole,
    LiveMarkRole,
    DeafenedMarkRole,
    MicOffMarkRole,
    ServerMutedMarkRole,
    MutedForMeMarkRole,
    PictureRole,  // "avatar", "camera", "share" or "placard"
    VideoRole,    // a calls::media::VideoTrackRef, empty for an avatar
    MirroredRole,
    SpokenLabelRole,
    HintRole,
    TappableRole,
    WatchableRole,
    MenuRole,
    CardRole,
    FocusedRole,
  };

  explicit RoomSeatsModel(QObject* parent) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<Seat>& seats() const { return seats_; }
  void setSeats(QList<Seat> seats);

 private:
  QVariant value(const Seat& seat, int role) const;

  QList<Seat> seats_;
};

}  // namespace ravok::voice
