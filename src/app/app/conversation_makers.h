#pragma once
// The makers of the conversation screens' registrations: the one `ConversationListBloc` of the run,
// over the conversation and user clients, the store, the session's tokens, the face directory and
// avatar cache (through sync's ports) and the block list.
//
// Main thread; a dependency of another type than the row expects is a ServiceTypeMismatch.

#include "app/registrations.h"

namespace ravok::app {

void addConversationMakers(Makers& makers);

}  // namespace ravok::app
