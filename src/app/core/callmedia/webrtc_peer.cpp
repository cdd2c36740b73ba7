#include "core/callmedia/webrtc_peer.h"

#include <QCoreApplication>
#include <QPointer>

#include <QFuture>
#include <QHostAddress>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"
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

// Set by the tests for themselves and every process they start.
bool keptToLoopback() { return qEnvironmentVariableIntValue("RAVOK_ICE_LOOPBACK_ONLY") == 1; }

// Ends the process: a test whose peer left loopback fails wherever that peer lives (the test's
// own process, the service's, another app's), and the line says which peer did what.
[[noreturn]] void leftLoopback(const QString& peer, const QString& what) {
  std::fprintf(stderr, "ICE left loopback: the peer %s %s\n", qPrintable(peer), qPrintable(what));
  std::fflush(stderr);
  std::abort();
}

bool isLoopbackAddress(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return address.protocol() == QAbstractSocket::IPv4Protocol &&
         address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

// Whether a candidate the other side handed over may be tried under the tests' rule: one off
// loopback would have ICE send its checks there (a name, resolve it first). It is outside input,
// which a test of refusal feeds on purpose, so it is dropped with a line, not an end of the process.
bool keepsRemote(const QString& peer, const QString& candidate) {
  if (isLoopbackCandidate(candidate)) return true;
  log::debug(logCategory(),
             QStringLiteral("the peer %1 dropped the remote candidate off loopback: %2").arg(peer, candidate));
  return false;
}

// `sdp` without its candidate lines that keepsRemote drops; every other line as it was.
QString withoutFarCandidates(const QString& peer, const QString& sdp) {
  QStringList lines = sdp.split(QLatin1Char('\n'));
  lines.removeIf([&](const QString& line) {
    const QString text = line.trimmed();
    return text.startsWith(QLatin1String("a=candidate:")) && !keepsRemote(peer, text);
  });
  return lines.join(QLatin1Char('\n'));
}

// libnice's agent behind webrtcbin's ICE object (a reference), or none for another ICE
// implementation.
GObject* niceAgentOf(GstElement* webrtcbin) {
  GstWebRTCICE* ice = nullptr;
  g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
  if (!ice) return nullptr;
  GObject* agent = nullptr;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
  gst_object_unref(ice);
  return agent;
}

// webrtcbin (1.22) answers a newly offered section by trying each transceiver not yet given a
// section, asking what the chain behind its received pad takes; a transceiver without such a pad
// yet stands in with the pad of the section whose index is the transceiver's place in its list.
// Those agree only while every section before has a transceiver: a first section without one (a
// LiveKit server's data channels) makes it ask the pad of the track before, whose chain takes no
// codec of the new section (audio for a camera, VP8 for a share in VP9), and the new section is
// turned down. So a received pad tells webrtcbin nothing of its chain: the codec a receiver takes
// is its transceiver's preference, set from the offered section before the answer is made.
void answerCodecQueriesWithAny(GstPad* pad) {
  gst_pad_add_probe(
      pad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH),
      [](GstPad*, GstPadProbeInfo* info, gpointer) {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
        const CapsRef any(gst_caps_new_any());
        gst_query_set_caps_result(query, any.get());
        return GST_PAD_PROBE_HANDLED;
      },
      nullptr, nullptr);
}

}  // namespace

bool isLoopbackCandidate(const QString& candidate) {
  QString line = candidate.trimmed();
  if (line.startsWith(QLatin1String("a="))) line = line.mid(2);
  if (line.startsWith(QLatin1String("candidate:"))) line = line.mid(10);
  // foundation, component, transport, priority, address, port, "typ", type, ...
  const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (fields.size() < 8 || fields.at(6) != QLatin1String("typ")) return false;
  const QHostAddress address(fields.at(4));
  return address.protocol() == QAbstractSocket::IPv4Protocol &&
         address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

QString IceServerAddress::hostPort() const {
  const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  return shown + QLatin1Char(':') + QString::number(port);
}

std::optional<IceServerAddress> iceServerAddressOf(const QString& address) {
  const qsizetype colon = address.indexOf(QLatin1Char(':'));
  if (colon <= 0) return std::nullopt;
  IceServerAddress ice;
  ice.scheme = address.left(colon).toLower();
  if (ice.scheme != QLatin1String("stun") && ice.scheme != QLatin1String("stuns") &&
      ice.scheme != QLatin1String("turn") && ice.scheme != QLatin1String("turns")) {
    return std::nullopt;
  }
  QString rest = address.mid(colon + 1);
  if (rest.startsWith(QLatin1String("//"))) rest = rest.mid(2);
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  if (question >= 0) {
    ice.query = rest.mid(question + 1);
    rest = rest.left(question);
  }
  QString portText;
  if (rest.startsWith(QLatin1Char('['))) {
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    ice.host = rest.mid(1, close - 1);
    const QString after = rest.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(QLatin1Char(':'))) return std::nullopt;
      portText = after.mid(1);
    }
  } else {
    const qsizetype portColon = rest.lastIndexOf(QLatin1Char(':'));
    ice.host = portColon >= 0 ? rest.left(portColon) : rest;
    if (portColon >= 0) portText = rest.mid(portColon + 1);
    if (ice.host.contains(QLatin1Char(':'))) return std::nullopt;
  }
  if (ice.host.isEmpty() || ice.host.contains(QLatin1Char('@')) || ice.host.contains(QLatin1Char('/'))) {
    return std::nullopt;
  }
  ice.port = ice.scheme.endsWith(QLatin1Char('s')) ? 5349 : 3478;
  if (!portText.isEmpty()) {
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    ice.port = port;
  }
  return ice;
}

