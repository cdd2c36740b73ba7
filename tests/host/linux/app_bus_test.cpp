// The host's channels on the app's bus: QVariant keeps the codec's widths, and calls and replies
// cross both ways with their three kinds of answer.

#include <gtest/gtest.h>

#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "support/task_helpers.h"

namespace ravok::host {
namespace {

// The app and the host tell 32-bit and 64-bit integers apart, so the bridge must not widen or
// narrow them. The values include a colour that needs 64 bits, text outside ASCII and a list
// holding 1 in both widths.
TEST(VariantBridge, KeepsWidthsAndKinds) {
  const EncodableValue values[] = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(int32_t(-5)),
      EncodableValue(int64_t(0xFF1E1F22)),
      EncodableValue(1.5),
      EncodableValue("çğ"),
      EncodableValue(EncodableList{EncodableValue(int32_t(1)), EncodableValue(int64_t(1))}),
      EncodableValue(EncodableMap{{EncodableValue("on"), EncodableValue(true)}}),
  };
  // Goes to QVariant and back. Since the trip could hide a width that is wrong in between, the
  // checks below also look at the QVariant's own type.
  for (const auto& value : values) EXPECT_EQ(ToEncodable(ToVariant(value)), value);
  EXPECT_EQ(ToVariant(EncodableValue(int32_t(7))).typeId(), QMetaType::Int);
  EXPECT_EQ(ToVariant(EncodableValue(int64_t(7))).typeId(), QMetaType::LongLong);
  EXPECT_EQ(ToEncodable(QVariant(qlonglong(7))), EncodableValue(int64_t(7)));
  EXPECT_EQ(ToEncodable(QVariant(7)), EncodableValue(int32_t(7)));
  // A list is not a map on either side.
  EXPECT_EQ(ToEncodable(QVariantList{}).AsMap(), nullptr);
}

// Both ends of one channel in one process: app is the app's side on the bus and host the native
// side, joined through the messenger. The bus is declared first because the others hold its
// address, so it is also destroyed last.
class AppBusTest : public ::testing::Test {
 protected:
  ChannelMessenger bus;
  AppBusMessenger messenger{&bus};
  ravok::MethodChannel app{QStringLiteral("ravok/tray"), ChannelSide::App, &bus};
  MethodChannel host{&messenger, "ravok/tray"};
};

TEST_F(AppBusTest, HostCallsReachTheAppAndRepliesComeBack) {
  std::vector<std::string> seen;
  // Makes a new result object for each call, because InvokeMethod takes ownership of the one it
  // gets. All of them write to the same list, so the order of the replies is checked along with
  // their content.
  auto record = [&] {
    return std::make_unique<MethodResult>([&](const MethodReply& reply) {
      if (auto* success = std::get_if<ReplySuccess>(&reply)) {
        // A success without an integer shows as -1, so it cannot be mistaken for the expected
        // count.
        seen.push_back("success " + std::to_string(success->value.AsInteger().value_or(-1)));
      } else if (auto* error = std::get_if<ReplyError>(&reply)) {
        seen.push_back("error " + error->code + " " + error->message);
      } else {
        seen.push_back("not implemented");
      }
    });
  };
  // With no handler on the app's side the host still gets an answer, "not implemented", instead of
  // waiting for good.
  host.InvokeMethod("quitPressed", {}, record());  // no app handler yet
  // The three ways a handler can finish map to the three replies: a returned value is a success, a
  // PlatformException an error with its code and message, and a NotImplementedException "not
  // implemented". For "count" the argument 41 comes back as 42.
  app.setMethodCallHandler([](const ravok::MethodCall& call) -> QCoro::Task<QVariant> {
    if (call.method == QStringLiteral("count"))
      co_return QVariant(qlonglong(call.arguments.toMap().value("n").toLongLong() + 1));
    if (call.method == QStringLiteral("fail")) throw PlatformException(QStringLiteral("busy"), QStringLiteral("later"));
    throw NotImplementedException();
  });
  host.InvokeMethod("count", EncodableMap{{EncodableValue("n"), EncodableValue(int64_t(41))}}, record());
  host.InvokeMethod("fail", {}, record());
  host.InvokeMethod("other", {}, record());
  // Lets replies that were queued on the event loop arrive before the list is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"not implemented", "success 42", "error busy later", "not implemented"}));
  app.setMethodCallHandler({});
}

TEST_F(AppBusTest, AppCallsReachTheHostWithEachKindOfAnswer) {
  // Keeps the result of "hold" alive after the handler has returned, so that the test can answer
  // the call later.
  std::unique_ptr<MethodResult> held;
  host.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == "show") {
      const auto* args = call.arguments.AsMap();
      // Says "shown" only if the arguments arrived as a map with the tooltip key in it, which
      // proves that the QVariantMap was converted on the way.
      result->Success(EncodableValue(args && FindKey(*args, "tooltip") ? "shown" : "no map"));
    } else if (call.method == "startWithWindows") {
      result->Error("arguments", "startWithWindows takes on");
    } else if (call.method == "hold") {
      // Moving the result out keeps the call open. In the "drop" branch it stays in the handler's
      // parameter and is destroyed unanswered when the handler returns.
      held = std::move(result);
    } else if (call.method == "drop") {
      // destroyed unanswered
    } else {
      result->NotImplemented();
    }
  });
  EXPECT_EQ(test::await(app.invokeMethod("show", QVariantMap{{"tooltip", "Ravok"}})).toString(), "shown");
  try {
    test::await(app.invokeMethod("startWithWindows"));
    // Reached only if the call returned normally, where an exception was expected.
    ADD_FAILURE();
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "arguments");
    EXPECT_EQ(e.message(), "startWithWindows takes on");
  }
  // On the app's side "not implemented" appears as a MissingPluginException, not as a
  // PlatformException.
  EXPECT_THROW(test::await(app.invokeMethod("remove2")), MissingPluginException);
  EXPECT_THROW(test::await(app.invokeMethod("drop")), PlatformException) << "a dropped call does not hang the app";

  auto later = app.invokeMethod("hold");
  // The handler has to have run during invokeMethod itself, as no event loop turns between the two
  // lines. The assertion stops the test before a null result is used.
  ASSERT_TRUE(held);
  held->Success(EncodableValue(int32_t(3)));
  EXPECT_EQ(test::await(std::move(later)), QVariant(3));
  // A null handler takes the channel off the bus, so the native side no longer counts as present.
  host.SetMethodCallHandler(nullptr);
  EXPECT_FALSE(bus.hasHandler(QStringLiteral("ravok/tray"), ChannelSide::Native));
}

