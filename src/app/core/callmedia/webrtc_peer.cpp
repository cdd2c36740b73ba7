#include "core/callmedia/webrtc_peer.h"

#include <QCoreApplication>
#include <QPointer>

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/sdp_sections.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

namespace {

struct Reply {
  QString text;   // the description asked for, when any
  QString error;  // empty on success
};

// The webrtcbin promise whose reply (into `reply`) settles a QPromise, on webrtcbin's thread. The
// reply is read once the future finished and the hand-off was taken over.
GstPromise* promiseFor(QPromise<void>* promise, std::shared_ptr<Reply> reply, const char* field) {
  struct Holder {
    QPromise<void>* promise;
    std::shared_ptr<Reply> reply;
    const char* field;
  };
  auto* holder = new Holder{promise, std::move(reply), field};
  handOff(holder);
  return gst_promise_new_with_change_func(
      [](GstPromise* made, gpointer data) {
        takeOver(data);
        auto* held = static_cast<Holder*>(data);
        Reply& reply = *held->reply;
        if (gst_promise_wait(made) != GST_PROMISE_RESULT_REPLIED) {
          reply.error = QStringLiteral("no reply");
        } else if (const GstStructure* answer = gst_promise_get_reply(made)) {
          GError* error = nullptr;
          if (gst_structure_has_field(answer, "error") &&
              gst_structure_get(answer, "error", G_TYPE_ERROR, &error, nullptr)) {
            reply.error = takeError(error);
          } else if (held->field) {
            GstWebRTCSessionDescription* description = nullptr;
            if (gst_structure_get(answer, held->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) &&
                description) {
              gchar* text = gst_sdp_message_as_text(description->sdp);
              reply.text = QString::fromUtf8(text);
              g_free(text);
              gst_webrtc_session_description_free(description);
            } else {
              reply.error = QStringLiteral("the reply has no description");
            }
          }
        }
        handOff(held->reply.get());
        handOff(held);
        held->promise->finish();
      },
      holder,
      [](gpointer data) {
        takeOver(data);
        auto* held = static_cast<Holder*>(data);
        delete held->promise;
        delete held;
      });
}

GstWebRTCSDPType sdpTypeOf(calls::media::SdpType type) {
  switch (type) {
    case calls::media::SdpType::offer:
      return GST_WEBRTC_SDP_TYPE_OFFER;
    case calls::media::SdpType::pranswer:
      return GST_WEBRTC_SDP_TYPE_PRANSWER;
    case calls::media::SdpType::answer:
      return GST_WEBRTC_SDP_TYPE_ANSWER;
    case calls::media::SdpType::rollback:
      return GST_WEBRTC_SDP_TYPE_ROLLBACK;
  }
  return GST_WEBRTC_SDP_TYPE_OFFER;
}

}  // namespace