WebrtcPeer::WebrtcPeer(GstElement* pipeline, const QString& name, const QList<calls::media::IceServer>& iceServers,
                       bool loopback, QObject* parent)
    : QObject(parent) {
  webrtcbin_ = element("webrtcbin", name.toUtf8().constData());
  g_object_set(webrtcbin_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 100, nullptr);
  shared_->name = name;
  shared_->keptToLoopback = keptToLoopback();
  if (loopback) {
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtcbin_, "ice-agent", &ice, nullptr);
    if (ice) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
      gst_object_unref(ice);
    }
  }
  // libnice maps ports through UPnP unless told otherwise, before its first gathering.
  if (GObject* agent = niceAgentOf(webrtcbin_)) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
  }
  if (shared_->keptToLoopback) {
    if (!loopback) leftLoopback(name, QStringLiteral("gathers on every interface"));
    if (mapsPorts()) leftLoopback(name, QStringLiteral("has UPnP on"));
  }
  for (const auto& server : iceServers) {
    for (const QString& address : server.urls) {
      const std::optional<IceServerAddress> ice = iceServerAddressOf(address);
      if (shared_->keptToLoopback && (!ice || !isLoopbackAddress(ice->host))) {
        leftLoopback(name, QStringLiteral("was given the ICE server ") + address);
      }
      if (!ice) {
        log::failure(logCategory(), QStringLiteral("an ICE server"),
                     QStringLiteral("not a stun: or turn: address with a host: ") + address);
        continue;
      }
      if (ice->scheme == QLatin1String("stun")) {
        g_object_set(webrtcbin_, "stun-server", ("stun://" + ice->hostPort()).toUtf8().constData(), nullptr);
      } else if (ice->scheme.startsWith(QLatin1String("turn"))) {
        QString turn = ice->scheme + QStringLiteral("://") +
                       QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':') +
                       QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') +
                       ice->hostPort();
        if (!ice->query.isEmpty()) turn += QLatin1Char('?') + ice->query;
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
            const QString text = QString::fromUtf8(candidate);
            if (held->shared->keptToLoopback && !text.isEmpty() && !isLoopbackCandidate(text)) {
              leftLoopback(held->shared->name, QStringLiteral("offered the candidate ") + text);
            }
            if (!held->shared->open) return;
            onMainThread(held->peer, held->shared,
                         [mline, text](WebrtcPeer& peer) { emit peer.iceCandidate(int(mline), text); });
          }));
  connect("notify::connection-state", G_CALLBACK(+[](GstElement* bin, GParamSpec*, gpointer data) {
            const CallbackVisit visit(data);
            const auto* held = static_cast<Context*>(data);
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(bin, "connection-state", &state, nullptr);
            held->shared->state = state;
            if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) held->shared->connectedOnce = true;
            if (!held->shared->open) return;
            onMainThread(held->peer, held->shared, [state](WebrtcPeer& peer) { emit peer.stateChanged(state); });
          }));
  connect("pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
            const CallbackVisit visit(data);
            const auto* held = static_cast<Context*>(data);
            if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || !held->shared->open) return;
            answerCodecQueriesWithAny(pad);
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

bool WebrtcPeer::mapsPorts() const {
  GObject* agent = niceAgentOf(webrtcbin_);
  // Without libnice's agent nothing tells: it may. An agent without the property has no UPnP.
  if (!agent) return true;
  gboolean upnp = FALSE;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_get(agent, "upnp", &upnp, nullptr);
  g_object_unref(agent);
  return upnp;
}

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
  if (shared_->keptToLoopback) sdp = withoutFarCandidates(shared_->name, sdp);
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

QString WebrtcPeer::latestDescription(bool local) const {
  GstWebRTCSessionDescription* description = nullptr;
  g_object_get(webrtcbin_, local ? "local-description" : "remote-description", &description, nullptr);
  if (!description) return {};
  gchar* text = gst_sdp_message_as_text(description->sdp);
  const QString sdp = QString::fromUtf8(text);
  g_free(text);
  gst_webrtc_session_description_free(description);
  return sdp;
}

QString WebrtcPeer::midAt(int mline) const {
  for (const bool local : {true, false}) {
    const QList<SdpSection> sections = sdpSections(latestDescription(local));
    if (mline >= 0 && mline < sections.size()) return sections[mline].mid;
  }
  return {};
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
  // An empty one ends the candidates.
  if (shared_->keptToLoopback && !candidate.trimmed().isEmpty() && !keepsRemote(shared_->name, candidate)) return;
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
