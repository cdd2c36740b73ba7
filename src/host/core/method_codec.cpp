/*
 * Turns values, calls and replies into tagged bytes and back. A Writer appends to one growing
 * buffer and calls itself for the items of lists and maps; a Reader walks a borrowed span with a
 * single position and gives nullopt as soon as a piece does not fit. The public decoders pass that
 * nullopt on and also refuse input that was not read to its end. A failed read is not rewound, so
 * a Reader is of no further use after one.
 */
#include "method_codec.h"

#include <cstring>

namespace ravok::host {
namespace {

enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kDouble = 6,
  kString = 7,
  kList = 12,
  kMap = 13,
};

// Numbered apart from Tag, as this byte stands only at the start of a reply: a success holding
// null is 00 00, first the reply tag and then the value tag.
enum ReplyTag : uint8_t { kSuccess = 0, kError = 1, kNotImplemented = 2 };

class Writer {
 public:
  std::vector<uint8_t> bytes;

  void Byte(uint8_t b) { bytes.push_back(b); }
  // Appends the low `width` bytes, lowest first: Fixed(0x0102, 4) gives 02 01 00 00.
  void Fixed(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Count(std::size_t n) { Fixed(static_cast<uint32_t>(n), 4); }

  void Value(const EncodableValue& value) {
    std::visit([this](const auto& v) { Write(v); }, value.variant());
  }

 private:
  void Write(std::monostate) { Byte(kNull); }
  void Write(bool v) { Byte(v ? kTrue : kFalse); }
  void Write(int32_t v) {
    Byte(kInt32);
    Fixed(static_cast<uint32_t>(v), 4);
  }
  void Write(int64_t v) {
    Byte(kInt64);
    Fixed(static_cast<uint64_t>(v), 8);
  }
  void Write(double v) {
    uint64_t bits;
    // Copies the bit pattern, since a cast would convert the number: 1.0 has the bits
    // 0x3FF0000000000000 and so ends in F0 3F.
    std::memcpy(&bits, &v, sizeof bits);
    Byte(kDouble);
    Fixed(bits, 8);
  }
  // The count is in bytes, not characters, and no terminator follows: "hi" becomes 07 02 00 00 00
  // 68 69.
  void Write(const std::string& v) {
    Byte(kString);
    Count(v.size());
    bytes.insert(bytes.end(), v.begin(), v.end());
  }
  void Write(const EncodableList& v) {
    Byte(kList);
    Count(v.size());
    for (const auto& item : v) Value(item);
  }
  // The count is of pairs; key and item then alternate, each with its own tag.
  void Write(const EncodableMap& v) {
    Byte(kMap);
    Count(v.size());
    for (const auto& [key, item] : v) {
      Value(key);
      Value(item);
    }
  }
};

// Borrows the bytes, so their owner must outlive the reader. Each read checks what is left before
// it moves the position, which therefore never passes the end and keeps Left from wrapping round.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - pos_; }

  std::optional<uint8_t> Byte() {
    if (Left() < 1) return std::nullopt;
    return bytes_[pos_++];
  }
  std::optional<uint64_t> Fixed(int width) {
    if (Left() < static_cast<std::size_t>(width)) return std::nullopt;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  // A count of items that each take at least one byte can never exceed the bytes left; checking it
  // here keeps a forged count from reserving gigabytes.
  std::optional<std::size_t> Count() {
    // Left is asked after the four count bytes are taken, so the limit is what follows them: 03 00
    // 00 00 61 62 promises three bytes with two left and is refused.
    auto n = Fixed(4);
    if (!n || *n > Left()) return std::nullopt;
    return static_cast<std::size_t>(*n);
  }
  std::optional<std::string> Text() {
    auto n = Count();
    if (!n) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), *n);
    pos_ += *n;
    return text;
  }

