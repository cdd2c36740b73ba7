/*
 * Writes channel values as text and reads such text back. Writing recurses through lists and maps
 * and joins the texts of their items. Reading is a recursive descent over one cursor: each step
 * moves it past what it accepted, and a nested value goes on where its parent stopped. A failure
 * at any depth becomes nullopt for the whole text, so a caller gets a complete value or none.
 */
#include "value_text.h"

#include <cstdlib>

namespace ravok::host::test {
namespace {

// Meant for one text and one call of Whole(): a failed parse leaves the cursor where it stopped.
// The text is only viewed and must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Text left over is an error: "1 2" gives 1, then the cursor stands on the 2 and the result is
  // nullopt. Spaces at the end are allowed.
  std::optional<EncodableValue> Whole() {
    auto value = Value();
    Skip();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Skip() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  bool Take(char c) {
    Skip();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // What follows the word isn't looked at here: "nullx" passes as null, and the x left over fails
  // in the caller.
  bool Word(std::string_view word) {
    Skip();
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  std::optional<EncodableValue> Value() {
    Skip();
    if (at_ >= text_.size()) return std::nullopt;
    if (Word("null")) return EncodableValue();
    if (Word("true")) return EncodableValue(true);
    if (Word("false")) return EncodableValue(false);
    const char c = text_[at_];
    if (c == '"') {
      const std::size_t end = text_.find('"', at_ + 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string s(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return EncodableValue(std::move(s));
    }
    if (c == '[') {
      ++at_;
      EncodableList list;
      // The empty list is settled before the loop, which demands a value after every comma; so
      // "[1,]" is refused.
      if (Take(']')) return EncodableValue(std::move(list));
      do {
        auto item = Value();
        if (!item) return std::nullopt;
        list.push_back(std::move(*item));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return EncodableValue(std::move(list));
    }
    if (c == '{') {
      ++at_;
      EncodableMap map;
      if (Take('}')) return EncodableValue(std::move(map));
      do {
        auto key = Value();
        if (!key || !Take(':')) return std::nullopt;
        auto item = Value();
        if (!item) return std::nullopt;
        // Assigning through [] lets a later item replace an earlier one with the same key.
        map[std::move(*key)] = std::move(*item);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
      return EncodableValue(std::move(map));
    }
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == start) return std::nullopt;
    // strtoll needs a terminating NUL, which a view doesn't promise, hence the copy. Numbers
    // beyond 64 bits come back as the nearest limit.
    const long long number = std::strtoll(std::string(text_.substr(start, at_ - start)).c_str(), nullptr, 10);
    if (at_ < text_.size() && text_[at_] == 'L') {
      ++at_;
      return EncodableValue(int64_t(number));
    }
    // 2147483647 still becomes an int32_t, 2147483648 an int64_t; "5L" has already returned as an
    // int64_t above.
    if (number >= INT32_MIN && number <= INT32_MAX) return EncodableValue(int32_t(number));
    return EncodableValue(int64_t(number));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string ValueText(const EncodableValue& value) {
  if (value.IsNull()) return "null";
  if (auto b = value.AsBool()) return *b ? "true" : "false";
  if (const auto* i = std::get_if<int32_t>(&value.variant())) return std::to_string(*i);
  // The L keeps the width through a round trip: without it a 64-bit 5 would be read back as
  // 32-bit.
  if (const auto* l = std::get_if<int64_t>(&value.variant())) return std::to_string(*l) + "L";
  if (const auto* d = std::get_if<double>(&value.variant())) return std::to_string(*d);
  if (const auto* s = value.AsString()) return "\"" + *s + "\"";
  std::string text;
  if (const auto* list = value.AsList()) {
    // No item has an empty text (an empty string still gives its quotes), so an empty text means
    // that this is the first item and needs no comma.
    for (const auto& item : *list) text += (text.empty() ? "" : ",") + ValueText(item);
    return "[" + text + "]";
  }
  // Whatever is left is taken to be a map, so a further kind of value needs its own branch above
  // this loop.
  for (const auto& [key, item] : *value.AsMap())
    text += (text.empty() ? "" : ",") + ValueText(key) + ":" + ValueText(item);
  return "{" + text + "}";
}

std::optional<EncodableValue> ParseValueText(std::string_view text) { return Parser(text).Whole(); }

}  // namespace ravok::host::test
