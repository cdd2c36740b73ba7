/*
 * Keeps early answer and decline presses until the call they belong to asks for them, builds the
 * voice session's notification, and swaps the page title while a call rings. A press goes in
 * through hold and comes out through takeFor, while callOver marks an ended call so that a late
 * press for it is not kept. Timers drop held presses and marks after the same span.
 */
#include "core/roommedia/native_call_pieces.h"

#include <QStringList>
#include <algorithm>

namespace ravok::roommedia {

void NativePressBuffer::hold(const QString& callId, NativePress press) {
  if (callId.isEmpty()) return;
  if (std::any_of(ended_.begin(), ended_.end(), [&](const Ended& e) { return e.callId == callId; })) return;
  held_ = Held{callId, press};
  heldExpiry_ = clock_.singleShot(kHold, [this] { held_.reset(); });
}

// The buffer is cleared even when the ids differ, so a press held for call A is gone once call B
// asks. A press is thus handed out at most once.
std::optional<NativePress> NativePressBuffer::takeFor(const QString& callId) {
  std::optional<NativePress> press;
  if (held_ && held_->callId == callId) press = held_->press;
  clear();
  return press;
}

void NativePressBuffer::callOver(const QString& callId) {
  if (callId.isEmpty()) return;
  if (held_ && held_->callId == callId) clear();
  // A mark that exists starts again.
  std::erase_if(ended_, [&](const Ended& e) { return e.callId == callId; });
  Ended mark{callId, {}};
  mark.expiry = clock_.singleShot(kHold, [this, callId] {
    // Erasing destroys the handle of the timer now firing (which the clock allows): nothing of
    // this closure is read after it.
    const QString id = callId;
    std::erase_if(ended_, [&id](const Ended& e) { return e.callId == id; });
  });
  // New marks go to the back, so the front is the oldest: a 17th ended call pushes out the first.
  ended_.push_back(std::move(mark));
  while (int(ended_.size()) > kEndedLimit) ended_.pop_front();
}

void NativePressBuffer::clear() {
  heldExpiry_.cancel();
  held_.reset();
}

void NativePressBuffer::dispose() {
  clear();
  ended_.clear();
}

QVariantMap SessionNotificationContent::toMap() const {
  QStringList wire;
  // The cast goes by number, so both enumerations must keep their members in the same order.
  for (const SessionNotificationAction a : actions) wire.append(wireNameOf(SessionAction(int(a))));
  return {{QStringLiteral("title"), title}, {QStringLiteral("line"), line}, {QStringLiteral("actions"), wire}};
}

std::optional<SessionNotificationContent> sessionNotificationFor(const l10n::AppLocalizations& texts,
                                                                 const std::optional<QString>& channelName,
                                                                 bool sessionUp, bool reconnecting, bool sharing,
                                                                 const std::optional<QString>& serverName) {
  if (!sessionUp) return std::nullopt;
  const QString channel = channelName.value_or(QString()).trimmed();
  const QString server = serverName.value_or(QString()).trimmed();
  SessionNotificationContent content;
  content.face = SessionFace::channel;
  // "Lounge" and "Home" give "Lounge · Home"; with one of them blank the other stands alone, and
  // two blanks give an empty title.
  content.title = !channel.isEmpty() && !server.isEmpty() ? channel + QStringLiteral(" · ") + server
                                                          : (channel.isEmpty() ? server : channel);
  // Reconnecting wins over sharing in the text, while the stop action below follows sharing alone.
  content.line = reconnecting ? texts.text("callSessionReconnecting")
                              : (sharing ? texts.text("callSessionSharing") : texts.text("callSessionInVoice"));
  if (sharing) content.actions.append(SessionNotificationAction::stopSharing);
  content.actions.append(SessionNotificationAction::leave);
  return content;
}

void RingingTitle::bind(const CallSessionStream& sessions, const calls::CallSession& current) {
  // Applied before listening, so a call already ringing changes the title without waiting for the
  // next session.
  apply(current);
  subscription_ = sessions([this](const calls::CallSession& session) { apply(session); });
}

void RingingTitle::apply(const calls::CallSession& session) {
  const bool ringing = session.state == calls::CallState::incomingRinging;
  // A filled remembered_ also means the ringing text is showing. Without this test a second
  // ringing session would save the ringing text as the title to put back.
  if (ringing && !remembered_) {
    remembered_ = title_.read();
    title_.write(ringingText_());
  } else if (!ringing && remembered_) {
    title_.write(*std::exchange(remembered_, std::nullopt));
  }
}

void RingingTitle::dispose() {
  subscription_.cancel();
  if (remembered_) title_.write(*std::exchange(remembered_, std::nullopt));
}

QString incomingRingTitle(const l10n::AppLocalizations& texts, bool video) {
  return texts.text(video ? "callIncomingVideoTitle" : "callIncomingVoiceTitle");
}

QString missedCallTitle(const l10n::AppLocalizations& texts, bool video) {
  return texts.text(video ? "callMissedVideoTitle" : "callMissedTitle");
}

}  // namespace ravok::roommedia
