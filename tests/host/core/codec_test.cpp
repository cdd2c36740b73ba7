// The byte form of the seam: values keep their widths, replies their three kinds, and bad bytes
// are refused whole.

#include <gtest/gtest.h>

#include "core/method_channel.h"
#include "core/method_codec.h"

namespace ravok::host {
namespace {

// Drives the byte codec and MethodChannel on plain byte vectors, with no engine behind them. The
// codec tests send values, calls and replies through encode and decode, then feed hand-written
// byte sequences to the decoders and expect nothing back. The channel tests put LoopMessenger
// under a real MethodChannel: Deliver plays the app calling the host, and InvokeMethod goes the
// other way and ends in Send. Both directions finish inside the call, so results can be checked on
// the next line, but nextReply has to be set before the InvokeMethod it answers.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

TEST(Codec, ValuesRoundTripKeepingTheirKind) {
  // The two 64-bit integers cover both sides of the 32-bit range: 0xFF1E1F22 does not fit in an
  // int32_t, while 7 would, and must still come back as 64-bit.
  const EncodableValue values[] = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(int32_t(-7)),
      EncodableValue(int64_t(0xFF1E1F22)),
      EncodableValue(int64_t(7)),
      EncodableValue(2.5),
      EncodableValue("ğ"),
      EncodableValue(EncodableList{EncodableValue(int32_t(1)), EncodableValue("a"), EncodableValue()}),
      EncodableValue(EncodableMap{{EncodableValue("caption"), EncodableValue(int64_t(1))},
                                  {EncodableValue(int32_t(3)), EncodableValue(EncodableList{})}}),
  };
  for (const auto& value : values) {
    auto decoded = DecodeValue(EncodeValue(value));
    ASSERT_TRUE(decoded.has_value());
    // The index is the kind the value holds, so a change of width or type shows up here under its
    // own message, before the contents are compared.
    EXPECT_EQ(decoded->index(), value.index());
    EXPECT_EQ(*decoded, value);
  }
  // 7 as a 64-bit integer is not 7 as a 32-bit one, and a list is not a map.
  EXPECT_NE(EncodableValue(int64_t(7)), EncodableValue(int32_t(7)));
  EXPECT_EQ(EncodableValue(EncodableList{}).AsMap(), nullptr);
  // AsInteger reads across integer widths but does not convert from floating point: 7 held in 64
  // bits gives 7, while 7.0 gives nothing even though it is a whole number.
  EXPECT_EQ(EncodableValue(int64_t(7)).AsInteger(), 7);
  EXPECT_EQ(EncodableValue(7.0).AsInteger(), std::nullopt);
}

TEST(Codec, RefusesBadBytesWhole) {
  std::vector<uint8_t> deep;
  // The loop runs from 0 through kMaxDepth + 1, so it nests kMaxDepth + 2 lists of one item each,
  // and the byte pushed after it is the innermost item. Counts and length all agree, which leaves
  // the depth limit as the reason to refuse.
  for (int i = 0; i <= kMaxDepth + 1; ++i) deep.insert(deep.end(), {12, 1, 0, 0, 0});
  deep.push_back(0);
  // A refusal gives no value at all, not the part read so far. "bytes left over" shows it: the
  // first byte is a complete value by itself, and one more byte after it spoils the whole input.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"unknown tag", Bytes({5})},
      {"truncated int32", Bytes({3, 1, 2})},
      {"truncated double", Bytes({6, 0, 0, 0, 0, 0, 0, 0})},
      {"string longer than the bytes", Bytes({7, 5, 0, 0, 0, 'a'})},
      {"list count beyond the bytes", Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F, 0})},
      {"list item missing", Bytes({12, 2, 0, 0, 0, 0})},
      {"map value missing", Bytes({13, 1, 0, 0, 0, 7, 1, 0, 0, 0, 'k'})},
      {"duplicate map key", Bytes({13, 2, 0, 0, 0, 0, 1, 0, 2})},
      {"bytes left over", Bytes({0, 0})},
      {"nesting too deep", deep},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(DecodeValue(bytes).has_value()) << name;

  EXPECT_FALSE(DecodeMethodCall(Bytes({3, 1, 0, 0, 0, 0})).has_value()) << "name not a string";
  EXPECT_FALSE(DecodeMethodCall(Bytes({7, 1, 0, 0, 0, 'm'})).has_value()) << "arguments missing";
  EXPECT_FALSE(DecodeReply(Bytes({9})).has_value()) << "unknown reply kind";
  EXPECT_FALSE(DecodeReply(Bytes({1, 7, 1, 0, 0, 0, 'c'})).has_value()) << "error without message";
  // This reply kind carries no content, so even one byte behind it makes the reply undecodable.
  EXPECT_FALSE(DecodeReply(Bytes({2, 0})).has_value()) << "bytes after not implemented";
}

TEST(Codec, CallsAndRepliesRoundTrip) {
  MethodCall call{"setCaptionColors", EncodableMap{{EncodableValue("dark"), EncodableValue(true)}}};
  auto decoded = DecodeMethodCall(EncodeMethodCall(call));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->method, call.method);
  EXPECT_EQ(decoded->arguments, call.arguments);

  // The error is built with empty details, and its message must still arrive unchanged; only the
  // code and message are needed to make a valid error.
  auto error = DecodeReply(EncodeReply(ReplyError{"registry", "the Run value could not be changed", {}}));
  ASSERT_TRUE(error && std::holds_alternative<ReplyError>(*error));
  EXPECT_EQ(std::get<ReplyError>(*error).message, "the Run value could not be changed");
  EXPECT_TRUE(std::holds_alternative<ReplyNotImplemented>(*DecodeReply(EncodeReply(ReplyNotImplemented{}))));
  // An engine with no handler answers with nothing: the same as not implemented.
  EXPECT_TRUE(std::holds_alternative<ReplyNotImplemented>(*DecodeReply({})));
}

