/*
 * Serves the seats of a page to QML and keeps delegates alive across updates. setSeats takes a
 * whole new page and compares it with the stored one: other keys or another order reset the model,
 * while the same keys lead to row updates. data() and setSeats both read a seat through value(),
 * so what a delegate sees and what counts as a change come from the same mapping.
 */
#include "features/voice/room_seats_model.h"

#include "core/calls/media/video_track_ref.h"

namespace ravok::voice {

namespace {

QString pictureName(RoomTilePictureKind kind) {
  switch (kind) {
    case RoomTilePictureKind::placard:
      return QStringLiteral("placard");
    case RoomTilePictureKind::share:
      return QStringLiteral("share");
    case RoomTilePictureKind::camera:
      return QStringLiteral("camera");
    case RoomTilePictureKind::avatar:
      // Avatar leaves the switch for the final return, which also covers a value outside the enum.
      break;
  }
  return QStringLiteral("avatar");
}

constexpr int kFirstRole = RoomSeatsModel::KeyRole;
constexpr int kLastRole = RoomSeatsModel::CardRole;

}  // namespace

// The list is flat: a valid parent is a row, and rows have no children.
int RoomSeatsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(seats_.size()); }

QVariant RoomSeatsModel::data(const QModelIndex& index, int role) const {
  // A stale or foreign index gets an invalid QVariant instead of reading past the list.
  if (!index.isValid() || index.row() < 0 || index.row() >= seats_.size()) return {};
  return value(seats_[index.row()], role);
}

// Takes a seat rather than a row, so setSeats can ask it about an incoming seat that is not stored
// yet.
QVariant RoomSeatsModel::value(const Seat& s, int role) const {
  switch (Role(role)) {
    case KeyRole:
      return s.key;
    case UserIdRole:
      return s.tile.occupant.userId;
    case NameRole:
      return s.name;
    case SelfRole:
      return s.tile.isSelf;
    case BotRole:
      return s.tile.occupant.isBot;
    case SpeakingRole:
      return s.tile.isSpeaking;
    case LiveMarkRole:
      return s.marks.contains(TileMark::live);
    case DeafenedMarkRole:
      return s.marks.contains(TileMark::deafened);
    case MicOffMarkRole:
      return s.marks.contains(TileMark::micOff);
    case ServerMutedMarkRole:
      return s.marks.contains(TileMark::serverMuted);
    case MutedForMeMarkRole:
      return s.marks.contains(TileMark::mutedForMe);
    case PictureRole:
      return pictureName(s.picture);
    case VideoRole: {
      // Only the track of the picture being drawn is handed out, so a seat showing its share does
      // not also offer its camera; placard and avatar give an empty one. The conditional yields a
      // temporary, which the const reference keeps alive to the end of this block.
      const VideoTrack& track = s.picture == RoomTilePictureKind::camera  ? s.tile.cameraTrack
                                : s.picture == RoomTilePictureKind::share ? s.tile.shareTrack
                                                                          : VideoTrack();
      return QVariant::fromValue(calls::media::VideoTrackRef{track});
    }
    case MirroredRole:
      return s.mirrored;
    case SpokenLabelRole:
      return s.spokenLabel;
    case HintRole:
      return s.hint;
    case TappableRole:
      return s.tappable;
    case WatchableRole:
      return s.watchable;
    case FocusedRole:
      return s.marks.contains(TileMark::focused);
    case MenuRole:
      return s.hasMenu;
    case CardRole:
      return s.opensCard;
  }
  return {};
}

QHash<int, QByteArray> RoomSeatsModel::roleNames() const {
  return {{KeyRole, "seatKey"},
          {UserIdRole, "userId"},
          {NameRole, "name"},
          {SelfRole, "isSelf"},
          {BotRole, "isBot"},
          {SpeakingRole, "speaking"},
          {LiveMarkRole, "liveMark"},
          {DeafenedMarkRole, "deafenedMark"},
          {MicOffMarkRole, "micOffMark"},
          {ServerMutedMarkRole, "serverMutedMark"},
          {MutedForMeMarkRole, "mutedForMeMark"},
          {PictureRole, "picture"},
          {VideoRole, "video"},
          {MirroredRole, "mirrored"},
          {SpokenLabelRole, "spokenLabel"},
          {HintRole, "hint"},
          {TappableRole, "tappable"},
          {WatchableRole, "watchable"},
          {MenuRole, "hasMenu"},
          {CardRole, "opensCard"},
          {FocusedRole, "focused"}};
}

void RoomSeatsModel::setSeats(QList<Seat> seats) {
  // The sizes are compared first because this form of std::equal would otherwise read past the end
  // of seats_. Only keys count here: A, B becoming B, A resets, while A starting to speak does
  // not.
  const bool samePeople =
      seats.size() == seats_.size() && std::equal(seats.begin(), seats.end(), seats_.begin(),
                                                  [](const Seat& a, const Seat& b) { return a.key == b.key; });
  if (!samePeople) {
    beginResetModel();
    // The swap has to sit between the begin and end calls, as views drop their old indexes there.
    seats_ = std::move(seats);
    endResetModel();
    return;
  }
  for (int row = 0; row < seats.size(); ++row) {
    if (seats[row] == seats_[row]) continue;
    QList<int> changed;
    for (int role = kFirstRole; role <= kLastRole; ++role) {
      // The comparison needs the old seat, so it must run before the move below overwrites it.
      if (value(seats[row], role) != value(seats_[row], role)) changed << role;
    }
    // Stored before the signal, because views answer dataChanged by reading data() at once.
    seats_[row] = std::move(seats[row]);
    // A seat can differ in a field that has no role, such as the tile's shareAspect; it is then
    // stored without a signal.
    if (!changed.isEmpty()) emit dataChanged(index(row), index(row), changed);
  }
}

}  // namespace ravok::voice