WebrtcPeer::WebrtcPeer(GstElement* pipeline, const QString& name, const QList<calls::media::IceServer>& iceServers,
                       bool loopback, QObject* parent)
    : QObject(parent) {
  webrtcbin_ = element("webrtcbin", name.toUtf8().constData());
  g_object_set(webrtcbin_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 100, nullptr);
  if (loopback) {
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtcbin_, "ice-agent", &ice, nullptr);
    if (ice) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
      // Nor does it ask the network's router for port mappings.
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) {
          g_object_set(agent, "upnp", FALSE, nullptr);
        }
        if (agent) g_object_unref(agent);
      }
      gst_object_unref(ice);
    }
  }
  for (const auto& server : iceServers) {
    for (const QString& address : server.urls) {
      const QUrl url(address);
      const QString hostPort = url.host() + QLatin1Char(':') + QString::number(url.port(3478));
      if (url.scheme() == QLatin1String("stun")) {
        g_object_set(webrtcbin_, "stun-server", ("stun://" + hostPort).toUtf8().constData(), nullptr);
      } else if (url.scheme().startsWith(QLatin1String("turn"))) {
        const QString turn = url.scheme() + QStringLiteral("://") +
                             QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':') +
                             QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') +
                             hostPort;
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtcbin_, "add-turn-server", turn.toUtf8().constData(), &added);
      }
    }
  }
  gst_bin_add(GST_BIN(pipeline), webrtcbin_);

  // The handlers run on GStreamer's threads, also while this object goes away on the main thread:
  // they hold the shared part (owned by each closure, which GLib keeps until its last emission
  // ended), touch this object only on the main thread, and only while it is open there.
  struct Context {
    WebrtcPeer* peer;
    std::shared_ptr<Shared> shared;
  };
  const auto connect = [this](const char* signal, GCallback handler) {
    auto* context = new Context{this, shared_};
    handOff(context);
    g_signal_connect_data(
        webrtcbin_, signal, handler, context,
        [](gpointer data, GClosure*) {
          takeOver(data);
          delete static_cast<Context*>(data);
        },
        GConnectFlags(0));
  };
  connect("on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, gpointer data) {
            const CallbackVisit visit(data);
            const auto* held = static_cast<Context*>(data);
            if (!held->shared->open) return;
            const QString text = QString::fromUtf8(candidate);
            onMainThread(held->peer, held->shared,
                         [mline, text](WebrtcPeer& peer) { emit peer.iceCandidate(int(mline), text); });
          }));
  connect("notify::connection-state", G_CALLBACK(+[](GstElement* bin, GParamSpec*, gpointer data) {
            const CallbackVisit visit(data);
            const auto* held = static_cast<Context*>(data);
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(bin, "connection-state", &state, nullptr);
            held->shared->state = state;
            if (!held->shared->open) return;
            onMainThread(held->peer, held->shared, [state](WebrtcPeer& peer) { emit peer.stateChanged(state); });
          }));
  connect("pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
            const CallbackVisit visit(data);
            const auto* held = static_cast<Context*>(data);
            if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || !held->shared->open) return;
            std::function<void(GstPad*)> handler;
            {
              const SeenLock lock(held->shared->mutex);
              handler = held->shared->onIncomingPad;
            }
            if (handler) handler(pad);
          }));
}

void WebrtcPeer::onMainThread(WebrtcPeer* peer, std::shared_ptr<Shared> shared, std::function<void(WebrtcPeer&)> work) {
  postToMainThread([peer, shared = std::move(shared), work = std::move(work)] {
    if (shared->open) work(*peer);
  });
}

void WebrtcPeer::setIncomingPad(std::function<void(GstPad* pad)> handler) {
  const SeenLock lock(shared_->mutex);
  shared_->onIncomingPad = std::move(handler);
}

WebrtcPeer::~WebrtcPeer() { close(); }

void WebrtcPeer::close() {
  shared_->open = false;
  // What the handler holds may reach the room: it goes with the peer.
  const SeenLock lock(shared_->mutex);
  shared_->onIncomingPad = nullptr;
}

QCoro::Task<QString> WebrtcPeer::describe(const char* signal, const char* field, QString what, GstStructure* options) {
  QPointer<WebrtcPeer> self(this);
  auto* promise = new QPromise<void>();
  QFuture<void> future = promise->future();
  promise->start();
  const auto reply = std::make_shared<Reply>();
  g_signal_emit_by_name(webrtcbin_, signal, options, promiseFor(promise, reply, field));
  if (options) gst_structure_free(options);
  co_await future;
  takeOver(reply.get());
  const Reply made = *reply;
  if (!made.error.isEmpty()) throw std::runtime_error((what + QStringLiteral(": ") + made.error).toStdString());
  // The room may have let the connection go while webrtcbin answered.
  if (!self) throw std::runtime_error((what + QStringLiteral(": the connection is closed")).toStdString());
  co_await setDescription("set-local-description",
                          QByteArray(field) == "offer" ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
                          made.text, QStringLiteral("the local description could not be set"));
  co_return made.text;
}

QCoro::Task<QString> WebrtcPeer::createOffer(bool iceRestart) {
  GstStructure* options =
      iceRestart ? gst_structure_new("options", "ice-restart", G_TYPE_BOOLEAN, TRUE, nullptr) : nullptr;
  return describe("create-offer", "offer", QStringLiteral("the offer could not be made"), options);
}

QCoro::Task<QString> WebrtcPeer::createAnswer() {
  return describe("create-answer", "answer", QStringLiteral("the answer could not be made"), nullptr);
}

