// The SFU's signal messages as a room takes them in: a room of the media engine joins a stand-in
// SFU of this process (a WebSocket on 127.0.0.1 that answers the join and nothing else), and each
// input is a run of messages the SFU sends it: participant updates with their tracks and
// attributes, offers, answers, trickled candidates, published and unpublished tracks, mutes,
// speakers, leaves, and raw bytes for the signal client's own reading. The room has no media of its
// own (no microphone or camera; its playback goes to a fake sink). After the run, a last update
// shows the room took everything in order; what holds then: no remote participant twice, none
// with the room's own sid.
//
// Each input gets a room of its own (a pipeline with two webrtcbins), which is why a run of this
// target is slower than the decoders' by far.

#include <gst/gst.h>

#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdint>
#include <memory>

#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_participants.h"
#include "core/callmedia/gst_room.h"
#include "fuzz_support.h"
#include "livekit/signal.pb.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::callmedia;
namespace media = ravok::calls::media;

namespace {

const QString kOwnSid = QStringLiteral("PA_own");
const QString kSentinel = QStringLiteral("PA_sentinel");

// The stand-in SFU: the last connection it took is the room's.
struct Sfu {
  QWebSocketServer server{QStringLiteral("fuzz-sfu"), QWebSocketServer::NonSecureMode};
  QPointer<QWebSocket> room;

  Sfu() {
    if (!server.listen(QHostAddress::LocalHost, 0)) fuzz::broken("the stand-in SFU could not listen");
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        const bool resume = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("reconnect")) == "1";
        livekit::SignalResponse first;
        if (resume) {
          first.mutable_reconnect();
        } else {
          livekit::ParticipantInfo* own = first.mutable_join()->mutable_participant();
          own->set_sid(kOwnSid.toStdString());
          own->set_identity("me:1");
          livekit::ParticipantInfo* other = first.mutable_join()->add_other_participants();
          other->set_sid("PA_other");
          other->set_identity("ann:2");
          other->set_state(livekit::ParticipantInfo::ACTIVE);
        }
        send(socket, first);
        room = socket;
      }
    });
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()); }
  static void send(QWebSocket* socket, const livekit::SignalResponse& response) {
    std::string bytes;
    response.SerializeToString(&bytes);
    socket->sendBinaryMessage(QByteArray::fromStdString(bytes));
  }
};
Sfu* sfu = nullptr;

std::string text(fuzz::Input& in) { return in.piece().toStdString(); }

void track(fuzz::Input& in, livekit::TrackInfo* t) {
  t->set_sid(text(in));
  t->set_type(livekit::TrackType(in.byte() % 3));
  t->set_source(livekit::TrackSource(in.byte() % 6));
  t->set_muted(in.flag());
  t->set_mime_type(text(in));
  t->set_encryption(livekit::Encryption::Type(in.byte() % 3));
  t->set_width(in.u16());
  t->set_height(in.u16());
  if (in.flag()) t->add_codecs()->set_mime_type(text(in));
}

void participant(fuzz::Input& in, livekit::ParticipantInfo* p) {
  p->set_sid(text(in));
  p->set_identity(text(in));
  p->set_state(livekit::ParticipantInfo::State(in.byte() % 4));
  for (int n = in.byte() % 3; n > 0; --n) (*p->mutable_attributes())[text(in)] = text(in);
  for (int n = in.byte() % 3; n > 0; --n) track(in, p->add_tracks());
}

