/*
 * Holds the state behind one secret channel's page. Refreshed arguments arrive through the
 * callback given to `routed_` and pass through `take`, which stores them, hands them to the body's
 * view and then emits `changed`. The info surface ends in `back` when it hands control back, the
 * same call the view can make itself.
 */
#include "features/servers/secret_channels/secret_channel_page.h"

#include "core/base/task.h"
#include "core/navigation/pop_later.h"

namespace ravok::servers {

SecretChannelPageModel::SecretChannelPageModel(navigation::ChannelRouteArgs args, SecretChannelPageParts parts,
                                               QObject* parent)
    : QObject(parent),
      args_(std::move(args)),
      parts_(std::move(parts)),
      routed_(this, args_, parts_.env, parts_.levels, parts_.database,
              [this](const navigation::ChannelRouteArgs& next) { take(next); }),
      cards_(std::make_unique<ChannelUserCards>(
          parts_.env, parts_.cards, args_.serverId, args_.serverName,
          QPointer<ServerMembersBloc>(dynamic_cast<ServerMembersBloc*>(parts_.members.data())), parts_.membersFor,
          parts_.list, parts_.router)) {
  // The user opened it to write: the composer takes the focus once it shows.
  if (SecretChannelViewModel* view = secretView()) view->composerModel()->askFocusOnShow();
}

// The route updates stop first, because their callback reaches into the body's view. The body and
// the cards then go before the channel's bloc is closed.
SecretChannelPageModel::~SecretChannelPageModel() {
  routed_.stop();
  parts_.body.reset();
  cards_.reset();
  if (parts_.secret) parts_.secret->close();
}

void SecretChannelPageModel::take(const navigation::ChannelRouteArgs& args) {
  args_ = args;
  if (SecretChannelViewModel* view = secretView()) view->setArgs(args_);
  emit changed();
}

void SecretChannelPageModel::back() { navigation::popLater(this, parts_.router); }

void SecretChannelPageModel::openInfo() {
  if (!parts_.readerCalls) return;
  const QStringList readers = parts_.secret ? parts_.secret->state().readers : QStringList();
  // The info surface can outlast this page, so the hand-back holds a guarded pointer and does
  // nothing once the page is gone.
  QPointer<SecretChannelPageModel> self(this);
  auto handBack = [self] {
    if (self) self->back();
  };
  runDetached(
      QStringLiteral("a secret channel's info"),
      showSecretChannelInfo(parts_.env, *parts_.readerCalls, args_, true, std::move(handBack), readers, parts_.router));
}

}  // namespace ravok::servers
