#pragma once
// The servers workspace of a window that is not compact: the user's servers, the chosen server's
// channels with its menu, the chosen channel's content and the context pane, single below 720
// pixels of width, split from 720 and docked from 960. Everything chosen lives in the workspace
// holder; this model makes the chosen server's channel list holder (a new one per server, loaded at
// once), reports back what the server list and the channel list hold (so a server or channel that
// went is dropped, with a toast once), picks the "general" channel (else the first text channel)
// when nothing is chosen outside the single arrangement, and hands voice rows to the voice holder.
// Around it all stand the chosen server's members holder (loaded at once) and its card host, and
// the members pane lists that holder's roster; leaving the server from a card clears the choice and
// reads the server list again. Regions that later screens fill (channel views, voice rooms,
// permissions, readers) show a stand-in naming them.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

#include "features/servers/bloc/server_workspace_cubit.h"
#include "features/servers/pages/channel_overrides_views.h"
#include "features/servers/pages/members_page_model.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "features/servers/server_blocs.h"
#include "features/servers/views/channel_list_model.h"
#include "features/servers/views/notification_level_views.h"
#include "features/servers/views/server_list_view_model.h"
#include "features/servers/views/server_menu.h"
#include "features/servers/views/server_user_cards.h"
#include "features/servers/voice_channels.h"

