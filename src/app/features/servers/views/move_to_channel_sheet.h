#pragma once
// The sheet that moves a member to another voice channel of the server: it reads the server's voice
// channels once, lists every one but the member's current channel ("#" and the name), and a tap
// hands the move to the members holder and closes the sheet. While reading it shows progress; a
// failed read and a server with no other voice channel each show their line.
//
// Main thread. Channel and member names are plain text. A read that ends after the sheet closed
// changes nothing.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/roommedia/voice_channel_signaling_service.h"
#include "features/servers/member_voice_moves.h"
#include "features/servers/servers_env.h"

namespace ravok::servers {

// The member to move, by the names the caller knows.
struct MoveMember {
  QString userId;
  std::optional<QString> displayName = {};
  std::optional<QString> username = {};
};

class MoveToChannelModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("showMoveToChannel makes the sheet")
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(bool reading READ reading NOTIFY changed)
  // The failure line or the line that no other channel remains; empty otherwise.
  Q_PROPERTY(QString line READ line NOTIFY changed)
  // Each: {id, title}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  // Starts the read at once. `members` must outlive the sheet unless it is a QObject (then a move
  // after it went sends nothing).
  MoveToChannelModel(ServersEnv env, MemberVoiceMoves* members, roommedia::VoiceChannelDirectory& directory,
                     QString serverId, QString currentChannelId, MoveMember member, QObject* parent = nullptr);

  QString heading() const;
  bool reading() const { return reading_; }
  QString line() const;
  QVariantList rows() const;
  // The other voice channels, in the directory's order.
  const QList<roommedia::VoiceChannelEntry>& others() const { return others_; }

  Q_INVOKABLE void pick(const QString& channelId);

 signals:
  void changed();
  void closeRequested();

 private:
  QCoro::Task<void> read(roommedia::VoiceChannelDirectory& directory, QString serverId);

  ServersEnv env_;
  MemberVoiceMoves* members_;
  QPointer<QObject> membersObject_;
  bool membersTracked_ = false;
  QString currentChannelId_;
  MoveMember member_;
  bool reading_ = true;
  bool failed_ = false;
  QList<roommedia::VoiceChannelEntry> others_;
};

// Opens the sheet over `env`'s overlays; completes when it closes.
QCoro::Task<void> showMoveToChannel(ServersEnv env, MemberVoiceMoves* members,
                                    roommedia::VoiceChannelDirectory& directory, QString serverId,
                                    QString currentChannelId, MoveMember member);

}  // namespace ravok::servers
