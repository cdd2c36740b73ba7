// The clients a start makes (the service's HTTP client and socket, the blob store's transport, the
// network monitor) load neither Qt's TLS backends nor its network-information plug-ins: the TLS
// settings are taken at the first secure request, channel or transfer, the network backend at the
// first question or watcher. A program of its own, since a plug-in once opened stays mapped.
#include <gtest/gtest.h>
#include <QFile>
#include <QNetworkInformation>

#include "core/media/blob_transport.h"
#include "core/network/api_client.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/service_tls.h"
#include "core/network/ws_manager.h"
#include "fake_session_tokens.h"
#include "support/fake_clock.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"

using namespace ravok;
using namespace ravok::network;
using namespace ravok::test;

namespace {

constexpr char kToken[] = "access-lazy";

bool mapped(const char* folder) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(folder);
}

struct AppClients {
  explicit AppClients(const QUrl& base) {
    tokens.signIn(kToken, "refresh");
    ApiClientOptions options;
    options.baseUrl = base.toString();
    options.clock = &clock;
    http = buildApiDio(tokens, {}, std::move(options));
    WsManager::Dependencies deps;
    deps.clock = &clock;
    deps.baseAddress = base.toString();
    deps.accessToken = []() -> QCoro::Task<std::optional<QString>> { co_return QString::fromLatin1(kToken); };
    deps.random = [] { return 0.0; };
    ws = std::make_unique<WsManager>(std::move(deps));
  }

  int get() {
    ApiRequest request;
    request.path = QStringLiteral("/v1/users/me");
    return await(http->send(request)).status;
  }

  void connectAndStop() {
    await(ws->start());
    ASSERT_TRUE(waitUntil([&] { return ws->state() == WsConnectionState::Connected; }, 10000));
    await(ws->stop());
  }

  FakeClock clock;
  FakeSessionTokens tokens;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<WsManager> ws;
};

// First in the program: nothing before it has opened a socket or asked about the network.
TEST(LazyStart, TheClientsOfAStartLoadNeitherTlsNorTheNetworkBackendBeforeTheirFirstUse) {
  ASSERT_FALSE(mapped("/tls/"));
  ASSERT_FALSE(mapped("/networkinformation/"));

  // Made as a start makes them, and the service asked over plain http: nothing of TLS opens.
  ConnectivityMonitor& monitor = ConnectivityMonitor::system();
  LoopbackResponder plain;
  ASSERT_TRUE(plain.listen());
  plain.setHandler([](const HttpRequest&) { return HttpResponse::json(200, R"({"ok":true})"); });
  media::HttpBlobTransport blobs;
  AppClients overPlain(plain.httpUrl(""));
  AppClients overTls(QUrl(QStringLiteral("https://127.0.0.1:9")));
  EXPECT_EQ(overPlain.get(), 200);
  EXPECT_FALSE(mapped("/tls/"));
  EXPECT_FALSE(mapped("/networkinformation/"));

  // The authority the run setting names is read at the first use of the settings, so clients made
  // before it was set trust it all the same. (The loopback peers' own sockets load TLS from here.)
  TempDir dir;
  const QString caFile = dir.path() + QStringLiteral("/ca.pem");
  {
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestPki::instance().caPem());
  }
  qputenv(kCaCertificatesSetting, caFile.toUtf8());
  overPlain.connectAndStop();
  // A blob transfer takes the settings at its first, plain or not: a plain one may be redirected.
  EXPECT_EQ(await(blobs.get(plain.httpUrl("/blob"))), QByteArray(R"({"ok":true})"));

  LoopbackResponder secure;
  ASSERT_TRUE(secure.listen(TestPki::instance().server().serverTls()));
  secure.setHandler([](const HttpRequest&) { return HttpResponse::json(200, R"({"ok":true})"); });
  AppClients app(secure.httpUrl(""));
  EXPECT_EQ(app.get(), 200);
  app.connectAndStop();
  EXPECT_EQ(await(blobs.get(secure.httpUrl("/blob"))), QByteArray(R"({"ok":true})"));
  EXPECT_EQ(secure.tlsHandshakesCompleted(), 3);
  ASSERT_EQ(secure.upgradeRequests().size(), 1);
  EXPECT_EQ(secure.upgradeRequests()[0].query.queryItemValue("token"), kToken);

  // The network backend loads with the first watcher, where the platform has one to load.
  EXPECT_EQ(QNetworkInformation::instance(), nullptr);
  QObject watcher;
  QObject::connect(&monitor, &ConnectivityMonitor::changed, &watcher, [](const QList<ConnectivityKind>&) {});
  const bool loaded = QNetworkInformation::instance() != nullptr;
  EXPECT_TRUE(loaded || !QNetworkInformation::loadDefaultBackend()) << "a backend was there and not loaded";
  EXPECT_FALSE(monitor.current().isEmpty());
}

}  // namespace
