// The loopback SFU's tokens, its token routes and its signalling, spoken to by the engine's own
// signal client.

#include <gtest/gtest.h>
#include <sodium.h>
#include <QDateTime>
#include <QNetworkReply>
#include <QWebSocketServer>

#include "core/callmedia/signal_client.h"
#include "service_fixture.h"
#include "sfu.h"
#include "sfu_token.h"
#include "support/task_helpers.h"
#include "support/test_pki.h"

namespace ravok::devservice::test {
namespace {

using callmedia::SignalClient;
using ravok::test::await;
using ravok::test::waitUntil;

// A fixed clock in milliseconds, handed to signing and verifying alike, so that expiry does not
// depend on when the test runs.
constexpr qint64 kNow = 1'700'000'000'000;

// verifySfuToken answers with either the grant or a reason text. The test first shows that an
// untouched token gives back its identity and room, then damages one property at a time and
// expects the reason that belongs to it.
TEST(SfuTokenTest, AcceptsItsOwnGrantAndRefusesEveryFlaw) {
  const QByteArray secret(32, 'k');
  const SfuGrant grant{QStringLiteral("u1:7"), QStringLiteral("call:c1"), kNow + 60000};
  const QString good = signSfuToken(secret, grant, kNow);
  const auto accepted = verifySfuToken(secret, good, kNow);
  // Must stop the test on failure: std::get on the other alternative would throw instead of
  // reporting.
  ASSERT_TRUE(std::holds_alternative<SfuGrant>(accepted));
  EXPECT_EQ(std::get<SfuGrant>(accepted).identity, grant.identity);
  EXPECT_EQ(std::get<SfuGrant>(accepted).room, grant.room);

  // A token is three parts joined by dots: header, body and signature. The cases below recombine
  // them.
  const QStringList parts = good.split(QLatin1Char('.'));
  // Token parts are base64url without the trailing "=", so hand-made ones have to be encoded the
  // same way to get as far as the check they are meant for.
  auto encoded = [](const char* json) {
    return QString::fromLatin1(
        QByteArray(json).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  // A body naming another identity under the first token's signature.
  const QString forgedBody = encoded(R"({"sub":"u2:1","exp":1700000060,"video":{"room":"call:c1","roomJoin":true}})");
  // `now` is a field because the expired case differs from the good token in nothing but the
  // clock.
  struct Case {
    const char* name;
    QString token;
    qint64 now;
    const char* reason;
  };
  // The grant ends at kNow + 60000 ms, which is the 1700000060 seconds in the forged body;
  // "expired" checks one second past it. The "no identity" and "no room" tokens carry a genuine
  // signature, so they pass that check and fail on their content. The unsigned one is refused for
  // its header and does not come out as a bad signature.
  const Case cases[] = {
      {"other secret", signSfuToken(QByteArray(32, 'x'), grant, kNow), kNow, "bad signature"},
      {"forged body", parts[0] + '.' + forgedBody + '.' + parts[2], kNow, "bad signature"},
      {"expired", good, kNow + 61000, "expired"},
      {"unsigned", encoded(R"({"alg":"none"})") + '.' + parts[1] + '.', kNow, "unsupported token"},
      {"no identity", signSfuToken(secret, SfuGrant{QString(), grant.room, grant.expiresAtMs}, kNow), kNow,
       "no identity"},
      {"no room", signSfuToken(secret, SfuGrant{grant.identity, QString(), grant.expiresAtMs}, kNow), kNow, "no room"},
      {"two parts", parts[0] + '.' + parts[1], kNow, "malformed token"},
  };
  for (const Case& c : cases) {
    const auto refused = verifySfuToken(secret, c.token, c.now);
    ASSERT_TRUE(std::holds_alternative<QString>(refused)) << c.name;
    EXPECT_EQ(std::get<QString>(refused).toStdString(), c.reason) << c.name;
  }
}

// Alice and Bob share a direct conversation, and `room` is the SFU's name for its call. Tests get
// a token over HTTP, connect with it, and then compare what the clients received with what
// service->sfu() says about the room.
class SfuSignalTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp to take effect on the service. The limit is for voice
    // channels: the tests below have both Alice and Bob in one call room.
    options.voiceChannelCapacity = 1;
    ServiceTest::SetUp();
    alice = signUp("alice@example.com", "alice");
    bob = signUp("bob@example.com", "bob");
    conversation = direct(alice, bob);
    room = QStringLiteral("call:") + conversation;
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile here.
  // After a failed request the caller goes on with an empty token.
  QString tokenFor(const Account& account) {
    const Reply reply = call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, account.access);
    EXPECT_EQ(reply.status, 200) << reply.code().toStdString();
    return reply.body.value("livekit_token").toString();
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(service->port()); }

  // Connects an account to the call room and records its responses in `log`. The client keeps that
  // pointer in its callback, so the caller must declare the log before the client, to have it
  // destroyed later.
  std::unique_ptr<SignalClient> joined(const Account& account, QList<livekit::SignalResponse>* log) {
    auto client = std::make_unique<SignalClient>(ravok::test::TestPki::instance().clientTls());
    client->onResponse = [log](const livekit::SignalResponse& response) { log->append(response); };
    await(client->connect(url(), tokenFor(account), true, std::nullopt, std::chrono::milliseconds(5000)));
    client->deliver();
    return client;
  }

  Account alice;
  Account bob;
  QString conversation;
  QString room;
};

TEST_F(SfuSignalTest, CallTokensGoToMembersOnlyAndNameTheDeviceAndRoom) {
  const Account carol = signUp("carol@example.com", "carol");
  const Reply refused = call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, carol.access);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.code(), "NOT_A_MEMBER");

