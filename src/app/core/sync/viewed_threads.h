#pragma once
// Which thread the user has open on screen, as sync asks it: what arrives in an open thread of a
// focused window is read there and then, so it raises no count. The notification router knows
// it; the composition adapts it (sync sits below the screens). Main thread; never throws.

#include <QString>

namespace ravok::sync {

class ViewedThreads {
 public:
  virtual ~ViewedThreads() = default;
  // Whether the server channel is the thread on screen.
  virtual bool isViewingChannel(const QString& channelId) const = 0;
};

}  // namespace ravok::sync
