#pragma once
// Reacts to a ringing one-to-one call wherever the user is: it keeps its followers (the ring tone,
// the incoming-call toast when the window is not focused, the ringing title) in step with the
// call holder from the start, and opens "/calls/incoming" each time a call starts ringing. The page
// is pushed once per ringing call: several ringing states push nothing more, and once the page has
// been closed while the call still rings, the call's next state brings it back. A call already
// ringing when the observer is made pushes the page on the next turn of the event loop, after the
// first frame. It raises no window.
//
// Main thread. Followers catch their own failures; the observer goes with the layers below the
// gates and then stops them, in the order they were given.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/navigation/router.h"
#include "features/home/shell_sources.h"

namespace ravok::home {

// Something that follows the call's state for the app's whole life (ring tones, doorbell, title).
class CallFollower {
 public:
  virtual ~CallFollower() = default;
  virtual void follow(CallSource::State state) = 0;
  // Stops following and lets go of what it holds (players, a shown toast, the previous title).
  virtual void stop() = 0;
};

class IncomingCallObserver final : public QObject {
  Q_OBJECT
 public:
  static inline const QString kIncomingCall = QStringLiteral("/calls/incoming");

  IncomingCallObserver(CallSource& call, navigation::Router& router, QList<std::shared_ptr<CallFollower>> followers,
                       QObject* parent = nullptr);
  ~IncomingCallObserver() override;

  bool incomingPageOpen() const { return pageOpen_; }

 private:
  void onState();
  void push();
  void routerChanged();

  QPointer<CallSource> call_;
  navigation::Router& router_;
  QList<std::shared_ptr<CallFollower>> followers_;
  bool pageOpen_ = false;
  quint64 pageKey_ = 0;
};

}  // namespace ravok::home