// One message the SFU sends, from the input; none when the input ran out.
std::optional<QByteArray> message(fuzz::Input& in) {
  if (in.left() == 0) return std::nullopt;
  livekit::SignalResponse r;
  switch (in.byte() % 10) {
    case 0:
      for (int n = 1 + in.byte() % 3; n > 0; --n) participant(in, r.mutable_update()->add_participants());
      break;
    case 1:
      r.mutable_offer()->set_type("offer");
      r.mutable_offer()->set_sdp(text(in));
      for (int n = in.byte() % 3; n > 0; --n) (*r.mutable_offer()->mutable_mid_to_track_id())[text(in)] = text(in);
      break;
    case 2:
      r.mutable_answer()->set_type("answer");
      r.mutable_answer()->set_sdp(text(in));
      break;
    case 3:
      r.mutable_trickle()->set_candidateinit(text(in));
      r.mutable_trickle()->set_target(livekit::SignalTarget(in.byte() % 2));
      break;
    case 4:
      r.mutable_track_published()->set_cid(text(in));
      track(in, r.mutable_track_published()->mutable_track());
      break;
    case 5:
      r.mutable_track_unpublished()->set_track_sid(text(in));
      break;
    case 6:
      r.mutable_leave()->set_action(livekit::LeaveRequest::Action(in.byte() % 3));
      r.mutable_leave()->set_reason(livekit::DisconnectReason(in.byte() % 16));
      break;
    case 7:
      for (int n = 1 + in.byte() % 3; n > 0; --n) {
        livekit::SpeakerInfo* s = r.mutable_speakers_changed()->add_speakers();
        s->set_sid(text(in));
        s->set_active(in.flag());
        s->set_level(float(in.byte()) / 255.0f);
      }
      break;
    case 8:
      r.mutable_mute()->set_sid(text(in));
      r.mutable_mute()->set_muted(in.flag());
      break;
    default:
      // As the SFU sent them: the signal client's own parser reads them.
      return in.piece();
  }
  std::string bytes;
  r.SerializeToString(&bytes);
  return QByteArray::fromStdString(bytes);
}

QByteArray offerSeed() {
  const QByteArray sdp =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:abcd\r\na=ice-pwd:abcdefghijklmnopqrstuv\r\n"
      "a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:"
      "DD:EE:FF\r\na=setup:actpass\r\na=mid:0\r\na=sendonly\r\na=rtcp-mux\r\na=rtpmap:111 OPUS/48000/2\r\n"
      "a=ssrc:1111 cname:x\r\n";
  return QByteArray(1, char(1)) + fuzz::piece(sdp) + '\1' + fuzz::piece("0") + fuzz::piece("TR_a");
}

// A seed: whether the room subscribes by itself, then its messages.
void seed(const char* name, const QByteArray& messages) { fuzz::writeSeed(QLatin1String(name), '\1' + messages); }

void writeSeeds() {
  // An update: a participant with an attribute and an audio track.
  QByteArray update = QByteArray(1, char(0)) + '\0' + fuzz::piece("PA_b") + fuzz::piece("bo:3") + '\2' + '\1' +
                      fuzz::piece("ravok.sharing") + fuzz::piece("1") + '\1' + fuzz::piece("TR_a") + '\0' + '\2' +
                      '\0' + fuzz::piece("audio/opus") + '\1' + QByteArray(4, '\0') + '\0';
  seed("update", update);
  seed("offer", offerSeed());
  seed("update-offer", update + offerSeed());
  seed("trickle", QByteArray(1, char(3)) +
                      fuzz::piece(R"({"candidate":"candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host",)"
                                  R"("sdpMLineIndex":0,"sdpMid":"0"})") +
                      '\1');
  seed("trickle-far", QByteArray(1, char(3)) + fuzz::piece(R"({"candidate":"x","sdpMLineIndex":1e19})") + '\0');
  seed("published", QByteArray(1, char(4)) + fuzz::piece("cid") + fuzz::piece("TR_c") + '\1' + '\1' + '\0' +
                        fuzz::piece("video/VP8") + '\0' + QByteArray(4, '\1') + '\0');
  seed("unpublished-mute", QByteArray(1, char(5)) + fuzz::piece("TR_c") + '\x08' + fuzz::piece("TR_c") + '\1');
  seed("speakers", QByteArray(1, char(7)) + '\1' + fuzz::piece("PA_other") + '\1' + '\x80' +
                       fuzz::piece(kOwnSid.toUtf8()) + '\1' + '\x10');
  seed("leave-disconnect", QByteArray(1, char(6)) + '\0' + '\4');
  seed("leave-resume", QByteArray(1, char(6)) + '\1' + '\0');
  seed("gone", QByteArray(1, char(0)) + '\0' + fuzz::piece("PA_other") + fuzz::piece("ann:2") + '\3' + '\0' + '\0');
  seed("raw", QByteArray(1, char(9)) + fuzz::piece(QByteArray::fromHex("2a0408011001")));
  fuzz::writeDictionary({"audio/opus", "video/VP8", "video/VP9", "PA_other", "PA_own", "candidate:", " typ host",
                         "\"sdpMLineIndex\"", "\"candidate\"", "m=video ", "a=mid:", "a=rtpmap:"});
}

