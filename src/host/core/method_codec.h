#pragma once
// The byte form of values, method calls and replies on the engine seam. Every value is a tag byte
// followed by its body, little-endian and unaligned: 0 null, 1 true, 2 false, 3 int32, 4 int64,
// 6 double, 7 string, 12 list, 13 map; strings, lists and maps carry a 32-bit count first. A call is
// the method name (a string value) followed by the arguments. A reply is 0 and a value (success),
// 1 and code, message and details (error), or 2 alone or nothing at all (not implemented).
//
// Decoding is all or nothing: a truncated body, an unknown tag, a count beyond the bytes left,
// nesting deeper than kMaxDepth or bytes left over refuse the whole input (nullopt), so a bad message
// never reaches a handler half read. Strings are passed through as bytes; readers that need valid
// UTF-8 check it themselves. Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "encodable_value.h"

namespace ravok::host {

inline constexpr int kMaxDepth = 64;

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

struct ReplySuccess {
  EncodableValue value;
};
struct ReplyError {
  std::string code;
  std::string message;
  EncodableValue details;
};
struct ReplyNotImplemented {};
using MethodReply = std::variant<ReplySuccess, ReplyError, ReplyNotImplemented>;

std::vector<uint8_t> EncodeValue(const EncodableValue& value);
std::optional<EncodableValue> DecodeValue(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
std::optional<MethodCall> DecodeMethodCall(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeReply(const MethodReply& reply);
std::optional<MethodReply> DecodeReply(std::span<const uint8_t> bytes);

}  // namespace ravok::host
