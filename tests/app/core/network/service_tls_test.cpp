// The service's HTTP client and socket over TLS, against loopback peers that present certificates of
// the test CA: the good one is used, every bad one is refused before a byte of a request (the bearer
// token least of all) is written, and the socket retries a refused peer on its back-off schedule.
#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>

#include "core/base/log.h"
#include "core/network/api_client.h"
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

// Used both as the bearer token of HTTP requests and as the socket's query token, so one search
// string finds it in headers, in queries and in log lines.
constexpr char kToken[] = "access-7f3a9c";

// Lines of the debug log while it lives.
class LogLines {
 public:
  // `lines` is declared ahead of `previous_`, so the list already exists when the initializer of
  // `previous_` installs the sink that writes to it. Swapping the two members would break that.
  LogLines() : previous_(log::setSink([this](const QString& line) { lines << line; })) {}
  // The sink captures `this`, so it must be gone before `lines` is. Captures that overlap have to
  // end in the reverse order of their start, or the wrong sink is put back.
  ~LogLines() { log::setSink(previous_); }
  QStringList lines;

 private:
  log::Sink previous_;
};

// Builds both kinds of client with the same clock, token and client TLS settings, so a difference
// between tests comes from the peer's certificate or replies and not from the setup.
class ServiceTlsTest : public ::testing::Test {
 protected:
  std::unique_ptr<HttpClient> client(const QUrl& base) {
    tokens.signIn(kToken, "refresh");
    ApiClientOptions options;
    options.baseUrl = base.toString();
    options.clock = &clock;
    options.tls = TestPki::instance().clientTls();
    return buildApiDio(tokens, {}, std::move(options));
  }

  std::unique_ptr<WsManager> socket(const QUrl& base) {
    WsManager::Dependencies deps;
    deps.clock = &clock;
    deps.baseAddress = base.toString();
    deps.accessToken = []() -> QCoro::Task<std::optional<QString>> { co_return QString::fromLatin1(kToken); };
    deps.random = [] { return 0.0; };  // no jitter: the waits are the schedule's own
    deps.tls = TestPki::instance().clientTls();
    return std::make_unique<WsManager>(std::move(deps));
  }

  // A GET of the service that must fail; the failure's message.
  QString refusal(HttpClient& http, const QString& path = QStringLiteral("/v1/users/me")) {
    ApiRequest request;
    request.path = path;
    try {
      await(http.send(request));
    } catch (const ApiException& e) {
      // An empty status tells a failure before any reply from an HTTP error, which would carry one
      // such as 401.
      EXPECT_FALSE(e.statusCode()) << "no reply can come from a refused peer";
      return e.message();
    }
    // Reached only when send() returns normally. The empty message then also fails the caller's
    // checks on the wording.
    ADD_FAILURE() << "the request went through";
    return {};
  }

  // Clients and sockets hold a pointer to this clock. They are locals of the test bodies, so they
  // are gone before the fixture and its clock.
  FakeClock clock;
  FakeSessionTokens tokens;
};

// The counterpart of the refusal tests: it shows that the same client settings do connect when the
// certificate is good, so a refusal there isn't just a setup that never works.
TEST_F(ServiceTlsTest, TheTestCasCertificateCarriesRequestsAndTheSocket) {
  LoopbackResponder service;
  ASSERT_TRUE(service.listen(TestPki::instance().server().serverTls()));
  service.setHandler([](const HttpRequest&) { return HttpResponse::json(200, R"({"ok":true})"); });
  auto http = client(service.httpUrl(""));
  ApiRequest request;
  request.path = QStringLiteral("/v1/users/me");
  EXPECT_EQ(await(http->send(request)).status, 200);
  ASSERT_EQ(service.requests().size(), 1);
  EXPECT_EQ(service.requests()[0].header("authorization"), QByteArray("Bearer ") + kToken);

  auto ws = socket(service.httpUrl(""));
  await(ws->start());
  // A finished start() doesn't yet mean an open socket, so the state is polled before the upgrade
  // is examined.
  ASSERT_TRUE(waitUntil([&] { return ws->state() == WsConnectionState::Connected; }, 5000));
  ASSERT_EQ(service.upgradeRequests().size(), 1);
  // The upgrade carries the token in its query, unlike the HTTP request, which has it in a header.
  EXPECT_EQ(service.upgradeRequests()[0].query.queryItemValue("token"), kToken);
  ws->sendPresence(true);
  ASSERT_TRUE(waitUntil([&] { return service.receivedTexts().size() == 1; }, 5000));
  await(ws->stop());
}

struct BadCase {
  BadCertificate kind;
  const char* name;
  QSslError::SslError error;  // what the refusal says
};

