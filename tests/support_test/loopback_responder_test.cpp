/*
 * Drives Qt's own HTTP and WebSocket clients against a LoopbackResponder and checks both ends:
 * what the client received and what the responder recorded. Handlers are set before a client
 * connects, and waitUntil() stands between each network step and the checks that depend on it.
 */
#include <gtest/gtest.h>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include "support/loopback_responder.h"
#include "support/task_helpers.h"

using namespace ravok::test;

TEST(LoopbackResponder, RecordsRequestsAndAnswersAsScripted) {
  LoopbackResponder responder;
  ASSERT_TRUE(responder.listen());
  // Registered without a query, yet it answers the request for "?x=1" below: the path and the
  // query are matched and recorded apart.
  responder.on("POST", "/v1/auth/refresh",
               [](const HttpRequest&) { return HttpResponse::error(401, "REFRESH_INVALID", "expired"); });
  QNetworkAccessManager nam;
  QNetworkRequest request(responder.httpUrl("/v1/auth/refresh?x=1"));
  request.setRawHeader("Authorization", "Bearer t");
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = nam.post(request, R"({"refresh_token":"r"})");
  ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
  EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value("code").toString(), "REFRESH_INVALID");
  reply->deleteLater();

  // An ASSERT, since first() below needs a non-empty list.
  ASSERT_EQ(responder.requests().size(), 1);
  const HttpRequest& seen = responder.requests().first();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/v1/auth/refresh");
  EXPECT_EQ(seen.query.queryItemValue("x"), "1");
  EXPECT_EQ(seen.header("authorization"), "Bearer t");
  EXPECT_EQ(seen.json().object().value("refresh_token").toString(), "r");
}

TEST(LoopbackResponder, RefusesOrAcceptsWebSocketUpgradesAndClosesWithAReason) {
  LoopbackResponder responder;
  ASSERT_TRUE(responder.listen());
  // Makes the handler refuse once: the first upgrade sees 1 > 0 and gets the 429, the second sees
  // 0 and returns nullopt, which lets it through. The t1 socket therefore has to finish before t2
  // opens.
  int refusals = 1;
  responder.setUpgradeHandler([&](const HttpRequest&) -> std::optional<HttpResponse> {
    if (refusals-- > 0) return HttpResponse::error(429, "RATE_LIMITED");
    return std::nullopt;
  });

  QWebSocket refused;
  bool refusedError = false;
  QObject::connect(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { refusedError = true; });
  refused.open(responder.wsUrl("/v1/ws?token=t1"));
  ASSERT_TRUE(waitUntil([&] { return refusedError; }));
  EXPECT_EQ(responder.upgradeRequests().size(), 1);
  EXPECT_EQ(responder.upgradeRequests().first().query.queryItemValue("token"), "t1");

  QWebSocket ws;
  QString closeReason;
  QObject::connect(&ws, &QWebSocket::disconnected, [&] { closeReason = ws.closeReason(); });
  ws.open(responder.wsUrl("/v1/ws?token=t2"));
  ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
  ws.sendTextMessage(R"({"type":"ping"})");
  // The text's arrival shows that the responder holds an open socket before sendText() and
  // closeSockets() use it.
  ASSERT_TRUE(waitUntil([&] { return responder.receivedTexts().size() == 1; }));
  QString fromServer;
  QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { fromServer = t; });
  responder.sendText("hello");
  ASSERT_TRUE(waitUntil([&] { return !fromServer.isEmpty(); }));
  responder.closeSockets(QWebSocketProtocol::CloseCodePolicyViolated, "suspended");
  // The reason doubles as the sign that the socket closed, so it must not be empty or this wait
  // would fail.
  ASSERT_TRUE(waitUntil([&] { return !closeReason.isEmpty(); }));
  EXPECT_EQ(closeReason, "suspended");
  EXPECT_EQ(ws.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}