namespace ravok::servers {

enum class PaneArrangement { single, split, docked };
// Single below 720, split from 720, docked from 960.
PaneArrangement arrangementOf(qreal width);

struct ServerWorkspaceParts {
  ServerMenuPorts ports;
  QPointer<ServerWorkspaceCubit> workspace;
  QPointer<ServerListBloc> list;
  QPointer<ServerBadgesCubit> badges;
  ServerBlocs blocs;
  VoiceChannels* voice = nullptr;
  settings::CollapsedSectionsService* collapsed = nullptr;
  sync::VoicePresenceStore* presence = nullptr;
  design::FaceDirectory* faces = nullptr;
  QString supportAddress = {};
  UserCardPorts cards = {};
  VoicePanes voicePane = {};
  // The reader sheets' calls; none: a locked channel only names itself.
  SecretReaderCalls* readerCalls = nullptr;
};

class ServerWorkspaceViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The servers page makes the workspace")
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(QString arrangement READ arrangementName NOTIFY changed)
  Q_PROPERTY(bool hasServer READ hasServer NOTIFY changed)
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  Q_PROPERTY(bool channelsReady READ channelsReady NOTIFY changed)
  Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
  Q_PROPERTY(QString channelId READ channelId NOTIFY changed)
  Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
  Q_PROPERTY(QString channelGlyph READ channelGlyph NOTIFY changed)
  Q_PROPERTY(QString channelGlyphLabel READ channelGlyphLabelText NOTIFY changed)
  // A text channel's header: its bell and the community glyph with the bots that read everything.
  Q_PROPERTY(bool textChannel READ textChannel NOTIFY changed)
  Q_PROPERTY(bool hasBell READ hasBell NOTIFY changed)
  Q_PROPERTY(bool bellOpen READ bellOpen NOTIFY bellOpenChanged)
  Q_PROPERTY(QStringList roomBots READ roomBots NOTIFY roomBotsChanged)
  Q_PROPERTY(bool serverHasBots READ serverHasBots NOTIFY roomBotsChanged)
  // The text channel's body while one is chosen and the app gives bodies; null otherwise.
  Q_PROPERTY(ravok::servers::ChannelViewModel* channelView READ channelView NOTIFY channelViewChanged)
  // The secret channel's body while one is chosen and the app gives bodies; null otherwise.
  Q_PROPERTY(ravok::servers::SecretChannelViewModel* secretView READ secretView NOTIFY channelViewChanged)
  // A secret channel's header: its readers line, and a title that opens the channel's info.
  Q_PROPERTY(bool secretChannel READ secretChannel NOTIFY changed)
  Q_PROPERTY(bool paneShown READ paneShown NOTIFY changed)
  Q_PROPERTY(bool paneDocked READ paneDocked NOTIFY changed)
  Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY changed)
  Q_PROPERTY(QString paneSubtitle READ paneSubtitle NOTIFY changed)
  Q_PROPERTY(bool membersShown READ membersShown NOTIFY changed)
  // The pane shows the members roster (not a stand-in).
  Q_PROPERTY(bool membersPaneShown READ membersPaneShown NOTIFY changed)
  Q_PROPERTY(ravok::servers::MembersPaneModel* membersPane READ membersPane CONSTANT)
  // The pane shows a channel's exceptions; their body while it does, else null.
  Q_PROPERTY(bool overridesPaneShown READ overridesPaneShown NOTIFY changed)
  Q_PROPERTY(ravok::servers::ChannelOverridesBodyModel* overridesBody READ overridesBody NOTIFY changed)
  // The pane shows the readers of the open secret channel; their model while it does, else null.
  Q_PROPERTY(bool readerPaneShown READ readerPaneShown NOTIFY changed)
  Q_PROPERTY(ravok::servers::SecretReaderPaneModel* readerPane READ readerPane NOTIFY changed)
  Q_PROPERTY(ravok::servers::ServerUserCards* cards READ cards NOTIFY changed)
  Q_PROPERTY(bool backButton READ backButton NOTIFY changed)
  Q_PROPERTY(ravok::servers::ChannelListModel* channels READ channels CONSTANT)
  Q_PROPERTY(ravok::servers::ServerListViewModel* servers READ servers CONSTANT)
  Q_PROPERTY(ravok::design::RowActionList* serverMenu READ serverMenu CONSTANT)
  Q_PROPERTY(ravok::design::RowActionList* joinOrCreate READ joinOrCreateList CONSTANT)
  // The chosen voice channel's room (the voice screens' model) and its view; none for other kinds.
  Q_PROPERTY(QObject* voiceRoom READ voiceRoom NOTIFY voiceRoomChanged)
  Q_PROPERTY(QUrl voiceRoomView READ voiceRoomView CONSTANT)
  // The voice bar of the chosen server's channel column (the voice screens' model); none without
  // a server.
  Q_PROPERTY(QObject* voiceBar READ voiceBar NOTIFY voiceBarChanged)
  Q_PROPERTY(QUrl voiceBarView READ voiceBarView CONSTANT)

 public:
  explicit ServerWorkspaceViewModel(ServerWorkspaceParts parts, QObject* parent = nullptr);
  ~ServerWorkspaceViewModel() override;

  qreal width() const { return width_; }
  void setWidth(qreal width);
  PaneArrangement arrangement() const { return arrangementOf(width_); }
  QString arrangementName() const;
  bool hasServer() const;
  QString serverName() const;
  bool channelsReady() const;
  bool hasChannel() const;
  QString channelId() const;
  QString channelName() const;
  QString channelGlyph() const;
  QString channelGlyphLabelText() const;
  bool textChannel() const;
  bool secretChannel() const;
  bool hasBell() const { return (textChannel() || secretChannel()) && parts_.ports.levels != nullptr; }
  NotificationBellModel* bell() const { return bell_; }
  bool bellOpen() const { return bell_ && bell_->open(); }
  // The chosen text channel's level picker at `trigger`.
  Q_INVOKABLE void pressBell(QQuickItem* trigger) {
    if (bell_ && hasBell()) bell_->press(trigger);
  }
  // The labels of the bots that read every message of the chosen text channel, once its holder
  // is ready and its server seats bots; else none.
  QStringList roomBots() const { return roomBots_.value_or(QStringList()); }
  bool serverHasBots() const { return roomBots_.has_value(); }
  bool paneShown() const;
  bool paneDocked() const { return arrangement() == PaneArrangement::docked; }
  QString paneTitle() const;
  QString paneSubtitle() const;
  bool membersShown() const;
  bool membersPaneShown() const {
    return paneShown() && !paneWithoutBody() && !overridesPaneShown() && !readerPaneShown();
  }
  bool readerPaneShown() const { return membersShown() && readerPane_; }
  SecretReaderPaneModel* readerPane() const { return readerPane_; }
  bool overridesPaneShown() const { return paneShown() && overridesBody_; }
  ChannelOverridesBodyModel* overridesBody() const { return overridesBody_.get(); }
  MembersPaneModel* membersPane() const { return membersPane_; }
  // The chosen server's card host.
  ServerUserCards* cards() const { return cards_.get(); }
  bool backButton() const { return arrangement() == PaneArrangement::single; }
  ChannelListModel* channels() const { return channelList_; }
  ServerListViewModel* servers() const { return serverList_; }
  design::RowActionList* serverMenu() const { return serverMenu_; }
  design::RowActionList* joinOrCreateList() const { return joinOrCreate_; }
  QObject* voiceRoom() const { return voiceRoom_; }
  QUrl voiceRoomView() const { return parts_.voicePane.view; }
  QObject* voiceBar() const { return voiceBar_; }
  QUrl voiceBarView() const { return parts_.voicePane.barView; }
  ServerChannelsBloc* channelsHolder() const { return channelsBloc_.get(); }
  // The chosen text channel's holder (a new one per channel; the channel view opens it).
  ChannelChatBloc* channelChat() const { return chat_.get(); }
  ChannelViewModel* channelView() const { return body_ ? body_->view() : nullptr; }
  SecretChannelViewModel* secretView() const { return secretBody_ ? secretBody_->view() : nullptr; }
  // The chosen secret channel's holder (a new one per channel; its view opens it).
  SecretChannelBloc* secretChannelHolder() const { return secret_.get(); }
  // The secret channel's info over its current readers (its header's title tap).
  Q_INVOKABLE void openSecretInfo();
  // The chosen server's members holder (a new one per server).
  ServerMembersBloc* members() const { return members_.get(); }

  // Opening a row of the channel list.
  void openRow(const ServerChannelRow& row);
  void voiceRow(const ServerChannelRow& row);
  ChannelVerbs channelVerbs();

  Q_INVOKABLE void clearServer();
  Q_INVOKABLE void clearChannel();
  Q_INVOKABLE void toggleContext();
  Q_INVOKABLE void closeContext();
  // Escape: back to the channel list in the single arrangement; true when it was used.
  Q_INVOKABLE bool escape();
  Q_INVOKABLE void openServerMenu(QQuickItem* item);
  Q_INVOKABLE void openServerMenuAt(QQuickItem* item, qreal x, qreal y);
  Q_INVOKABLE void openJoinOrCreate(QQuickItem* item);
  Q_INVOKABLE void openChannelMenu(QQuickItem* item, qreal x, qreal y);

 signals:
  void channelViewChanged();
  void changed();
  void roomBotsChanged();
  void bellOpenChanged();
  void voiceRoomChanged();
  void voiceBarChanged();

 private:
  void followWorkspace();
  void followChannelHolders(const ServerWorkspaceState& state);
  void followVoiceBar(const ServerWorkspaceState& state);
  // One exceptions holder per opening of a channel's permissions.
  void followOverrides(const ServerWorkspaceState& state);
  void followReaderPane(const ServerWorkspaceState& state);
  // One secret channel holder and body per secret channel.
  void followSecretChannel(const ServerWorkspaceState& state);
  void followChat();
  void followList();
  void followChannels();
  void refreshChannelList();
  void autoPick();
  void refreshMenu();
  // A permissions pane or a secret channel's readers pane that the composition gives no body.
  bool paneWithoutBody() const;

  ServerWorkspaceParts parts_;
  qreal width_ = 0;
  ChannelListModel* channelList_;
  ServerListViewModel* serverList_;
  design::RowActionList* serverMenu_;
  design::RowActionList* joinOrCreate_;
  std::unique_ptr<ServerChannelsBloc> channelsBloc_;
  std::unique_ptr<ServerMenuModel> menu_;
  NotificationBellModel* bell_ = nullptr;
  std::shared_ptr<ChannelChatBloc> chat_;
  std::unique_ptr<ChannelBody> body_;
  std::shared_ptr<SecretChannelBloc> secret_;
  std::unique_ptr<SecretChannelBody> secretBody_;
  std::unique_ptr<ServerMembersBloc> members_;
  std::unique_ptr<ChannelOverridesBloc> overrides_;
  std::unique_ptr<ChannelOverridesBodyModel> overridesBody_;
  std::optional<navigation::ChannelRouteArgs> overridesChannel_;
  SecretReaderPaneModel* readerPane_ = nullptr;
  QString readerPaneChannel_;
  std::unique_ptr<ServerUserCards> cards_;
  MembersPaneModel* membersPane_;
  QString membersServerId_;
  std::optional<QStringList> roomBots_;
  QString channelsServerId_;
  std::optional<QString> lastReveal_;
  bool lostServerShown_ = false;
  bool lostChannelShown_ = false;
  Subscription voiceChanges_;
  QPointer<QObject> voiceRoom_;
  QString voiceRoomChannel_;
  QPointer<QObject> voiceBar_;
  QString voiceBarServer_;
};

}  // namespace ravok::servers