// The last two rows differ in what Qt finds: a certificate whose issuer isn't among the known
// ones, against one that is its own issuer.
const BadCase kBadCases[] = {
    {BadCertificate::otherHost, "another host name", QSslError::HostNameMismatch},
    {BadCertificate::expired, "expired", QSslError::CertificateExpired},
    {BadCertificate::notYetValid, "not yet valid", QSslError::CertificateNotYetValid},
    {BadCertificate::unknownCa, "signed by an unknown CA", QSslError::UnableToGetLocalIssuerCertificate},
    {BadCertificate::selfSigned, "self-signed", QSslError::SelfSignedCertificate},
};

TEST_F(ServiceTlsTest, EveryBadCertificateIsRefusedBeforeAnyRequestLeaves) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    // Taken from Qt and not written out, so the comparison follows whatever wording the Qt in use
    // has for the error.
    const QString reason = QSslError(c.error).errorString();
    // A new peer for each case starts its handshake and request counters at zero.
    LoopbackResponder service;
    ASSERT_TRUE(service.listen(TestPki::instance().bad(c.kind).serverTls()));

    // The HTTP client: one handshake, refused, and nothing else (no plain retry on the port).
    auto http = client(service.httpUrl(""));
    const QString message = refusal(*http);
    EXPECT_TRUE(message.startsWith("certificate refused: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(reason)) << message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return service.tlsHandshakesStarted() == 1; }, 5000));

    // The socket: each attempt fails its handshake with one line that names the reason.
    LogLines log;
    auto ws = socket(service.httpUrl(""));
    await(ws->start());
    // Counts only failures logged since `log` was made, which leaves out the HTTP client's refusal
    // above.
    auto attempts = [&] { return log.lines.filter("WebSocket to 127.0.0.1 failed").size(); };
    // The clock may only be advanced once the socket is waiting to retry; time that passes before
    // the wait begins would not count towards it.
    ASSERT_TRUE(waitUntil([&] { return ws->state() == WsConnectionState::Reconnecting; }, 5000));
    EXPECT_EQ(attempts(), 1);
    EXPECT_TRUE(log.lines.filter("WebSocket to 127.0.0.1 failed").value(0).contains(reason))
        << log.lines.join('\n').toStdString();
    // Retried like a refused connection: after 1 s, then after 2 s.
    for (const qint64 wait : {1000, 2000}) {
      // First pass: 999 ms must leave the count at 1, and 1 ms more makes it 2. Second pass: 1999
      // ms must leave it at 2, and 1 ms more makes it 3.
      clock.advance(Millis(wait - 1));
      // Here a timeout is the wanted result: the 50 ms are real time in which a retry that came
      // too early would show itself.
      EXPECT_FALSE(waitUntil([&] { return attempts() > 1 + (wait == 2000); }, 50)) << "retried early";
      clock.advance(Millis(1));
      EXPECT_TRUE(waitUntil([&] { return attempts() == 2 + (wait == 2000); }, 5000)) << "not retried";
      ASSERT_TRUE(waitUntil([&] { return ws->state() == WsConnectionState::Reconnecting; }, 5000));
    }
    await(ws->stop());
    // One handshake from the HTTP client and three from the socket: the first attempt and two
    // retries.
    EXPECT_EQ(service.tlsHandshakesStarted(), 4);
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();

    // The peer never completed a handshake, so it was sent no byte of a request or an upgrade.
    EXPECT_EQ(service.tlsHandshakesCompleted(), 0);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(service.upgradeRequests().isEmpty());
  }
}

