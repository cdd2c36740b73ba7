// Real client cores in one room through the loopback service's token routes and its SFU, on
// 127.0.0.1: sound and pictures reach every other participant, encrypted end to end.

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSslError>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <mutex>

#include "call_client.h"
#include "core/callmedia/gst_participants.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "service_fixture.h"
#include "sfu.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"
#include "support/test_pki.h"

namespace ravok::callmedia::test {
namespace {

using devservice::test::Account;
using ravok::test::await;
using ravok::test::waitUntil;

QByteArray keyOf(int n) { return QByteArray(32, char('a' + n)); }

// The test CA is trusted as a user of the app trusts a private one: through the run setting, for
// the whole process, before any client reads it.
class TrustedThroughTheRunSetting : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<QTemporaryDir>();
    QFile authorities(folder_->filePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
    ASSERT_GT(authorities.write(ravok::test::TestPki::instance().caPem()), 0);
    qputenv("RAVOK_CA_CERTIFICATES", authorities.fileName().toUtf8());
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
};
::testing::Environment* const kTrustedThroughTheRunSetting =
    ::testing::AddGlobalTestEnvironment(new TrustedThroughTheRunSetting);

class CallMediaTest : public devservice::test::ServiceTest {
 protected:
  // Signs `count` people up, puts them in one conversation and joins the first `joining` of them,
  // each with a client core that holds everybody's key.
  void joinAll(int count, int joining = -1) {
    for (int i = 0; i < count; ++i) {
      accounts.push_back(signUp(QStringLiteral("p%1.%2@example.com").arg(count).arg(i),
                                QStringLiteral("person%1x%2").arg(count).arg(i)));
    }
    conversation = count == 2 ? direct(accounts[0], accounts[1])
                              : group(accounts[0], QList<Account>(accounts.begin() + 1, accounts.end()));
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<CallClient>(identityOf(i)));
    }
    for (auto& client : clients) {
      for (int j = 0; j < count; ++j) client->keys->setKey(identityOf(j), 0, keyOf(j));
    }
    for (int i = 0; i < (joining < 0 ? count : joining); ++i) joinOne(i);
  }

  QString room() const { return QStringLiteral("call:") + conversation; }
  CallClient& client(int i) { return *clients[std::size_t(i)]; }
  // The SFU's sid of participant i's track of this kind.
  QString trackOf(int i, const char* kind) {
    return service->sfu()->trackSidOf(room(), identityOf(i), QString::fromLatin1(kind));
  }
  // Whether participant i has seen an event of this type that `matches`.
  template <typename Event>
  bool saw(int i, std::function<bool(const Event&)> matches = nullptr) {
    for (const auto& event : client(i).events) {
      const auto* found = std::get_if<Event>(&event);
      if (found && (!matches || matches(*found))) return true;
    }
    return false;
  }
  // Waits until participant i has decoded `more` samples of j's tone beyond what it had.
  bool hearsMore(int i, int j, qsizetype more, int timeoutMs = 10000) {
    const qsizetype from = client(i).audioCountFrom(identityOf(j));
    return waitUntil([&] { return client(i).audioCountFrom(identityOf(j)) >= from + more; }, timeoutMs);
  }

  void joinOne(int i) {
    const devservice::test::Reply token =
        call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, accounts[std::size_t(i)].access);
    ASSERT_EQ(token.status, 200);
    clients[std::size_t(i)]->join(token.body.value("livekit_url").toString(),
                                  token.body.value("livekit_token").toString());
  }

  QString identityOf(int i) const {
    return accounts[std::size_t(i)].userId + ':' + QString::number(accounts[std::size_t(i)].deviceId);
  }

  void TearDown() override {
    clients.clear();
    ServiceTest::TearDown();
  }

  QString conversation;
  std::vector<Account> accounts;
  std::vector<std::unique_ptr<CallClient>> clients;
};

