/*
 * Joins the two ends of one channel through a shared messenger and calls across it in both
 * directions. A call on one end runs the handler set on the other; the caller then gets the
 * handler's value, a PlatformException for its error, or a MissingPluginException when nothing
 * implements the method.
 */
#include <gtest/gtest.h>

#include "core/base/log.h"
#include "core/base/method_channel.h"
#include "support/task_helpers.h"

using namespace ravok;

class MethodChannelTest : public ::testing::Test {
 protected:
  // Declared before the channels, which are given its address: members are destroyed in reverse
  // order, so it outlives both.
  ChannelMessenger messenger;
  MethodChannel app{"ravok/test", ChannelSide::App, &messenger};
  MethodChannel native{"ravok/test", ChannelSide::Native, &messenger};
};

TEST_F(MethodChannelTest, CallsReachTheOtherEndAndKeepValueTypes) {
  native.setMethodCallHandler([](const MethodCall& call) -> QCoro::Task<QVariant> {
    // Answers with the type ids it received, so a number changed on the way would show: 1 << 40
    // does not fit an int and must arrive as LongLong.
    const auto args = call.arguments.toMap();
    co_return QVariantList{call.method, args.value("i32").typeId(), args.value("i64").typeId(),
                           args.value("d").typeId()};
  });
  const QVariantMap args{{"i32", 7}, {"i64", qint64(1) << 40}, {"d", 0.5}};
  const auto reply = test::await(app.invokeMethod("echo", args)).toList();
  EXPECT_EQ(reply.value(0).toString(), "echo");
  EXPECT_EQ(reply.value(1).toInt(), QMetaType::Int);
  EXPECT_EQ(reply.value(2).toInt(), QMetaType::LongLong);
  EXPECT_EQ(reply.value(3).toInt(), QMetaType::Double);
}

TEST_F(MethodChannelTest, NativeSideCallsTheAppOnTheSameChannel) {
  app.setMethodCallHandler([](const MethodCall& call) -> QCoro::Task<QVariant> { co_return call.method + "!"; });
  EXPECT_EQ(test::await(native.invokeMethod("keyDown")).toString(), "keyDown!");
}

TEST_F(MethodChannelTest, ErrorRepliesCarryCodeAndMessage) {
  native.setMethodCallHandler([](const MethodCall&) -> QCoro::Task<QVariant> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // exception is kept in the task instead of leaving the call itself.
    throw PlatformException("BAD_ARGS", "level must be 0..2");
    co_return {};
  });
  try {
    test::await(app.invokeMethod("setLevel", 9));
    FAIL() << "expected an error reply";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "BAD_ARGS");
    EXPECT_EQ(e.message(), "level must be 0..2");
  }
  native.setMethodCallHandler([](const MethodCall&) -> QCoro::Task<QVariant> {
    // An exception without a code of its own reaches the caller as code "error", with what() as
    // the message.
    throw std::runtime_error("boom");
    co_return {};
  });
  try {
    test::await(app.invokeMethod("x"));
    FAIL() << "expected an error reply";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "error");
    EXPECT_EQ(e.message(), "boom");
  }
}

TEST_F(MethodChannelTest, MissingHandlerIsReportedAndTryInvokeLogsAPlatformError) {
  EXPECT_THROW(test::await(app.invokeMethod("show")), MissingPluginException);
  QStringList lines;
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  // Where invokeMethod throws, tryInvokeMethod gives an empty optional and one log line.
  const auto reply = test::await(app.tryInvokeMethod("show"));
  log::setSink(previous);
  EXPECT_FALSE(reply.has_value());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], "platform error on ravok/test.show: missing handler");

  // A handler that answers "not implemented" looks the same to the caller as no handler at all.
  native.setMethodCallHandler([](const MethodCall&) -> QCoro::Task<QVariant> {
    throw NotImplementedException();
    co_return {};
  });
  EXPECT_THROW(test::await(app.invokeMethod("show")), MissingPluginException);
  // An empty function removes the handler, so the messenger no longer reports one for this side.
  native.setMethodCallHandler({});
  EXPECT_FALSE(messenger.hasHandler("ravok/test", ChannelSide::Native));
}