  const Reply reply = call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, alice.access);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.value("livekit_url").toString(), url());
  EXPECT_EQ(reply.body.value("ice_servers").toArray(), QJsonArray());
  EXPECT_TRUE(QDateTime::fromString(reply.body.value("expires_at").toString(), Qt::ISODateWithMs).isValid());
  // refusal() gives a reason when the SFU would turn the token away, so a false value means it is
  // accepted.
  EXPECT_FALSE(service->sfu()->refusal(reply.body.value("livekit_token").toString()));

  QList<livekit::SignalResponse> log;
  auto client = joined(alice, &log);
  // The identity is "user:device", so one user's devices count as separate participants. Comparing
  // the full list also shows that nobody else is in the room.
  EXPECT_EQ(service->sfu()->identitiesIn(room), QStringList{alice.userId + ':' + QString::number(alice.deviceId)});
}

// The refusals are provoked one after the other on the same route: unknown channel, wrong kind,
// stranger, full room and deleted channel. The order matters, since the room has to be filled
// before the 409 and the channel deleted last.
TEST_F(SfuSignalTest, VoiceTokensAnswerGoneFullAndStrangerWithTheirCodes) {
  EXPECT_EQ(call("POST", "/v1/channels/nowhere/voice-token", {}, alice.access).status, 404);
  const QString server = call("POST", "/v1/servers", {{"name", "home"}}, alice.access).body.value("id").toString();
  // Creates a new channel on each call and returns its id; the kind is the one thing that varies.
  const auto channelOf = [&](const char* kind) {
    return call("POST", "/v1/servers/" + server + "/channels", {{"kind", kind}, {"name", "talk"}}, alice.access)
        .body.value("id")
        .toString();
  };
  // This channel exists, but as a text channel it has no voice room, and the answer is the same
  // 404 as for an unknown id.
  EXPECT_EQ(call("POST", "/v1/channels/" + channelOf("text") + "/voice-token", {}, alice.access).status, 404);
  const QString channel = channelOf("voice");
  const QString path = "/v1/channels/" + channel + "/voice-token";
  EXPECT_EQ(call("POST", path, {}, bob.access).code(), "NOT_A_MEMBER");
  const Reply first = call("POST", path, {}, alice.access);
  ASSERT_EQ(first.status, 200);

  // The room holds one here: a second device of a member finds it full.
  SignalClient client(ravok::test::TestPki::instance().clientTls());
  // Joining is what takes up the single place: the request before it got a token, the same request
  // after it gets 409.
  await(client.connect(url(), first.body.value("livekit_token").toString(), true, std::nullopt,
                       std::chrono::milliseconds(5000)));
  const Reply full = call("POST", path, {}, alice.access);
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.code(), "VOICE_CHANNEL_FULL");

  service->deleteChannel(channel);
  // Deletion changes the answer from 409 to 404, so a client can tell a channel that is gone from
  // one that is full.
  const Reply gone = call("POST", path, {}, alice.access);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.code(), "CHANNEL_NOT_FOUND");
}