TEST_F(CallMediaTest, EveryonesToneReachesEveryOtherInTwoAndThree) {
  for (const int count : {2, 3}) {
    SCOPED_TRACE(count);
    clients.clear();
    accounts.clear();
    joinAll(count);
    std::vector<qint64> publishedAt;  // by each client's own clock
    for (const auto& client : clients) publishedAt.push_back(client->now());
    for (auto& client : clients) client->publishTone();
    const auto heardByAll = [&] {
      for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
          if (i != j && clients[std::size_t(i)]->audioCountFrom(identityOf(j)) < 48000 * 4) return false;
        }
      }
      return true;
    };
    const auto heard = [&] {
      QStringList counts;
      for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
          if (i != j)
            counts << QStringLiteral("%1 heard %2 ms of %3, the first %4 ms after the publishing began")
                          .arg(i)
                          .arg(clients[std::size_t(i)]->audioCountFrom(identityOf(j)) / 48)
                          .arg(j)
                          .arg(client(i).firstAudioAt(identityOf(j)) - publishedAt[std::size_t(i)]);
        }
      }
      return counts.join(QStringLiteral(", ")).toStdString();
    };
    // The first call of the process sets up much at ThreadSanitizer's speed before its first sound.
    ASSERT_TRUE(waitUntil(heardByAll, 30000)) << heard();
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < count; ++j) {
        if (i == j) continue;
        const ToneFit fit =
            cleanToneWithin([&] { return clients[std::size_t(i)]->audioFrom(identityOf(j)); }, 440.0, 3.0);
        EXPECT_GT(fit.worstR, 0.99) << i << " hearing " << j;
        EXPECT_GT(fit.amplitude, 1000) << i << " hearing " << j;
      }
    }
    for (auto& client : clients) client->leave();
  }
}

TEST_F(CallMediaTest, PicturesDecodeAtEverySubscriberAndALateJoinerGetsSoundAndPictureOnRequest) {
  joinAll(3, 2);
  for (int i = 0; i < 2; ++i) {
    client(i).publishTone();
    client(i).publishCamera(640, 360, 30);
  }
  const auto sees = [&](int i, int j, int frames) {
    return client(i).videoFramesFrom(identityOf(j)) >= frames &&
           client(i).videoSizeFrom(identityOf(j)) == QSize(640, 360);
  };
  ASSERT_TRUE(waitUntil([&] { return sees(0, 1, 20) && sees(1, 0, 20); }, 15000));
  // A watcher that comes while the pictures decode learns their size at once.
  std::shared_ptr<media::RemoteTrack> picture;
  for (const auto& participant : client(0).room->remoteParticipants()) {
    for (const auto& publication : participant->publications()) {
      if (participant->identity() == identityOf(1) && publication->info().kind == media::TrackKind::video)
        picture = publication->track();
    }
  }
  ASSERT_TRUE(picture);
  QSize told;
  const Subscription late = picture->watchFrameSize([&](int width, int height) { told = QSize(width, height); });
  EXPECT_EQ(told, QSize(640, 360));

  // Nobody asks: no keyframes. On a loaded machine a receiver that lost packets may ask, and each
  // request brings at most one.
  const QString camera = trackOf(0, "video");
  const int asked = service->sfu()->keyframeRequests(room(), camera);
  ravok::test::sleepUntil([] { return false; }, 300);  // a keyframe asked for before `asked` is out by now
  const int before = client(0).keyframesEncoded();
  ravok::test::sleepUntil([] { return false; }, 1500);
  EXPECT_LE(client(0).keyframesEncoded() - before, service->sfu()->keyframeRequests(room(), camera) - asked);

  const qint64 joinedAt = client(2).now();
  joinOne(2);
  const qint64 connectedAt = client(2).now();
  ASSERT_TRUE(waitUntil([&] { return sees(2, 0, 1) && client(2).firstAudioAt(identityOf(0)) >= 0; }, 10000));
  const qint64 heard = client(2).firstAudioAt(identityOf(0)) - connectedAt;
  const qint64 seen = client(2).firstVideoAt(identityOf(0)) - connectedAt;
  std::cout << "late joiner: connected in " << connectedAt - joinedAt << " ms, heard after " << heard
            << " ms, saw after " << seen << " ms\n";
  // Within a second on a quiet machine; the bound leaves room for a loaded one (over 3 s with ten
  // of these tests beside each other at a load of 50 and more).
  EXPECT_LT(heard, 5000);
  EXPECT_LT(seen, 5000);
  // The late joiner's request brought a keyframe, and no steady stream of them.
  EXPECT_GE(client(0).keyframesEncoded(), before + 1);
  EXPECT_LE(client(0).keyframesEncoded(), before + 4);
  ASSERT_TRUE(waitUntil([&] { return sees(2, 1, 10); }, 10000));
}

