/*
 * Checks the text that leaves the log: redact by itself, then a failure line caught by a sink,
 * then lines caught by a Qt message handler while no sink is set. Sink, message handler and filter
 * rules outlast a single test, so they are put back before the results are checked.
 */
#include <gtest/gtest.h>
#include <QLoggingCategory>
#include <QStringList>

#include "core/base/log.h"

using ravok::log::redact;

TEST(Log, RedactsTokensInUrlsHeadersAndBodies) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only the secret goes: parameter name, the word Bearer and JSON quotes stay. In a URL the value
  // ends at & or #, in a bare header at the space.
  const Case cases[] = {
      {"GET wss://h/v1/ws?token=abc.def-1&x=2", "GET wss://h/v1/ws?token=<redacted>&x=2"},
      {"wss://h/v1/ws?x=1&token=abc", "wss://h/v1/ws?x=1&token=<redacted>"},
      {"url https://h/a?access_token=s3cr3t#frag", "url https://h/a?access_token=<redacted>#frag"},
      {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: Bearer <redacted>"},
      {"authorization: raw-secret next", "authorization: <redacted> next"},
      {R"({"Authorization": "Bearer abc"})", R"({"Authorization": "Bearer <redacted>"})"},
      {R"({"access_token":"abc","refresh_token":"def","user_id":"u1"})",
       R"({"access_token":"<redacted>","refresh_token":"<redacted>","user_id":"u1"})"},
      {"nothing secret here: tokens are mentioned", "nothing secret here: tokens are mentioned"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
  }
}

TEST(Log, FailureLinesHaveTheFixedFormAndAreRedacted) {
  QStringList lines;
  auto previous = ravok::log::setSink([&](const QString& l) { lines << l; });
  ravok::log::failure("connect", "refused for wss://h/v1/ws?token=abc");
  // Must come before ASSERT_EQ, which leaves the test on failure: the sink refers to the local
  // `lines`.
  ravok::log::setSink(previous);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], "connect failed: refused for wss://h/v1/ws?token=<redacted>");
}

// Without a sink, each line goes to the category it was written under, redacted all the same, so a
// room's lines can be switched off on their own.
namespace {
// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QStringList seen;
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  seen << QString::fromUtf8(context.category) + " " + message;
}
}  // namespace

TEST(Log, EachRoomWritesUnderItsOwnCategoryThroughTheSameRedaction) {
  const QLoggingCategory network("ravok.example-network");
  const QLoggingCategory calls("ravok.example-calls");
  // With debug off for the calls category, its line never reaches capture, so `seen` holds the
  // network line alone.
  QLoggingCategory::setFilterRules(QStringLiteral("ravok.example-network.debug=true\nravok.example-calls.debug=false"));
  seen.clear();
  const QtMessageHandler previous = qInstallMessageHandler(capture);
  ravok::log::failure(network, "connect", "refused for wss://h/v1/ws?token=abc");
  ravok::log::debug(calls, "joined with token=abc");
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  EXPECT_EQ(seen, QStringList{"ravok.example-network connect failed: refused for wss://h/v1/ws?token=<redacted>"});
}
