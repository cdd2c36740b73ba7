#pragma once
// The voice bar over the voice holder and the presence store: shown while the user is in a voice
// channel (of its server only, for the workspace's column), with the channel's name and how the
// session stands, the few controls that matter, a press that opens the room or rejoins a lost
// channel, and the share box for its share control.
//
// Main thread. Channel and sharers' names are plain text (StyledText in the view).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/settings/voice_shortcuts.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/voice_bar_rules.h"

namespace ravok::l10n {
class Translations;
}

namespace ravok::voice {

struct VoiceBarParts {
  QPointer<VoiceChannelBloc> bloc;
  sync::VoicePresenceStore* presence = nullptr;
  l10n::Translations* translations = nullptr;
  settings::PushToTalkService* pushToTalk = nullptr;
  // Opens the room at "/voice/room".
  std::function<void()> openRoom;
  // A column bar's workspace: selects the channel there under the bar's title instead; none: the
  // room opens at "/voice/room".
  std::function<void(const QString& channelId, const QString& title)> selectChannel;
  // The share box (refusals on the bar); none: the share starts at once.
  std::function<void()> openShareBox;
};

class VoiceBarViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the composition makes it")
  Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
  Q_PROPERTY(bool column READ column CONSTANT FINAL)
  Q_PROPERTY(bool warns READ warns NOTIFY changed FINAL)
  Q_PROPERTY(bool live READ live NOTIFY changed FINAL)
  Q_PROPERTY(QString glyph READ glyph NOTIFY changed FINAL)
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  Q_PROPERTY(QString detail READ detail NOTIFY changed FINAL)
  Q_PROPERTY(bool doorActs READ doorActs NOTIFY changed FINAL)
  Q_PROPERTY(QString doorHint READ doorHint NOTIFY changed FINAL)
  // Maps of "key", "glyph", "label", "tone" (a FurnitureTone), "scale", "acts",
  // "chevron", "pushToTalk".
  Q_PROPERTY(QVariantList controls READ controls NOTIFY changed FINAL)
  Q_PROPERTY(QVariantMap leave READ leave NOTIFY changed FINAL)

 public:
  VoiceBarViewModel(VoiceBarParts parts, VoiceBarPlacement placement, std::optional<QString> serverId = std::nullopt,
                    QObject* parent = nullptr);

  bool shown() const;
  bool column() const { return placement_ == VoiceBarPlacement::column; }
  bool warns() const { return face_.warns; }
  bool live() const { return face_.live; }
  QString glyph() const { return face_.glyph; }
  QString title() const { return face_.title; }
  QString detail() const { return face_.detail; }
  bool doorActs() const { return face_.door != VoiceBarDoor::none; }
  QString doorHint() const { return face_.doorHint; }
  QVariantList controls() const;
  QVariantMap leave() const;
  const VoiceBarFace& face() const { return face_; }

  // A press on the bar.
  Q_INVOKABLE void open();
  // A control by its key.
  Q_INVOKABLE void activate(const QString& key);

 signals:
  void changed();

 private:
  void rebuild();
  VoiceChannelState voiceState() const;
  void send(VoiceChannelEvent event);

  VoiceBarParts parts_;
  VoiceBarPlacement placement_;
  std::optional<QString> serverId_;
  VoiceBarFace face_;
  Subscription roster_;
};

}  // namespace ravok::voice