// The own camera as the voice room draws it: its sending chain keeps the latest captured frame at
// the encoding's size, and only while a video view draws it.
TEST_F(CallMediaTest, TheOwnCameraIsDrawnFromItsSendingChainOnlyWhileAViewWatchesIt) {
  joinAll(2, 1);
  const auto publication = client(0).publishCamera(640, 360, 30);
  const auto track = std::dynamic_pointer_cast<GstLocalTrack>(publication->track());
  ASSERT_NE(track, nullptr);
  ravok::test::sleepUntil([] { return false; }, 500);
  EXPECT_EQ(track->preview()->frames.load(), 0u) << "nobody watches: no picture is made";
  {
    VideoView view;
    view.setTrackRef(QVariant::fromValue(media::VideoTrackRef{track}));
    ASSERT_TRUE(waitUntil([&] { return track->preview()->frames.load() >= 5; }, 10000));
    const std::lock_guard lock(track->preview()->frameMutex);
    EXPECT_EQ(track->preview()->latestFrame.size(), QSize(640, 360));
  }
  EXPECT_EQ(track->preview()->watchers.load(), 0);
}

// What the video sections of a description give their primary payloads (all but rtx, red and the
// FEC payloads): each one's parameter line, empty when it has none. `elsewhere` counts the start
// bit rates outside them.
struct VideoParameters {
  QMap<QString, QString> primary;
  int elsewhere = 0;
};

VideoParameters videoParametersOf(const QString& sdp) {
  VideoParameters found;
  const QStringList companions = {"rtx", "red", "ulpfec", "flexfec-03"};
  const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/]+)/"));
  const QRegularExpression fmtp(QStringLiteral("^a=fmtp:(\\d+) "));
  bool video = false;
  QMap<QString, QString> parameters;
  for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
    if (line.startsWith(QLatin1String("m="))) video = line.startsWith(QLatin1String("m=video"));
    if (!video) {
      found.elsewhere += line.contains(QLatin1String("x-google-start-bitrate")) ? 1 : 0;
      continue;
    }
    if (const auto m = rtpmap.match(line); m.hasMatch() && !companions.contains(m.captured(2).toLower())) {
      found.primary.insert(m.captured(1), QString());
    } else if (const auto f = fmtp.match(line); f.hasMatch()) {
      parameters.insert(f.captured(1), line);
      if (line.contains(QLatin1String("x-google-start-bitrate")) && !found.primary.contains(f.captured(1))) {
        ++found.elsewhere;
      }
    }
  }
  for (auto it = found.primary.begin(); it != found.primary.end(); ++it) *it = parameters.value(it.key());
  return found;
}

// The SFU's answers carry no start bit rate of their own; the publisher sets each with one on
// every primary video payload, and the pictures decode as before.
TEST_F(CallMediaTest, EveryAnswerThePublisherSetsStartsItsVideoAt3000) {
  joinAll(2);
  client(0).publishTone();
  client(0).publishCamera(640, 360, 15);
  ASSERT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= 10; }, 15000));
  const QStringList answers = client(0).publisherAnswers();
  ASSERT_GE(answers.size(), 2) << "one per publication";
  for (const QString& answer : answers) {
    const VideoParameters video = videoParametersOf(answer);
    EXPECT_EQ(video.elsewhere, 0) << answer.toStdString();
    for (auto it = video.primary.cbegin(); it != video.primary.cend(); ++it) {
      EXPECT_TRUE(it.value().endsWith(QLatin1String("x-google-start-bitrate=3000")))
          << "payload " << it.key().toStdString() << ": " << answer.toStdString();
    }
  }
  EXPECT_TRUE(videoParametersOf(answers.first()).primary.isEmpty()) << "the tone's answer has no video";
  EXPECT_FALSE(videoParametersOf(answers.last()).primary.isEmpty()) << "the camera's answer has video";
}

