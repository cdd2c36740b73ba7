#pragma once
// The registry's maker of the "ChatBloc" row: a new holder for the lookup's conversation id over
// the row's services (AppDatabase, MessageSendPipeline, NotificationRouter, WsManager,
// AppLifecycleService, ReadReceiptToggleService). While one of them is still a placeholder the
// row stays a placeholder too. The notification router tells which conversation is on screen.
//
// Main thread.

#include "app/registrations.h"

namespace ravok::app {

Maker chatBlocMaker();

}  // namespace ravok::app