// One input.
void testOne(fuzz::Input& in) {
  auto seams = std::make_shared<EngineSeams>();
  seams->playbackSink = [](const std::optional<media::MediaDevice>&) {
    return gst_element_factory_make("fakesink", nullptr);
  };
  seams->passesCaptureStack = false;
  media::ConnectOptions options;
  options.autoSubscribe = in.flag();
  options.timeouts.signalConnect = std::chrono::milliseconds(3000);
  auto room = std::make_unique<GstRoom>(media::RoomOptions{}, seams, QSslConfiguration(),
                                        [] { return std::optional<media::MediaDevice>(); });
  try {
    test::await(room->connect(sfu->url(), QStringLiteral("token"), options), 5000);
  } catch (const std::exception& e) {
    fuzz::broken("the room could not join the stand-in SFU", QString::fromUtf8(e.what()));
  }
  QPointer<QWebSocket> socket = sfu->room;
  if (!socket) fuzz::broken("the stand-in SFU lost the room");
  int sent = 0;
  while (const std::optional<QByteArray> bytes = message(in)) {
    socket->sendBinaryMessage(*bytes);
    ++sent;
  }
  livekit::SignalResponse last;
  livekit::ParticipantInfo* sentinel = last.mutable_update()->add_participants();
  sentinel->set_sid(kSentinel.toStdString());
  sentinel->set_identity("sentinel:1");
  sentinel->set_state(livekit::ParticipantInfo::ACTIVE);
  Sfu::send(socket, last);
  const auto arrived = [&] {
    for (const auto& p : room->remoteParticipants()) {
      if (std::static_pointer_cast<GstRemoteParticipant>(p)->sid() == kSentinel) return true;
    }
    return false;
  };
  // Until the last update is in, or the room stopped taking them on this connection (a leave, a
  // message that closed it): a room that resumes on a new connection never hears the last update.
  test::sleepUntil(
      [&] {
        return arrived() || room->connectionState() != media::RoomConnectionState::connected || !socket ||
               socket->state() != QAbstractSocket::ConnectedState;
      },
      3000);
  if (arrived()) {
    QSet<QString> sids;
    for (const auto& p : room->remoteParticipants()) {
      const QString sid = std::static_pointer_cast<GstRemoteParticipant>(p)->sid();
      FUZZ_CHECK(!sids.contains(sid), QStringLiteral("a participant listed twice: ") + sid);
      FUZZ_CHECK(sid != kOwnSid, "the room's own participant listed as another");
      sids.insert(sid);
    }
    fuzz::reached(QStringLiteral("taken in"));
  } else {
    fuzz::reached(QStringLiteral("left:%1").arg(int(room->connectionState())));
  }
  fuzz::reached(QStringLiteral("messages:%1").arg(std::min(sent, 4)));
  test::await(room->disconnect(), 10000);
  room.reset();
  if (socket) socket->close();
}

void setUp() {
  gst_init(nullptr, nullptr);
  sfu = new Sfu;
}

}  // namespace

// GStreamer's and GLib's own allocations of a process (its registry, types, thread pools) are not
// this target's to find.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0\nleak:libgobject-2.0\nleak:libgstreamer-1.0\nleak:libgst\nleak:libnice\nleak:libsrtp\n"
         "leak:libcrypto\nleak:libssl\n";
}

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
