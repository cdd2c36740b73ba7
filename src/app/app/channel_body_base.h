#pragma once
// What the text and the secret channel's bodies do alike around their view: it follows the
// channel's holder, takes pasted pictures while on screen, and counts as the channel on screen
// (its messages seen, not unread) until the screen retires it. The body builds its view's ports,
// then `show`s the view; its destructor calls `teardown` first, so that the view goes before what
// its ports point into.
//
// Main thread.

#include <QPointer>
#include <memory>

#include "app/paste_doors.h"
#include "core/base/state_holder.h"
#include "core/media/media_platform.h"
#include "core/navigation/content_panes.h"

namespace ravok::app {

template <typename Body, typename View>
class AppChannelBodyBase : public Body {
 public:
  View* view() const override { return view_.get(); }
  void retire() override {
    if (panes_) panes_->remove(this);
  }

 protected:
  explicit AppChannelBodyBase(navigation::ContentPanes& panes) : panes_(&panes) {}

  template <typename Holder>
  void show(std::unique_ptr<View> view, Holder* held, media::MediaPlatform& platform, const QString& channelId) {
    view_ = std::move(view);
    View* shown = view_.get();
    QObject::connect(held, &StateHolderBase::stateChanged, shown, [shown, held] { shown->apply(held->state()); });
    paste_ = pasteDoorFor(platform, shown);
    panes_->record(this, navigation::PaneKind::channel, channelId);
    shown->start();
  }
  void teardown() {
    retire();
    paste_.reset();
    view_.reset();
  }

 private:
  QPointer<navigation::ContentPanes> panes_;
  std::unique_ptr<View> view_;
  std::unique_ptr<chats::ClipboardPasteDoor> paste_;
};

}  // namespace ravok::app