// An in-memory messenger: handlers by channel, and every message the host sent.
class LoopMessenger : public BinaryMessenger {
 public:
  std::map<std::string, MessageHandler> handlers;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sent;
  // Handed to each reply sink until a test changes it. Left empty, it plays an engine that has no
  // handler for the channel.
  std::vector<uint8_t> nextReply;

  void Send(const std::string& channel, std::vector<uint8_t> message, ReplySink onReply) override {
    sent.emplace_back(channel, std::move(message));
    // A call made without a result arrives with an empty sink, and calling an empty std::function
    // would throw. The message is recorded first, so it counts as sent whether or not anyone waits
    // for the answer.
    if (onReply) onReply(nextReply);
  }
  void SetMessageHandler(const std::string& channel, MessageHandler handler) override {
    if (handler) {
      handlers[channel] = std::move(handler);
    } else {
      // Erasing instead of storing an empty handler lets the tests read "no entry" as "nobody
      // listens", which the check after the channel's destruction relies on.
      handlers.erase(channel);
    }
  }
  // Delivers `message` as the app would and collects every reply.
  std::vector<std::vector<uint8_t>> Deliver(const std::string& channel, const std::vector<uint8_t>& message) {
    std::vector<std::vector<uint8_t>> replies;
    // at() throws when the channel has no handler, so a missing registration fails the test
    // instead of passing as zero replies. The span is only a view, hence the copy of its bytes.
    // The sink holds a reference to the local vector, so it must not be called after Deliver
    // returns.
    handlers.at(channel)(message, [&](std::span<const uint8_t> r) { replies.emplace_back(r.begin(), r.end()); });
    return replies;
  }
};

TEST(MethodChannel, AnswersEachCallOnceAndRefusesUndecodableCalls) {
  LoopMessenger messenger;
  {
    // The inner scope ends the channel's life before the messenger's, so the check below it can
    // see what the destructor did to the handler map.
    MethodChannel channel(&messenger, "ravok/test");
    channel.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      if (call.method == "twice") {
        // Three answers to one call: only the first may reach the messenger. The reply count of 1
        // and the decoded value 1 below prove that the later two are dropped and do not overwrite
        // it.
        result->Success(EncodableValue(int32_t(1)));
        result->Error("late", "dropped");
        result->NotImplemented();
      } else {
        result->NotImplemented();
      }
    });
    auto replies = messenger.Deliver("ravok/test", EncodeMethodCall({"twice", {}}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(std::get<ReplySuccess>(*DecodeReply(replies[0])).value, EncodableValue(int32_t(1)));

    replies = messenger.Deliver("ravok/test", EncodeMethodCall({"other", {}}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ReplyNotImplemented>(*DecodeReply(replies[0])));

    // The name claims 9 bytes and only one follows. The handler has no path that gives
    // "bad-message", so this answer comes from the channel itself, and the caller still gets
    // exactly one reply.
    replies = messenger.Deliver("ravok/test", Bytes({7, 9, 0, 0, 0, 'x'}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(std::get<ReplyError>(*DecodeReply(replies[0])).code, "bad-message");
  }
  EXPECT_TRUE(messenger.handlers.empty()) << "a destroyed channel leaves no handler behind";

  // A second object on the same name that only sends (a quit request's sender beside the tray's
  // channel) takes no handler away when it goes.
  MethodChannel serving(&messenger, "ravok/tray");
  serving.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
  // The temporary channel is destroyed at the end of this statement, so the count on the next line
  // is taken after its destructor has run.
  std::make_unique<MethodChannel>(&messenger, "ravok/tray")->InvokeMethod("quitPressed");
  EXPECT_EQ(messenger.handlers.count("ravok/tray"), 1u);
}

TEST(MethodChannel, InvokeDecodesTheReplyIntoTheResult) {
  LoopMessenger messenger;
  MethodChannel channel(&messenger, "ravok/tray");
  std::vector<std::string> seen;
  // Each call makes a fresh result, because InvokeMethod takes ownership of the one it is given.
  // The callback boils the reply down to one word, with errors shown by their code.
  auto record = [&] {
    return std::make_unique<MethodResult>([&](const MethodReply& reply) {
      seen.push_back(std::holds_alternative<ReplySuccess>(reply) ? "success"
                     : std::holds_alternative<ReplyError>(reply) ? std::get<ReplyError>(reply).code
                                                                 : "not implemented");
    });
  };
  messenger.nextReply = {};
  channel.InvokeMethod("quitPressed", {}, record());
  messenger.nextReply = EncodeReply(ReplySuccess{});
  channel.InvokeMethod("quitPressed", {}, record());
  // One byte is not a whole success reply. The result is still completed, with the error code
  // "bad-reply", so a caller is not left waiting.
  messenger.nextReply = Bytes({0});
  channel.InvokeMethod("quitPressed", {}, record());
  // No result is passed here, so `seen` stays at three entries while `sent` grows to four; index 3
  // below is this message.
  channel.InvokeMethod("sessionEnding");
  EXPECT_EQ(seen, (std::vector<std::string>{"not implemented", "success", "bad-reply"}));
  ASSERT_EQ(messenger.sent.size(), 4u);
  EXPECT_EQ(DecodeMethodCall(messenger.sent[3].second)->method, "sessionEnding");
}

}  // namespace
}  // namespace ravok::host