TEST_F(CallMediaTest, NoForwardedPayloadHoldsTheEncodersOutput) {
  struct Tapped {
    std::mutex mutex;
    QList<QByteArray> payloads;
  };
  auto tapped = std::make_shared<Tapped>();
  service->sfu()->setTap([tapped](const QString&, const QByteArray& payload) {
    const std::lock_guard lock(tapped->mutex);
    tapped->payloads.append(payload);
  });
  joinAll(2);
  client(0).publishTone();
  client(0).publishCamera(320, 180, 15);
  ASSERT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= 15; }, 15000));
  ASSERT_TRUE(hearsMore(1, 0, 48000));
  service->sfu()->setTap(nullptr);

  // Every 8-byte run of what the SFU forwarded, against the runs of each frame beyond the bytes
  // the frame format leaves clear (at most 10).
  QSet<quint64> runs;
  {
    const std::lock_guard lock(tapped->mutex);
    ASSERT_GT(tapped->payloads.size(), 100);
    for (const QByteArray& payload : tapped->payloads) {
      for (qsizetype at = 0; at + 8 <= payload.size(); ++at) {
        quint64 run = 0;
        memcpy(&run, payload.constData() + at, 8);
        runs.insert(run);
      }
    }
  }
  const QList<QByteArray> frames = client(0).encodedFrames();
  ASSERT_GT(frames.size(), 100);
  int found = 0;
  for (const QByteArray& frame : frames) {
    for (qsizetype at = 10; at + 8 <= frame.size(); at += 4) {
      quint64 run = 0;
      memcpy(&run, frame.constData() + at, 8);
      if (run != 0 && run != ~quint64(0) && runs.contains(run)) {
        ++found;
        break;
      }
    }
  }
  EXPECT_EQ(found, 0);
}

