#pragma once
// One server as a page, for compact windows ("/servers/:serverId"): a header with the server's
// name, "Members" and the server menu, over the server's channel list inside its card host. The
// page watches the server list: a server the list carried and dropped closes the page with a toast
// at once; one it has never carried (just joined, or opened from a link) is asked of the service,
// one check at a time, and a non-member is sent to the server list with the same toast. Leaving or
// deleting the server from the page closes it without that toast. A voice row joins (once, marked
// pending until the voice state reaches or refuses the channel, then the room opens), or opens
// the room when its connection is already up; a channel page over this one closes with a toast
// when a read of the channels drops its channel.
//
// Main thread. Names are plain text. The page owns its channels and members holders.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "features/servers/secret_channels/secret_channel_readers.h"
#include "features/servers/server_blocs.h"
#include "features/servers/views/channel_list_model.h"
#include "features/servers/views/server_menu.h"
#include "features/servers/views/server_overflow_button.h"
#include "features/servers/views/server_user_cards.h"
#include "features/servers/voice_channels.h"
#include "shared/design/widgets/selection_controller.h"

namespace ravok::servers {

struct ServerPageParts {
  ServerMenuPorts ports;
  ServerBlocs blocs;
  VoiceChannels* voice = nullptr;
  settings::CollapsedSectionsService* collapsed = nullptr;
  sync::VoicePresenceStore* presence = nullptr;
  design::FaceDirectory* faces = nullptr;
  UserCardPorts cards = {};
  // A locked secret channel's information; none: a stand-in notice.
  SecretReaderCalls* readerCalls = nullptr;
};

class ServerPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool channelsReady READ channelsReady NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows NOTIFY changed)
  Q_PROPERTY(bool wide READ wide NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
  Q_PROPERTY(ravok::servers::ChannelListModel* channels READ channels CONSTANT)
  Q_PROPERTY(ravok::servers::ServerUserCards* cards READ cards CONSTANT)
  Q_PROPERTY(ravok::servers::ServerOverflowModel* overflow READ overflow CONSTANT)

 public:
  ServerPageModel(navigation::ServerRouteArgs args, ServerPageParts parts, QObject* parent = nullptr);
  ~ServerPageModel() override;

  // The server as the ready list has it now, else as routed.
  navigation::ServerRouteArgs server() const;
  QString title() const { return server().name; }
  bool channelsReady() const { return channels_ && channels_->ready(); }
  bool wide() const { return parts_.ports.env.desktop(); }
  int skeletonRows() const { return wide() ? 6 : 3; }
  bool canGoBack() const { return parts_.ports.router && parts_.ports.router->canPop(); }
  ChannelListModel* channels() const { return channelList_; }
  ServerUserCards* cards() const { return cards_.get(); }
  ServerOverflowModel* overflow() const { return overflow_; }
  ServerChannelsBloc* channelsHolder() const { return channels_.get(); }
  ServerMembersBloc* members() const { return members_.get(); }

  bool gone() const { return gone_; }
  bool asking() const { return asking_; }
  const std::optional<QString>& pendingVoice() const { return pendingVoice_; }

  // What the channel list's rows and verbs do here.
  void openRow(const ServerChannelRow& row);
  void voiceRow(const ServerChannelRow& row);
  ChannelVerbs channelVerbs();

  Q_INVOKABLE void openMembers();
  Q_INVOKABLE void back();
  Q_INVOKABLE void refresh();

 signals:
  void changed();

 private:
  void afterFirstFrame();
  void watchMembership();
  QCoro::Task<void> checkMembership();
  void serverGone();
  void closePage();
  void channelsChanged();
  void voiceChanged();
  void refreshChannelList();
  QString channelsLocation() const;

  navigation::ServerRouteArgs args_;
  ServerPageParts parts_;
  std::unique_ptr<ServerChannelsBloc> channels_;
  std::unique_ptr<ServerMembersBloc> members_;
  std::unique_ptr<ServerUserCards> cards_;
  ChannelListModel* channelList_;
  ServerOverflowModel* overflow_ = nullptr;
  design::ListBackedSelection carried_;
  bool gone_ = false;
  bool asking_ = false;
  bool askAgain_ = false;
  std::optional<QString> pendingVoice_;
  Subscription voiceChanges_;
  Subscription presenceChanges_;
};

}  // namespace ravok::servers