TEST_F(SfuSignalTest, ABadTokenIsRefusedAtTheUpgrade) {
  const QString token = tokenFor(alice);
  SignalClient client(ravok::test::TestPki::instance().clientTls());
  try {
    // The token ends with its signature, so changing the last four characters leaves header and
    // body readable and the signature wrong.
    await(client.connect(url(), token.left(token.size() - 4) + "AAAA", true, std::nullopt,
                         std::chrono::milliseconds(5000)));
    FAIL() << "a forged token was admitted";
  } catch (const std::runtime_error& e) {
    // Compares the beginning only, since the rest of the text depends on how the refusal reached
    // the client.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("the SFU refused the connection")) << e.what();
  }
  EXPECT_TRUE(service->sfu()->identitiesIn(room).isEmpty());
}

// One participant's broken input must not end the call for the others. Alice stays connected
// through the engine's client while Bob's place is taken by a bare socket, which can send bytes
// that SignalClient would not produce.
TEST_F(SfuSignalTest, AMalformedMessageClosesOnlyThatConnection) {
  QList<livekit::SignalResponse> aliceLog;
  QList<livekit::SignalResponse> bobLog;
  auto first = joined(alice, &aliceLog);

  QWebSocket raw;
  raw.open(QUrl(url() + "/rtc?access_token=" + tokenFor(bob)));
  ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
  // An open socket is not yet proof of a participant. Waiting for two identities makes sure that
  // the bad message comes from someone admitted to Alice's room.
  ASSERT_TRUE(waitUntil([&] { return service->sfu()->identitiesIn(room).size() == 2; }));
  // The length is given outright: four raw bytes and the eight characters of " garbage" make 12.
  raw.sendBinaryMessage(QByteArray("\xff\xff\xff\xff garbage", 12));
  ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(raw.closeCode(), QWebSocketProtocol::CloseCodeProtocolError);
  EXPECT_TRUE(first->isOpen());
}