TEST_F(CallMediaTest, HostileForwardingIsRefusedExactlyAndNeverStalls) {
  joinAll(2);
  client(0).publishTone();
  client(0).publishCamera(320, 180, 30);
  ASSERT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= 10; }, 15000));
  ASSERT_TRUE(hearsMore(1, 0, 48000));
  const QString audio = trackOf(0, "audio");
  const QString video = trackOf(0, "video");
  const auto opened = [&] { return client(1).framesOpened(identityOf(0), media::TrackKind::audio); };
  // What the SFU forwarded on the audio track, and what reached the receiver's cryptor. On a loaded
  // machine any packet may be lost on the way or come after its jitter buffer gave it up, a
  // mistreated one or the original of a replay too, so what should be refused is counted per frame
  // the receiver got.
  struct Tapped {
    std::mutex mutex;
    QList<QByteArray> payloads;
  };
  auto tapped = std::make_shared<Tapped>();
  service->sfu()->setTap([tapped, audio](const QString& track, const QByteArray& payload) {
    if (track != audio) return;
    const std::lock_guard lock(tapped->mutex);
    tapped->payloads.append(payload);
  });
  client(1).keepFramesOf(client(1).trackSidFrom(identityOf(0), media::TrackKind::audio));
  struct Outcome {
    devservice::SfuMistreated did;
    int refused = 0;
    int wronglyRefused = 0;
    int wronglyOpened = 0;
    int replaysRefused = 0;
  };
  // Runs a hostility on the audio track for a while and ends it, then waits until a packet forwarded
  // after the end reached the receiver: frames leave the jitter buffer in order, so every one
  // mistreated before has come by then or never will.
  const auto mistreat = [&](devservice::SfuHostility hostility, int ms) {
    const qsizetype from = client(1).keptFrames().size();
    service->sfu()->setHostility(room(), audio, hostility);
    ravok::test::sleepUntil([] { return false; }, ms);
    Outcome outcome;
    outcome.did = service->sfu()->setHostility(room(), audio, {});
    const qsizetype sentThen = [&] {
      const std::lock_guard lock(tapped->mutex);
      return tapped->payloads.size();
    }();
    const bool settled = waitUntil(
        [&] {
          QSet<QByteArray> later;
          {
            const std::lock_guard lock(tapped->mutex);
            for (qsizetype i = sentThen; i < tapped->payloads.size(); ++i) later.insert(tapped->payloads[i]);
          }
          const QList<CallClient::ReceivedFrame> frames = client(1).keptFrames();
          return std::any_of(frames.begin() + from, frames.end(),
                             [&](const CallClient::ReceivedFrame& frame) { return later.contains(frame.sealed); });
        },
        15000);
    EXPECT_TRUE(settled) << "no packet forwarded after the hostility reached the receiver";
    // Refused must be exactly a tampered frame or a copy of one the receiver got before.
    const QSet<QByteArray> tamperedSet(outcome.did.tamperedPayloads.begin(), outcome.did.tamperedPayloads.end());
    const QSet<QByteArray> replayedSet(outcome.did.replayedPayloads.begin(), outcome.did.replayedPayloads.end());
    const QList<CallClient::ReceivedFrame> frames = client(1).keptFrames();
    QSet<QByteArray> seen;
    for (qsizetype i = 0; i < frames.size(); ++i) {
      const CallClient::ReceivedFrame& frame = frames[i];
      const bool refusable = tamperedSet.contains(frame.sealed) || seen.contains(frame.sealed);
      seen.insert(frame.sealed);
      if (i < from) continue;
      outcome.refused += frame.opened ? 0 : 1;
      outcome.wronglyRefused += !frame.opened && !refusable ? 1 : 0;
      outcome.wronglyOpened += frame.opened && refusable ? 1 : 0;
      outcome.replaysRefused += !frame.opened && replayedSet.contains(frame.sealed) ? 1 : 0;
    }
    EXPECT_EQ(outcome.wronglyRefused, 0);
    EXPECT_EQ(outcome.wronglyOpened, 0);
    // What the network did differently, for the log: a replay or tampered frame of which the
    // receiver got fewer copies than were sent.
    int missed = 0;
    for (const QByteArray& payload : outcome.did.replayedPayloads) {
      missed += std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.sealed == payload; }) < 2;
    }
    for (const QByteArray& payload : outcome.did.tamperedPayloads) {
      missed += std::none_of(frames.begin(), frames.end(), [&](const auto& f) { return f.sealed == payload; });
    }
    std::cout << "tampered " << outcome.did.tampered << ", replayed " << outcome.did.replayed << "; the receiver got "
              << frames.size() - from << " frames, refused " << outcome.refused << " (" << outcome.replaysRefused
              << " replays), and missed a copy of " << missed << std::endl;
    return outcome;
  };

  const Outcome tampered = mistreat({.tamperEvery = 50}, 3000);
  EXPECT_GE(tampered.did.tampered, 2u);
  EXPECT_GE(tampered.refused, 1) << "no tampered frame reached the receiver";
  EXPECT_LE(quint64(tampered.refused), tampered.did.tampered);

  const Outcome replayed = mistreat({.replayEvery = 20}, 2000);
  EXPECT_GE(replayed.did.replayed, 3u);
  EXPECT_GE(replayed.replaysRefused, 1) << "no replay reached the receiver after its original";
  EXPECT_EQ(replayed.refused, replayed.replaysRefused);
  EXPECT_LE(quint64(replayed.refused), replayed.did.replayed);

  const int openedBefore = opened();
  const Outcome reordered = mistreat({.reorderEvery = 7}, 2000);
  EXPECT_GE(reordered.did.reordered, 5u);
  EXPECT_EQ(reordered.refused, 0);
  EXPECT_GT(opened(), openedBefore + 80);

  // Drops on both tracks: sound goes on, and pictures come back through a keyframe request.
  const auto videoForwarded = [&] {
    return service->sfu()->forwardedPackets(room(), identityOf(0), "video", identityOf(1));
  };
  const quint64 videoBefore = videoForwarded();
  service->sfu()->setHostility(room(), video, {.dropEvery = 15});
  const devservice::SfuMistreated dropped = mistreat({.dropEvery = 10}, 2000).did;
  EXPECT_GE(dropped.dropped, 5u);
  // A loaded machine may encode few pictures in those two seconds: the video's drops are counted
  // once enough of its packets went through for some to have been dropped.
  waitUntil([&] { return videoForwarded() >= videoBefore + 30; }, 10000);
  EXPECT_GT(service->sfu()->setHostility(room(), video, {}).dropped, 0u);
  EXPECT_TRUE(hearsMore(1, 0, 48000, 5000));
  // Pictures come back once a keyframe is asked for, encoded and through: seconds when the machine
  // is busy.
  const int frames = client(1).videoFramesFrom(identityOf(0));
  EXPECT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= frames + 15; }, 20000))
      << client(1).videoFramesFrom(identityOf(0)) - frames << " pictures since the drops";
  const ToneFit fit = cleanToneWithin([&] { return client(1).audioFrom(identityOf(0)); }, 440.0, 0.9);
  EXPECT_GT(fit.worstR, 0.99);
}

