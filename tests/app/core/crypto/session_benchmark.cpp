// Benchmark (run by hand, not by ctest): pairwise messages through the session store, with their
// database transactions, against the same ratchet in memory and against the bare primitives.

#include <QElapsedTimer>
#include <cstdio>

#include "session_fixture.h"

namespace ravok::crypto {
namespace {

using test::Device;

constexpr int kMessages = 2000;
constexpr int kRoundTrips = 300;
const QByteArray kPayload(200, 'p');

template <typename F>
double microsecondsEach(int rounds, F&& body) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) body(i);
  return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

TEST(SessionBenchmark, RatchetWithDatabaseAgainstBarePrimitives) {
  ravok::test::FakeClock clock(1'700'000'000'000);
  Device alice(test::aliceId, 1, clock), bob(test::bobId, 7, clock);
  alice.startTo(bob, bob.bundle());
  ASSERT_EQ(bob.open(alice, *alice.seal(bob, "hello")), "hello");
  ASSERT_EQ(alice.open(bob, *bob.seal(alice, "hi")), "hi");

  std::vector<QByteArray> sent(kMessages);
  const double storeSeal =
      microsecondsEach(kMessages, [&](int i) { sent[std::size_t(i)] = *alice.seal(bob, kPayload); });
  const double storeOpen = microsecondsEach(kMessages, [&](int i) { bob.open(alice, sent[std::size_t(i)]); });
  // Each direction change is a ratchet step (two X25519 agreements and two root steps).
  const double storeRoundTrip = microsecondsEach(kRoundTrips, [&](int) {
    bob.open(alice, *alice.seal(bob, kPayload));
    alice.open(bob, *bob.seal(alice, kPayload));
  });

  // The floor: an empty transaction through the worker.
  const double emptyTransaction = microsecondsEach(kMessages, [&](int) {
    auto nothing = [](storage::Connection&) {};
    ravok::test::await(alice.db.transaction(nothing));
  });

  // The same ratchet in memory: the copy the store makes, the seal and the open, no SQL.
  auto loaded = [](Device& device, const QString& peer) {
    auto body = [peer](storage::Connection& c) {
      return c.selectFirst(
          "SELECT base_key FROM ratchet_sessions WHERE peer_user_id = ? AND active = 1",
          [](const storage::Row& r) { return r.value<QByteArray>(0); }, peer);
    };
    const QByteArray baseKey = *ravok::test::await(device.db.run(body));
    auto find = [&device, peer, baseKey](storage::Connection& c) {
      return device.sessions.find(c, peer, peer == test::bobId ? 7 : 1, baseKey);
    };
    return std::move(*ravok::test::await(device.db.run(find)));
  };
  RatchetSession sender = loaded(alice, test::bobId), receiver = loaded(bob, test::aliceId);
  QByteArray plaintext = QByteArray(1, char(1)) + kPayload;
  std::vector<QByteArray> inMemory(kMessages);
  const double memorySeal = microsecondsEach(kMessages, [&](int i) {
    RatchetSession copy = sender.copy();
    inMemory[std::size_t(i)] = copy.seal(plaintext);
    sender = std::move(copy);
  });
  const double memoryOpen = microsecondsEach(kMessages, [&](int i) {
    const QByteArray& bytes = inMemory[std::size_t(i)];
    RatchetSession copy = receiver.copy();
    copy.open(bytes, RatchetHeader::read(bytes, 1), RandomSource::system());
    receiver = std::move(copy);
  });

  // Bare primitives of one message: a chain step, the message lock and AES-256-GCM.
  const SecretBytes chainKey = randomSecret(32);
  const QByteArray associated(204 + 42, 'a');
  const double bareMessage = microsecondsEach(kMessages, [&](int) {
    ChainStep step = chainStep(chainKey);
    const SecretBytes lock = messageLock(step.messageKey, "ravok:ratchet:message:v1");
    aes256GcmSeal(associated, lock.view().mid(0, 32), lock.view().mid(32, 12), plaintext);
  });
  const SecretBytes privateKey = randomSecret(32);
  const QByteArray peer = x25519PublicKey(randomSecret(32));
  const double bareAgreement = microsecondsEach(kMessages, [&](int) { x25519(privateKey, peer); });

  std::printf("pairwise messages of %lld payload bytes (microseconds per operation)\n", qlonglong(kPayload.size()));
  std::printf("  store seal (one transaction, session row written)       %8.1f\n", storeSeal);
  std::printf("  store open (one transaction, session row written)       %8.1f\n", storeOpen);
  std::printf("  store round trip (seal+open both ways, ratchet steps)   %8.1f\n", storeRoundTrip);
  std::printf("  empty transaction on the worker                         %8.1f\n", emptyTransaction);
  std::printf("  in-memory seal (copy + seal)                            %8.1f\n", memorySeal);
  std::printf("  in-memory open (copy + header + open)                   %8.1f\n", memoryOpen);
  std::printf("  bare message: chain step + lock + AES-256-GCM           %8.1f\n", bareMessage);
  std::printf("  bare X25519 agreement                                   %8.1f\n", bareAgreement);
}

}  // namespace
}  // namespace ravok::crypto