// On Linux both channels exist and answer, but decline the work: showing a frame yields false and
// watching keys yields "failed", while hiding and unwatching succeed with no value. The app thus
// gets a plain answer instead of a missing plugin.
TEST(LinuxHostChannels, BorderAndGlobalKeysAnswerWhatLinuxAllows) {
  ChannelMessenger bus;
  AppBusMessenger messenger{&bus};
  auto channels = std::make_unique<LinuxHostChannels>(messenger);
  ravok::MethodChannel frame{QStringLiteral("chat_app/sharing_frame"), ChannelSide::App, &bus};
  ravok::MethodChannel keys{QStringLiteral("chat_app/push_to_talk"), ChannelSide::App, &bus};
  // The colour is passed as 64 bits, since 0xFFA84550 is too large for a signed 32-bit integer.
  const QVariantMap display{{"sourceId", "0"}, {"isWindow", false}, {"color", qlonglong(0xFFA84550)}};
  EXPECT_EQ(test::await(frame.invokeMethod("show", display)), QVariant(false)) << "never a border captures could see";
  EXPECT_FALSE(test::await(frame.invokeMethod("hide")).isValid());
  const QVariantMap binding{{"name", "pushToTalk"}, {"kind", "key"}, {"code", 0x39}};
  EXPECT_EQ(test::await(keys.invokeMethod("watch", QVariantMap{{"bindings", QVariantList{binding}}})),
            QVariant(QStringLiteral("failed")));
  EXPECT_FALSE(test::await(keys.invokeMethod("unwatch")).isValid());
  EXPECT_THROW(test::await(keys.invokeMethod("other")), MissingPluginException);
  // Destroying the channels has to remove their handlers from the bus, which lives on after them.
  channels.reset();
  EXPECT_FALSE(bus.hasHandler(QStringLiteral("chat_app/push_to_talk"), ChannelSide::Native));
}

}  // namespace
}  // namespace ravok::host
