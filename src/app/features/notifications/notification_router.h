#pragma once
// Where an activated toast leads and what is on screen: NotificationRouter opens conversations,
// channels and the friends page through the app's router and answers whether a conversation or a
// channel is being viewed (its route on top, or a content pane of the wide shell showing it; focus
// is the caller's concern). ChannelTargets finds a channel to open from its id alone;
// WindowManagerRaiser brings the window to the front before the router moves.
//
// Main thread. Nothing here fails: a bad id or an unknown channel does nothing, a failed raise is
// one log line.

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/lifecycle/window_manager.h"
#include "core/navigation/content_panes.h"
#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/network/server_records.h"
#include "core/sync/router_ports.h"
#include "core/sync/viewed_threads.h"

namespace ravok::notifications {

// A channel and its server, as the router needs them to open it.
struct ChannelTarget {
  QString channelId;
  QString channelName;
  ChannelKind kind = ChannelKind::text;
  std::optional<network::Permissions> permissions;
  network::ServerRole role = network::ServerRole::member;
  QString serverId;
  QString serverName;
  std::optional<network::Permissions> serverPermissions;
  bool operator==(const ChannelTarget&) const = default;
};

class NotificationRouter final : public QObject, public sync::ViewingProbe, public sync::ViewedThreads {
  Q_OBJECT
 public:
  struct Parts {
    // The app's router; none until it is made.
    std::function<navigation::Router*()> router;
    QPointer<navigation::ContentPanes> panes;
    // The shell's navigator is mounted and the shell is compact.
    std::function<bool()> compactShell;
    // The channel opened above its server page (compact shells).
    std::function<void(const navigation::ServerRouteArgs&, const navigation::ChannelRouteArgs&)> openChannelOverServer;
  };

  explicit NotificationRouter(Parts parts, QObject* parent = nullptr);

  // A UUID only; the home page first, then the chat pushed above it on the next turn.
  void openConversation(const QString& conversationId);
  void openChannel(const ChannelTarget& target);
  void openFriends();
  void openVoiceRoom();

  bool isViewingConversation(const QString& conversationId) const override;
  bool isViewingChannel(const QString& channelId) const override;
  // Fires on every move of the router and every change of the content panes.
  [[nodiscard]] Subscription onScreenChanges(std::function<void()> listener);

  static QString channelLocation(const QString& serverId, const QString& channelId);

 private:
  QString top() const;

  Parts parts_;
};

class ChannelTargets {
 public:
  using ListServers = std::function<QCoro::Task<QList<network::ServerSummary>>()>;
  using ListChannels = std::function<QCoro::Task<QList<network::ChannelSummary>>(QString serverId)>;

  ChannelTargets(ListServers servers, ListChannels channels)
      : servers_(std::move(servers)), channels_(std::move(channels)) {}

  // The channel among the openable servers (only in `serverId` when given); none on any failure.
  QCoro::Task<std::optional<ChannelTarget>> of(QString channelId, QString serverId = {});

 private:
  ListServers servers_;
  ListChannels channels_;
};

class WindowRaiser {
 public:
  virtual ~WindowRaiser() = default;
  virtual QCoro::Task<void> raiseToFront() = 0;
};

// Restores a minimised window, shows and focuses it.
class WindowManagerRaiser final : public WindowRaiser {
 public:
  // `window` may answer none until the window exists.
  explicit WindowManagerRaiser(std::function<lifecycle::WindowManager*()> window) : window_(std::move(window)) {}
  QCoro::Task<void> raiseToFront() override;

 private:
  std::function<lifecycle::WindowManager*()> window_;
};

}  // namespace ravok::notifications
