#pragma once
// Real devices for the fuzz targets of the openers: this device ("us", whose store the inputs hit)
// and a peer with sessions and sender keys between them, made once per process from the fuzz
// randomness (so every run makes the same keys, and seeds written by one run open in the next).
//
// Each input runs on a connection of the target's own to this device's database, inside a
// transaction that is always rolled back: the opener reaches every check on the real stored state
// and leaves it as it found it. Around it the world checks what must hold: a refusal changed no
// stored byte, and an accepted message changed the store and does not open a second time.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/keys/sender_key_crypto.h"
#include "core/storage/sql.h"
#include "session_fixture.h"

namespace ravok::fuzz {

inline const QString groupId = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000001");
inline const QString secretChannelId = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000002");
inline const QString voiceChannelId = QStringLiteral("0c0c0c0c-5a0e-4d3c-9a57-00000000000a");
inline constexpr quint32 voiceKeyVersion = 4;
// The doors an input byte picks from.
inline constexpr crypto::Door doors[] = {crypto::Door::direct, crypto::Door::callInvite, crypto::Door::callKey,
                                         crypto::Door::voiceKey, crypto::Door::keyHandOut};

class World {
 public:
  enum class Stage {
    firstMessageSent,  // the peer has a session to us; we have opened nothing
    sessionsRunning,   // both have opened each other's messages, and we hold the peer's group key
  };
  explicit World(Stage stage);
  // The process's world of `stage`, made on first use and kept.
  static World& shared(Stage stage);

  // What an input did, for the checks around it.
  enum class Outcome { opened, refused };
  // Runs `open` in a transaction that is always rolled back; `open` returns the payload or throws a
  // refusal. `again` runs it a second time after an opening, which must then be refused.
  // Exceptions other than refusals (StrictCheckRefused and the store's own) end the run.
  Outcome attempt(const std::function<QByteArray(storage::Connection&)>& open);

  crypto::test::Device& us() { return *us_; }
  crypto::test::Device& peer() { return *peer_; }
  crypto::test::Bot& bot() { return bot_; }
  const crypto::OwnDevice& self() const { return *self_; }
  crypto::SenderKeyCrypto& ourSenderKeys() { return *ourSenderKeys_; }

  // A delivery to us from the peer with the type of `bytes`' first byte, and the voice channel and
  // key version that a voice-key frame names.
  crypto::Delivery fromPeer(const QByteArray& bytes, crypto::Door door = crypto::Door::direct) const;
  crypto::ScopeDelivery groupDeliveryFromPeer() const;

  // The peer's type-12 message in the group, with the hand-out of a new key sealed pairwise to us
  // when `renew`.
  struct GroupMessage {
    QByteArray message;
    std::optional<QByteArray> handOut;
  };
  GroupMessage peerGroupMessage(const QByteArray& payload, bool renew);

  // A digest of every stored row of this device.
  QByteArray storeDigest();

 private:
  class Scopes;
  ravok::test::FakeClock clock_{1'700'000'000'000};
  std::unique_ptr<crypto::test::Device> us_, peer_;
  crypto::test::Bot bot_;
  std::shared_ptr<const crypto::OwnDevice> self_;
  std::unique_ptr<Scopes> scopes_;
  crypto::test::FakeBundles bundles_;
  crypto::test::FakeSightings ourSightings_, peerSightings_;
  std::unique_ptr<crypto::ChatCrypto> ourChat_, peerChat_;
  std::unique_ptr<crypto::SenderKeyCrypto> ourSenderKeys_, peerSenderKeys_;
  storage::Connection connection_;
  QByteArray digest_;
};

}  // namespace ravok::fuzz
