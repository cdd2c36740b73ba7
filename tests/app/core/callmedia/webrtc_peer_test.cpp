// What every peer's ICE may do: no peer maps ports through UPnP, and under the tests' loopback
// rule a peer that would gather elsewhere ends its process, naming itself, while a candidate the
// other side hands over off loopback is dropped.

#include "core/callmedia/webrtc_peer.h"

#include <gtest/gtest.h>

#include "core/callmedia/gst_support.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::callmedia {
namespace {

class WebrtcPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGstreamer();
    pipeline = gst_pipeline_new(nullptr);
  }
  void TearDown() override {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }

  // libnice's own default, which a webrtcbin of nobody's gets.
  static bool bareAgentMapsPorts() {
    GstElement* bin = element("webrtcbin");
    gst_object_ref_sink(bin);
    GstWebRTCICE* ice = nullptr;
    g_object_get(bin, "ice-agent", &ice, nullptr);
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    gboolean upnp = FALSE;
    g_object_get(agent, "upnp", &upnp, nullptr);
    g_object_unref(agent);
    gst_object_unref(ice);
    gst_object_unref(bin);
    return upnp;
  }

  GstElement* pipeline = nullptr;
};

TEST_F(WebrtcPeerTest, NoPeerMapsPortsWhereverItGathers) {
  ASSERT_TRUE(bareAgentMapsPorts());
  // The product's own peers: outside the tests' rule.
  const QByteArray rule = qgetenv("RAVOK_ICE_LOOPBACK_ONLY");
  qunsetenv("RAVOK_ICE_LOOPBACK_ONLY");
  {
    const WebrtcPeer everywhere(pipeline, QStringLiteral("everywhere"), {}, false);
    const WebrtcPeer loopback(pipeline, QStringLiteral("loopback"), {}, true);
    EXPECT_FALSE(everywhere.mapsPorts());
    EXPECT_FALSE(loopback.mapsPorts());
  }
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", rule);
}

TEST_F(WebrtcPeerTest, UnderTheLoopbackRuleAPeerMadeToLeaveItEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(qgetenv("RAVOK_ICE_LOOPBACK_ONLY"), QByteArray("1")) << "the test main sets the rule";
  EXPECT_DEATH(WebrtcPeer(pipeline, QStringLiteral("everywhere"), {}, false),
               "ICE left loopback: the peer everywhere gathers on every interface");
  const QList<calls::media::IceServer> remote{{{QStringLiteral("stun:stun.example.com:19302")}, {}, {}}};
  EXPECT_DEATH(WebrtcPeer(pipeline, QStringLiteral("stunned"), remote, true),
               "ICE left loopback: the peer stunned was given the ICE server stun:stun.example.com:19302");
  const QList<calls::media::IceServer> local{{{QStringLiteral("stun:127.0.0.1:3478")}, {}, {}}};
  const WebrtcPeer kept(pipeline, QStringLiteral("kept"), local, true);
  EXPECT_FALSE(kept.mapsPorts());
}

// A candidate line for `address`, ahead of every candidate a peer gathers.
QString candidateAt(const QString& address, quint16 port) {
  static int foundation = 100;
  return QStringLiteral("candidate:%1 1 UDP 2130706431 %2 %3 typ host").arg(++foundation).arg(address).arg(port);
}

// Two peers under the rule with a data channel between them. The answering one is handed, in the
// offer and trickled, candidates off loopback (addresses outside 127.0.0.0/8, names that would be
// resolved) beside ones on it: it drops each of the former with a line naming it and keeps none in
// its remote description, and it still reaches the other over the latter. Only the offering
// peer's candidates are handed over, so the answering one connects only if it applied them.
TEST_F(WebrtcPeerTest, UnderTheLoopbackRuleARemoteCandidateOffItIsDropped) {
  ASSERT_EQ(qgetenv("RAVOK_ICE_LOOPBACK_ONLY"), QByteArray("1"));
  const QString kept = candidateAt(QStringLiteral("127.0.0.1"), 9);
  const QStringList offered{candidateAt(QStringLiteral("192.0.2.7"), 41234),
                            candidateAt(QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a.local"), 41235),
                            candidateAt(QStringLiteral("localhost"), 41236)};
  const QStringList trickled{candidateAt(QStringLiteral("198.51.100.3"), 41237),
                             candidateAt(QStringLiteral("::1"), 41238),
                             candidateAt(QStringLiteral("peer.example.com"), 41239)};
  test::LogCapture log;

  WebrtcPeer offering(pipeline, QStringLiteral("offering"), {}, true);
  WebrtcPeer answering(pipeline, QStringLiteral("answering"), {}, true);
  QObject::connect(&offering, &WebrtcPeer::iceCandidate, &answering,
                   [&](int mline, const QString& candidate) { answering.addIceCandidate(mline, candidate); });
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GObject* channel = nullptr;
  g_signal_emit_by_name(offering.webrtcbin(), "create-data-channel", "chat", nullptr, &channel);
  ASSERT_TRUE(channel);
  g_object_unref(channel);

  QString offer = test::await(offering.createOffer());
  const qsizetype mid = offer.indexOf(QLatin1String("a=mid:"));
  ASSERT_GE(mid, 0) << offer.toStdString();
  for (const QString& candidate : QStringList{kept} + offered) offer.insert(mid, "a=" + candidate + "\r\n");
  test::await(answering.setRemoteDescription(calls::media::SdpType::offer, offer));
  for (const QString& candidate : trickled) answering.addIceCandidate(0, candidate);
  const QString remote = answering.latestDescription(false);
  EXPECT_TRUE(remote.contains(kept)) << remote.toStdString();
  for (const QString& candidate : offered) EXPECT_FALSE(remote.contains(candidate)) << remote.toStdString();
  EXPECT_TRUE(remote.contains(QLatin1String("a=mid:"))) << remote.toStdString();

  const QString answer = test::await(answering.createAnswer());
  test::await(offering.setRemoteDescription(calls::media::SdpType::answer, answer));
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return answering.connectionState() == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED &&
               offering.connectionState() == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
      },
      30000));
  for (const QString& candidate : QStringList{kept} + offered + trickled) {
    const qsizetype naming = std::count_if(log.lines.begin(), log.lines.end(), [&](const QString& line) {
      return line.contains(QLatin1String("answering")) && line.contains(candidate);
    });
    EXPECT_EQ(naming, candidate == kept ? 0 : 1) << candidate.toStdString() << "\n"
                                                 << log.lines.join('\n').toStdString();
  }
}

