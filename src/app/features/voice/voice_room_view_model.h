#pragma once
// The screen of one voice channel (VoiceRoomView.qml): the header with the channel's name and head
// count, the people in it as a grid of seats paged 16 at a time and fitted to the area the view
// reports, and a foot with the room's controls while the user is in this channel, or the Join
// button with its status line while not. It reads the voice holder's state, the presence store's
// roster, the room view of the channel and the locally muted users, rebuilds the seats on every
// change of any of them, and changes nothing itself: it sends the holder its events. The route
// page and the server workspace's voice pane host it, each over its own view model.
//
// Main thread. Names are plain text everywhere (the views draw them with StyledText).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <functional>
#include <optional>

#include "core/base/clock.h"
#include "core/lifecycle/full_screen_display.h"
#include "core/settings/voice_shortcuts.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/muted_for_me.h"
#include "features/voice/room_rules.h"
#include "features/voice/room_seats_model.h"
#include "features/voice/share_sound.h"
#include "features/voice/share_stage.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::voice {

// What every voice room view is made from; the composition fills it, tests pass fakes.
struct VoiceRoomParts {
  QPointer<VoiceChannelBloc> bloc;
  sync::VoicePresenceStore* presence = nullptr;
  storage::LocalAudioPrefs* audioPrefs = nullptr;
  // The caption "Push to talk" shows over the mute control while it is the input mode; none: never.
  settings::PushToTalkService* pushToTalk = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  // Opens an occupant's user card for the channel at a point of the window, over the tile that was
  // clicked; none: tiles open no card.
  std::function<void(const sync::VoiceOccupant& occupant, QString channelId, QQuickItem* context, QPointF at)> openCard;
  // The share box of the desktop; none: the main screen the room lists is shared.
  std::function<void(QQuickItem* anchor)> openShareBox;
  // The window's full screen for the stage's picture; none: full screen only fills the window.
  lifecycle::FullScreenDisplay* fullScreen = nullptr;
  // The announcement's 10 s and the full screen's fade; none: the system clock.
  Clock* clock = nullptr;
};

// What the stage shows of the promoted tile; `userId` empty while nothing is promoted.
struct StageFace {
  QString userId;
  QString name;
  RoomTilePictureKind picture = RoomTilePictureKind::avatar;
  VideoTrack video;
  bool mirrored = false;
  double ratio = 0;  // 0: no frame size reported yet
  bool share = false;
  bool ownShare = false;
  bool sound = false;  // someone else's share that carries sound
  QString caption;
  QString letGo;
  QString spoken;
  QString fullScreenSpoken;
  bool operator==(const StageFace&) const = default;
};

class VoiceRoomViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The room's hosts make it")
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged FINAL)
  Q_PROPERTY(QSizeF gridArea READ gridArea WRITE setGridArea NOTIFY gridAreaChanged FINAL)
  Q_PROPERTY(bool compact READ compact NOTIFY compactChanged FINAL)
  Q_PROPERTY(QString channelId READ channelId CONSTANT FINAL)
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
  Q_PROPERTY(bool live READ live NOTIFY changed FINAL)
  Q_PROPERTY(bool inRoom READ inRoom NOTIFY changed FINAL)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed FINAL)
  // The grid.
  Q_PROPERTY(ravok::voice::RoomSeatsModel* seats READ seats CONSTANT FINAL)
  Q_PROPERTY(int columns READ columns NOTIFY fitChanged FINAL)
  Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY fitChanged FINAL)
  Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY fitChanged FINAL)
  Q_PROPERTY(qreal avatarSize READ avatarSize NOTIFY fitChanged FINAL)
  Q_PROPERTY(bool scrolls READ scrolls NOTIFY fitChanged FINAL)
  Q_PROPERTY(bool pager READ pager NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool pagerInside READ pagerInside NOTIFY pageChanged FINAL)
  Q_PROPERTY(QString pageText READ pageText NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool canNext READ canNext NOTIFY pageChanged FINAL)
  // The control row.
  Q_PROPERTY(QString muteGlyph READ muteGlyph NOTIFY changed FINAL)
  Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString muteTooltip READ muteTooltip NOTIFY changed FINAL)
  Q_PROPERTY(bool muteActs READ muteActs NOTIFY changed FINAL)
  Q_PROPERTY(bool muteHighlighted READ muteHighlighted NOTIFY changed FINAL)
  Q_PROPERTY(QString deafenGlyph READ deafenGlyph NOTIFY changed FINAL)
  Q_PROPERTY(QString deafenTooltip READ deafenTooltip NOTIFY changed FINAL)
  Q_PROPERTY(bool deafenActs READ deafenActs NOTIFY changed FINAL)
  Q_PROPERTY(bool deafened READ deafened NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraGlyph READ cameraGlyph NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraTooltip READ cameraTooltip NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraActs READ cameraActs NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraSlot READ cameraSlot NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraRefusalLine READ cameraRefusalLine NOTIFY changed FINAL)
  Q_PROPERTY(QString serverMutedLine READ serverMutedLine NOTIFY changed FINAL)
  Q_PROPERTY(QString shareRefusalLine READ shareRefusalLine NOTIFY changed FINAL)
  Q_PROPERTY(bool hasOverflow READ hasOverflow NOTIFY changed FINAL)
  Q_PROPERTY(bool pushToTalk READ pushToTalk NOTIFY changed FINAL)
  // The join foot.
  Q_PROPERTY(QString joinLine READ joinLine NOTIFY changed FINAL)
  Q_PROPERTY(bool joinLineWarns READ joinLineWarns NOTIFY changed FINAL)
  Q_PROPERTY(QString joinLabel READ joinLabel NOTIFY changed FINAL)
  Q_PROPERTY(bool joinActs READ joinActs NOTIFY changed FINAL)
  // The stage: one promoted person's share or camera above a strip of every seat.
  Q_PROPERTY(bool staged READ staged NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged FINAL)
  Q_PROPERTY(
      ravok::voice::FullScreenControls* fullScreenControls READ fullScreenControls NOTIFY fullScreenChanged FINAL)
  Q_PROPERTY(QString stageUserId READ stageUserId NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString stageName READ stageName NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString stagePicture READ stagePicture NOTIFY stageChanged FINAL)
  Q_PROPERTY(QVariant stageVideo READ stageVideo NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool stageMirrored READ stageMirrored NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool stageHasVideo READ stageHasVideo NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool stageMuteActs READ stageMuteActs NOTIFY changed FINAL)
  Q_PROPERTY(bool stageMuted READ stageMuted NOTIFY changed FINAL)
  Q_PROPERTY(qreal stageRatio READ stageRatio NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool stageShare READ stageShare NOTIFY stageChanged FINAL)
  Q_PROPERTY(bool stageOwnShare READ stageOwnShare NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString stageCaption READ stageCaption NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString stageLetGo READ stageLetGo NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString stageSpoken READ stageSpoken NOTIFY stageChanged FINAL)
  Q_PROPERTY(QString fullScreenSpoken READ fullScreenSpoken NOTIFY stageChanged FINAL)
  // The sound control of a watched share, shown while the share carries sound.
  Q_PROPERTY(ravok::voice::ShareSoundVolume* stageSound READ stageSound CONSTANT FINAL)
  Q_PROPERTY(bool stageHasSound READ stageHasSound NOTIFY stageChanged FINAL)
  Q_PROPERTY(ravok::voice::RoomSeatsModel* strip READ strip CONSTANT FINAL)
  Q_PROPERTY(qreal stripAvatarSize READ stripAvatarSize NOTIFY compactChanged FINAL)
  // The announcement of a new sharer; `announcedUserId` empty while none is shown.
  Q_PROPERTY(QString announcedUserId READ announcedUserId NOTIFY announcementChanged FINAL)
  Q_PROPERTY(QString announcedName READ announcedName NOTIFY announcementChanged FINAL)
  Q_PROPERTY(QString announcementText READ announcementText NOTIFY announcementChanged FINAL)

 public:
  static constexpr double kGap = 10;
  static constexpr double kPagerHeight = 56;

  VoiceRoomViewModel(VoiceRoomParts parts, QString channelId, QString channelName, std::optional<QString> serverId,
                     QObject* parent = nullptr);
  ~VoiceRoomViewModel() override;

  QSizeF windowSize() const { return windowSize_; }
  void setWindowSize(QSizeF size);
  QSizeF gridArea() const { return gridArea_; }
  void setGridArea(QSizeF size);
  bool compact() const;

  QString channelId() const { return channelId_; }
  QString title() const { return channelName_; }
  void setChannelName(QString name);
  QString subtitle() const;
  bool live() const;
  bool inRoom() const;
  bool connecting() const;
  // In this channel and joined (not only connecting).
  bool joined() const;

  RoomSeatsModel* seats() const { return seats_; }
  int columns() const { return fit_.columns; }
  qreal tileWidth() const { return fit_.tileWidth; }
  qreal tileHeight() const { return fit_.tileHeight; }
  qreal avatarSize() const { return fit_.avatarSize(); }
  bool scrolls() const { return fit_.scrolls; }
  bool pager() const { return pageCount() > 1; }
  bool pagerInside() const { return pager() && !compact(); }
  QString pageText() const;
  bool canPrevious() const { return page() > 0; }
  bool canNext() const { return page() < pageCount() - 1; }
  int page() const;
  int pageCount() const { return roomPageCount(int(tiles_.size())); }

  QString muteGlyph() const { return faces_.mute.glyph; }
  QString muteLabel() const { return faces_.mute.label; }
  QString muteTooltip() const { return faces_.mute.tooltip; }
  bool muteActs() const { return faces_.mute.acts; }
  bool muteHighlighted() const { return faces_.mute.highlighted; }
  QString deafenGlyph() const { return faces_.deafen.glyph; }
  QString deafenTooltip() const { return faces_.deafen.tooltip; }
  bool deafenActs() const { return faces_.deafen.acts; }
  bool deafened() const { return faces_.deafen.highlighted; }
  QString cameraGlyph() const { return faces_.camera.glyph; }
  QString cameraTooltip() const { return faces_.camera.tooltip; }
  bool cameraActs() const { return faces_.camera.acts; }
  bool cameraOn() const { return faces_.camera.highlighted; }
  bool cameraSlot() const { return faces_.cameraSlot; }
  QString cameraRefusalLine() const { return faces_.cameraRefusalLine; }
  QString serverMutedLine() const { return faces_.serverMutedLine; }
  QString shareRefusalLine() const { return faces_.shareRefusalLine; }
  bool hasOverflow() const { return joined(); }
  bool pushToTalk() const;

  QString joinLine() const { return foot_.line; }
  bool joinLineWarns() const { return foot_.warning; }
  QString joinLabel() const { return foot_.buttonLabel; }
  bool joinActs() const { return foot_.buttonActs; }

  // The stage.
  static constexpr Millis kAnnouncement{10000};
  bool staged() const { return !stage_.userId.isEmpty(); }
  bool fullScreen() const { return fullScreen_ && staged(); }
  FullScreenControls* fullScreenControls() const { return controls_; }
  QString stageUserId() const { return stage_.userId; }
  QString stageName() const { return stage_.name; }
  QString stagePicture() const;
  QVariant stageVideo() const;
  bool stageMirrored() const { return stage_.mirrored; }
  bool stageHasVideo() const { return bool(stage_.video); }
  qreal stageRatio() const { return stage_.ratio; }
  bool stageShare() const { return stage_.share; }
  bool stageOwnShare() const { return stage_.ownShare; }
  QString stageCaption() const { return stage_.caption; }
  QString stageLetGo() const { return stage_.letGo; }
  QString stageSpoken() const { return stage_.spoken; }
  QString fullScreenSpoken() const { return stage_.fullScreenSpoken; }
  ShareSoundVolume* stageSound() const { return sound_; }
  bool stageHasSound() const { return stage_.sound; }
  RoomSeatsModel* strip() const { return strip_; }
  qreal stripAvatarSize() const { return compact() ? 24 : 32; }
  QString announcedUserId() const { return announced_ ? announced_->userId : QString(); }
  QString announcedName() const { return announced_ ? announced_->name : QString(); }
  QString announcementText() const;

  // A tap on a seat of the grid or of the strip: promotes a sharer (or a camera while nobody
  // shares); a second tap on the promoted person returns them to the grid.
  Q_INVOKABLE void tapSeat(int row);
  Q_INVOKABLE void tapStripSeat(int row);
  Q_INVOKABLE void unpromote();
  Q_INVOKABLE void enterFullScreen();
  Q_INVOKABLE void leaveFullScreen();
  Q_INVOKABLE void stopShare();
  // The mute of the full screen's bar: only while in the channel and not muted by a moderator.
  Q_INVOKABLE void toggleMuteFromStage();
  Q_INVOKABLE void watchAnnounced();
  Q_INVOKABLE void dismissAnnouncement();
  // Escape and Back: out of full screen first, then off the stage; false when neither was shown.
  Q_INVOKABLE bool stepBack();
  bool stageMuteActs() const;
  bool stageMuted() const {
    const VoiceChannelState s = voiceState();
    return s.isMuted || s.isServerMuted;
  }

  Q_INVOKABLE void join();
  Q_INVOKABLE void leave();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleDeafen();
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void previousPage() { turnTo(page() - 1); }
  Q_INVOKABLE void nextPage() { turnTo(page() + 1); }
  // "More" under `anchor`, or at `at` (a point of the window) for a secondary click.
  Q_INVOKABLE void openOverflow(QQuickItem* anchor, const QVariant& at = QVariant());
  // A seat's menu, at `at` (a point of the window) or under the seat: the person's card, or the
  // own actions.
  Q_INVOKABLE void openSeatMenu(int row, QQuickItem* item, const QVariant& at = QVariant());
  Q_INVOKABLE void openStripSeatMenu(int row, QQuickItem* item, const QVariant& at = QVariant());

  // The entries of "More" and of the own seat's menu, as they stand now.
  QList<design::RowAction> overflowActions();
  QList<design::RowAction> ownActions();
  const QList<RoomTile>& tiles() const { return tiles_; }

 signals:
  void changed();
  void windowSizeChanged();
  void gridAreaChanged();
  void compactChanged();
  void fitChanged();
  void pageChanged();
  void stageChanged();
  void fullScreenChanged();
  void announcementChanged();

 private:
  void rebuild();
  void refit();
  void turnTo(int page);
  void promote(const RoomTile& tile);
  void updateStage(const l10n::AppLocalizations& t);
  void updateAnnouncement(const l10n::AppLocalizations& t, bool in);
  void clearAnnouncement();
  void setFullScreen(bool on);
  Seat seatOf(const RoomTile& tile, const l10n::AppLocalizations& t, bool live, bool focused, bool watchable,
              bool anyoneSharing) const;
  Clock& clock() const { return parts_.clock ? *parts_.clock : Clock::system(); }
  void openMenuOf(const Seat& seat, QQuickItem* item, const QVariant& at);
  void showMenu(QList<design::RowAction> actions, QQuickItem* item, std::optional<QPointF> at);
  l10n::AppLocalizations texts() const;
  void send(VoiceChannelEvent event);
  VoiceChannelState voiceState() const;

  VoiceRoomParts parts_;
  QString channelId_;
  QString channelName_;
  std::optional<QString> serverId_;
  RoomSeatsModel* seats_;
  RoomSeatsModel* strip_;
  MutedForMe* mutedForMe_;
  QSizeF windowSize_;
  QSizeF gridArea_;
  int page_ = 0;
  QList<RoomTile> tiles_;
  RoomGridFit fit_;
  ControlRowFaces faces_;
  JoinFoot foot_;
  bool wasInRoom_ = false;
  bool shareMainScreen_ = false;
  struct Announced {
    QString userId;
    QString name;
    QString text;
    TimerHandle timer;
  };
  std::optional<QString> promoted_;
  bool fullScreen_ = false;
  FullScreenControls* controls_ = nullptr;
  StageFace stage_;
  SharesSeen seen_;
  std::optional<Announced> announced_;
  // A watched remote share's sound is subscribed only while the stage shows it.
  std::unique_ptr<ShareHeard> heard_;
  // One control for every watched share: given another share (or none) it hands the last one
  // its full loudness back.
  ShareSoundVolume* sound_;
  QMetaObject::Connection endedByOs_;
  Subscription roster_;
  Subscription presence_;
  Subscription shares_;
};

}  // namespace ravok::voice