// The reverse direction: a plain WebSocket server plays the SFU and answers the connection with
// bytes that do not parse. The client has to fail the connect and also close the socket with a
// protocol error.
TEST_F(SfuSignalTest, TheClientClosesOnAMalformedMessageFromTheSfu) {
  QWebSocketServer hostile(QStringLiteral("hostile"), QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost));
  // Stays null until a connection arrives, hence the null check in the wait below. The socket is a
  // child of `hostile`, which deletes it.
  QWebSocket* accepted = nullptr;
  QObject::connect(&hostile, &QWebSocketServer::newConnection, [&] {
    accepted = hostile.nextPendingConnection();
    // Sent as soon as the connection is taken, so the broken message arrives where the client
    // expects the join reply.
    accepted->sendBinaryMessage(QByteArray("\x0a\xff\x01", 3));
  });
  SignalClient client(ravok::test::TestPki::instance().clientTls());
  try {
    // The token can be any text, as this server does not look at it.
    await(client.connect(QStringLiteral("ws://127.0.0.1:%1").arg(hostile.serverPort()), "t", true, std::nullopt,
                         std::chrono::milliseconds(5000)));
    FAIL() << "a malformed join reply was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the SFU refused the connection: malformed signal message");
  }
  ASSERT_TRUE(waitUntil([&] { return accepted && accepted->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(accepted->closeCode(), QWebSocketProtocol::CloseCodeProtocolError);
}

// Follows Bob through his stay: his arrival, a changed attribute, a ping and his removal, each
// seen in the log of whoever should hear of it. Alice remains in the room to the end, so that its
// deletion still has someone to reach.
TEST_F(SfuSignalTest, PresenceAttributesAndLeaveReasonsReachTheOthers) {
  QList<livekit::SignalResponse> aliceLog;
  QList<livekit::SignalResponse> bobLog;
  auto a = joined(alice, &aliceLog);
  auto b = joined(bob, &bobLog);
  const std::string bobIdentity = (bob.userId + ':' + QString::number(bob.deviceId)).toStdString();
  // Gives the newest information about a participant by searching from the end, so that a later
  // state wins over an earlier one. It returns a copy, because the log can grow and move its
  // elements during the next wait.
  auto lastUpdateOf = [](const QList<livekit::SignalResponse>& log,
                         const std::string& identity) -> std::optional<livekit::ParticipantInfo> {
    // The index is signed: an empty log starts at -1 and the loop is skipped.
    for (qsizetype i = log.size() - 1; i >= 0; --i) {
      if (!log[i].has_update()) continue;
      for (const auto& info : log[i].update().participants()) {
        if (info.identity() == identity) return info;
      }
    }
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return lastUpdateOf(aliceLog, bobIdentity).has_value(); }));

  livekit::SignalRequest attributes;
  (*attributes.mutable_update_metadata()->mutable_attributes())["deafened"] = "true";
  ASSERT_TRUE(b->send(attributes));
  ASSERT_TRUE(waitUntil([&] {
    const auto info = lastUpdateOf(aliceLog, bobIdentity);
    // count() comes first because at() requires the key to be there; updates from before the
    // change do not carry it.
    return info && info->attributes().count("deafened") && info->attributes().at("deafened") == "true";
  }));

  livekit::SignalRequest ping;
  // The number is arbitrary; the pong has to bring back the same one, which ties the answer to
  // this ping.
  ping.mutable_ping_req()->set_timestamp(42);
  ASSERT_TRUE(b->send(ping));
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(bobLog.begin(), bobLog.end(),
                       [](const auto& r) { return r.has_pong_resp() && r.pong_resp().last_ping_timestamp() == 42; });
  }));

  QString lost;
  b->onLost = [&lost](const QString& why) { lost = why; };
  // One removal shows up in two ways: Bob is told to leave with PARTICIPANT_REMOVED, while Alice
  // gets an update that marks him DISCONNECTED.
  service->sfu()->removeParticipant(room, QString::fromStdString(bobIdentity));
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(bobLog.begin(), bobLog.end(), [](const auto& r) {
      return r.has_leave() && r.leave().reason() == livekit::PARTICIPANT_REMOVED;
    });
  }));
  ASSERT_TRUE(waitUntil([&] {
    const auto info = lastUpdateOf(aliceLog, bobIdentity);
    return info && info->state() == livekit::ParticipantInfo::DISCONNECTED;
  }));

  service->sfu()->deleteRoom(room);
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(aliceLog.begin(), aliceLog.end(),
                       [](const auto& r) { return r.has_leave() && r.leave().reason() == livekit::ROOM_DELETED; });
  }));
}

