#pragma once
// What sits between the call engine and the system's call and notification surfaces: answer and
// decline presses that arrive before their invite, session-notification actions, the call audio
// router, the ongoing voice session's notification text, the page title while a call rings and
// the ring and missed-call titles. The desktop has no native call interface, audio routes, page
// title or session service behind most of them; they still answer as the flow expects.
//
// Main thread; nothing here fails.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/callbridge/call_audio_route.h"
#include "core/calls/call_session.h"
#include "core/calls/session_action.h"
#include "l10n/app_localizations.h"

namespace ravok::roommedia {

enum class NativePress { answer, decline };

// A press for a call whose invite has not arrived yet, held for 45 s; presses for calls that just
// ended are ignored for 45 s (the last 16 such calls).
class NativePressBuffer {
 public:
  static constexpr Millis kHold{45'000};
  static constexpr int kEndedLimit = 16;

  explicit NativePressBuffer(Clock& clock) : clock_(clock) {}
  ~NativePressBuffer() { dispose(); }

  void hold(const QString& callId, NativePress press);
  // The held press when it is for this call; the held press is forgotten either way.
  std::optional<NativePress> takeFor(const QString& callId);
  void callOver(const QString& callId);
  void clear();
  void dispose();

  int endedCount() const { return int(ended_.size()); }

 private:
  struct Held {
    QString callId;
    NativePress press;
  };
  struct Ended {
    QString callId;
    TimerHandle expiry;
  };
  Clock& clock_;
  std::optional<Held> held_;
  TimerHandle heldExpiry_;
  std::deque<Ended> ended_;
};

using calls::SessionAction;
using calls::sessionActionFromWire;
using calls::wireNameOf;

enum class SessionNotificationAction { stopSharing, leave, endCall };
enum class SessionFace { channel, call };

struct SessionNotificationContent {
  SessionFace face = SessionFace::channel;
  QString title;
  QString line;
  QList<SessionNotificationAction> actions;
  // {"title", "line", "actions": [wire names]}
  QVariantMap toMap() const;
  bool operator==(const SessionNotificationContent& o) const {
    return title == o.title && line == o.line && actions == o.actions;
  }
};

// The ongoing voice session's notification of mobile builds; none while the session is not up.
std::optional<SessionNotificationContent> sessionNotificationFor(const l10n::AppLocalizations& texts,
                                                                 const std::optional<QString>& channelName,
                                                                 bool sessionUp, bool reconnecting, bool sharing,
                                                                 const std::optional<QString>& serverName);

using callbridge::AudioRouteState;
using callbridge::CallAudioRoute;

class CallAudioRouter {
 public:
  virtual ~CallAudioRouter() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual CallAudioRoute setRoute(CallAudioRoute route) = 0;
  [[nodiscard]] virtual Subscription listenChanges(std::function<void(const AudioRouteState&)> listener) = 0;
  virtual std::optional<AudioRouteState> read() const = 0;
};

// The desktop's: no routes. The requested route is the one in force, nothing ever changes.
class NoCallAudioRouter final : public CallAudioRouter {
 public:
  void start() override {}
  void stop() override {}
  CallAudioRoute setRoute(CallAudioRoute route) override { return route; }
  Subscription listenChanges(std::function<void(const AudioRouteState&)>) override { return Subscription(); }
  std::optional<AudioRouteState> read() const override { return std::nullopt; }
};

class PageTitle {
 public:
  virtual ~PageTitle() = default;
  virtual QString read() const = 0;
  virtual void write(const QString& title) = 0;
};
// The desktop has no page title: it reads as empty and ignores writes.
class NoPageTitle final : public PageTitle {
 public:
  QString read() const override { return {}; }
  void write(const QString&) override {}
};

// Listens to the call holder's sessions: a function that attaches a listener.
using CallSessionStream = std::function<Subscription(std::function<void(const calls::CallSession&)>)>;

// While a call rings in, the page title says so; the title before is put back afterwards.
class RingingTitle {
 public:
  // The ringing text in the language in force ("Incoming call · Ravok").
  RingingTitle(PageTitle& title, std::function<QString()> ringingText)
      : title_(title), ringingText_(std::move(ringingText)) {}
  ~RingingTitle() { dispose(); }

  void bind(const CallSessionStream& sessions, const calls::CallSession& current);
  void dispose();

 private:
  void apply(const calls::CallSession& session);

  PageTitle& title_;
  std::function<QString()> ringingText_;
  Subscription subscription_;
  std::optional<QString> remembered_;
};

QString incomingRingTitle(const l10n::AppLocalizations& texts, bool video);
QString missedCallTitle(const l10n::AppLocalizations& texts, bool video);

}  // namespace ravok::roommedia
