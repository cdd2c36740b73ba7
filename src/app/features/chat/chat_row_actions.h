#pragma once
// The verbs of one message of a direct or group thread, as the chat page offers them: reply and
// edit through the page's composer session, retry, cancel an upload and reactions through the
// thread's holder, delete after the confirmation, copy to the clipboard, and forward through the
// page's forward run, and report through the people screens. Who may do what is the shared message-actions table; the
// thread's facts (the peer gone, the own id, moderation) are read from the page at the moment the menu is asked for.
//
// Main thread. The actions hold the page by reference: the page owns them and outlives its thread.

#include <functional>

#include "features/chat/chat_view_model.h"
#include "features/chat/thread_model.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::chats {

class ChatRowActions final : public ThreadRowActions {
 public:
  // `forward` runs the forward flow for a stored message; none offers no forwarding. `report` opens
  // the people screens' report sheet for another person's message; none offers no reporting.
  ChatRowActions(ChatViewModel& view, design::OverlayPresenter& overlays,
                 std::function<void(const storage::Message&)> forward = {},
                 std::function<void(const QString&)> copy = {},
                 std::function<void(const storage::Message&)> report = {});

  design::MessageActions actionsOf(const storage::Message& message) override;

 private:
  ChatViewModel& view_;
  design::OverlayPresenter& overlays_;
  std::function<void(const storage::Message&)> forward_;
  std::function<void(const QString&)> copy_;
  std::function<void(const storage::Message&)> report_;
};

}  // namespace ravok::chats
