// Benchmark (run by hand, not by ctest): pairwise messages through the session store, each sealed or
// opened in a transaction of its own, beside a bare commit loop in C on the same disk (one small row
// changed per transaction, WAL, synchronous FULL) in the same run; then the pages each transaction
// writes, the same ratchet in memory and the bare primitives.
//   taskset -c 3 core_crypto_session_benchmark [paired-runs]

#include <sqlite3.h>
#include <QElapsedTimer>
#include <cstdio>

#include "session_fixture.h"
#include "support/bench_anchors.h"
#include "support/paired_runs.h"

namespace ravok::crypto {
namespace {

using test::Device;

constexpr int kMessages = 2000;
constexpr int kPerRun = 5;
const QByteArray kPayload(200, 'p');

template <typename F>
double microsecondsEach(int rounds, F&& body) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) body(i);
  return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

int paired() {
  const char* runs = std::getenv("RAVOK_BENCH_RUNS");
  return runs ? std::atoi(runs) : 101;
}

// Pages the device's connection has written (to the WAL) so far.
qint64 pagesWritten(Device& device) {
  auto query = [](storage::Connection& c) {
    int current = 0, highest = 0;
    sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    return qint64(current);
  };
  return ravok::test::await(device.db.run(std::move(query)));
}

TEST(SessionBenchmark, RatchetWithDatabaseAgainstBareCommit) {
  ravok::test::printLoad("start");
  ravok::test::FakeClock clock(1'700'000'000'000);
  Device alice(test::aliceId, 1, clock), bob(test::bobId, 7, clock);
  alice.startTo(bob, bob.bundle());
  ASSERT_EQ(bob.open(alice, *alice.seal(bob, "hello")), "hello");
  ASSERT_EQ(alice.open(bob, *bob.seal(alice, "hi")), "hi");

  // The anchor: a file of its own beside the device's, with the same settings and synchronous FULL.
  sqlite3* anchor = anchor_open(QFile::encodeName(alice.dir.filePath("anchor.sqlite")).constData());
  ASSERT_NE(anchor, nullptr);
  ASSERT_EQ(sqlite3_exec(anchor, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(anchor_prepare_commit_table(anchor), 0);
  auto synchronous = [](storage::Connection& c) {
    return c.selectFirst("PRAGMA synchronous", [](const storage::Row& r) { return r.value<qint64>(0); }).value_or(-1);
  };
  std::printf("device connection: synchronous = %lld (2 is FULL)\n",
              static_cast<long long>(ravok::test::await(alice.db.run(synchronous))));

  const auto commit = [&] {
    return microsecondsEach(1, [&](int) { EXPECT_EQ(anchor_commit_loop(anchor, kPerRun), kPerRun); }) / kPerRun;
  };
  std::vector<QByteArray> inFlight;
  const auto seal = ravok::test::pairedRuns(paired(), commit, [&] {
    return microsecondsEach(kPerRun, [&](int) { inFlight.push_back(*alice.seal(bob, kPayload)); });
  });
  ravok::test::printFigure("seal one message, one transaction (x bare commit)", seal, "us");
  // Opened in order before the next figure, so that it opens with no skipped keys kept.
  for (const QByteArray& bytes : inFlight) bob.open(alice, bytes);
  std::vector<QByteArray> sealed;
  const auto open = ravok::test::pairedRuns(
      paired(),
      [&] {
        // Sealed outside the timing, so that the next run has messages to open.
        sealed.clear();
        for (int i = 0; i < kPerRun; ++i) sealed.push_back(*alice.seal(bob, kPayload));
        return commit();
      },
      [&] { return microsecondsEach(kPerRun, [&](int i) { bob.open(alice, sealed[std::size_t(i)]); }); });
  ravok::test::printFigure("open one message, one transaction (x bare commit)", open, "us");
  sqlite3_close_v2(anchor);

  // Pages written per transaction, the same way the anchor's would be counted.
  const qint64 beforeSeal = pagesWritten(alice);
  std::vector<QByteArray> counted;
  for (int i = 0; i < 100; ++i) counted.push_back(*alice.seal(bob, kPayload));
  const qint64 beforeOpen = pagesWritten(bob);
  for (const QByteArray& bytes : counted) bob.open(alice, bytes);
  std::printf("pages written per transaction: seal %.2f, open %.2f\n",
              double(pagesWritten(alice) - beforeSeal) / double(counted.size()),
              double(pagesWritten(bob) - beforeOpen) / double(counted.size()));

  // Each direction change is a ratchet step (two X25519 agreements and two root steps).
  const double storeRoundTrip = microsecondsEach(kPerRun, [&](int) {
    bob.open(alice, *alice.seal(bob, kPayload));
    alice.open(bob, *bob.seal(alice, kPayload));
  });
  // The floor of a job: an empty transaction through the worker.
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
  std::printf("  store round trip (seal+open both ways, ratchet steps)   %8.1f\n", storeRoundTrip);
  std::printf("  empty transaction on the worker                         %8.1f\n", emptyTransaction);
  std::printf("  in-memory seal (copy + seal)                            %8.1f\n", memorySeal);
  std::printf("  in-memory open (copy + header + open)                   %8.1f\n", memoryOpen);
  std::printf("  bare message: chain step + lock + AES-256-GCM           %8.1f\n", bareMessage);
  std::printf("  bare X25519 agreement                                   %8.1f\n", bareAgreement);

  // Opening beside a backlog of 2000 messages that never arrived, whose keys Bob's session keeps,
  // against the same opening by Carol, whose session keeps none. Five messages in one transaction
  // on each side without waiting for the disk, so that its commit does not hide what the opening
  // itself costs.
  Device carol(test::carolId, 3, clock);
  alice.startTo(carol, carol.bundle());
  ASSERT_EQ(carol.open(alice, *alice.seal(carol, "hello")), "hello");
  ASSERT_EQ(alice.open(carol, *carol.seal(alice, "hi")), "hi");
  alice.sealMany(bob, kMessages, kPayload);
  bob.open(alice, *alice.seal(bob, kPayload));
  const auto openFive = [&](Device& receiver) {
    const std::vector<QByteArray> five = alice.sealMany(receiver, kPerRun, kPayload);
    return microsecondsEach(1,
                            [&](int) {
                              auto body = [&receiver, &alice, &five](storage::Connection& c) {
                                for (const QByteArray& bytes : five)
                                  receiver.sessions.open(c, nullptr, receiver.from(alice, bytes), bytes);
                              };
                              ravok::test::await(receiver.db.transaction(std::move(body)));
                            }) /
           kPerRun;
  };
  for (Device* receiver : {&bob, &carol}) {
    ravok::test::await(receiver->db.run([](storage::Connection& c) { c.execute("PRAGMA synchronous = OFF"); }));
  }
  std::printf("kept keys: Bob %lld, Carol %lld\n", static_cast<long long>(bob.count("skipped_message_keys")),
              static_cast<long long>(carol.count("skipped_message_keys")));
  const auto backlog = ravok::test::pairedRuns(
      paired(), [&] { return openFive(carol); }, [&] { return openFive(bob); });
  ravok::test::printFigure("open beside 2000 kept keys (x open beside none)", backlog, "us");
  ravok::test::printLoad("end");
}

}  // namespace
}  // namespace ravok::crypto