// LiveKit's clients send the token as a header and, refused, ask "/rtc/validate" why.
TEST_F(SfuSignalTest, TheTokenComesInTheHeaderOrTheQueryAndValidateTellsWhyItIsRefused) {
  const QString token = tokenFor(alice);
  QNetworkRequest upgrade(QUrl(url() + "/rtc?protocol=16"));
  upgrade.setRawHeader("Authorization", "Bearer " + token.toLatin1());
  QWebSocket raw;
  QList<livekit::SignalResponse> received;
  // Connected before open(), so the join cannot arrive unheard. Bytes that do not parse are left
  // out, and the wait below then runs into its failure.
  QObject::connect(&raw, &QWebSocket::binaryMessageReceived, [&](const QByteArray& bytes) {
    livekit::SignalResponse response;
    if (response.ParseFromArray(bytes.constData(), int(bytes.size()))) received.append(response);
  });
  raw.open(upgrade);
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
  EXPECT_TRUE(received.first().has_join());

  // Asks over HTTP on the same host and port as the signalling and returns the status with the
  // body. An empty `authorization` sends no header at all, so that the query can be tested as the
  // token's only source.
  const auto validate = [&](const QByteArray& authorization, const QString& query) {
    QNetworkRequest request(QUrl(url().replace("ws://", "http://") + "/rtc/validate" + query));
    if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
    QNetworkReply* reply = nam.get(request);
    waitUntil([&] { return reply->isFinished(); });
    // Reads status and body before the reply is handed over for deletion.
    const auto answer = std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                       QString::fromUtf8(reply->readAll()));
    reply->deleteLater();
    return answer;
  };
  const QString forged = token.left(token.size() - 4) + "AAAA";
  // A token is accepted from either place. A forged one gets the same "bad signature" as in the
  // token test, and a missing one counts as malformed.
  const struct {
    const char* name;
    QByteArray authorization;
    QString query;
    int status;
    const char* body;
  } cases[] = {
      {"header", "Bearer " + token.toLatin1(), "?protocol=16", 200, "success"},
      {"query", {}, "?access_token=" + token, 200, "success"},
      {"forged header", "Bearer " + forged.toLatin1(), {}, 401, "bad signature"},
      {"no token", {}, "?protocol=16", 401, "malformed token"},
  };
  for (const auto& c : cases) {
    const auto [status, body] = validate(c.authorization, c.query);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(body.toStdString(), c.body) << c.name;
  }
}

// What a LiveKit server sends a participant that publishes nothing yet: its join with the
// server's description, the subscriber offer with the data channels, the room, a fresh token and
// the connection quality.
TEST_F(SfuSignalTest, TheJoinCarriesTheServersDescriptionAndTheSubscriberIsOfferedAtOnce) {
  // The form is set before the client connects, because the SFU makes its offer as soon as someone
  // joins.
  SfuOfferForm form;
  form.dataChannels = true;
  service->sfu()->setOfferForm(form);
  QList<livekit::SignalResponse> log;
  SignalClient client(ravok::test::TestPki::instance().clientTls());
  client.onResponse = [&log](const livekit::SignalResponse& response) { log.append(response); };
  const SignalClient::Joined joined =
      await(client.connect(url(), tokenFor(alice), true, std::nullopt, std::chrono::milliseconds(5000)));
  client.deliver();
  const livekit::JoinResponse& join = joined.join;
  EXPECT_TRUE(join.subscriber_primary());
  EXPECT_FALSE(join.server_info().version().empty());
  EXPECT_GT(join.server_info().protocol(), 0);
  EXPECT_EQ(join.client_configuration().resume_connection(), livekit::ENABLED);
  EXPECT_EQ(join.room().name(), room.toStdString());
  EXPECT_EQ(join.room().num_participants(), 1u);
  // Guards the access to index 0 on the next line.
  ASSERT_GE(join.enabled_publish_codecs_size(), 1);
  EXPECT_EQ(join.enabled_publish_codecs(0).mime(), "audio/opus");

  // Searches the whole log, so each wait below holds whatever the order in which the messages
  // come.
  const auto has = [&log](const std::function<bool(const livekit::SignalResponse&)>& matches) {
    return std::any_of(log.begin(), log.end(), matches);
  };
  ASSERT_TRUE(waitUntil([&] {
    return has(
        [](const auto& r) { return r.has_offer() && r.offer().sdp().find("m=application") != std::string::npos; });
  })) << "no subscriber offer with the data channels";
  ASSERT_TRUE(waitUntil([&] { return has([](const auto& r) { return r.has_room_update(); }); }));
  ASSERT_TRUE(waitUntil([&] { return has([](const auto& r) { return r.has_connection_quality(); }); }, 5000));
  ASSERT_TRUE(waitUntil([&] { return has([](const auto& r) { return !r.refresh_token().empty(); }); }));
  // Runs after a wait that found a refresh token, so the loop has at least one to check. A refresh
  // token has to pass the same test as the one the client joined with.
  for (const auto& response : log) {
    if (!response.refresh_token().empty()) {
      EXPECT_FALSE(service->sfu()->refusal(QString::fromStdString(response.refresh_token())));
    }
  }
}

}  // namespace
}  // namespace ravok::devservice::test
