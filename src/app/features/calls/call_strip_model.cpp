/*
 * Presents the running call to the strip by reading the bloc's state on demand and sending user
 * actions back to it as events. Bloc, translation, router and push-to-talk changes all end in the
 * one changed signal, after which QML reads the properties again. The duration is a separate child
 * object that follow feeds.
 */
#include "features/calls/call_strip_model.h"

namespace ravok::callscreens {

CallStripModel::CallStripModel(CallBloc& bloc, Clock& clock, l10n::Translations* translations, CallStripMoves moves,
                               QObject* parent)
    : QObject(parent),
      bloc_(&bloc),
      translations_(translations),
      moves_(std::move(moves)),
      duration_(new CallDuration(clock, translations, this)) {
  connect(&bloc, &CallBloc::stateChanged, this, &CallStripModel::follow);
  if (translations_) connect(translations_, &l10n::Translations::changed, this, &CallStripModel::changed);
  // The bloc does not report navigation, yet shown depends on the top location, so router changes
  // need their own subscription, kept in router_.
  if (moves_.routerChanges) router_ = moves_.routerChanges([this] { emit changed(); });
  follow();
}

bool CallStripModel::shown() const {
  if (!bloc_) return false;
  const calls::CallState s = bloc_->state().session.state;
  if (s != calls::CallState::connecting && s != calls::CallState::active) return false;
  // A call screen is open.
  return !(moves_.topLocation && moves_.topLocation().startsWith(QLatin1String("/calls/")));
}

QString CallStripModel::name() const {
  if (!bloc_) return {};
  const CallBlocState& s = bloc_->state();
  if (s.peerDisplayName) return *s.peerDisplayName;
  if (s.session.peerUserId) return *s.session.peerUserId;
  const QString locale = translations_ ? translations_->localeName() : QString();
  // Without translations or a locale name the fallback text is looked up in English.
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale).text("callInCall");
}

void CallStripModel::toggleMute() {
  if (bloc_) bloc_->add(CallToggleMute{});
}

void CallStripModel::hangUp() {
  if (bloc_) bloc_->add(CallHangup{});
}

void CallStripModel::open() {
  if (moves_.push) moves_.push(kActiveCallLocation);
}

void CallStripModel::follow() {
  // The duration is updated before changed goes out, so listeners that read it then see the
  // current state.
  if (bloc_) duration_->set(bloc_->state().activeStartedAt, bloc_->state().isReconnecting);
  emit changed();
}

void CallStripModel::setPushToTalk(settings::PushToTalkService* pushToTalk) {
  // Dropping the old connections first keeps a replaced service from signalling here, and the same
  // service set twice from signalling twice. Null just clears it.
  if (pushToTalk_) disconnect(pushToTalk_, nullptr, this, nullptr);
  pushToTalk_ = pushToTalk;
  if (pushToTalk_) connect(pushToTalk_, &settings::SettingsService::changed, this, &CallStripModel::changed);
  emit changed();
}

}  // namespace ravok::callscreens
