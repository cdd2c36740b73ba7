#pragma once
// A resource client under test talks to the loopback responder through the real client chain.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "core/network/api_client.h"
#include "fake_session_tokens.h"
#include "support/fake_clock.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"

namespace ravok::test {

// The configured client of the service, signed in and talking to `responder`.
inline std::unique_ptr<network::HttpClient> loopbackHttpClient(LoopbackResponder& responder, FakeSessionTokens& tokens,
                                                               FakeClock& clock) {
  tokens.signIn("access", "refresh");
  network::ApiClientOptions options;
  options.baseUrl = responder.httpUrl("").toString();
  options.clock = &clock;
  return network::buildApiDio(tokens, {}, std::move(options));
}

// The loopback responder as the service with the app's client signed in to it, for fixtures that
// stand on more than ApiFixture (a database, say).
struct LoopbackService {
  LoopbackResponder responder;
  FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;

  // False when the responder cannot listen.
  bool start(FakeClock& clock) {
    if (!responder.listen()) return false;
    http = loopbackHttpClient(responder, tokens, clock);
    api = std::make_unique<network::ApiClient>(*http);
    return true;
  }
};

// One request a resource call must send.
struct RequestShape {
  const char* name;
  std::function<QCoro::Task<void>()> call;
  QByteArray method;
  QByteArray target;
  QJsonValue body;  // Undefined: no body
};

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(responder.listen());
    http = loopbackHttpClient(responder, tokens, clock);
    api = std::make_unique<network::ApiClient>(*http);
    responder.setHandler([this](const HttpRequest& r) { return reply ? reply(r) : HttpResponse::json(200, "{}"); });
  }

  // Answers every request with `body` (status 200).
  void answer(const QByteArray& body) {
    reply = [body](const HttpRequest&) { return HttpResponse::json(200, body); };
  }

  // Runs `task` to its end; a failure is swallowed (for request-shape checks) when `ignoreFailure`.
  template <typename T>
  void run(QCoro::Task<T> task, bool ignoreFailure = true) {
    try {
      await(std::move(task));
    } catch (...) {
      if (!ignoreFailure) throw;
    }
  }

  // Each call sends exactly its one request, with that method, target and body.
  template <std::size_t N>
  void expectShapes(const RequestShape (&shapes)[N]);

  const HttpRequest& last() const { return responder.requests().last(); }
  QJsonValue lastBody() const {
    const QJsonDocument doc = QJsonDocument::fromJson(last().body);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return QJsonValue(QJsonValue::Undefined);
  }

  LoopbackResponder responder;
  FakeClock clock;
  FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  LoopbackResponder::Handler reply;
};

template <std::size_t N>
void ApiFixture::expectShapes(const RequestShape (&shapes)[N]) {
  for (const RequestShape& s : shapes) {
    responder.clearRequests();
    run(s.call());
    ASSERT_EQ(responder.requests().size(), 1) << s.name;
    EXPECT_EQ(last().method, s.method) << s.name;
    EXPECT_EQ(last().target, s.target) << s.name;
    EXPECT_EQ(lastBody(), s.body) << s.name << ": " << last().body.toStdString();
  }
}

inline QJsonValue js(const char* json) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
  if (doc.isArray()) return doc.array();
  return doc.object();
}

}  // namespace ravok::test