TEST_F(CallMediaTest, AWrongKeyPlaysNothingUntilTheRightOneArrives) {
  joinAll(2, 0);
  client(1).keys->setKey(identityOf(0), 0, QByteArray(32, 'z'));
  joinOne(0);
  joinOne(1);
  client(0).publishTone();
  client(0).publishCamera(320, 180, 15);
  ASSERT_TRUE(waitUntil(
      [&] {
        return client(1).framesRefused(identityOf(0), media::TrackKind::audio) >= 50 &&
               client(1).framesRefused(identityOf(0), media::TrackKind::video) >= 5;
      },
      15000));
  EXPECT_EQ(client(1).audioFrom(identityOf(0)).size(), 0);
  EXPECT_EQ(client(1).videoFramesFrom(identityOf(0)), 0);
  EXPECT_EQ(client(1).cryptorState(identityOf(0), media::TrackKind::audio), media::FrameCryptorState::decryptionFailed);
  const auto reported = [&](media::FrameCryptorState state) {
    for (const auto& event : client(1).events) {
      const auto* cryptor = std::get_if<media::room_events::TrackCryptorState>(&event);
      if (cryptor && cryptor->identity == identityOf(0) && cryptor->state == state) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil([&] { return reported(media::FrameCryptorState::decryptionFailed); }, 2000));

  client(1).keys->setKey(identityOf(0), 0, keyOf(0));
  EXPECT_TRUE(hearsMore(1, 0, 48000));
  EXPECT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= 5; }, 10000));
  EXPECT_TRUE(waitUntil([&] { return reported(media::FrameCryptorState::ok); }, 2000));
}

TEST_F(CallMediaTest, MarksSpeakersCutsRemovalsAndDeletionReachTheParticipants) {
  using namespace media::room_events;
  joinAll(3);
  client(0).publishTone();
  ASSERT_TRUE(hearsMore(1, 0, 48000));

  // The deafened mark and the speaker reach the others.
  await(client(1).room->localParticipant()->setAttributes({{"deafened", "true"}}));
  EXPECT_TRUE(waitUntil([&] {
    return saw<ParticipantAttributesChanged>(0, [&](const ParticipantAttributesChanged& e) {
      return e.identity == identityOf(1) && e.changed.value("deafened") == "true";
    });
  }));
  EXPECT_TRUE(waitUntil([&] {
    return saw<ActiveSpeakersChanged>(
        2, [&](const ActiveSpeakersChanged& e) { return e.identities.contains(identityOf(0)); });
  }));

  // A cut signalling connection resumes, and the sound goes on.
  service->sfu()->cutConnection(room(), identityOf(0));
  EXPECT_TRUE(waitUntil([&] { return saw<Reconnected>(0); }));
  EXPECT_TRUE(saw<ReconnectAttempt>(0));
  EXPECT_FALSE(saw<Disconnected>(0));
  EXPECT_TRUE(hearsMore(1, 0, 48000));

  // A removed participant learns why; the others see it leave.
  service->sfu()->removeParticipant(room(), identityOf(2));
  EXPECT_TRUE(waitUntil([&] {
    return saw<Disconnected>(
        2, [](const Disconnected& e) { return e.reason == media::DisconnectReason::participantRemoved; });
  }));
  EXPECT_TRUE(waitUntil([&] {
    return saw<ParticipantDisconnected>(
        1, [&](const ParticipantDisconnected& e) { return e.participant->identity() == identityOf(2); });
  }));

  service->sfu()->deleteRoom(room());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(waitUntil([&] {
      return saw<Disconnected>(i,
                               [](const Disconnected& e) { return e.reason == media::DisconnectReason::roomDeleted; });
    })) << i;
    EXPECT_EQ(client(i).room->connectionState(), media::RoomConnectionState::disconnected);
  }
}

