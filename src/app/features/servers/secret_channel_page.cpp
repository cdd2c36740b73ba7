/*
 * Holds the model behind a secret channel's page and keeps its parts on the same channel
 * arguments. When a database is given, live arguments feed take(), which passes changes on to the
 * bell and the view.
 */
#include "features/servers/secret_channel_page.h"

#include "core/base/task.h"

namespace ravok::servers {

SecretChannelPageModel::SecretChannelPageModel(navigation::ChannelRouteArgs args, SecretChannelPageParts parts,
                                               QObject* parent)
    : QObject(parent), args_(std::move(args)), parts_(std::move(parts)) {
  if (parts_.levels) {
    bell_ = new NotificationBellModel(LevelPorts{parts_.env, *parts_.levels}, args_.channelId,
                                      QStringLiteral("#") + args_.channelName, this);
  }
  if (parts_.database) {
    live_ = std::make_unique<LiveChannelArgs>(args_, *parts_.database);
    connect(live_.get(), &LiveChannelArgs::changed, this, [this] { take(live_->args()); });
  }
}

// The live arguments go first, so no change can reach take() during teardown; the body is released
// before the secret is closed.
SecretChannelPageModel::~SecretChannelPageModel() {
  live_.reset();
  parts_.body.reset();
  if (parts_.secret) parts_.secret->close();
}

void SecretChannelPageModel::take(const navigation::ChannelRouteArgs& args) {
  if (args == args_) return;
  args_ = args;
  if (bell_) bell_->setChannel(args_.channelId, QStringLiteral("#") + args_.channelName);
  if (SecretChannelViewModel* view = secretView()) view->setArgs(args_);
  emit changed();
}

void SecretChannelPageModel::back() {
  QPointer<navigation::Router> router = parts_.router;
  // Queued so that the pop runs after the calling handler returns; if this model goes first, Qt
  // drops the call.
  QMetaObject::invokeMethod(
      this,
      [router] {
        if (router && router->canPop()) router->pop();
      },
      Qt::QueuedConnection);
}

void SecretChannelPageModel::openInfo() {
  if (!parts_.readerCalls) return;
  const QStringList readers = parts_.secret ? parts_.secret->state().readers : QStringList();
  // The info may outlast this page, so its callback holds a guarded pointer.
  QPointer<SecretChannelPageModel> self(this);
  auto handBack = [self] {
    if (self) self->back();
  };
  runDetached(
      QStringLiteral("a secret channel's info"),
      showSecretChannelInfo(parts_.env, *parts_.readerCalls, args_, true, std::move(handBack), readers, parts_.router));
}

}  // namespace ravok::servers
