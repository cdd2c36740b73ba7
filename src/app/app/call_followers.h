#pragma once
// The call holder's followers that need the whole session, not only its state: the call sounds
// (the ring, the ringback and the short tones, played from the app's sound files by two libmpv
// players made on first use) and the ringing title (the desktop has no page title, so it writes
// nowhere). The incoming-call observer hands them every change of the holder.
//
// Main thread. No player failure reaches the call.

#include <QList>
#include <functional>
#include <memory>

#include "core/roommedia/call_tones.h"
#include "features/home/incoming_call_observer.h"

namespace ravok::app {

class CallStateHolder;

QList<std::shared_ptr<home::CallFollower>> makeCallFollowers(CallStateHolder& holder);

// A follower that hands the holder's whole session to `bind` (the stream and the session now) at
// its first change, then every new session to that stream; `stop` lets go.
using SessionBind = std::function<void(const roommedia::CallSessionStream&, const calls::CallSession&)>;
std::shared_ptr<home::CallFollower> sessionFollower(CallStateHolder& holder, SessionBind bind,
                                                    std::function<void()> stop);

// A player of the app's sounds over a libmpv player of audio alone, made at its first use.
std::unique_ptr<roommedia::AssetPlayer> makeMpvAssetPlayer();

}  // namespace ravok::app