TEST(LoopbackCandidateTest, OnlyAnAddressOn127Slash8Counts) {
  const struct {
    const char* line;
    bool loopback;
  } cases[] = {
      {"candidate:1 1 UDP 2015363327 127.0.0.1 41234 typ host", true},
      {"a=candidate:1 1 UDP 2015363327 127.4.5.6 41234 typ host", true},
      {"candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active", true},
      {"candidate:3 1 UDP 2015363327 192.0.2.2 41234 typ host", false},
      {"candidate:4 1 UDP 1679819007 203.0.113.9 50000 typ srflx raddr 127.0.0.1 rport 41234", false},
      {"candidate:5 1 UDP 2015363327 ::1 41234 typ host", false},
      {"candidate:6 1 UDP 2015363327 fd00::2 41234 typ host", false},
      {"candidate:7 1 UDP 2015363327 0a1b2c3d.local 41234 typ host", false},
      {"candidate:8 1 UDP 2015363327 127.0.0.1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackCandidate(QString::fromLatin1(c.line)), c.loopback) << c.line;
}

// The forms a service hands ICE servers out in, as webrtcbin is given them.
TEST(IceServerAddressTest, TheServicesFormsReadAsWebrtcbinTakesThem) {
  const struct {
    const char* address;
    const char* scheme;
    const char* hostPort;  // nullptr: refused
    const char* query;
  } cases[] = {
      {"stun:stun.example.com:19302", "stun", "stun.example.com:19302", ""},
      {"stun:stun.example.com", "stun", "stun.example.com:3478", ""},
      {"stun://127.0.0.1:3478", "stun", "127.0.0.1:3478", ""},
      {"STUN:127.0.0.1", "stun", "127.0.0.1:3478", ""},
      {"stuns:stun.example.com", "stuns", "stun.example.com:5349", ""},
      {"turn:turn.example.com:3478?transport=tcp", "turn", "turn.example.com:3478", "transport=tcp"},
      {"turns:turn.example.com?transport=tcp", "turns", "turn.example.com:5349", "transport=tcp"},
      {"turn:[2001:db8::1]:3479", "turn", "[2001:db8::1]:3479", ""},
      {"stun:[::1]", "stun", "[::1]:3478", ""},
      {"stun:", nullptr, nullptr, nullptr},
      {"stun::3478", nullptr, nullptr, nullptr},
      {"stun:host:0", nullptr, nullptr, nullptr},
      {"stun:host:70000", nullptr, nullptr, nullptr},
      {"stun:host:port", nullptr, nullptr, nullptr},
      {"stun:2001:db8::1", nullptr, nullptr, nullptr},
      {"turn:user@host", nullptr, nullptr, nullptr},
      {"http://stun.example.com", nullptr, nullptr, nullptr},
      {"stun.example.com:3478", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<IceServerAddress> ice = iceServerAddressOf(QString::fromLatin1(c.address));
    if (!c.hostPort) {
      EXPECT_FALSE(ice.has_value()) << c.address;
      continue;
    }
    ASSERT_TRUE(ice.has_value()) << c.address;
    EXPECT_EQ(ice->scheme, QString::fromLatin1(c.scheme)) << c.address;
    EXPECT_EQ(ice->hostPort(), QString::fromLatin1(c.hostPort)) << c.address;
    EXPECT_EQ(ice->query, QString::fromLatin1(c.query)) << c.address;
  }
}

}  // namespace
}  // namespace ravok::callmedia
