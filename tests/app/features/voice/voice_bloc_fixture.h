/*
 * Builds the voice holder on first use, wires it to fakes that share one log and one clock, and
 * collects the states it emits. Tests steer it through the public fields: the holder's ports are
 * pointers to them or lambdas that read them at call time, so a later change to onCall or devices
 * still takes effect.
 */
#pragma once
// One voice holder over the fakes, in virtual time: its states as they were emitted, the log of
// what it did to the room and the socket, and small steps (join, a roster, the socket's state).

#include <gtest/gtest.h>

#include <memory>

#include "features/voice/bloc/voice_channel_bloc.h"
#include "voice_fakes.h"

namespace ravok::voice::test {

class VoiceBlocTest : public ::testing::Test {
 protected:
  VoiceChannelBloc& bloc() {
    if (!holder_) {
      VoiceChannelBloc::Dependencies d;
      d.media = &media;
      d.signaling = &signaling;
      d.presence = &presence;
      d.signedIn = &me;
      d.socket = &socket;
      d.listDevices = [this](QString user) -> QCoro::Task<QList<qint64>> {
        if (!devices.contains(user)) throw std::runtime_error("no such user");
        co_return devices.value(user);
      };
      d.onCall = [this] { return onCall; };
      d.texts = [] { return l10n::AppLocalizations::lookup(QStringLiteral("en")); };
      d.windowHidden = [](std::function<void(bool)>) { return Subscription(); };
      // Fills 32 bytes with the next letter on each call: the first seed is all 'a', the second
      // all 'b', which tells seeds apart by their bytes.
      d.newSeed = [this] { return crypto::SecretBytes::copyOf(QByteArray(32, char('a' + seeds++))); };
      d.clock = &clock;
      holder_ = std::make_unique<VoiceChannelBloc>(std::move(d));
      // Connected only after construction, so states has no entry for the state the holder starts
      // in.
      QObject::connect(holder_.get(), &VoiceChannelBloc::stateChanged, holder_.get(),
                       [this] { states.push_back(holder_->state()); });
    }
    return *holder_;
  }
  const VoiceChannelState& state() { return bloc().state(); }

  void join(const QString& channel = QStringLiteral("v1"), bool muted = false, bool deafened = false) {
    bloc().add(VoiceChannelJoinRequested{channel, QStringLiteral("s1"), muted, deafened, QStringLiteral("Lounge"),
                                         QStringLiteral("Home")});
  }
  void roster(const QString& channel, const QStringList& entries) { presence.apply(presenceOf(channel, entries)); }
  // The flag changes before the state is published, so a listener that sends during the publish
  // already gets the throw. socketUp keeps the same order, so a rejoin started by Connected can
  // send.
  void socketDown() {
    signaling.socketDown = true;
    socket.set(network::WsConnectionState::Reconnecting);
  }
  void socketUp() {
    signaling.socketDown = false;
    socket.set(network::WsConnectionState::Connected);
  }
  int logged(const QString& line) const { return int(log.count(line)); }

  FakeClock clock;
  QStringList log;
  FakeRoomMedia media{log, clock};
  FakeSignaling signaling{log, clock};
  FakeVoiceSocket socket;
  FakeOwnUser me;
  sync::VoicePresenceStore presence;
  QHash<QString, QList<qint64>> devices{{QStringLiteral("me"), {1, 2}},
                                        {QStringLiteral("ada"), {1}},
                                        {QStringLiteral("bo"), {1}},
                                        {QStringLiteral("cy"), {1}}};
  bool onCall = false;
  int seeds = 0;
  std::vector<VoiceChannelState> states;

 private:
  // Declared last and so destroyed first, while the fakes it points to still exist.
  std::unique_ptr<VoiceChannelBloc> holder_;
};

}  // namespace ravok::voice::test
