#pragma once
// The route page of a secret channel (SecretChannelPage), used on compact windows and when the
// channel is opened by route: a pane header (the channel's name, its readers line under it, the
// lock of an end-to-end encrypted room, and the channel's notification bell; the title opens the
// channel's info) over the channel's body. Its route arguments follow the channel cache
// (`LiveChannelArgs`), so the title follows renames. Leaving or deleting the channel from its
// info pops the page. People's cards open through the page's own card host (`ChannelUserCards`),
// over the members holder handed along by its server's page, else over one of its own.
//
// Main thread. Texts are plain.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "core/navigation/router.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/pages/routed_channel.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "features/servers/server_blocs.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/channel_user_cards.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/notification_level_views.h"

namespace ravok::servers {

struct SecretChannelPageParts {
  ServersEnv env;
  QPointer<navigation::Router> router;
  // The bell; none: no bell.
  NotificationLevels* levels = nullptr;
  // Keeps the arguments in step with the channel cache; none: they stay as routed.
  storage::AppDatabase* database = nullptr;
  // The info sheet's calls; none: the title opens nothing.
  SecretReaderCalls* readerCalls = nullptr;
  std::shared_ptr<SecretChannelBloc> secret;
  std::unique_ptr<SecretChannelBody> body;
  QPointer<ServerListBloc> list = {};
  // The opener's members holder (a page pushed from its server's page), kept while the page lives.
  QPointer<QObject> members = {};
  // What the cards reach, and the members holder the page makes when none was handed along.
  UserCardPorts cards = {};
  ServerBlocs::MembersFactory membersFor = {};
};

class SecretChannelPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(ravok::servers::SecretChannelViewModel* secretView READ secretView CONSTANT)
  Q_PROPERTY(ravok::servers::NotificationBellModel* bell READ bell CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)
  Q_PROPERTY(ravok::servers::ServerUserCards* cards READ cards CONSTANT)

 public:
  SecretChannelPageModel(navigation::ChannelRouteArgs args, SecretChannelPageParts parts, QObject* parent = nullptr);
  ~SecretChannelPageModel() override;

  QString title() const { return args_.channelName; }
  SecretChannelViewModel* secretView() const { return parts_.body ? parts_.body->view() : nullptr; }
  NotificationBellModel* bell() const { return routed_.bell(); }
  bool canGoBack() const { return parts_.router && parts_.router->canPop(); }
  // The page's card host, made (and its own members holder loading) on first use.
  ServerUserCards* cards() const { return cards_->cards(); }

  Q_INVOKABLE void back();
  // The title's tap: the channel's info as a reader, over the current readers.
  Q_INVOKABLE void openInfo();

 signals:
  void changed();

 private:
  void take(const navigation::ChannelRouteArgs& args);

  navigation::ChannelRouteArgs args_;
  SecretChannelPageParts parts_;
  RoutedChannel routed_;
  std::unique_ptr<ChannelUserCards> cards_;
};

}  // namespace ravok::servers