  // Reads one tagged value and, for a list or map, its contents. The outermost value has depth 0
  // and each level adds one, so depth 64 still passes and 65 is refused, which bounds the
  // recursion whatever the input.
  std::optional<EncodableValue> Value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    auto tag = Byte();
    if (!tag) return std::nullopt;
    switch (*tag) {
      case kNull:
        return EncodableValue();
      case kTrue:
        return EncodableValue(true);
      case kFalse:
        return EncodableValue(false);
      case kInt32: {
        auto v = Fixed(4);
        if (!v) return std::nullopt;
        return EncodableValue(static_cast<int32_t>(static_cast<uint32_t>(*v)));
      }
      case kInt64: {
        auto v = Fixed(8);
        if (!v) return std::nullopt;
        return EncodableValue(static_cast<int64_t>(*v));
      }
      case kDouble: {
        auto v = Fixed(8);
        if (!v) return std::nullopt;
        double d;
        std::memcpy(&d, &*v, sizeof d);
        return EncodableValue(d);
      }
      case kString: {
        auto text = Text();
        if (!text) return std::nullopt;
        return EncodableValue(std::move(*text));
      }
      case kList: {
        auto n = Count();
        if (!n) return std::nullopt;
        EncodableList list;
        list.reserve(*n);
        for (std::size_t i = 0; i < *n; ++i) {
          auto item = Value(depth + 1);
          if (!item) return std::nullopt;
          list.push_back(std::move(*item));
        }
        return EncodableValue(std::move(list));
      }
      case kMap: {
        // A pair takes at least two bytes, so the limit in Count is looser here; a map that is too
        // short fails at the first missing key or item.
        auto n = Count();
        if (!n) return std::nullopt;
        EncodableMap map;
        for (std::size_t i = 0; i < *n; ++i) {
          auto key = Value(depth + 1);
          if (!key) return std::nullopt;
          auto item = Value(depth + 1);
          if (!item) return std::nullopt;
          // A key given twice is a forged map, not a choice between two values.
          if (!map.emplace(std::move(*key), std::move(*item)).second) return std::nullopt;
        }
        return EncodableValue(std::move(map));
      }
      default:
        return std::nullopt;
    }
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::optional<std::string> ReadString(Reader& reader) {
  auto value = reader.Value(0);
  if (!value || !value->AsString()) return std::nullopt;
  return *value->AsString();
}

}  // namespace

std::vector<uint8_t> EncodeValue(const EncodableValue& value) {
  Writer writer;
  writer.Value(value);
  // The explicit move is needed: a plain return of a local's member would copy the buffer.
  return std::move(writer.bytes);
}

std::optional<EncodableValue> DecodeValue(std::span<const uint8_t> bytes) {
  Reader reader(bytes);
  auto value = reader.Value(0);
  if (!value || !reader.AtEnd()) return std::nullopt;
  return value;
}

// A call without arguments still carries a null, which DecodeMethodCall insists on: method "a"
// with null is 07 01 00 00 00 61 00.
std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) {
  Writer writer;
  writer.Value(EncodableValue(call.method));
  writer.Value(call.arguments);
  return std::move(writer.bytes);
}

std::optional<MethodCall> DecodeMethodCall(std::span<const uint8_t> bytes) {
  Reader reader(bytes);
  auto method = ReadString(reader);
  if (!method) return std::nullopt;
  auto arguments = reader.Value(0);
  if (!arguments || !reader.AtEnd()) return std::nullopt;
  return MethodCall{std::move(*method), std::move(*arguments)};
}

std::vector<uint8_t> EncodeReply(const MethodReply& reply) {
  Writer writer;
  if (const auto* success = std::get_if<ReplySuccess>(&reply)) {
    writer.Byte(kSuccess);
    writer.Value(success->value);
  } else if (const auto* error = std::get_if<ReplyError>(&reply)) {
    writer.Byte(kError);
    writer.Value(EncodableValue(error->code));
    writer.Value(EncodableValue(error->message));
    writer.Value(error->details);
  } else {
    writer.Byte(kNotImplemented);
  }
  return std::move(writer.bytes);
}

std::optional<MethodReply> DecodeReply(std::span<const uint8_t> bytes) {
  // Handled before the tag is read, since an empty input would otherwise be refused.
  if (bytes.empty()) return MethodReply(ReplyNotImplemented{});
  Reader reader(bytes);
  auto tag = reader.Byte();
  // Stays empty on an unknown tag or a part that fails to decode; the last check turns that into
  // nullopt.
  std::optional<MethodReply> reply;
  if (tag == kSuccess) {
    if (auto value = reader.Value(0)) reply = ReplySuccess{std::move(*value)};
  } else if (tag == kError) {
    auto code = ReadString(reader);
    // Each part is read only if the one before it succeeded, because the position means nothing
    // after a failure.
    auto message = code ? ReadString(reader) : std::nullopt;
    auto details = message ? reader.Value(0) : std::nullopt;
    if (details) reply = ReplyError{std::move(*code), std::move(*message), std::move(*details)};
  } else if (tag == kNotImplemented) {
    reply = ReplyNotImplemented{};
  }
  if (!reply || !reader.AtEnd()) return std::nullopt;
  return reply;
}

}  // namespace ravok::host