TEST_F(CallMediaTest, ARefusedResumeJoinsAnewAndIsHeardBothWaysAgain) {
  using namespace media::room_events;
  joinAll(2);
  client(0).publishTone();
  client(1).publishTone();
  ASSERT_TRUE(hearsMore(1, 0, 24000));
  ASSERT_TRUE(hearsMore(0, 1, 24000));
  const auto sidOf = [&] {
    return std::dynamic_pointer_cast<GstLocalParticipant>(client(0).room->localParticipant())->sid();
  };
  const QString oldSid = sidOf();

  // The SFU forgets participant 0 (as if it restarted): the resume is refused, the room joins in
  // full with a new session, publishes its tone again and meets the other anew.
  service->sfu()->forgetParticipant(room(), identityOf(0));
  ASSERT_TRUE(waitUntil([&] { return saw<Reconnected>(0); }, 15000));
  EXPECT_TRUE(saw<Resuming>(0));
  EXPECT_TRUE(saw<Reconnecting>(0));
  EXPECT_FALSE(saw<Disconnected>(0));
  EXPECT_EQ(client(0).room->connectionState(), media::RoomConnectionState::connected);
  EXPECT_NE(sidOf(), oldSid);
  EXPECT_EQ(service->sfu()->identitiesIn(room()).size(), 2);
  EXPECT_TRUE(waitUntil([&] {
    return saw<ParticipantConnected>(
        0, [&](const ParticipantConnected& e) { return e.participant->identity() == identityOf(1); });
  }));
  // Both connections and their keys anew: slow under ThreadSanitizer, at once otherwise.
  const auto forwarded = [&](int from, int to) {
    return service->sfu()->forwardedPackets(room(), identityOf(from), "audio", identityOf(to));
  };
  EXPECT_TRUE(hearsMore(1, 0, 48000, 20000)) << "forwarded " << forwarded(0, 1);
  EXPECT_TRUE(hearsMore(0, 1, 48000, 20000)) << "forwarded " << forwarded(1, 0);
  EXPECT_GT(cleanToneWithin([&] { return client(1).audioFrom(identityOf(0)); }, 440, 0.5).worstR, 0.99);
}

TEST_F(CallMediaTest, ALeaveStuckInTheMediaNeverBlocksTheMainThread) {
  joinAll(2);
  client(0).publishTone();
  client(1).publishTone();
  ASSERT_TRUE(hearsMore(1, 0, 24000));
  // Client 0 plays what it hears; its playback device hangs for two seconds: the pipeline cannot
  // stop before.
  ASSERT_TRUE(hearsMore(0, 1, 24000));
  client(0).stallPlaybackMs->store(2000);
  // Its sink's thread takes the stall with its next buffer, which on a loaded machine can come late.
  ASSERT_TRUE(waitUntil([&] { return client(0).stallPlaybackMs->load() == 0; }, 10000));

  QElapsedTimer clock;
  clock.start();
  qint64 longestGap = 0;
  qint64 lastTick = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
  });
  ticker.start(10);
  bool left = false;
  // Named: a coroutine lambda must outlive its task.
  const auto leave = [&]() -> QCoro::Task<void> {
    co_await client(0).room->disconnect();
    left = true;
  };
  auto leaving = leave();
  const qint64 returned = clock.elapsed();
  ASSERT_TRUE(waitUntil([&] { return left; }, 10000));
  const qint64 done = clock.elapsed();
  std::cout << "leave: returned after " << returned << " ms, done after " << done << " ms, longest gap " << longestGap
            << " ms\n";
  EXPECT_LT(returned, 200);
  EXPECT_GT(done, 1500);  // it did wait for the device
  EXPECT_LT(longestGap, 500);
  EXPECT_EQ(client(0).room->connectionState(), media::RoomConnectionState::disconnected);
}

