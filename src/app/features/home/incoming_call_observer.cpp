#include "features/home/incoming_call_observer.h"

#include <QTimer>

namespace ravok::home {

IncomingCallObserver::IncomingCallObserver(CallSource& call, navigation::Router& router,
                                           QList<std::shared_ptr<CallFollower>> followers, QObject* parent)
    : QObject(parent), call_(&call), router_(router), followers_(std::move(followers)) {
  const CallSource::State now = call.state();
  for (const auto& follower : followers_) follower->follow(now);
  connect(&call, &CallSource::changed, this, &IncomingCallObserver::onState);
  connect(&router_, &navigation::Router::changed, this, &IncomingCallObserver::routerChanged);
  if (now == CallSource::State::incomingRinging) {
    pageOpen_ = true;
    QTimer::singleShot(0, this, [this] {
      if (call_ && call_->state() == CallSource::State::incomingRinging)
        push();
      else
        pageOpen_ = false;
    });
  }
}

IncomingCallObserver::~IncomingCallObserver() {
  for (const auto& follower : followers_) follower->stop();
}

void IncomingCallObserver::onState() {
  if (!call_) return;
  const CallSource::State state = call_->state();
  for (const auto& follower : followers_) follower->follow(state);
  if (state != CallSource::State::incomingRinging) {
    pageOpen_ = false;
    return;
  }
  if (pageOpen_) return;
  pageOpen_ = true;
  push();
}

void IncomingCallObserver::push() {
  pageKey_ = 0;
  router_.push(kIncomingCall);
  const navigation::StackPage* top = router_.topPage();
  if (top && top->route.location == kIncomingCall) {
    pageKey_ = top->key;
  } else {
    pageOpen_ = false;  // the redirects sent it elsewhere: nothing to wait for
  }
}

void IncomingCallObserver::routerChanged() {
  if (!pageKey_) return;
  for (const navigation::StackPage& page : router_.rootStack())
    if (page.key == pageKey_) return;
  // The page was closed: a call still ringing brings it back on its next state.
  pageKey_ = 0;
  pageOpen_ = false;
}

}  // namespace ravok::home
