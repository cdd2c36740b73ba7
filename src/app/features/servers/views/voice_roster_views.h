#pragma once
// The roster rows of one voice channel as the views draw them: under a voice row of the channel
// list (at most eight rows and a last row counting the rest) and in the join sheet (everyone).
// Each row carries its occupant's face, name and marks from `voiceRoster`; the muted-for-me set
// follows the local audio preferences while the model lives. With the live room (only while the
// user is in the channel) the rows are made again from each of its presences that changes more
// than who speaks, and the ring of each face follows every presence, telling only the rows whose
// ring changed (people talking change it many times a second). Rows open the occupant's card through
// the nearest card host above the view that was clicked; the last row opens a menu of everyone in
// the channel, whose entries open cards at the same point. Without a host, rows do nothing.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <optional>

#include "core/roommedia/room_view.h"
#include "core/storage/audio_prefs.h"
#include "core/values/friend_presence_state.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/voice_roster.h"

namespace ravok::servers {

// What the rows read beyond the occupants; each may be missing.
struct VoiceRosterSources {
  // A friend's presence for the face's dot; none for anyone else.
  std::function<std::optional<FriendPresenceState>(const QString& userId)> presenceOf = {};
  QPointer<storage::LocalAudioPrefs> audio = {};
  // The live room of a channel while the user is in it, else null; none: no room reaches the rows.
  std::function<roommedia::RoomView*(const QString& channelId)> roomOf = {};
};

struct VoiceRosterRowsInput {
  QList<sync::VoiceOccupant> occupants = {};
  // The live room, given only while the user is in this channel.
  roommedia::RoomView* room = nullptr;
  std::optional<QString> selfUserId = {};
  bool selfMuted = false;
  bool selfDeafened = false;
  // The channel the cards are opened for; none in the join sheet.
  std::optional<QString> channelId = {};
  bool wide = false;
  int indent = 16;
  std::optional<int> rowLimit = {};
  bool operator==(const VoiceRosterRowsInput&) const = default;
};

// The inline roster under a voice row: 20 in on wide windows, 28 otherwise, eight rows at most.
VoiceRosterRowsInput inlineRosterInput(QList<sync::VoiceOccupant> occupants, std::optional<QString> channelId,
                                       bool wide);

class VoiceRosterModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The channel list and the join sheet make the roster")
  Q_PROPERTY(bool wide READ wide NOTIFY changed)
  Q_PROPERTY(int indent READ indent NOTIFY changed)
  Q_PROPERTY(int rowHeight READ rowHeight NOTIFY changed)

 public:
  enum Role {
    UserIdRole = Qt::UserRole + 1,
    NameRole,
    BotRole,
    DotRole,
    DeafenedRole,
    MicOffRole,
    CameraRole,
    SharingRole,
    ServerMutedRole,
    MutedForMeRole,
    SpeakingRole,
    LabelRole,
    OverflowRole,
  };

  VoiceRosterModel(ServersEnv env, VoiceRosterSources sources, QObject* parent = nullptr);

  void setInput(VoiceRosterRowsInput input);
  // Stops following its sources for good: the rows stay as they are.
  void retire();
  // Whether a view shows its rows.
  bool shown() const { return isSignalConnected(QMetaMethod::fromSignal(&QAbstractItemModel::modelReset)); }
  const VoiceRosterRowsInput& input() const { return input_; }
  const VoiceRoster& roster() const { return roster_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool wide() const { return input_.wide; }
  int indent() const { return input_.indent; }
  int rowHeight() const { return input_.wide ? 32 : 36; }

  // The menu of the last row: everyone in the channel, in roster order; each opens a card at `at`
  // over `context`.
  QList<design::RowAction> everyoneActions(QPointer<QQuickItem> context, std::optional<QPointF> at) const;
  // A tap (at the row) or a secondary click or long press (at x, y of `item`) on row `row`.
  Q_INVOKABLE void open(int row, QQuickItem* item, bool atPointer = false, qreal x = 0, qreal y = 0);

 signals:
  void changed();

 private:
  void rebuild();
  void follow(roommedia::RoomView* room);
  void relight();

  ServersEnv env_;
  VoiceRosterSources sources_;
  VoiceRosterRowsInput input_;
  VoiceRoster roster_;
  roommedia::RoomView* followed_ = nullptr;
  calls::RoomPresence marks_;     // the last presence that changed more than who speaks
  calls::RoomPresence speakers_;  // the last presence
  QList<bool> lit_;
  Subscription markChanges_;
  Subscription speakerChanges_;
  bool retired_ = false;
};

}  // namespace ravok::servers
