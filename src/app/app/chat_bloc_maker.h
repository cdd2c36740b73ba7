#pragma once
// The registry's maker of the "ChatBloc" row: a new holder for the lookup's conversation id over
// the row's services (AppDatabase, MessageSendPipeline, NotificationRouter, WsManager,
// AppLifecycleService, ReadReceiptToggleService). While one of them is still a placeholder the
// row stays a placeholder too. Until the notification router tells which conversation is on
// screen, the router's location and the content panes do: its chat page on top, or "/home" with
// the workspace showing it.
//
// Main thread.

#include "app/registrations.h"

namespace ravok::app {

Maker chatBlocMaker();

}  // namespace ravok::app
