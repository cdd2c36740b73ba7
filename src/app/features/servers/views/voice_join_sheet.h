#pragma once
// The question a compact window asks before joining a voice channel: the channel's name, who is in
// it now (every occupant, rebuilt on each presence change), and one "Join" button that closes the
// sheet and only then joins. Closing the sheet any other way joins nothing.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/sync/voice_presence.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/views/voice_roster_views.h"

namespace ravok::servers {

class VoiceJoinSheetModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("showJoinSheet opens the join sheet")
  Q_PROPERTY(QString channelName READ channelName CONSTANT)
  Q_PROPERTY(ravok::servers::VoiceRosterModel* roster READ roster CONSTANT)

 public:
  VoiceJoinSheetModel(ServersEnv env, sync::VoicePresenceStore* presence, ServerChannelRow row,
                      VoiceRosterSources sources, QObject* parent = nullptr);

  QString channelName() const { return row_.name; }
  VoiceRosterModel* roster() const { return roster_; }

 private:
  void refresh();

  sync::VoicePresenceStore* presence_;
  ServerChannelRow row_;
  VoiceRosterModel* roster_;
  Subscription changes_;
};

// Completes when the sheet has closed; `onJoin` runs after that, and only for "Join".
QCoro::Task<void> showJoinSheet(ServersEnv env, std::function<void()> onJoin, sync::VoicePresenceStore* presence,
                                ServerChannelRow row, VoiceRosterSources sources = {});

}  // namespace ravok::servers
