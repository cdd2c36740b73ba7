#pragma once
// The route page of a text channel (ChannelPage): a pane header (the text-channel glyph, the
// channel's community glyph with the bots that read it, the channel's name, "Members" and the
// channel's notification bell, and a title menu with the channel's verbs) over the channel's
// body. Its route arguments follow the channel cache (`LiveChannelArgs`), so a permission taken
// away reaches the composer's gates while the page is open. People's cards open through the page's
// own card host (`ChannelUserCards`), over the members holder handed along by its server's page
// when it was pushed from there, else over one of its own that loads as the page opens.
//
// Main thread. Texts are plain.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

#include "core/navigation/router.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/pages/routed_channel.h"
#include "features/servers/server_blocs.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/channel_user_cards.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/notification_level_views.h"

namespace ravok::servers {

struct ChannelPageParts {
  ServersEnv env;
  QPointer<navigation::Router> router;
  QPointer<ServerListBloc> list;
  // The bell and the title menu's notifications entry; none: neither.
  NotificationLevels* levels = nullptr;
  // Keeps the arguments in step with the channel cache; none: they stay as routed.
  storage::AppDatabase* database = nullptr;
  std::shared_ptr<ChannelChatBloc> chat;
  std::unique_ptr<ChannelBody> body;
  // The opener's members holder (a page pushed from its server's page), kept while the page lives.
  QPointer<QObject> members;
  // What the cards reach, and the members holder the page makes when none was handed along.
  UserCardPorts cards = {};
  ServerBlocs::MembersFactory membersFor = {};
};

class ChannelPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString glyphLabel READ glyphLabel NOTIFY changed)
  Q_PROPERTY(ravok::servers::ChannelViewModel* channelView READ channelView CONSTANT)
  Q_PROPERTY(ravok::servers::NotificationBellModel* bell READ bell CONSTANT)
  Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)
  Q_PROPERTY(ravok::servers::ServerUserCards* cards READ cards CONSTANT)

 public:
  ChannelPageModel(navigation::ChannelRouteArgs args, ChannelPageParts parts, QObject* parent = nullptr);
  ~ChannelPageModel() override;

  const navigation::ChannelRouteArgs& args() const { return args_; }
  QString title() const { return args_.channelName; }
  QString glyphLabel() const { return channelGlyphLabel(parts_.env.texts(), args_.kind); }
  ChannelViewModel* channelView() const { return parts_.body ? parts_.body->view() : nullptr; }
  NotificationBellModel* bell() const { return routed_.bell(); }
  bool canGoBack() const { return parts_.router && parts_.router->canPop(); }
  QObject* members() const { return parts_.members.data(); }
  // The page's card host, made (and its own members holder loading) on first use.
  ServerUserCards* cards() const { return cards_->cards(); }

  // "Members": the server's members page, over the server list's row when it has one.
  Q_INVOKABLE void openMembers();
  Q_INVOKABLE void back();
  // The channel's verbs at a point of `item`: notifications and permissions.
  Q_INVOKABLE void openTitleMenu(QQuickItem* item, qreal x, qreal y);
  // The title menu's entries, for tests.
  QList<design::RowAction> titleMenu();

 signals:
  void changed();

 private:
  void take(const navigation::ChannelRouteArgs& args);

  navigation::ChannelRouteArgs args_;
  ChannelPageParts parts_;
  RoutedChannel routed_;
  std::unique_ptr<ChannelUserCards> cards_;
};

}  // namespace ravok::servers
