#pragma once
// The makers of the servers' registrations: the one `ServerListBloc` of the run, over the server
// client, the store, the face directory and avatar cache (through sync's ports), the media store,
// the permission nudges, the secret channels' notices and the community unread store; and a
// `ServerBadgesCubit` over the unread store, the store and the notification levels.
//
// Main thread; a dependency of another type than the row expects is a ServiceTypeMismatch.

#include "app/registrations.h"

namespace ravok::app {

void addServerMakers(Makers& makers);

}  // namespace ravok::app