QCoro::Task<void> WebrtcPeer::setDescription(const char* signal, GstWebRTCSDPType type, QString sdp, QString what) {
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
  if (!message) throw std::runtime_error((what + QStringLiteral(": the description is malformed")).toStdString());
  GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(type, message);
  auto* promise = new QPromise<void>();
  QFuture<void> future = promise->future();
  promise->start();
  const auto reply = std::make_shared<Reply>();
  g_signal_emit_by_name(webrtcbin_, signal, description, promiseFor(promise, reply, nullptr));
  gst_webrtc_session_description_free(description);
  co_await future;
  takeOver(reply.get());
  const Reply set = *reply;
  if (!set.error.isEmpty()) throw std::runtime_error((what + QStringLiteral(": ") + set.error).toStdString());
}

QCoro::Task<void> WebrtcPeer::setRemoteDescription(calls::media::SdpType type, QString sdp) {
  if (type == calls::media::SdpType::offer) prepareReceivers(sdp);
  co_await setDescription("set-remote-description", sdpTypeOf(type), sdp,
                          QStringLiteral("the remote description could not be set"));
}

QString WebrtcPeer::remoteDescription() const {
  GstWebRTCSessionDescription* description = nullptr;
  g_object_get(webrtcbin_, "current-remote-description", &description, nullptr);
  if (!description) return {};
  gchar* text = gst_sdp_message_as_text(description->sdp);
  const QString sdp = QString::fromUtf8(text);
  g_free(text);
  gst_webrtc_session_description_free(description);
  return sdp;
}

void WebrtcPeer::prepareReceivers(const QString& offer) {
  // webrtcbin answers a new offered section well only with a transceiver that prefers its codec
  // waiting for it: each new section gets a receive-only one, in the order offered.
  QSet<QString> known;
  GArray* transceivers = nullptr;
  g_signal_emit_by_name(webrtcbin_, "get-transceivers", &transceivers);
  int unassigned = 0;
  if (transceivers) {
    for (guint i = 0; i < transceivers->len; ++i) {
      gchar* mid = nullptr;
      g_object_get(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "mid", &mid, nullptr);
      if (mid) {
        known.insert(QString::fromUtf8(mid));
      } else {
        ++unassigned;
      }
      g_free(mid);
    }
    g_array_unref(transceivers);
  }
  for (SdpSection section : sdpSections(offer)) {
    if (known.contains(section.mid) || section.payload < 0 || section.codec.isEmpty()) continue;
    if (unassigned > 0) {
      --unassigned;
      continue;
    }
    section.ssrc = 0;
    const CapsRef caps = rtpCapsOf(section);
    if (!caps) continue;
    GstWebRTCRTPTransceiver* added = nullptr;
    g_signal_emit_by_name(webrtcbin_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps.get(),
                          &added);
    if (added) gst_object_unref(added);
  }
}

void WebrtcPeer::addIceCandidate(int mline, const QString& candidate) {
  g_signal_emit_by_name(webrtcbin_, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
}

GstPad* WebrtcPeer::addSender(const GstCaps* caps) {
  GstPad* pad = gst_element_request_pad_simple(webrtcbin_, "sink_%u");
  if (!pad) throw std::runtime_error("webrtcbin gave no sending pad");
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (transceiver) {
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", caps,
                 nullptr);
    gst_object_unref(transceiver);
  }
  // webrtcbin keeps its request pads; the reference we were handed goes back.
  gst_object_unref(pad);
  return pad;
}

int WebrtcPeer::mlineOf(GstPad* pad) {
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (!transceiver) return -1;
  guint mline = G_MAXUINT;
  g_object_get(transceiver, "mlineindex", &mline, nullptr);
  gst_object_unref(transceiver);
  return mline == G_MAXUINT ? -1 : int(mline);
}

QString WebrtcPeer::midOf(GstPad* pad) {
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (!transceiver) return {};
  gchar* mid = nullptr;
  g_object_get(transceiver, "mid", &mid, nullptr);
  const QString text = QString::fromUtf8(mid);
  g_free(mid);
  gst_object_unref(transceiver);
  return text;
}

}  // namespace ravok::callmedia