// Over TLS the signalling connection trusts what the app's service clients trust, the test CA
// only through the run setting: two cores join, hear each other and resume. A peer whose
// certificate does not verify is refused before a byte of the join (its token least of all) leaves.
TEST_F(CallMediaTest, OverTlsTheSignallingTrustsTheRunSettingsAuthoritiesAndNoOther) {
  using namespace media::room_events;
  using ravok::test::BadCertificate;
  serveOverTls();
  joinAll(2);
  client(0).publishTone();
  client(1).publishTone();
  ASSERT_TRUE(hearsMore(1, 0, 48000));
  ASSERT_TRUE(hearsMore(0, 1, 48000));
  EXPECT_GT(cleanToneWithin([&] { return client(0).audioFrom(identityOf(1)); }, 440, 0.5).worstR, 0.99);

  // Each later connection takes the same settings: a resume, and a join anew when it is refused.
  service->sfu()->cutConnection(room(), identityOf(0));
  ASSERT_TRUE(waitUntil([&] { return saw<Reconnected>(0); }, 15000));
  EXPECT_FALSE(saw<Reconnecting>(0)) << "resumed, not joined anew";
  EXPECT_TRUE(hearsMore(1, 0, 48000));
  client(0).events.clear();
  service->sfu()->forgetParticipant(room(), identityOf(0));
  ASSERT_TRUE(waitUntil([&] { return saw<Reconnected>(0); }, 15000));
  EXPECT_TRUE(saw<Reconnecting>(0));
  EXPECT_TRUE(hearsMore(1, 0, 48000, 20000));

  const struct {
    BadCertificate kind;
    QSslError::SslError error;
  } refused[] = {{BadCertificate::unknownCa, QSslError::UnableToGetLocalIssuerCertificate},
                 {BadCertificate::otherHost, QSslError::HostNameMismatch}};
  for (const auto& c : refused) {
    SCOPED_TRACE(QSslError(c.error).errorString().toStdString());
    ravok::test::LoopbackResponder sfu;
    ASSERT_TRUE(sfu.listen(ravok::test::TestPki::instance().bad(c.kind).serverTls()));
    CallClient stranger(QStringLiteral("stranger:1"));
    try {
      stranger.join(sfu.wsUrl(QString()).toString(), QStringLiteral("token-3b1e"));
      ADD_FAILURE() << "joined";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QSslError(c.error).errorString())) << e.what();
    }
    EXPECT_EQ(stranger.room->connectionState(), media::RoomConnectionState::disconnected);
    EXPECT_GE(sfu.tlsHandshakesStarted(), 1);
    EXPECT_EQ(sfu.tlsHandshakesCompleted(), 0);
    EXPECT_TRUE(sfu.upgradeRequests().isEmpty());
  }
}

// The microphone test's pair: the tone crosses from one webrtcbin to the other in this process, and
// both ends' "audioLevel" follow it; a muted track sends nothing, and the receiver's level falls to
// silence instead of keeping the last sound it measured.
TEST(MicrophoneTestPair, BothEndsMeasureTheToneAndTheReceiverHearsTheMute) {
  CallClient client(QStringLiteral("tester:1"));
  media::AudioCaptureOptions capture;
  capture.echoCancellation = capture.noiseSuppression = capture.autoGainControl = capture.highPassFilter = false;
  const auto track = await(client.engine->createAudioTrack(capture));
  auto pair = await(client.engine->createLocalPeerPair());
  std::shared_ptr<media::RemoteTrack> arrived;
  const Subscription watching =
      pair->trackReceived().listen([&](const std::shared_ptr<media::RemoteTrack>& t) { arrived = t; });
  await(pair->connect(track));
  ASSERT_TRUE(waitUntil([&] { return arrived != nullptr; }, 10000));
  EXPECT_EQ(arrived, pair->receivedTrack());
  EXPECT_EQ(arrived->kind(), media::TrackKind::audio);

  const auto levelOf = [](const QList<media::StatsReport>& reports, const QString& type) {
    for (const auto& report : reports) {
      if (report.type == type) return report.values.value(QStringLiteral("audioLevel")).toDouble();
    }
    return -1.0;
  };
  // The tone's RMS is 0.3/√2 ≈ 0.21 at the sender; Opus keeps it near that.
  ASSERT_TRUE(waitUntil([&] { return levelOf(await(pair->receiverStats()), "inbound-rtp") > 0.15; }, 10000));
  EXPECT_NEAR(levelOf(await(pair->senderStats()), "media-source"), 0.21, 0.03);
  EXPECT_LT(levelOf(await(pair->receiverStats()), "inbound-rtp"), 0.3);

  await(track->setMuted(true));
  EXPECT_TRUE(waitUntil([&] { return levelOf(await(pair->receiverStats()), "inbound-rtp") < 0.01; }, 5000));
  await(track->setMuted(false));
  EXPECT_TRUE(waitUntil([&] { return levelOf(await(pair->receiverStats()), "inbound-rtp") > 0.15; }, 5000));

  QElapsedTimer clock;
  clock.start();
  await(pair->close());
  EXPECT_LT(clock.elapsed(), 200);
}

}  // namespace
}  // namespace ravok::callmedia::test
