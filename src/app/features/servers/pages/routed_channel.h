#pragma once
// What a channel's route page keeps of its channel, the text and the secret channel's alike: the
// notification bell and the route arguments in step with the channel cache (`LiveChannelArgs`).
// The bell follows each change first, then the page is told.
//
// Main thread.

#include <QObject>
#include <functional>
#include <memory>

#include "core/navigation/route_args.h"
#include "core/storage/app_database.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/notification_level_views.h"

namespace ravok::servers {

class RoutedChannel {
 public:
  using Take = std::function<void(const navigation::ChannelRouteArgs&)>;
  // No bell without `levels`; the arguments stay as routed without `database`. `page` owns the bell.
  RoutedChannel(QObject* page, const navigation::ChannelRouteArgs& args, ServersEnv env, NotificationLevels* levels,
                storage::AppDatabase* database, Take take);
  RoutedChannel(const RoutedChannel&) = delete;
  RoutedChannel& operator=(const RoutedChannel&) = delete;

  NotificationBellModel* bell() const { return bell_; }
  // The page is going: no further changes.
  void stop() { live_.reset(); }

 private:
  navigation::ChannelRouteArgs args_;
  Take take_;
  NotificationBellModel* bell_ = nullptr;
  std::unique_ptr<LiveChannelArgs> live_;
};

}  // namespace ravok::servers
