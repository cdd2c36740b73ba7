/*
 * Builds the bell and the live arguments of a channel page, and passes each real change of the
 * arguments on to the bell and then to the page.
 */
#include "features/servers/pages/routed_channel.h"

namespace ravok::servers {

RoutedChannel::RoutedChannel(QObject* page, const navigation::ChannelRouteArgs& args, ServersEnv env,
                             NotificationLevels* levels, storage::AppDatabase* database, Take take)
    : args_(args), take_(std::move(take)) {
  if (levels) {
    bell_ = new NotificationBellModel(LevelPorts{env, *levels}, args_.channelId,
                                      QStringLiteral("#") + args_.channelName, page);
  }
  if (!database) return;
  live_ = std::make_unique<LiveChannelArgs>(args_, *database);
  // live_ is both the sender and a member, so the connection ends with this object or at stop().
  QObject::connect(live_.get(), &LiveChannelArgs::changed, page, [this] {
    const navigation::ChannelRouteArgs& next = live_->args();
    if (next == args_) return;
    args_ = next;
    if (bell_) bell_->setChannel(args_.channelId, QStringLiteral("#") + args_.channelName);
    if (take_) take_(args_);
  });
}

}  // namespace ravok::servers