TEST_F(ServiceTlsTest, RedirectsLeaveNeitherTheOriginNorTls) {
  const TestPki& pki = TestPki::instance();
  LoopbackResponder service;
  LoopbackResponder elsewhere;  // same certificate, another port
  LoopbackResponder plain;
  ASSERT_TRUE(service.listen(pki.server().serverTls()));
  ASSERT_TRUE(elsewhere.listen(pki.server().serverTls()));
  ASSERT_TRUE(plain.listen());
  for (LoopbackResponder* peer : {&service, &elsewhere, &plain}) {
    // All three peers can answer the target path, so a redirect that was followed by mistake would
    // succeed and be recorded instead of failing in a way that looks like a refusal.
    peer->on("GET", "/v1/moved", [](const HttpRequest&) { return HttpResponse::json(200, R"({"moved":true})"); });
  }
  // The host name row keeps the scheme, port and path of the service, so the name alone makes it
  // another origin.
  const struct {
    const char* name;
    QString location;
    bool followed;
  } cases[] = {
      {"same origin", service.httpUrl("/v1/moved").toString(), true},
      {"same server under another host name", QStringLiteral("https://localhost:%1/v1/moved").arg(service.port()),
       false},
      {"another port", elsewhere.httpUrl("/v1/moved").toString(), false},
      {"plain HTTP", plain.httpUrl("/v1/moved").toString(), false},
  };
  QString location;
  // Redirects what has no route of its own; /v1/moved has one, so a followed redirect ends there.
  // `location` is captured by reference, which lets each case set its own target.
  service.setHandler([&location](const HttpRequest&) {
    HttpResponse moved;
    moved.status = 302;
    moved.headers.append({"Location", location.toUtf8()});
    return moved;
  });
  auto http = client(service.httpUrl(""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the counts below belong to one case: 2 is the request and its followed redirect, 1 is
    // the request alone.
    service.clearRequests();
    location = c.location;
    ApiRequest request;
    request.path = QStringLiteral("/v1/users/me");
    if (c.followed) {
      EXPECT_EQ(await(http->send(request)).data().toObject().value("moved"), true);
      EXPECT_EQ(service.requests().size(), 2);
    } else {
      EXPECT_THROW(await(http->send(request)), ApiException);
      EXPECT_EQ(service.requests().size(), 1);
    }
  }
  EXPECT_TRUE(elsewhere.requests().isEmpty());
  EXPECT_TRUE(plain.requests().isEmpty());
}

TEST(ServiceTlsSettings, TheRunSettingAddsAuthoritiesToTheSystemStore) {
  const TestPki& pki = TestPki::instance();
  TempDir dir;
  QFile ca(dir.filePath("ca.pem"));
  // Two PEM certificates back to back, so the expected size of 2 shows that the whole file is read
  // and not just its first entry.
  ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(pki.caPem() + pki.server().certificatePem) > 0);
  // Writes out what is still buffered before the file is read again by its name.
  ca.close();
  QFile junk(dir.filePath("junk.pem"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("not a certificate") > 0);
  junk.close();

  EXPECT_EQ(caCertificatesFromFile(ca.fileName()).size(), 2);
  EXPECT_TRUE(caCertificatesFromFile({}).isEmpty());
  {
    LogLines log;
    EXPECT_TRUE(caCertificatesFromFile(dir.filePath("missing.pem")).isEmpty());
    EXPECT_TRUE(caCertificatesFromFile(junk.fileName()).isEmpty());
    // One line for the missing file and one for the file without a certificate, each naming the
    // setting to correct.
    EXPECT_EQ(log.lines.filter("RAVOK_CA_CERTIFICATES").size(), 2) << log.lines.join('\n').toStdString();
  }

  const QList<QSslCertificate> added = caCertificatesFromFile(ca.fileName()).first(1);
  const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  const QSslConfiguration both = serviceTlsConfiguration(added);
  EXPECT_EQ(both.caCertificates().size(), system.size() + 1);
  EXPECT_TRUE(both.caCertificates().contains(added[0]));
  EXPECT_EQ(both.peerVerifyMode(), QSslSocket::VerifyPeer);
  // With false as second argument the system store is left out and the given certificates are the
  // whole list.
  EXPECT_EQ(serviceTlsConfiguration(added, false).caCertificates(), added);
}

TEST(ServiceTlsSettings, TheRunSettingNamesTheServiceInPlaceOfTheBuilds) {
  // Read before the variable is set, as the value a blank setting must fall back to.
  const QString built = resolveApiBaseUrl();
  qputenv("RAVOK_API_BASE_URL", " https://localhost:8443 ");
  EXPECT_EQ(resolveApiBaseUrl(), "https://localhost:8443");
  qputenv("RAVOK_API_BASE_URL", " ");
  EXPECT_EQ(resolveApiBaseUrl(), built);
  // The environment belongs to the whole process, so a value left behind would reach later tests.
  qunsetenv("RAVOK_API_BASE_URL");
}

// A guard for the rule the safety of every connection rests on.
TEST(ServiceTlsSettings, NoCodeSkipsTheCertificateCheck) {
  // Nothing ignores a certificate error; no client of the app lowers the check of its peer.
  const struct {
    const char* root;
    // The search is over raw file text, so a word counts in a comment or a string too.
    QList<QByteArray> refused;
  } scans[] = {{"src", {"ignoreSslErrors", "VerifyNone", "QueryPeer"}}, {"tools", {"ignoreSslErrors"}}};
  for (const auto& scan : scans) {
    QDirIterator files(QStringLiteral(RAVOK_SOURCE_DIR "/") + scan.root, {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      // A file that can't be read ends the test instead of passing as one without the words.
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray text = file.readAll();
      for (const QByteArray& word : scan.refused) EXPECT_FALSE(text.contains(word)) << file.fileName().toStdString();
    }
  }
}

}  // namespace
