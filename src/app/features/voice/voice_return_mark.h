#pragma once
// The rail's mark of the voice channel the user is in: its state at a glance (tint, icon, LIVE
// dot), its tooltip and spoken label, and one click back to the channel, or a rejoin of a lost
// one. Hidden while the user is in no channel.
//
// Main thread. Channel and server names are plain text (StyledText in the view).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/voice_bar_rules.h"

namespace ravok::l10n {
class Translations;
}

namespace ravok::voice {

struct VoiceReturnMarkParts {
  QPointer<VoiceChannelBloc> bloc;
  sync::VoicePresenceStore* presence = nullptr;
  l10n::Translations* translations = nullptr;
  // The name of a server in the loaded server list; none while the list is not loaded or the
  // server is not in it.
  std::function<std::optional<QString>(const QString& serverId)> serverNameOf;
  // The server list's holder, whose changes redraw the mark; none: only the voice state does.
  QPointer<StateHolderBase> serverList;
  // Shows the channel in the server workspace (only for a listed server).
  std::function<void(const QString& serverId, const QString& channelId)> reveal;
};

class VoiceReturnMarkViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the composition makes it")
  Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
  Q_PROPERTY(bool warns READ warns NOTIFY changed FINAL)
  Q_PROPERTY(bool live READ live NOTIFY changed FINAL)
  Q_PROPERTY(QString glyph READ glyph NOTIFY changed FINAL)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed FINAL)
  Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY changed FINAL)
  Q_PROPERTY(bool isButton READ isButton NOTIFY changed FINAL)

 public:
  explicit VoiceReturnMarkViewModel(VoiceReturnMarkParts parts, QObject* parent = nullptr);

  bool shown() const;
  bool warns() const { return face_.warns; }
  bool live() const { return face_.live; }
  QString glyph() const { return face_.glyph; }
  QString tooltip() const { return face_.tooltip; }
  QString spokenLabel() const { return face_.spokenLabel; }
  bool isButton() const { return face_.isButton; }

  // Closed: nothing; lost: one rejoin; otherwise the channel is revealed and `opened` tells the
  // rail to switch to the servers branch.
  Q_INVOKABLE void activate();
  // The server list changed (loaded, renamed).
  void refresh() { rebuild(); }

 signals:
  void changed();
  void opened();

 private:
  void rebuild();
  VoiceChannelState voiceState() const;
  std::optional<QString> serverName() const;

  VoiceReturnMarkParts parts_;
  VoiceMarkFace face_;
  Subscription roster_;
};

}  // namespace ravok::voice
